/*
 * Turns the stored Do not disturb entries into a verdict for a given moment, and writes the user's
 * choices back. read parses the entries into a Settings value; evaluate weighs that value against
 * the time and the full-screen flag without touching the store, so it can be asked again as time
 * passes. switchOff needs Settings as well, to know which scheduled span it cuts short. The
 * writers use the forms that read expects, with empty text standing for an absent value.
 */
#include "donotdisturb.h"

#include <donotdisturbkeys.h>
#include <notificationswitches.h>
#include <prefstore.h>

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(DONOTDISTURB_LOG, "brell.donotdisturb", QtWarningMsg)

namespace {

namespace Keys = DoNotDisturbKeys;

const unsigned char EveryDay = 0x7f;

QString group()
{
    return QLatin1String(Keys::Group);
}

void warnMalformed(const Prefstore *settings, const char *key, const QString &value, const char *expected)
{
    // QDebug quotes the value, escaping what a terminal would act on.
    qCWarning(DONOTDISTURB_LOG).nospace()
        << "Ignoring " << key << "=" << value << " in " << settings->filePath() << ": not " << expected;
}

// A time with its offset: one without would move with the time zone.
QDateTime timeWithOffset(const QString &text)
{
    // Qt reads ISO text without an offset as local time, while "Z" or "+02:00" gives another time
    // spec, so the spec tells whether an offset was there.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() && time.timeSpec() != Qt::LocalTime ? time : QDateTime();
}

bool parseSchedule(const QString &text, QTime *from, QTime *to)
{
    static const QRegularExpression span(QStringLiteral("^(\\d\\d:\\d\\d)-(\\d\\d:\\d\\d)$"));
    const QRegularExpressionMatch match = span.match(text);
    if (!match.hasMatch())
        return false;
    *from = QTime::fromString(match.captured(1), QStringLiteral("HH:mm"));
    *to = QTime::fromString(match.captured(2), QStringLiteral("HH:mm"));
    // The pattern checks only the shape: "25:00-07:00" matches it and fails here. Equal times are
    // refused, as such a span would cover nothing. Both outputs may be set even on failure, so
    // hasSchedule decides whether they count.
    return from->isValid() && to->isValid() && *from != *to;
}

bool parseDays(const QString &text, unsigned char *days)
{
    // Collected apart, so that a bad item leaves the caller's days as they were. "1,3" gives 0x01
    // | 0x04 = 0x05; a repeated day changes nothing, and an empty item fails.
    unsigned char parsed = 0;
    for (const QString &item : text.split(QLatin1Char(','))) {
        bool number = false;
        const int day = item.trimmed().toInt(&number);
        if (!number || day < 1 || day > 7)
            return false;
        parsed |= 1 << (day - 1);
    }
    *days = parsed;
    return true;
}

// The span of the schedule that covers now, started on a chosen day; false
// when none does.
bool currentSpan(const DoNotDisturb::Settings &settings, const QDateTime &now, QDateTime *start, QDateTime *end)
{
    if (!settings.hasSchedule)
        return false;
    const QDateTime local = now.toLocalTime();
    const bool pastMidnight = settings.scheduleTo < settings.scheduleFrom;
    // Yesterday is tried too, as a span past midnight belongs to the day it starts. With
    // 22:00-07:00 at 06:00 on Tuesday, the span from Monday 22:00 matches if Monday is chosen,
    // whatever Tuesday's bit says.
    for (int back = 1; back >= 0; --back) {
        const QDate day = local.date().addDays(-back);
        if (!settings.scheduleDay(day.dayOfWeek()))
            continue;
        const QDateTime spanStart(day, settings.scheduleFrom);
        const QDateTime spanEnd(pastMidnight ? day.addDays(1) : day, settings.scheduleTo);
        if (spanStart <= now && now < spanEnd) {
            *start = spanStart;
            *end = spanEnd;
            return true;
        }
    }
    return false;
}

QDateTime nextStart(const DoNotDisturb::Settings &settings, const QDateTime &now)
{
    if (!settings.hasSchedule)
        return QDateTime();
    const QDate today = now.toLocalTime().date();
    // Eight days, not seven: with Monday alone chosen and today's start already past on a Monday,
    // the next one is seven days ahead.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        const QDate day = today.addDays(ahead);
        const QDateTime start(day, settings.scheduleFrom);
        if (settings.scheduleDay(day.dayOfWeek()) && start > now)
            return start;
    }
    return QDateTime();
}

} // namespace

namespace DoNotDisturb {

Settings read(const Prefstore *desktopSettings)
{
    // PrefstoreGroup reads through a non-const store, but only reads here.
    auto *store = const_cast<Prefstore *>(desktopSettings);
    const PrefstoreGroup entries(store, group());
    const auto entry = [&entries](const char *key) {
        return entries.readEntry(QLatin1String(key), QString()).trimmed();
    };
    Settings settings;
    settings.enabled = NotificationSwitches::isOn(entry(Keys::Enabled), false);
    settings.allowCritical = NotificationSwitches::isOn(entry(Keys::AllowCritical), true);
    settings.whileFullscreen = NotificationSwitches::isOn(entry(Keys::WhileFullscreen), false);

    const QString until = entry(Keys::Until);
    if (!until.isEmpty()) {
        settings.until = timeWithOffset(until);
        if (!settings.until.isValid())
            warnMalformed(desktopSettings, Keys::Until, until, "an ISO 8601 date and time with its offset");
    }
    const QString offUntil = entry(Keys::ScheduleOffUntil);
    if (!offUntil.isEmpty()) {
        settings.scheduleOffUntil = timeWithOffset(offUntil);
        if (!settings.scheduleOffUntil.isValid())
            warnMalformed(desktopSettings, Keys::ScheduleOffUntil, offUntil,
                "an ISO 8601 date and time with its offset");
    }
    const QString schedule = entry(Keys::Schedule);
    if (!schedule.isEmpty()) {
        settings.hasSchedule = parseSchedule(schedule, &settings.scheduleFrom, &settings.scheduleTo);
        if (!settings.hasSchedule)
            warnMalformed(desktopSettings, Keys::Schedule, schedule, "two different times, HH:MM-HH:MM");
    }
    const QString days = entry(Keys::ScheduleDays);
    if (!days.isEmpty() && !parseDays(days, &settings.scheduleDays))
        warnMalformed(desktopSettings, Keys::ScheduleDays, days, "weekdays from 1 to 7, separated by commas");
    return settings;
}

State evaluate(const Settings &settings, const QDateTime &now, bool fullScreen)
{
    State state;
    // Switched on without an end, nothing else matters. A malformed Until was read as invalid and
    // lands here too.
    if (settings.enabled && !settings.until.isValid()) {
        state.on = true;
        state.reason = Reason::ByHand;
        return state;
    }
    // An expired timer falls through as if Enabled were false, though the stored entry may still
    // say true.
    if (settings.enabled && now < settings.until) {
        state.on = true;
        state.reason = Reason::Timer;
        state.until = settings.until;
    }
    QDateTime spanStart;
    QDateTime spanEnd;
    // The schedule takes over from a running timer only if it ends later. With a timer to 23:00
    // and a span to 07:00 the next morning, the state is Schedule until 07:00; a timer to 08:00
    // that morning stays the reason.
    if (currentSpan(settings, now, &spanStart, &spanEnd)
        && !(settings.scheduleOffUntil.isValid() && settings.scheduleOffUntil >= spanEnd)
        && (!state.on || spanEnd > state.until)) {
        state.on = true;
        state.reason = Reason::Schedule;
        state.until = spanEnd;
    }
    if (!state.on && settings.whileFullscreen && fullScreen) {
        state.on = true;
        state.reason = Reason::FullScreen;
    }
    if (!state.on) {
        state.until = nextStart(settings, now);
        state.reason = state.until.isValid() ? Reason::Schedule : Reason::ByHand;
    }
    return state;
}

void switchOn(PrefstoreBase *desktopSettings, const QDateTime &until)
{
    PrefstoreGroup entries(desktopSettings, group());
    entries.writeEntry(QLatin1String(Keys::Enabled), QStringLiteral("true"));
    // Written even without an end: an expired Until left behind would make evaluate treat the new
    // switch as already over.
    entries.writeEntry(QLatin1String(Keys::Until), until.isValid() ? isoText(until) : QString());
    // Lifts an earlier switch-off of the running span, so the schedule can carry on when a timer
    // ends within it.
    entries.revertToDefault(QLatin1String(Keys::ScheduleOffUntil));
}

void switchOff(PrefstoreBase *desktopSettings, const Settings &settings, const QDateTime &now)
{
    PrefstoreGroup entries(desktopSettings, group());
    entries.writeEntry(QLatin1String(Keys::Enabled), QStringLiteral("false"));
    entries.writeEntry(QLatin1String(Keys::Until), QString());
    QDateTime spanStart;
    QDateTime spanEnd;
    // Clearing Enabled does not stop a running schedule, so the span's end is recorded and
    // evaluate passes over the schedule up to it. If the schedule is then changed to end later,
    // the record falls short and the span counts again.
    if (currentSpan(settings, now, &spanStart, &spanEnd))
        entries.writeEntry(QLatin1String(Keys::ScheduleOffUntil), isoText(spanEnd));
    else
        entries.revertToDefault(QLatin1String(Keys::ScheduleOffUntil));
}

void setSchedule(PrefstoreBase *desktopSettings, const QTime &from, const QTime &to, unsigned char days)
{
    PrefstoreGroup entries(desktopSettings, group());
    if (from == to || !from.isValid() || !to.isValid() || (days & EveryDay) == 0) {
        entries.writeEntry(QLatin1String(Keys::Schedule), QString());
        return;
    }
    const QString format = QStringLiteral("HH:mm");
    entries.writeEntry(
        QLatin1String(Keys::Schedule), from.toString(format) + QLatin1Char('-') + to.toString(format));
    QStringList chosen;
    for (int day = 1; day <= 7; ++day) {
        if (days & (1 << (day - 1)))
            chosen.append(QString::number(day));
    }
    // All seven days are stored as empty text, for which read keeps the default of every day; 0x1f
    // becomes "1,2,3,4,5".
    entries.writeEntry(QLatin1String(Keys::ScheduleDays),
        (days & EveryDay) == EveryDay ? QString() : chosen.join(QLatin1Char(',')));
}

void setAllowCritical(PrefstoreBase *desktopSettings, bool allow)
{
    PrefstoreGroup(desktopSettings, group())
        .writeEntry(
            QLatin1String(Keys::AllowCritical), allow ? QStringLiteral("true") : QStringLiteral("false"));
}

void setWhileFullscreen(PrefstoreBase *desktopSettings, bool on)
{
    PrefstoreGroup(desktopSettings, group())
        .writeEntry(
            QLatin1String(Keys::WhileFullscreen), on ? QStringLiteral("true") : QStringLiteral("false"));
}

QString isoText(const QDateTime &time)
{
    // A local time would be written without its offset, and timeWithOffset would refuse it on
    // reading; the same moment at a fixed offset keeps it.
    QDateTime withOffset = time.toOffsetFromUtc(time.offsetFromUtc());
    return withOffset.toString(Qt::ISODate);
}

} // namespace DoNotDisturb
