#pragma once

#include <QString>

// What is wrong with a value chosen in the action editor, said beside the
// field rather than only when the event fires: each returns a short line in
// the user's language, or an empty text when delivery can use the value.
// They look at the file system (no file is opened) and never at an empty
// value, which the user has not chosen yet.
namespace BrellActionChecks {

// A command is a program alone: an absolute path, or a name found on PATH.
QString commandProblem(const QString &command);
// A "Logfile" value as the editor stores it (see notificationLogFile()).
QString logFileProblem(const QString &value);
// A "Sound" text: a path, a URL, or a name in the sounds folders.
QString soundProblem(const QString &sound);

} // namespace BrellActionChecks
