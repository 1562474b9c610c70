#pragma once

#include "tiding.h"

#include <QByteArray>
#include <QString>

class QDateTime;
class QWidget;

// What one send tells about its event, to a log file and to a command.
struct TidingRecord {
    QString application;
    QString eventId;
    QString title;
    QString text;
    Tiding::ContextList contexts;
};

// The actions of a notification other than its popup, one step each. Every
// failure is one warning; nothing here stops the others.
namespace TidingActions {

// The time (ISO 8601, local, with its offset), application, event id, title
// and text, tab-separated, ended by a newline. In every field '\', tab and
// newline are written "\\", "\t" and "\n", any other control character
// "\x" and two hex digits, a bidi control "\u" and four: one event is always
// one line, nothing in it acts on the terminal that shows it, and nothing
// turns the rest of the line around.
QByteArray logLine(const TidingRecord &record, const QDateTime &localTime);

// Appends logLine to the local file that the URL text names (see
// appendToLogFile); a path in the home folder only while HOME is absolute.
void appendToLog(const QString &logfile, const TidingRecord &record);

// Opens the file at the absolute path for appending, close-on-exec and
// without blocking, or returns -1 with reason set. Only a regular file will
// do: a FIFO nobody reads would block, and a device or kernel file is not a
// log. Nobody but the user and root may be able to change where the path
// leads: a folder on it that another user owns is refused, and so is another
// user's link, folder or file in a folder that others can write, or a file
// there with a second name. Readable too when asked, for a list that is
// kept to its latest lines.
int openLogFile(const QString &path, QString *reason, bool readable = false);

// Appends logLine to the file at path in one write, creating the file but
// never its folder. Never blocks, and refuses what openLogFile refuses. A
// line that could be written only in part is taken back, or ended, so that
// the next one starts on a line of its own.
void appendToLogFile(const QString &path, const TidingRecord &record);

// Starts the program that command names (an absolute path, or a bare name
// looked up on PATH) in a session of its own, without a shell or arguments,
// with standard input from /dev/null and no other descriptor of this process
// but standard output and error. The event reaches it in BRELL_* environment
// variables only; the title and the text are cut to 64 KiB of UTF-8 each,
// the contexts to the pairs that fit in 64 KiB, and a NUL is written "\x00".
// Nobody waits for it: the application's event loop reaps it once it ends,
// or the system does.
void runCommand(const QString &command, const TidingRecord &record);

// text with each NUL written "\x00", as the log writes it. Neither an
// environment variable nor a D-Bus string (a popup's title and body) can
// hold one: either would end the text there.
QString withoutNul(const QString &text);

// Marks widget's window as wanting attention, unless it is the active one:
// through the window system, and through the launcher-entry signal.
void markTaskbar(QWidget *widget);

} // namespace TidingActions
