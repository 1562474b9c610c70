/*
 * Words a Do not disturb state for the user in two forms: doNotDisturbStateText() translates whole
 * sentences, while doNotDisturbStatusLine() adds a translated detail to a fixed English start.
 * Both read state.until by state.on: while off it is when the schedule next begins, invalid if it
 * does not; while on it is the end, read only for a timer or a schedule. Both format it with
 * shownTime().
 */
#include "donotdisturbtext.h"

#include <lingod.h>

#include <QLocale>

namespace {

const char Domain[] = "brellconfig5";

// Leaves out the date when the time falls on now's day: at 22:00 an end at 23:30 shows as a time
// alone, one at 07:00 the next morning with its date. Only time is converted to local time, so now
// must already be local.
QString shownTime(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    return local.date() == now.date() ? QLocale().toString(local.time(), QLocale::ShortFormat)
                                      : QLocale().toString(local, QLocale::ShortFormat);
}

} // namespace

QString doNotDisturbStateText(const DoNotDisturb::State &state, const QDateTime &now)
{
    using DoNotDisturb::Reason;
    if (!state.on) {
        return state.until.isValid() ? lingod(Domain, "Do not disturb: off, on from %1 (schedule)")
                                           .subs(shownTime(state.until, now))
                                           .toString()
                                     : lingod(Domain, "Do not disturb: off").toString();
    }
    switch (state.reason) {
    case Reason::Timer:
        return lingod(Domain, "Do not disturb: on until %1 (timer)")
            .subs(shownTime(state.until, now))
            .toString();
    case Reason::Schedule:
        return lingod(Domain, "Do not disturb: on until %1 (schedule)")
            .subs(shownTime(state.until, now))
            .toString();
    case Reason::FullScreen:
        return lingod(Domain, "Do not disturb: on while a window is full screen").toString();
    // Leaves the switch for the return below, which also keeps the function returning a text for a
    // reason not listed here.
    case Reason::ByHand:
        break;
    }
    return lingod(Domain, "Do not disturb: on until switched off").toString();
}

QString doNotDisturbStatusLine(const DoNotDisturb::State &state, const QDateTime &now)
{
    using DoNotDisturb::Reason;
    QString detail;
    if (!state.on) {
        // Without a valid start the detail stays empty and the line ends at "off". This text
        // brings its own comma, so unlike the details for "on" it gets no space in front.
        if (state.until.isValid())
            detail = lingodc(
                Domain, "brellsettings --dnd, after \"Do not disturb: off\"", ", on from %1 (schedule)")
                         .subs(shownTime(state.until, now))
                         .toString();
    } else if (state.reason == Reason::Timer) {
        detail = QLatin1Char(' ')
            + lingodc(Domain, "brellsettings --dnd, after \"Do not disturb: on\"", "until %1 (timer)")
                  .subs(shownTime(state.until, now))
                  .toString();
    } else if (state.reason == Reason::Schedule) {
        detail = QLatin1Char(' ')
            + lingodc(Domain, "brellsettings --dnd, after \"Do not disturb: on\"", "until %1 (schedule)")
                  .subs(shownTime(state.until, now))
                  .toString();
    } else if (state.reason == Reason::FullScreen) {
        detail = QLatin1Char(' ')
            + lingodc(
                Domain, "brellsettings --dnd, after \"Do not disturb: on\"", "while a window is full screen")
                  .toString();
    } else {
        detail = QLatin1Char(' ')
            + lingodc(Domain, "brellsettings --dnd, after \"Do not disturb: on\"", "until switched off")
                  .toString();
    }
    // Not translated: the words scripts match.
    return QLatin1String(state.on ? "Do not disturb: on" : "Do not disturb: off") + detail;
}
