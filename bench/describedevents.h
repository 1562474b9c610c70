#pragma once

#include <QByteArray>
#include <QString>

// The groups of that many events, each as a translated application
// describes it: a title and a description in two languages. With contexts,
// every fifth event is configurable per account, with the work account's
// defaults installed, as many applications do.
QByteArray describedEvents(int events, bool withContexts = false);
// Writes a file of that content; false when it could not be written whole.
bool writeWholeFile(const QString &path, const QByteArray &content);
// Writes a description file of describedEvents().
bool writeDescribedEvents(const QString &path, int events, bool withContexts = false);
