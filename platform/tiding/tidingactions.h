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
// and text, tab-separated, with '\', tab and newline escaped in every field,
// ended by a newline: one event is always one line.
QByteArray logLine(const TidingRecord &record, const QDateTime &localTime);

// Appends logLine to the local file that the URL text names, in one write,
// creating the file but never its folder.
void appendToLog(const QString &logfile, const TidingRecord &record);

// Starts the program that command names (an absolute path, or a bare name
// looked up on PATH), detached, without a shell or arguments; the event
// reaches it in BRELL_* environment variables only.
void runCommand(const QString &command, const TidingRecord &record);

// Marks widget's window as wanting attention, unless it is the active one:
// through the window system, and through the launcher-entry signal.
void markTaskbar(QWidget *widget);

} // namespace TidingActions
