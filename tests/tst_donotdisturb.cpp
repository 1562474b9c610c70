/*
 * Checks when Do not disturb is on, for what reason and until when, by writing settings to a file
 * in a sandbox, reading them back and judging them at fixed times instead of the clock's.
 * evaluate() starts from file text written by hand, while switchedByHand() and writtenSchedule()
 * go through the writing functions first, then flush and open the file again. Each data row gets
 * its own sandbox from init().
 */
#include "categorymessages.h"
#include "xdgsandbox.h"

#include <donotdisturb.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>

#include <QtTest>

#include <memory>

using DoNotDisturb::Reason;

// Needed for Reason to serve as a test data column and be fetched again with QFETCH. It has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DoNotDisturb::Reason)

namespace {

// 2024-05-06 is a Monday, ISO weekday 1.
QDateTime monday(int hour, int minute = 0)
{
    // Local time, as no zone is given. The rows count from this date, so moving it to another
    // weekday would break those with ScheduleDays.
    return QDateTime(QDate(2024, 5, 6), QTime(hour, minute));
}

QDateTime tuesday(int hour, int minute = 0)
{
    return monday(hour, minute).addDays(1);
}

QByteArray iso(const QDateTime &time)
{
    // The text carries an offset from UTC, without which Until counts as malformed, as a row below
    // shows.
    return DoNotDisturb::isoText(time).toLatin1();
}

} // namespace

// The one judgement of Do not disturb, over real brellrc files: a timer that
// ends by itself, schedules across midnight and on chosen days, what the
// user switched by hand against the schedule, full screen, and values a
// hand-edited file may hold.
class TestDoNotDisturb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void evaluate_data();
    void evaluate();
    void switchedByHand_data();
    void switchedByHand();
    void writtenSchedule();

private:
    void writeDesktop(const QByteArray &group);
    DoNotDisturb::Settings readDesktop();

    // Set only between init() and cleanup(), which Qt Test calls around each row. The data
    // functions run before init(), so they must not use it.
    std::unique_ptr<XdgSandbox> m_sandbox;
};

void TestDoNotDisturb::init()
{
    m_sandbox = std::make_unique<XdgSandbox>();
}

void TestDoNotDisturb::cleanup()
{
    m_sandbox.reset();
}

void TestDoNotDisturb::writeDesktop(const QByteArray &group)
{
    // The group header is added here, so rows give only the key lines, each with its own line end.
    // An empty row leaves a group without keys.
    XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(),
        "[DoNotDisturb]\n" + group);
}

DoNotDisturb::Settings TestDoNotDisturb::readDesktop()
{
    // The store lives only until the end of this statement, so the returned settings must not
    // depend on it.
    return DoNotDisturb::read(NotificationSwitches::openDesktopSettings().get());
}

void TestDoNotDisturb::evaluate_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("on");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QDateTime>("until");
    // The value that the one warning names; empty for none.
    QTest::addColumn<QString>("malformed");

    // A null time, expected in until where the state has no known end or next start.
    const QDateTime none;
    const QDateTime now = monday(23);
    QTest::newRow("nothing") << QByteArray() << now << false << false << Reason::ByHand << none << QString();
    QTest::newRow("by hand") << QByteArray("Enabled=true\n") << now << false << true << Reason::ByHand << none
                             << QString();
    QTest::newRow("by hand, empty Until")
        << QByteArray("Enabled=true\nUntil=\n") << now << false << true << Reason::ByHand << none << QString();
    QTest::newRow("timer running") << "Enabled=true\nUntil=" + iso(now.addSecs(1800)) + "\n" << now << false
                                   << true << Reason::Timer << now.addSecs(1800) << QString();
    // The same moment written at +05:30, which is 19800 seconds. QDateTime compares moments, so
    // the expected value can stay in local time.
    QTest::newRow("timer in another offset")
        << "Enabled=true\nUntil=" + iso(now.addSecs(60).toOffsetFromUtc(5 * 3600 + 1800)) + "\n" << now
        << false << true << Reason::Timer << now.addSecs(60) << QString();
    // The end itself no longer counts: with Until equal to now the timer is over, although the
    // file still says Enabled=true.
    QTest::newRow("timer ended, file unchanged") << "Enabled=true\nUntil=" + iso(now) + "\n" << now << false
                                                 << false << Reason::ByHand << none << QString();
    QTest::newRow("timer with the switch off")
        << "Enabled=false\nUntil=" + iso(now.addSecs(1800)) + "\n" << now << false << false << Reason::ByHand
        << none << QString();
    // A malformed Until is dropped but Enabled still holds, so the state is on with no end, and
    // the warning quotes the value.
    QTest::newRow("Until without offset") << QByteArray("Enabled=true\nUntil=2024-05-06T23:30:00\n") << now
                                          << false << true << Reason::ByHand << none
                                          << QStringLiteral("2024-05-06T23:30:00");
    QTest::newRow("Until not a time") << QByteArray("Enabled=true\nUntil=soon\n") << now << false << true
                                      << Reason::ByHand << none << QStringLiteral("soon");

    QTest::newRow("schedule, before midnight")
        << QByteArray("Schedule=22:00-07:00\n") << now << false << true << Reason::Schedule << tuesday(7)
        << QString();
    QTest::newRow("schedule, after midnight")
        << QByteArray("Schedule=22:00-07:00\n") << tuesday(1) << false << true << Reason::Schedule << tuesday(7)
        << QString();
    // The span excludes its end, so 07:00 is already off. While a schedule is set but not running,
    // the reason stays Schedule and until holds the next start, here Tuesday 22:00.
    QTest::newRow("schedule, at its end") << QByteArray("Schedule=22:00-07:00\n") << tuesday(7) << false
                                          << false << Reason::Schedule << tuesday(22) << QString();
    QTest::newRow("schedule, not yet") << QByteArray("Schedule=23:30-07:00\n") << now << false << false
                                       << Reason::Schedule << monday(23, 30) << QString();
    QTest::newRow("schedule within a day")
        << QByteArray("Schedule=09:00-17:30\n") << monday(12) << false << true << Reason::Schedule
        << monday(17, 30) << QString();
    QTest::newRow("schedule with the switch off")
        << QByteArray("Enabled=false\nSchedule=22:00-07:00\n") << now << false << true << Reason::Schedule
        << tuesday(7) << QString();
    QTest::newRow("other days") << QByteArray("Schedule=22:00-07:00\nScheduleDays=2,3\n") << now << false
                                << false << Reason::Schedule << tuesday(22) << QString();
    // A span belongs to the day on which it starts. Tuesday 01:00 lies in Monday's span, so day 1
    // covers it, while day 2 alone, in the next row, does not.
    QTest::newRow("past midnight of a chosen day")
        << QByteArray("Schedule=22:00-07:00\nScheduleDays=1\n") << tuesday(1) << false << true
        << Reason::Schedule << tuesday(7) << QString();
    QTest::newRow("past midnight of a day not chosen")
        << QByteArray("Schedule=22:00-07:00\nScheduleDays=2\n") << tuesday(1) << false << false
        << Reason::Schedule << tuesday(22) << QString();
    // Monday's span ended at 07:00 on Tuesday and no other day is chosen, so the next start is
    // Monday 13 May at 22:00.
    QTest::newRow("next start a week on")
        << QByteArray("Schedule=22:00-07:00\nScheduleDays=1\n") << tuesday(8) << false << false
        << Reason::Schedule << monday(22).addDays(7) << QString();

    // ScheduleOffUntil holds the end of the span to be skipped. Until Tuesday 07:00 the schedule
    // stays silent, and the next start is Tuesday 22:00. In the following row the stored time is
    // Monday 07:00, already past at 23:00, so it has no effect.
    QTest::newRow("off by hand in this span")
        << "Enabled=false\nSchedule=22:00-07:00\nScheduleOffUntil=" + iso(tuesday(7)) + "\n" << now << false
        << false << Reason::Schedule << tuesday(22) << QString();
    QTest::newRow("off by hand in the span before")
        << "Enabled=false\nSchedule=22:00-07:00\nScheduleOffUntil=" + iso(monday(7)) + "\n" << now << false
        << true << Reason::Schedule << tuesday(7) << QString();
    QTest::newRow("on by hand after the schedule")
        << QByteArray("Enabled=true\nSchedule=22:00-07:00\n") << tuesday(8) << false << true << Reason::ByHand
        << none << QString();
    // When a timer and the schedule both run, the later end decides the reason and until. Tuesday
    // 09:00 outlasts 07:00, so the timer is named; in the next row 23:30 comes first, so the
    // schedule is.
    QTest::newRow("timer past the schedule's end")
        << "Enabled=true\nUntil=" + iso(tuesday(9)) + "\nSchedule=22:00-07:00\n" << now << false << true
        << Reason::Timer << tuesday(9) << QString();
    QTest::newRow("timer within the schedule")
        << "Enabled=true\nUntil=" + iso(monday(23, 30)) + "\nSchedule=22:00-07:00\n" << now << false << true
        << Reason::Schedule << tuesday(7) << QString();

    // A schedule that can't be used counts as none at all: the reason falls back to ByHand and
    // there is no next start.
    QTest::newRow("hour out of range") << QByteArray("Schedule=25:00-07:00\n") << now << false << false
                                       << Reason::ByHand << none << QStringLiteral("25:00-07:00");
    QTest::newRow("span of no length") << QByteArray("Schedule=22:00-22:00\n") << now << false << false
                                       << Reason::ByHand << none << QStringLiteral("22:00-22:00");
    QTest::newRow("one time only") << QByteArray("Schedule=22:00\n") << now << false << false << Reason::ByHand
                                   << none << QStringLiteral("22:00");
    // One bad day discards the whole list, and the schedule then applies daily. Were the 2 kept,
    // Monday 23:00 would be off.
    QTest::newRow("days out of range, every day")
        << QByteArray("Schedule=22:00-07:00\nScheduleDays=2,8\n") << now << false << true << Reason::Schedule
        << tuesday(7) << QStringLiteral("2,8");
    QTest::newRow("days not numbers, every day")
        << QByteArray("Schedule=22:00-07:00\nScheduleDays=Tue\n") << now << false << true << Reason::Schedule
        << tuesday(7) << QStringLiteral("Tue");

    QTest::newRow("full screen") << QByteArray("WhileFullscreen=true\n") << now << true << true
                                 << Reason::FullScreen << none << QString();
    QTest::newRow("full screen, not chosen")
        << QByteArray() << now << true << false << Reason::ByHand << none << QString();
    QTest::newRow("chosen, not full screen")
        << QByteArray("WhileFullscreen=yes\n") << now << false << false << Reason::ByHand << none << QString();
}

void TestDoNotDisturb::evaluate()
{
    QFETCH(QByteArray, group);
    QFETCH(QDateTime, now);
    QFETCH(bool, fullScreen);
    QFETCH(bool, on);
    QFETCH(Reason, reason);
    QFETCH(QDateTime, until);
    QFETCH(QString, malformed);
    writeDesktop(group);
    // Must exist before the file is read, so that warnings raised while reading or judging are
    // counted below.
    CategoryMessages messages("brell.donotdisturb");
    const DoNotDisturb::Settings settings = readDesktop();
    const DoNotDisturb::State state = DoNotDisturb::evaluate(settings, now, fullScreen);
    QCOMPARE(state.on, on);
    QCOMPARE(state.reason, reason);
    QCOMPARE(state.until, until);
    if (malformed.isEmpty()) {
        QCOMPARE(messages.warnings(), QStringList());
    } else {
        // Exactly one warning, checked first because constFirst() needs a list that isn't empty.
        // It must quote the bad value and name the file.
        QCOMPARE(messages.warnings().size(), 1);
        QVERIFY2(messages.warnings().constFirst().contains(QLatin1Char('"') + malformed + QLatin1Char('"')),
            qPrintable(messages.warnings().constFirst()));
        QVERIFY(messages.warnings().constFirst().contains(
            m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName()));
    }
}

void TestDoNotDisturb::switchedByHand_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QDateTime>("switchedAt");
    // Each time is paired with the state at the same index, so both lists need the same length.
    QTest::addColumn<QList<QDateTime>>("times");
    QTest::addColumn<QList<bool>>("states");

    const QByteArray night = "Schedule=22:00-07:00\n";
    // Switched off at 23:00 on Monday, the rest of that span stays off, 06:00 included, and
    // Tuesday's start at 22:00 turns it on again.
    QTest::newRow("off during the schedule, until its next start")
        << night << false << monday(23) << QList<QDateTime> { monday(23, 30), tuesday(6), tuesday(22) }
        << QList<bool> { false, false, true };
    // At noon there is no running span to skip, so the start at 22:00 the same day still takes
    // effect.
    QTest::newRow("off outside the schedule") << night << false << monday(12)
                                               << QList<QDateTime> { monday(22) } << QList<bool> { true };
    // Both times lie outside the span, so only the switch can keep the state on: the schedule's
    // end at 07:00 must not clear it.
    QTest::newRow("on, past the schedule's end") << night << true << monday(23)
                                                  << QList<QDateTime> { tuesday(8), tuesday(21) }
                                                  << QList<bool> { true, true };
    // The file starts with the span skipped until 07:00. Switching on has to win over that at
    // once, not at the next start.
    QTest::newRow("on after off, in the same span")
        << night + "Enabled=false\nScheduleOffUntil=" + iso(tuesday(7)) + "\n" << true << monday(23)
        << QList<QDateTime> { monday(23, 30) } << QList<bool> { true };
}

// Through the writes that the window and the command line make, flushed and
// read back from the file.
void TestDoNotDisturb::switchedByHand()
{
    QFETCH(QByteArray, group);
    QFETCH(bool, on);
    QFETCH(QDateTime, switchedAt);
    QFETCH(QList<QDateTime>, times);
    QFETCH(QList<bool>, states);
    writeDesktop(group);
    {
        // The block closes this store before readDesktop() opens another, so the check below sees
        // only what reached the file.
        const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
        // Switching on without a time sets no timer, and switchedAt goes unused. Switching off
        // also takes the current settings and the time, since the result depends on whether a span
        // is running then.
        if (on)
            DoNotDisturb::switchOn(desktop.get());
        else
            DoNotDisturb::switchOff(desktop.get(), DoNotDisturb::read(desktop.get()), switchedAt);
        QVERIFY(desktop->flush());
    }
    const DoNotDisturb::Settings settings = readDesktop();
    for (int i = 0; i < times.size(); ++i)
        QVERIFY2(DoNotDisturb::evaluate(settings, times.at(i)).on == states.at(i),
            qPrintable(times.at(i).toString(Qt::ISODate)));
}

void TestDoNotDisturb::writtenSchedule()
{
    writeDesktop("Enabled=true\n");
    {
        const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
        DoNotDisturb::switchOn(desktop.get(), monday(23));
        // Day n is bit n - 1: 0x01 is Monday and 0x10 is Friday, written to the file as 1,5.
        DoNotDisturb::setSchedule(desktop.get(), QTime(22, 0), QTime(7, 0), 0x01 | 0x10);
        DoNotDisturb::setAllowCritical(desktop.get(), false);
        QVERIFY(desktop->flush());
    }
    const QByteArray file = XdgSandbox::readFile(
        m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName());
    // Looks at the raw text, since a mistake made alike in writing and reading would not show in
    // the settings read back.
    QVERIFY2(file.contains(QByteArray("Until=" + iso(monday(23)) + "\n")), file.constData());
    QVERIFY2(file.contains("Schedule=22:00-07:00\n"), file.constData());
    QVERIFY2(file.contains("ScheduleDays=1,5\n"), file.constData());
    const DoNotDisturb::Settings settings = readDesktop();
    QVERIFY(!settings.allowCritical);
    // At 21:00 only the timer runs, so it ends at 23:00. By 22:30 the schedule runs too and ends
    // later, on Tuesday at 07:00. At 23:00 the timer is over and the schedule alone remains.
    QCOMPARE(DoNotDisturb::evaluate(settings, monday(21)).until, monday(23));
    QCOMPARE(DoNotDisturb::evaluate(settings, monday(22, 30)).until, tuesday(7));
    QCOMPARE(DoNotDisturb::evaluate(settings, monday(23)).reason, Reason::Schedule);
    // Tuesday isn't chosen, so from Tuesday 23:00 the next start is Friday 22:00, four days after
    // Monday's.
    QCOMPARE(DoNotDisturb::evaluate(settings, tuesday(23)).until, monday(22).addDays(4));
}

QTEST_GUILESS_MAIN(TestDoNotDisturb)
#include "tst_donotdisturb.moc"
