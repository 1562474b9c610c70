#pragma once

#include <QDateTime>
#include <QTime>

class Prefstore;
class PrefstoreBase;

// Do not disturb as the user's brellrc holds it, in its group and keys
// (donotdisturbkeys.h), and the one way delivery, the settings window and
// the command line judge it: the settings are read once per reading of the
// file, and judged against the current time at each event, so that a timer
// or a schedule ends by itself whether or not anything rewrites the file.
//
// - Enabled: switched on by hand (a missing key is off);
// - Until: while Enabled, the ISO 8601 date and time, with its offset, at
//   which it ends by itself (empty: until switched off);
// - Schedule: "HH:MM-HH:MM", on every day that ScheduleDays names (ISO
//   weekdays 1 to 7, comma-separated; default every day) for the day the
//   span starts; it may run past midnight;
// - ScheduleOffUntil: switched off by hand during the schedule, the end of
//   that span, until which the schedule does not count;
// - AllowCritical (default true): critical events get through;
// - WhileFullscreen (default false): on while the active window is full screen.
namespace DoNotDisturb {

struct Settings {
    bool enabled = false;
    QDateTime until;
    bool hasSchedule = false;
    QTime scheduleFrom;
    QTime scheduleTo;
    // Bit d - 1 for ISO weekday d.
    unsigned char scheduleDays = 0x7f;
    QDateTime scheduleOffUntil;
    bool allowCritical = true;
    bool whileFullscreen = false;

    bool scheduleDay(int isoWeekday) const
    {
        return scheduleDays & (1 << (isoWeekday - 1));
    }
};

enum class Reason { ByHand, Timer, Schedule, FullScreen };

// Whether Do not disturb is on now, why, and until when: for a timer or a
// schedule, the time it ends (invalid: until switched off, or while the
// window is full screen); when off, the schedule's next start (invalid:
// none).
struct State {
    bool on = false;
    Reason reason = Reason::ByHand;
    QDateTime until;
};

// A malformed Until, Schedule, ScheduleDays or ScheduleOffUntil reads as if
// absent, with one warning naming the file and the value.
Settings read(const Prefstore *desktopSettings);
State evaluate(const Settings &settings, const QDateTime &now, bool fullScreen = false);

// Switched on by hand, until the time given (invalid: until switched off).
void switchOn(PrefstoreBase *desktopSettings, const QDateTime &until = QDateTime());
// Switched off by hand; during the schedule, until its next start.
void switchOff(PrefstoreBase *desktopSettings, const Settings &settings, const QDateTime &now);
// from == to, or no day, writes no schedule.
void setSchedule(PrefstoreBase *desktopSettings, const QTime &from, const QTime &to, unsigned char days);
void setAllowCritical(PrefstoreBase *desktopSettings, bool allow);
void setWhileFullscreen(PrefstoreBase *desktopSettings, bool on);

// The text a time is stored as: ISO 8601 with its offset, to the second.
QString isoText(const QDateTime &time);

} // namespace DoNotDisturb
