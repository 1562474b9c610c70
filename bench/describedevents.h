#pragma once

#include <QString>

// Writes a description file of that many events, each as a translated
// application describes it: a title and a description in two languages.
// With contexts, every fifth event is configurable per account, with the
// work account's defaults installed, as many applications do.
// False when the file could not be written whole.
bool writeDescribedEvents(const QString &path, int events, bool withContexts = false);
