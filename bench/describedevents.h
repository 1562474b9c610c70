#pragma once

#include <QString>

// Writes a description file of that many events, each as a translated
// application describes it: a title and a description in two languages.
// False when the file could not be written whole.
bool writeDescribedEvents(const QString &path, int events);
