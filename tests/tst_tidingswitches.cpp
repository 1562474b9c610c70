/*
 * Checks which of an event's actions are carried out under the user's settings, by sending real
 * events and looking at what they leave: log lines, command output, popups, spoken texts, raw
 * sound and the list of missed events. A test writes the settings files, announces the change over
 * the session bus, waits until the process has noticed it, and then sends an event or asks
 * TidingSettings directly. The files live in a sandbox made afresh for each test row, while the
 * popup server, the speech daemon and the sound output folder serve the whole run. So popups are
 * closed between rows, the sound file is removed, and spoken texts are counted from a remembered
 * start. The order of writing, announcing and sending matters, since settings already read are
 * kept until a notice arrives.
 */
#include "dunstserver.h"
#include "privatebus.h"
#include "speechdaemon.h"
#include "wavfile.h"
#include "xdgsandbox.h"

#include <donotdisturb.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <soundservice.h>
#include <tiding.h>
#include <tidingmissed.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// The sample the test tone is made of; finding the same samples in the sound output shows that the
// tone was played.
const quint16 ToneSample = 0x2345;

// Every action but the taskbar mark, which needs a window; the command
// appends the text to a file, so that each run leaves a line.
const char MessageEvent[] = "[Event/message]\n"
                            "Name=New message\n"
                            "Action=Sound|Popup|Logfile|Execute|TTS\n"
                            "Sound=tone.wav\n"
                            "Logfile=@LOG@\n"
                            "Execute=@COMMAND@\n"
                            "TTS=%m\n"
                            "[Event/notice]\n"
                            "Name=Notice\n"
                            "Action=Popup|Logfile\n"
                            "Logfile=@LOG@\n"
                            "[Event/alarm]\n"
                            "Name=Alarm\n"
                            "Urgency=Critical\n"
                            "Action=Popup|Logfile\n"
                            "Logfile=@LOG@\n";

// Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline. Empty pieces are
// dropped, so the result is the two written lines, and empty content gives an empty list.
QStringList lines(const QString &path)
{
    const QByteArray content = XdgSandbox::readFile(path);
    QStringList result;
    for (const QByteArray &line : content.split('\n')) {
        if (!line.isEmpty())
            result.append(QString::fromUtf8(line));
    }
    return result;
}

// The text fields of a log file's lines.
QStringList loggedTexts(const QString &path)
{
    // Fields are separated by tabs and counted from 0: time, application, event id, title, text.
    // Section 4 without an end takes everything from the fifth field on, so a raw tab that slipped
    // into the text would show up in the comparison instead of being cut off.
    QStringList texts;
    for (const QString &line : lines(path))
        texts.append(line.section(QLatin1Char('\t'), 4));
    return texts;
}

} // namespace

// The user's two switches as delivery honours them: a switched-off
// application does nothing at all, Do not disturb keeps the log line and the
// command only; and a change reaches the running program with its notice,
// on the next event. With dunst, a real log file, a real command, the
// speech daemon and libcanberra into ALSA's file sink.
class TestTidingSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void switches_data();
    void switches();
    void heldBackActions();
    void lenientValues_data();
    void lenientValues();
    void doNotDisturbExceptions_data();
    void doNotDisturbExceptions();
    void missedListCapped();
    void missedListRefusesFifo();

private:
    void writeUserFile(const QString &file, const QByteArray &content);
    void announce(const char *member, const QVariantList &arguments);
    // Sends "message" with that text.
    void send(const QString &text, const QString &event = QStringLiteral("message"));
    QString missedPath() const;
    QString logPath() const;
    QString commandOutput() const;
    QString soundOutput() const;

    // Outlives the sandboxes, because the ALSA routing is set up once and keeps pointing at the
    // output file in here. Declared before the two servers, it is also destroyed after them.
    QTemporaryDir m_home;
    SpeechDaemon m_speech;
    DunstServer m_dunst;
    // Null until init() and again after cleanup(), so the path helpers that use it may be called
    // only between the two.
    std::unique_ptr<XdgSandbox> m_sandbox;
};

// The sound route can be set before any sandbox exists because soundOutput() depends on m_home
// alone. The application name set here is the one that the description file, the settings file and
// the notices must use to match.
void TestTidingSwitches::initTestCase()
{
    QVERIFY(m_home.isValid());
    WavFile::routeAlsaToFile(m_home.path(), soundOutput());
    QCoreApplication::setApplicationName(QStringLiteral("switched"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Switched"));
    QVERIFY2(m_speech.start(), qPrintable(m_speech.errorString()));
    QVERIFY2(m_dunst.start(), qPrintable(m_dunst.errorString()));
}

// Runs before each test function and each data row, so a row starts without user files and without
// earlier log, command or missed lines.
void TestTidingSwitches::init()
{
    // m_home is kept between rows, so an earlier row's tone would otherwise pass for this one's.
    QFile::remove(soundOutput());
    m_sandbox.reset(new XdgSandbox);
    // Puts the list of missed events inside the sandbox; missedPath() relies on this value.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_sandbox->root() + QStringLiteral("/state")));
    XdgSandbox::writeFile(
        m_sandbox->dataHome() + QStringLiteral("/sounds/tone.wav"), WavFile::wav(ToneSample));
    // The command receives the event's text in BRELL_TEXT and appends it as one line, so the
    // output file shows how often it ran and in which order.
    const QString command = XdgSandbox::writeFile(m_sandbox->root() + QStringLiteral("/bin/note"),
        "#!/bin/sh\nprintf '%s\\n' \"$BRELL_TEXT\" >> \"" + QFile::encodeName(commandOutput()) + "\"\n");
    // The script is started as a program, which needs the execute permission.
    QFile::setPermissions(command, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Works on a copy of the template. replace() changes every occurrence, so the three events
    // share one log file.
    QByteArray description = MessageEvent;
    description.replace("@LOG@", QFile::encodeName(logPath()));
    description.replace("@COMMAND@", QFile::encodeName(command));
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("switched")),
        description);
    // What this process kept came from an earlier test's files.
    announce(NotificationNotices::ApplicationNotice, { QStringLiteral("switched") });
    // Both kinds of settings are kept separately, so both notices are needed before the fresh
    // sandbox's files count.
    announce(NotificationNotices::DesktopNotice, {});
}

// Runs after each row. The order is popups, then sound, then the sandbox, as the first two may
// still depend on what the sandbox provides.
void TestTidingSwitches::cleanup()
{
    // Popups of one test would count in the next.
    while (m_dunst.displayedCount() > 0) {
        // Closing takes effect later, so the loop waits for the count to fall before it closes
        // another: from 2 to 1, then to 0. Without the wait it could ask again for a popup that is
        // already going.
        const int shown = m_dunst.displayedCount();
        QVERIFY(m_dunst.closeLast());
        QTRY_VERIFY_WITH_TIMEOUT(m_dunst.displayedCount() < shown, 15000);
    }
    // The sound thread reads the environment that the sandbox's end changes.
    QVERIFY(SoundService::waitForIdle(10000));
    // Ending the old sandbox here, and not in the next init(), keeps its end from coming after the
    // new one has been set up: reset(new ...) builds the new object before it destroys the old.
    m_sandbox.reset();
}

QString TestTidingSwitches::logPath() const
{
    return m_sandbox->root() + QStringLiteral("/events.log");
}

QString TestTidingSwitches::commandOutput() const
{
    return m_sandbox->root() + QStringLiteral("/command.out");
}

QString TestTidingSwitches::soundOutput() const
{
    return m_home.filePath(QStringLiteral("out.raw"));
}

// A null array means that there is to be no such file, and removes it; the data rows use
// QByteArray() for that. An empty but non-null array would write an empty file.
void TestTidingSwitches::writeUserFile(const QString &file, const QByteArray &content)
{
    const QString path = m_sandbox->configHome() + QLatin1Char('/') + file;
    if (content.isNull())
        QFile::remove(path);
    else
        XdgSandbox::writeFile(path, content);
}

// Sends a settings notice and returns once this process has received it, so that an event sent
// next is judged by the new files. Write the files first: a notice sent before them could make the
// old content be read again.
void TestTidingSwitches::announce(const char *member, const QVariantList &arguments)
{
    // The desktop notice carries no arguments and the application notice carries a name, so the
    // argument list tells which of the two signals to wait for. An application notice without its
    // name would wait for the wrong one.
    const bool desktop = arguments.isEmpty();
    // The spies must exist before the notice is sent, or a quick arrival could be missed.
    QSignalSpy application(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    QDBusMessage notice = QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
        QLatin1String(NotificationNotices::NoticeInterface), QLatin1String(member));
    notice.setArguments(arguments);
    QVERIFY(QDBusConnection::sessionBus().send(notice));
    // The wait runs the event loop, which is what lets the notice come in from the bus.
    if (desktop)
        QTRY_VERIFY(!wide.isEmpty());
    else
        QTRY_VERIFY(!application.isEmpty());
}

QString TestTidingSwitches::missedPath() const
{
    return m_sandbox->root() + QStringLiteral("/state/brell/missed");
}

// The log line is there on return, but the popup, command, speech and sound follow later, so
// callers wait for those.
void TestTidingSwitches::send(const QString &text, const QString &event)
{
    auto *tiding = new Tiding(event);
    tiding->setText(text);
    tiding->sendEvent();
}

// "disturbs" says whether the first message pops up, sounds and is spoken; "acts" says whether it
// is logged and runs the command. Do not disturb gives false and true, a switched-off application
// false for both, even when the two switches are combined.
void TestTidingSwitches::switches_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("disturbs");
    QTest::addColumn<bool>("acts");

    QTest::newRow("neither") << QByteArray() << QByteArray() << true << true;
    QTest::newRow("allowed in so many words")
        << QByteArray("[Global]\nEnabled=true\n") << QByteArray("[DoNotDisturb]\nEnabled=false\n") << true
        << true;
    QTest::newRow("do not disturb") << QByteArray() << QByteArray("[DoNotDisturb]\nEnabled=true\n") << false
                                    << true;
    QTest::newRow("switched off") << QByteArray("[Global]\nEnabled=false\n") << QByteArray() << false
                                  << false;
    QTest::newRow("switched off during do not disturb")
        << QByteArray("[Global]\nEnabled=false\n") << QByteArray("[DoNotDisturb]\nEnabled=true\n") << false
        << false;
    // switches() recognises this row by the start of its tag, "another", and then writes the other
    // application's file. With a different tag the row would merely repeat "neither".
    QTest::newRow("another application switched off") << QByteArray() << QByteArray() << true << true;
}

// Each row's switches hold for a first message; then both are lifted in the
// files, the notices go out, and the second message does everything. The
// second's actions also mark that the first's would have been seen by now:
// the command, the speech and the popups come in order.
void TestTidingSwitches::switches()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, desktop);
    QFETCH(bool, disturbs);
    QFETCH(bool, acts);
    const bool otherApplication = QByteArray(QTest::currentDataTag()).startsWith("another");
    if (otherApplication)
        writeUserFile(
            NotificationFiles::settingsFileName(QStringLiteral("other")), "[Global]\nEnabled=false\n");
    writeUserFile(NotificationFiles::settingsFileName(QStringLiteral("switched")), user);
    writeUserFile(NotificationFiles::desktopFileName(), desktop);
    // The notice names the application whose file was changed, so the "another" row also shows
    // that a notice about "other" leaves "switched" working.
    announce(NotificationNotices::ApplicationNotice,
        { otherApplication ? QStringLiteral("other") : QStringLiteral("switched") });
    announce(NotificationNotices::DesktopNotice, {});

    // The speech daemon keeps the texts of earlier rows, so only those after this position belong
    // to this one.
    const int saidBefore = m_speech.receivedTexts().size();
    send(QStringLiteral("first"));
    // The log line is written before sendEvent() returns.
    QCOMPARE(loggedTexts(logPath()), acts ? QStringList { QStringLiteral("first") } : QStringList());
    if (acts)
        QTRY_COMPARE(lines(commandOutput()), QStringList { QStringLiteral("first") });
    if (disturbs) {
        QTRY_COMPARE_WITH_TIMEOUT(m_dunst.displayedCount(), 1, 15000);
        QTRY_COMPARE(XdgSandbox::readFile(soundOutput()), WavFile::rawSamples(ToneSample));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_speech.receivedTexts().mid(saidBefore), QStringList { QStringLiteral("first") }, 60000);
    }
    // Taken after the waits above. A "first" spoken later than this would come before "second" in
    // the comparison further down and make it fail.
    const QStringList thenSaid = m_speech.receivedTexts().mid(saidBefore);
    QCOMPARE(m_dunst.displayedCount(), disturbs ? 1 : 0);

    // Lifted while the program runs: the next event follows the files.
    writeUserFile(
        NotificationFiles::settingsFileName(QStringLiteral("switched")), "[Global]\nEnabled=true\n");
    writeUserFile(NotificationFiles::desktopFileName(), "[DoNotDisturb]\nEnabled=false\n");
    announce(NotificationNotices::ApplicationNotice, { QStringLiteral("switched") });
    announce(NotificationNotices::DesktopNotice, {});
    // The first tone left exactly the samples expected of the second, so without this the later
    // check would pass on the old file.
    QFile::remove(soundOutput());
    send(QStringLiteral("second"));

    // Log and command should hold "first" and "second" during Do not disturb, but just "second"
    // after the application was switched off: what was suppressed is not made up for later.
    QStringList expected;
    if (acts)
        expected << QStringLiteral("first");
    expected << QStringLiteral("second");
    QCOMPARE(loggedTexts(logPath()), expected);
    QTRY_COMPARE(lines(commandOutput()), expected);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_speech.receivedTexts().mid(saidBefore), thenSaid + QStringList { QStringLiteral("second") }, 60000);
    QTRY_COMPARE(XdgSandbox::readFile(soundOutput()), WavFile::rawSamples(ToneSample));
    // The first popup is still open, so a row that disturbs ends with two and the others with one.
    QTRY_COMPARE_WITH_TIMEOUT(m_dunst.displayedCount(), disturbs ? 2 : 1, 15000);
}

// What delivery carries out during Do not disturb, for a declared event and
// for one no file declares (a popup otherwise). The sound's absence cannot
// be seen in ALSA's file sink, which starts its file afresh on every sound.
void TestTidingSwitches::heldBackActions()
{
    // Asks the settings for the actions instead of sending events, which also covers the sound. Of
    // the five actions declared for "message", Logfile and Execute remain, in their declared
    // order; the undeclared event loses its single Popup and is left with none.
    writeUserFile(NotificationFiles::desktopFileName(), "[DoNotDisturb]\nEnabled=true\n");
    announce(NotificationNotices::DesktopNotice, {});
    TidingSettings *settings = TidingSettings::instance();
    QCOMPARE(settings->eventSettings(QStringLiteral("switched"), QStringLiteral("message"), {}).actions,
        (QStringList { QStringLiteral("Logfile"), QStringLiteral("Execute") }));
    QCOMPARE(
        settings->eventSettings(QStringLiteral("switched"), QStringLiteral("undeclared"), {}).actions, QStringList());

    writeUserFile(NotificationFiles::desktopFileName(), "[DoNotDisturb]\nEnabled=false\n");
    // Kept until the notice.
    QCOMPARE(
        settings->eventSettings(QStringLiteral("switched"), QStringLiteral("undeclared"), {}).actions, QStringList());
    announce(NotificationNotices::DesktopNotice, {});
    QCOMPARE(settings->eventSettings(QStringLiteral("switched"), QStringLiteral("undeclared"), {}).actions,
        QStringList { QStringLiteral("Popup") });
}

// Covers letter case, other words, digits and padding. The last row writes "Enabled=" with nothing
// after it, which must count as not set and so leave the application enabled.
void TestTidingSwitches::lenientValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("FALSE") << QByteArray("FALSE") << false;
    QTest::newRow("off") << QByteArray("off") << false;
    QTest::newRow("no, padded") << QByteArray(" no ") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("empty keeps the default") << QByteArray() << true;
}

// The same switch as read for delivery, over the spellings a hand-edited file may hold.
void TestTidingSwitches::lenientValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, enabled);
    writeUserFile(
        NotificationFiles::settingsFileName(QStringLiteral("switched")), "[Global]\nEnabled=" + value + "\n");
    announce(NotificationNotices::ApplicationNotice, { QStringLiteral("switched") });
    QCOMPARE(TidingSettings::instance()->isApplicationEnabled(QStringLiteral("switched")), enabled);
}

// "heldBack" is what the test expects for the popup; the log line is expected in every row. The
// events are "notice", with no urgency declared, and "alarm", declared critical.
void TestTidingSwitches::doNotDisturbExceptions_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("application");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("heldBack");

    // Read once while the table is built, before the rows run. The hour's margin keeps the timer
    // and the schedule in force however long the rows take to be reached, while the ended timer is
    // already a second past.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray until = DoNotDisturb::isoText(now.addSecs(3600)).toLatin1();
    const QByteArray ended = DoNotDisturb::isoText(now.addSecs(-1)).toLatin1();
    const QByteArray on = "[DoNotDisturb]\nEnabled=true\nUntil=" + until + "\n";
    // Runs from an hour ago to an hour ahead. At 23:30 this is "22:30-00:30", so depending on the
    // time of day the row also exercises a span across midnight.
    const QString span = now.addSecs(-3600).toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
        + now.addSecs(3600).toString(QStringLiteral("HH:mm"));
    QTest::newRow("timer running") << on << QByteArray() << QStringLiteral("notice") << true;
    QTest::newRow("timer ended") << "[DoNotDisturb]\nEnabled=true\nUntil=" + ended + "\n" << QByteArray()
                                 << QStringLiteral("notice") << false;
    // Has no Enabled key: the schedule alone must turn Do not disturb on.
    QTest::newRow("schedule covering now") << "[DoNotDisturb]\nSchedule=" + span.toLatin1() + "\n"
                                           << QByteArray() << QStringLiteral("notice") << true;
    QTest::newRow("application interrupts")
        << on << QByteArray("[Global]\nInterruptDoNotDisturb=true\n") << QStringLiteral("notice") << false;
    QTest::newRow("application does not interrupt")
        << on << QByteArray("[Global]\nInterruptDoNotDisturb=false\n") << QStringLiteral("notice") << true;
    QTest::newRow("critical") << on << QByteArray() << QStringLiteral("alarm") << false;
    // "on" ends inside the [DoNotDisturb] group, so the appended key belongs to that group.
    QTest::newRow("critical, not allowed")
        << on + "AllowCritical=false\n" << QByteArray() << QStringLiteral("alarm") << true;
}

// What gets through Do not disturb, judged at the event, and what is listed
// as missed: the event's time, application, id, title and text.
void TestTidingSwitches::doNotDisturbExceptions()
{
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, application);
    QFETCH(QString, event);
    QFETCH(bool, heldBack);
    writeUserFile(NotificationFiles::desktopFileName(), desktop);
    writeUserFile(NotificationFiles::settingsFileName(QStringLiteral("switched")), application);
    announce(NotificationNotices::ApplicationNotice, { QStringLiteral("switched") });
    announce(NotificationNotices::DesktopNotice, {});

    const QStringList actions
        = TidingSettings::instance()->eventSettings(QStringLiteral("switched"), event, {}).actions;
    QCOMPARE(actions.contains(QStringLiteral("Popup")), !heldBack);
    QVERIFY(actions.contains(QStringLiteral("Logfile")));
    // A real tab in the text would look like a field separator. The log therefore holds a
    // backslash and a "t" in its place, while reading the missed list gives the tab back.
    send(QStringLiteral("tab\there"), event);
    QCOMPARE(loggedTexts(logPath()), QStringList { QStringLiteral("tab\\there") });
    const QList<TidingMissed::Event> missed = TidingMissed::read();
    if (heldBack) {
        QCOMPARE(missed.size(), 1);
        QCOMPARE(missed.constFirst().application, QStringLiteral("switched"));
        QCOMPARE(missed.constFirst().eventId, event);
        // The title is the Name from the event's description, as send() sets none.
        QCOMPARE(missed.constFirst().title, event == QLatin1String("alarm") ? QStringLiteral("Alarm")
                                                                            : QStringLiteral("Notice"));
        QCOMPARE(missed.constFirst().text, QStringLiteral("tab\there"));
        QVERIFY(qAbs(missed.constFirst().time.secsTo(QDateTime::currentDateTime())) < 60);
        // A missed event is stored as the same line that the log gets, time included.
        QCOMPARE(lines(missedPath()), lines(logPath()));
    } else {
        QCOMPARE(missed.size(), 0);
        // Waiting for the popup also lets cleanup() see it; one that appeared later would be
        // counted in the next row.
        QTRY_COMPARE_WITH_TIMEOUT(m_dunst.displayedCount(), 1, 15000);
    }
    QCOMPARE(m_dunst.displayedCount(), heldBack ? 0 : 1);
}

// Never past its latest thousand lines, however many were there; and cleared.
void TestTidingSwitches::missedListCapped()
{
    // The earlier lines are numbered from 0 to the limit plus 4. With the new event there are six
    // too many, so 0 to 5 are dropped and "6" comes first. For a limit of 1000, that is 1005 lines
    // plus one, cut by six.
    writeUserFile(NotificationFiles::desktopFileName(), "[DoNotDisturb]\nEnabled=true\n");
    announce(NotificationNotices::DesktopNotice, {});
    QByteArray earlier;
    for (int i = 0; i < TidingMissed::MissedLimit + 5; ++i)
        earlier += "2024-05-06T23:00:00+00:00\tswitched\tnotice\tNotice\t" + QByteArray::number(i) + "\n";
    // Written directly, since sending would cut the list on the way and it could not start out too
    // long.
    XdgSandbox::writeFile(missedPath(), earlier);
    send(QStringLiteral("latest"), QStringLiteral("notice"));
    const QList<TidingMissed::Event> missed = TidingMissed::read();
    QCOMPARE(missed.size(), TidingMissed::MissedLimit);
    QCOMPARE(missed.constFirst().text, QStringLiteral("6"));
    QCOMPARE(missed.constLast().text, QStringLiteral("latest"));
    // Counts the lines in the file itself, as read() alone would not show whether the file was cut
    // or just the result.
    QCOMPARE(lines(missedPath()).size(), TidingMissed::MissedLimit);
    // The cut list replaced the old one whole, and left nothing beside it.
    QCOMPARE(QDir(QFileInfo(missedPath()).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("missed")});

    // Clearing must leave a list that still takes events: the next one is listed, and is alone in
    // it.
    QVERIFY(TidingMissed::clear());
    QCOMPARE(XdgSandbox::readFile(missedPath()), QByteArray());
    send(QStringLiteral("after"), QStringLiteral("notice"));
    QCOMPARE(TidingMissed::read().size(), 1);
}

// A FIFO in the list's place would block whoever opened it to write.
void TestTidingSwitches::missedListRefusesFifo()
{
    writeUserFile(NotificationFiles::desktopFileName(), "[DoNotDisturb]\nEnabled=true\n");
    announce(NotificationNotices::DesktopNotice, {});
    // No event has been missed in this sandbox yet, so the folder may not exist, and mkfifo() does
    // not create it.
    QVERIFY(QDir().mkpath(QFileInfo(missedPath()).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(missedPath()).constData(), 0600), 0);
    // Must be set before the event is sent. The test also fails if the warning does not come, so
    // this checks the refusal as well as hiding the message.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("Cannot list the missed event \"notice\": .*not a regular file")));
    // Nothing reads from the FIFO, so opening it for writing in the ordinary way would hang here.
    // Returning, with the log line written, shows that a list that cannot be used does not stop
    // the event's other actions.
    send(QStringLiteral("held"), QStringLiteral("notice"));
    QCOMPARE(loggedTexts(logPath()), QStringList { QStringLiteral("held") });
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestTidingSwitches)
#include "tst_tidingswitches.moc"
