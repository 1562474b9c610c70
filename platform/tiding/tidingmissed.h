#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

struct TidingRecord;

// What Do not disturb held back: one log line per event (see
// TidingActions::logLine) in $XDG_STATE_HOME/brell/missed, kept to its
// latest MissedLimit lines, opened as a log file is (no special file, no
// link of another user's in a folder that others can write). Writers take
// turns on the file for at most a moment; a line that cannot wait is left
// out, with a warning.
namespace TidingMissed {

inline constexpr int MissedLimit = 1000;

struct Event {
    QDateTime time;
    QString application;
    QString eventId;
    QString title;
    QString text;
};

// Empty when neither XDG_STATE_HOME nor HOME names an absolute folder.
QString path();
void append(const TidingRecord &record);
// Oldest first; a line that is no log line is skipped.
QList<Event> read(QString *error = nullptr);
bool clear(QString *error = nullptr);

} // namespace TidingMissed
