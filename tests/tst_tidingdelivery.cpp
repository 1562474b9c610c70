/*
 * Sends Tiding events over the session bus and checks what comes out at each end: the calls a
 * notification server recorded, the log file, the environment a command saw, the samples played
 * and the texts spoken. A test writes a description, sometimes also a user's settings, into a
 * fresh sandbox and announces it with a reload notice, because the process keeps settings between
 * tests. It then sends events and reads the results back through the parsers in the first half.
 * Log lines are there once sendEvent() returns, while bubbles, sound, speech and command output
 * come later and are polled for. The sound file and the speech daemon outlast a single test, so
 * one is deleted beforehand and the other is read from a remembered position.
 */
#include "categorymessages.h"
#include "notificationserver.h"
#include "privatebus.h"
#include "speechdaemon.h"
#include "wavfile.h"
#include "xdgsandbox.h"

#include <notificationnotices.h>
#include <notificationsettings.h>
#include <soundservice.h>
#include <tiding.h>
#include <tidingactions.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Names the file that init() writes into the sounds folder. MessageEvent spells the same name out
// in its Sound key, so the two must change together.
const char ToneSetting[] = "tone.wav";
// The value the tone file is filled with and the one expected in the output. Its two bytes differ,
// so samples with swapped bytes would not pass, and contextSound() uses another value to tell the
// sounds apart.
const quint16 ToneSample = 0x1234;

// The event "message" with every parameter set; @ACTION@, @LOG@ and @COMMAND@ are filled in.
const char MessageEvent[] = "[Event/message]\n"
                            "Name=New message\n"
                            "Action=@ACTION@\n"
                            "Sound=tone.wav\n"
                            "Logfile=@LOG@\n"
                            "Execute=@COMMAND@\n"
                            "TTS=%e: %m\n";

// Works on its own copy of the text, so a constant can serve as a template. Values go in one after
// the other over the whole text, which means that a value holding a later placeholder would have
// that replaced too. An empty value leaves the key in place with nothing after "=".
QByteArray filled(QByteArray text, const QList<QPair<QByteArray, QString>> &values)
{
    for (const auto &value : values)
        text.replace(value.first, QFile::encodeName(value.second));
    return text;
}

// A log file's lines, each split into its fields and unescaped.
QList<QStringList> logRecords(const QString &path)
{
    QList<QStringList> records;
    const QByteArray content = XdgSandbox::readFile(path);
    // Without this return an empty log would count as one with an unterminated line.
    if (content.isEmpty())
        return records;
    // A cut last line replaces the whole result with one record of one field, which no comparison
    // of a real record's fields can match.
    if (!content.endsWith('\n'))
        return {{QStringLiteral("unterminated last line")}};
    // The final newline is taken off first, as "a\nb\n" would otherwise split into three lines,
    // the last of them empty.
    for (const QByteArray &line : content.left(content.size() - 1).split('\n')) {
        QStringList fields;
        // Splitting comes before unescaping: a real tab separates fields, while an escaped one
        // belongs to the text. The content a\tb, then a real tab, then c gives the two fields
        // "a<tab>b" and "c".
        for (const QString &field : QString::fromUtf8(line).split(QLatin1Char('\t'))) {
            QString plain;
            for (int i = 0; i < field.size(); ++i) {
                // A backslash takes the next character with it, so "\\n" is read as a backslash
                // and an "n", not as a newline. Just "t" and "n" have a special meaning here;
                // "\x0d" comes out as "x0d". A lone backslash at the end stays as it is.
                if (field.at(i) == QLatin1Char('\\') && i + 1 < field.size()) {
                    const QChar next = field.at(++i);
                    plain.append(next == QLatin1Char('t') ? QLatin1Char('\t')
                                     : next == QLatin1Char('n') ? QLatin1Char('\n')
                                                                : next);
                } else {
                    plain.append(field.at(i));
                }
            }
            fields.append(plain);
        }
        records.append(fields);
    }
    return records;
}

// What the command helper wrote: its argument count and the BRELL_* variables.
QMap<QString, QString> commandEnvironment(const QString &path)
{
    QMap<QString, QString> values;
    // The records are separated by NUL because a value may hold newlines of its own.
    for (const QByteArray &record : XdgSandbox::readFile(path).split('\0')) {
        // The first "=" ends the name, so a value keeps its own: "BRELL_CONTEXTS=group=friends"
        // gives the value "group=friends".
        const int separator = record.indexOf('=');
        // Skips the empty piece after the last NUL and anything without a name.
        if (separator > 0)
            values.insert(QString::fromUtf8(record.left(separator)), QString::fromUtf8(record.mid(separator + 1)));
    }
    return values;
}

// BRELL_CONTEXTS read as a command would: a line per pair, split at its
// first "=" that no backslash escapes.
Tiding::ContextList decodedContexts(const QString &encoded)
{
    Tiding::ContextList contexts;
    // An empty string still splits into one empty line and so gives one pair of empty strings, not
    // an empty list.
    for (const QString &line : encoded.split(QLatin1Char('\n'))) {
        QString parts[2];
        int part = 0;
        for (int i = 0; i < line.size(); ++i) {
            // Has to be tested before the "=", or an escaped one would end the name.
            if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) {
                const QChar next = line.at(++i);
                parts[part] += next == QLatin1Char('n') ? QLatin1Char('\n') : next;
            } else if (line.at(i) == QLatin1Char('=') && part == 0) {
                part = 1;
            } else {
                parts[part] += line.at(i);
            }
        }
        // A line without a separator becomes a name with an empty value.
        contexts.append({ parts[0], parts[1] });
    }
    return contexts;
}

// Every regular file below root, by its path from there, with its content.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Links are neither listed nor followed into folders, so a file shows up under its real path
    // alone and a link cannot make it appear twice.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to root as keys let two states of the tree be compared as maps, and let a
        // test take out the one file that it expects to change.
        files.insert(QDir(root).relativeFilePath(path), XdgSandbox::readFile(path));
    }
    return files;
}

// How many threads the process has.
int threadCount()
{
    for (const QByteArray &line : XdgSandbox::readFile(QStringLiteral("/proc/self/status")).split('\n')) {
        // The eight characters skipped are "Threads:"; trimming removes the tab in front of the
        // number.
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    // Reached when there is no such line. A running process has at least one thread, so this
    // cannot be mistaken for a count.
    return -1;
}

// The process's children that are waiters or zombies, as "pid (name) state".
QStringList waitersAndZombies()
{
    QStringList found;
    // The listing also names folders that belong to no process, and a process may end before its
    // file is read. Both lack the closing parenthesis looked for below and are passed over.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &process : processes) {
        const QByteArray stat = XdgSandbox::readFile(QStringLiteral("/proc/%1/stat").arg(process));
        // "pid (name) state parent ...", where the name may hold anything.
        const int nameEnd = stat.lastIndexOf(')');
        // Two characters past the last parenthesis the state begins, followed by the parent's id.
        // From "7 (a) b) S 1 0" this takes "S" and "1", although the name itself holds a
        // parenthesis and a blank.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        if (nameEnd < 0 || fields.size() < 2 || fields.at(1).toInt() != ::getpid())
            continue;
        // Runs from the first opening to the last closing parenthesis, so parentheses inside the
        // name stay part of it.
        const QByteArray name = stat.mid(stat.indexOf('(') + 1, nameEnd - stat.indexOf('(') - 1);
        // Linux keeps 15 characters of a process name. The waiter's has 13 and is therefore
        // compared in full; a longer name would arrive cut and never match.
        if (fields.at(0) == "Z" || name == "tiding_waiter")
            found.append(QString::fromLatin1(stat.left(nameEnd + 3)));
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in "_data" fills the table
// for the one named without the suffix, which then runs once per row. init() and cleanup()
// surround every such run, so each row gets its own sandbox and server, while initTestCase()
// prepares what the whole run shares.
class TestTidingDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void actionSubsets_data();
    void actionSubsets();
    void lifetimeWithoutPopup_data();
    void lifetimeWithoutPopup();
    void contextChoice_data();
    void contextChoice();
    void reloadOnNotice();
    void messageTextKeptOffPopup_data();
    void messageTextKeptOffPopup();
    void missingDescriptionFile();
    void soundNotChosen();
    void logLine_data();
    void logLine();
    void logfileTargets_data();
    void logfileTargets();
    void logWithoutHome_data();
    void logWithoutHome();
    void hostileLogTargets_data();
    void hostileLogTargets();
    void sharedFolderPaths_data();
    void sharedFolderPaths();
    void logDescriptor();
    void contextSound();
    void speaksDisplayName();
    void commands_data();
    void commands();
    void shellMetacharacters();
    void longTextForCommand();
    void commandVariables_data();
    void commandVariables();
    void floodOfCommands_data();
    void floodOfCommands();
    void twoProcessesShareALog();

private:
    // Puts an application's files in place and makes this process forget what it knew of them.
    // With user left out, no settings file is written at all, which differs from writing an empty
    // one.
    void install(const QString &application, const QByteArray &description, const QByteArray &user = {});
    // Announces a change for one application and returns once this process has taken notice.
    // Needed after each change to a file that the next send should heed.
    void reload(const QString &application);
    // To be called before a check that the server received nothing; otherwise the check might
    // merely run ahead of a call still on its way.
    void serverRoundTrip();
    QString application() const;
    // This and dumpPath() lie in the sandbox, so no row finds what an earlier one wrote.
    QString logPath() const;
    QString dumpPath() const;
    // Lies outside the sandbox, because the sound output is routed there once for the whole run.
    QString soundOutput() const;
    // A copy of the command helper in a folder whose name a shell would split.
    QString oddCommand() const;

    // Holds the sound routing and its output file until the test object goes.
    QTemporaryDir m_home;
    // One daemon serves all tests and its list of texts keeps growing. Tests note the length
    // before they send and look only at what was added.
    SpeechDaemon m_speech;
    // Replaced for every row. It has to outlast the server and any sound still playing, which is
    // the order cleanup() follows.
    std::unique_ptr<XdgSandbox> m_sandbox;
    // A new one for every row, so that counts of recorded calls start at zero.
    std::unique_ptr<RecordingNotificationServer> m_server;
};

void TestTidingDelivery::initTestCase()
{
    // Every sound played lands, decoded, in one file of the test's own.
    QVERIFY(m_home.isValid());
    WavFile::routeAlsaToFile(m_home.path(), soundOutput());
    // speaksDisplayName() expects exactly this name to be spoken for "%a".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Delivery Test"));
    // A failure here makes Qt Test skip the tests, so none of them has to allow for a missing
    // daemon.
    QVERIFY2(m_speech.start(), qPrintable(m_speech.errorString()));
}

void TestTidingDelivery::init()
{
    // The file outlives the sandbox. Samples left from an earlier row would spoil the comparison
    // with the whole content.
    QFile::remove(soundOutput());
    // cleanup() has already emptied the pointer. Were an old sandbox still there, reset() would
    // end it after the new one was built, and its end changes the environment that the new one had
    // just set up.
    m_sandbox.reset(new XdgSandbox);
    XdgSandbox::writeFile(m_sandbox->dataHome() + QStringLiteral("/sounds/") + QLatin1String(ToneSetting),
                          WavFile::wav(ToneSample));
    // The command inherits this variable and learns from it where to write its report. The path
    // lies in the sandbox, so it has to be set afresh for each row.
    qputenv("BRELL_TEST_ENVDUMP", QFile::encodeName(dumpPath()));
    m_server.reset(new RecordingNotificationServer);
    // A server that is not on the bus would record nothing, and the checks for "no popup" would
    // then pass without proving anything.
    QVERIFY(m_server->isRegistered());
}

void TestTidingDelivery::cleanup()
{
    // The server goes first, while the sandbox it was created in still exists.
    m_server.reset();
    // The sound thread reads the environment that the sandbox's end changes.
    QVERIFY(SoundService::waitForIdle(10000));
    m_sandbox.reset();
}

QString TestTidingDelivery::application() const
{
    return QCoreApplication::applicationName();
}

QString TestTidingDelivery::logPath() const
{
    return m_sandbox->root() + QStringLiteral("/events.log");
}

QString TestTidingDelivery::dumpPath() const
{
    return m_sandbox->root() + QStringLiteral("/command.env");
}

QString TestTidingDelivery::soundOutput() const
{
    return m_home.filePath(QStringLiteral("out.raw"));
}

QString TestTidingDelivery::oddCommand() const
{
    const QString folder = m_sandbox->root() + QStringLiteral("/bin dir; $(echo x) `y` 'z'");
    const QString path = folder + QStringLiteral("/envdump");
    // A second call within the same sandbox finds the copy and returns the same path. This matters
    // because tests call it more than once, and QFile::copy() does not overwrite.
    if (!QFile::exists(path)) {
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(BRELL_TEST_ENVDUMP), path);
        // The owner needs the execute permission here, whatever permissions the helper had where
        // it was built.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

void TestTidingDelivery::install(const QString &application, const QByteArray &description, const QByteArray &user)
{
    // The description goes where a program installs its own, the user's settings below go to the
    // configuration folder. Where both have a key, tests expect the user's to win.
    XdgSandbox::writeFile(
        m_sandbox->dataDir(0) + QLatin1Char('/') + NotificationFiles::descriptionFileName(application),
        description);
    // Null and empty are different cases: an empty but not null array would still be written, as
    // an empty file.
    if (!user.isNull())
        XdgSandbox::writeFile(
            m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(application),
            user);
    // What this process kept of the application came from an earlier test's files.
    reload(application);
}

void TestTidingDelivery::reload(const QString &application)
{
    // Connected first, so that the settings listen for the notice at once.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The spy has to exist before the signal goes out, or the notice could pass unseen and the
    // wait below would run into its timeout.
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    // The notice takes the way over the bus, as one from another program would, even though this
    // same process is the one to receive it.
    bus.send(QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
                 QLatin1String(NotificationNotices::NoticeInterface),
                 QLatin1String(NotificationNotices::ApplicationNotice))
        << application);
    // Looks at the name in the latest notice, so one for another application does not end the
    // wait. The emptiness test has to come first, since constLast() needs an element. On failure
    // the macro leaves just this helper; the calling test goes on, already marked as failed.
    QTRY_VERIFY(!noticed.isEmpty() && noticed.constLast().constFirst().toString() == application);
}

void TestTidingDelivery::serverRoundTrip()
{
    // The bus keeps one sender's messages in order: once the server has
    // answered this, it has handled every call this process sent before.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"))));
    // Waits with the event loop running, so other work of this process goes on meanwhile.
    QTRY_VERIFY(watcher.isFinished());
    // An error would mean that no server answered, and then nothing could be concluded about
    // earlier calls.
    QVERIFY(!watcher.isError());
}

void TestTidingDelivery::actionSubsets_data()
{
    // The first column is the Action key as written in the file; the others say which outlets must
    // show a result and, where false, must stay untouched.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("spoken");

    QTest::newRow("Sound alone") << QStringLiteral("Sound") << false << true << false << false << false;
    QTest::newRow("Popup alone") << QStringLiteral("Popup") << true << false << false << false << false;
    QTest::newRow("Logfile alone") << QStringLiteral("Logfile") << false << false << true << false << false;
    QTest::newRow("Execute alone") << QStringLiteral("Execute") << false << false << false << true << false;
    // There is no window to mark, so the expectation is the same as for no action: nothing visible
    // and no warning.
    QTest::newRow("Taskbar alone, no window tied") << QStringLiteral("Taskbar") << false << false << false << false
                                                   << false;
    QTest::newRow("TTS alone") << QStringLiteral("TTS") << false << false << false << false << true;
    QTest::newRow("all six") << QStringLiteral("Sound|Popup|Logfile|Execute|Taskbar|TTS") << true << true << true
                             << true << true;
    QTest::newRow("none") << QString() << false << false << false << false << false;
    // Differences in case and blanks around a name both prevent a match, so none of the five parts
    // has an effect.
    QTest::newRow("names compared exactly") << QStringLiteral("popup|SOUND| Logfile|Execute |tts") << false << false
                                            << false << false << false;
    // The string splits into six parts, four of them empty. The two names among them still count.
    QTest::newRow("empty parts match nothing") << QStringLiteral("||Logfile||Popup|") << true << false << true
                                               << false << false;
}

void TestTidingDelivery::actionSubsets()
{
    QFETCH(QString, action);
    QFETCH(bool, popup);
    QFETCH(bool, sound);
    QFETCH(bool, log);
    QFETCH(bool, command);
    QFETCH(bool, spoken);

    // Taken before the send, so that a text spoken quickly cannot be counted as an old one.
    const int saidBefore = m_speech.receivedTexts().size();
    install(application(), filled(MessageEvent, {{"@ACTION@", action},
                                                 {"@LOG@", QUrl::fromLocalFile(logPath()).toString()},
                                                 {"@COMMAND@", oddCommand()}}));
    // Begins after install(), so the list holds what this one send reports.
    CategoryMessages warnings("brell.tiding");
    // A Tiding can delete itself. The QPointer then turns null, which is what the checks on the
    // object's lifetime look at.
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    QSignalSpy closed(tiding.data(), &Tiding::closed);
    tiding->setText(QStringLiteral("Lunch?"));
    // The description has no group for this context, so the plain event applies. The pair still
    // has to reach the command.
    tiding->setContexts({{QStringLiteral("group"), QStringLiteral("friends")}});
    tiding->sendEvent();

    if (popup) {
        QTRY_COMPARE(m_server->notifyCalls().size(), 1);
        // No title was set, so the summary is the event's Name.
        QCOMPARE(m_server->notifyCalls().constFirst().summary, QStringLiteral("New message"));
        QCOMPARE(m_server->notifyCalls().constFirst().body, QStringLiteral("Lunch?"));
    } else {
        // Without a bubble the object has nothing to wait for.
        QTRY_VERIFY(tiding.isNull());
        QCOMPARE(closed.count(), 1);
        serverRoundTrip();
        QCOMPARE(m_server->notifyCalls().size(), 0);
    }

    const QList<QStringList> records = logRecords(logPath());
    QCOMPARE(records.size(), log ? 1 : 0);
    if (log) {
        // The time in the first field is left out here and checked on its own; the four after it
        // are application, id, title and text.
        QCOMPARE(records.constFirst().mid(1), QStringList({application(), QStringLiteral("message"),
                                                           QStringLiteral("New message"), QStringLiteral("Lunch?")}));
        const QDateTime logged = QDateTime::fromString(records.constFirst().constFirst(), Qt::ISODate);
        // A minute leaves room for a slow machine, yet a time written with a wrong offset would be
        // off by more.
        QVERIFY2(qAbs(logged.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(records.constFirst().constFirst()));
    }
    if (command) {
        // The command runs on its own and sendEvent() does not wait for it, hence the polling.
        QTRY_VERIFY(QFile::exists(dumpPath()));
        const QMap<QString, QString> environment = commandEnvironment(dumpPath());
        // One argument is the program's own name: the event reaches the command through the
        // environment, not on the command line.
        QCOMPARE(environment.value(QStringLiteral("argc")), QStringLiteral("1"));
        QCOMPARE(environment.value(QStringLiteral("BRELL_APPLICATION")), application());
        QCOMPARE(environment.value(QStringLiteral("BRELL_EVENT")), QStringLiteral("message"));
        QCOMPARE(environment.value(QStringLiteral("BRELL_TITLE")), QStringLiteral("New message"));
        QCOMPARE(environment.value(QStringLiteral("BRELL_TEXT")), QStringLiteral("Lunch?"));
        QCOMPARE(environment.value(QStringLiteral("BRELL_CONTEXTS")), QStringLiteral("group=friends"));
        // Whatever else is open here (the bus, the speech service, sound), the command gets none of it.
        QCOMPARE(environment.value(QStringLiteral("fds")), QStringLiteral("0,1,2"));
        // A command that reads its input meets the end at once and does not hang waiting for a
        // terminal.
        QCOMPARE(environment.value(QStringLiteral("stdin")), QStringLiteral("/dev/null"));
    }
    // The output grows while the sound plays. The comparison is repeated until the whole content
    // is equal, so samples too many would fail it as well as samples missing.
    if (sound)
        QTRY_COMPARE(XdgSandbox::readFile(soundOutput()), WavFile::rawSamples(ToneSample));
    if (spoken)
        QTRY_COMPARE_WITH_TIMEOUT(m_speech.receivedTexts().mid(saidBefore),
                                  QStringList{QStringLiteral("New message: Lunch?")}, 60000);
    else
        QCOMPARE(m_speech.receivedTexts().size(), saidBefore);
    // Covers the odd rows too: unknown action names and a Taskbar action without a window are
    // passed over silently.
    QCOMPARE(warnings.warnings(), QStringList());
    // With a bubble on screen the object has to live on, and the test deletes it. In the other
    // rows the pointer is null by now and the delete does nothing.
    QCOMPARE(tiding.isNull(), !popup);
    delete tiding;
}

void TestTidingDelivery::lifetimeWithoutPopup_data()
{
    QTest::addColumn<Tiding::NotificationFlags>("flags");
    // All sends follow one another without a return to the event loop.
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("endsBeforeClose");
    // The object reports until it ends.
    QTest::addColumn<int>("deliveries");

    QTest::newRow("transient, one send") << Tiding::NotificationFlags() << 1 << true << 1;
    // Both sends act and are logged, but the object ends before it reports a second delivery, so
    // two sends give one report.
    QTest::newRow("transient, sent again before it ends") << Tiding::NotificationFlags() << 2 << true << 1;
    // A persistent object stays after its work is done, so all three sends are reported and
    // close() is what ends it.
    QTest::newRow("persistent lives until closed")
        << Tiding::NotificationFlags(Tiding::Persistent) << 3 << false << 3;
}

void TestTidingDelivery::lifetimeWithoutPopup()
{
    QFETCH(Tiding::NotificationFlags, flags);
    QFETCH(int, sends);
    QFETCH(bool, endsBeforeClose);
    QFETCH(int, deliveries);

    // Logfile is the one action, so no bubble keeps the object alive; its flags alone decide when
    // it ends.
    install(application(), filled(MessageEvent, {{"@ACTION@", QStringLiteral("Logfile")},
                                                 {"@LOG@", QUrl::fromLocalFile(logPath()).toString()},
                                                 {"@COMMAND@", QString()}}));
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"), flags);
    QSignalSpy closed(tiding.data(), &Tiding::closed);
    QSignalSpy delivered(tiding.data(), &Tiding::delivered);
    QSignalSpy failed(tiding.data(), &Tiding::deliveryFailed);
    // Reported before it ends, so that a sender can tell done from gone.
    connect(tiding.data(), &Tiding::closed, this, [&] { QCOMPARE(delivered.size(), deliveries); });
    for (int i = 0; i < sends; ++i) {
        tiding->setText(QString::number(i));
        tiding->sendEvent();
    }
    // Each send repeats the chosen actions.
    QCOMPARE(logRecords(logPath()).size(), sends);
    // The log is already complete, yet nothing has been reported. The signal comes from the event
    // loop, after sendEvent() has returned.
    QCOMPARE(delivered.size(), 0);
    if (endsBeforeClose) {
        QTRY_VERIFY(tiding.isNull());
    } else {
        QTRY_COMPARE(delivered.size(), deliveries);
        // Besides settling the bus, this lets the event loop run, which gives a persistent object
        // every chance to end too early before the next check.
        serverRoundTrip();
        QVERIFY(tiding);
        QCOMPARE(closed.count(), 0);
        tiding->close();
        QTRY_VERIFY(tiding.isNull());
    }
    // Ending by itself and ending through close() both have to emit the signal exactly once.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(delivered.size(), deliveries);
    QCOMPARE(failed.size(), 0);
    serverRoundTrip();
    // An object that never had a bubble must neither open one nor ask the server to close one.
    QCOMPARE(m_server->notifyCalls().size(), 0);
    QCOMPARE(m_server->closeCalls().size(), 0);
}

void TestTidingDelivery::contextChoice_data()
{
    QTest::addColumn<Tiding::ContextList>("contexts");
    // The base name of the log file that must be written; empty when no log line may appear at
    // all.
    QTest::addColumn<QString>("logged");

    const Tiding::Context friends{QStringLiteral("group"), QStringLiteral("friends")};
    const Tiding::Context work{QStringLiteral("account"), QStringLiteral("work")};
    const Tiding::Context home{QStringLiteral("account"), QStringLiteral("home")};
    const Tiding::Context quiet{QStringLiteral("group"), QStringLiteral("quiet")};
    const Tiding::Context family{QStringLiteral("group"), QStringLiteral("family")};
    QTest::newRow("no contexts: the plain event") << Tiding::ContextList() << QStringLiteral("plain");
    QTest::newRow("a configured context") << Tiding::ContextList{friends} << QStringLiteral("friends");
    // Without a group for the pair, the result is the same as with no context.
    QTest::newRow("unconfigured context falls back") << Tiding::ContextList{family} << QStringLiteral("plain");
    // A context's own keys override the event's one by one, as the editor shows them.
    QTest::newRow("a context setting only the log file: the event's actions, its file")
        << Tiding::ContextList { work, friends } << QStringLiteral("work");
    // "loud" sets Action but no Logfile, so the line goes to the event's plain.log. The search
    // ends at this pair, and friends.log stays unwritten.
    QTest::newRow("a context setting only the actions: the event's file")
        << Tiding::ContextList { { QStringLiteral("group"), QStringLiteral("loud") }, friends }
        << QStringLiteral("plain");
    QTest::newRow("the first configured pair wins") << Tiding::ContextList{friends, home} << QStringLiteral("friends");
    // Contexts= names "group" before "account", yet the account pair wins here. What decides is
    // the order in the sender's list.
    QTest::newRow("in the order given") << Tiding::ContextList{home, friends} << QStringLiteral("home");
    // "quiet" does name a log file, but its empty Action leaves nothing to do. It also ends the
    // search, so "friends" is not tried in its place.
    QTest::newRow("an empty Action is a choice: nothing") << Tiding::ContextList{quiet, friends} << QString();
    // An empty value is a value like others and matches the group whose name ends in a slash.
    QTest::newRow("empty context value") << Tiding::ContextList{{QStringLiteral("group"), QString()}}
                                         << QStringLiteral("nobody");
}

void TestTidingDelivery::contextChoice()
{
    QFETCH(Tiding::ContextList, contexts);
    QFETCH(QString, logged);

    const QString logs = m_sandbox->root() + QStringLiteral("/logs");
    // The folder must exist beforehand, as writing a log does not create folders.
    QVERIFY(QDir().mkpath(logs));
    // The "work" group has no Action. In its row a line can appear only if the event's
    // Action=Logfile fills the gap.
    const QByteArray description = filled("[Event/message]\nName=New message\nAction=Logfile\n"
                                          "Logfile=@LOGS@/plain.log\nContexts=group,account\n\n"
                                          "[Event/message/group/friends]\nAction=Logfile\nLogfile=@LOGS@/friends.log\n\n"
                                          "[Event/message/account/work]\nLogfile=@LOGS@/work.log\n\n",
                                          {{"@LOGS@", logs}});
    // The user's own context settings sit in the user's file, as the editor writes them.
    const QByteArray user
        = filled("[Event/message/account/home]\nAction=Popup|Logfile\nLogfile=@LOGS@/home.log\n\n"
                 "[Event/message/group/quiet]\nAction=\nLogfile=@LOGS@/quiet.log\n\n"
                 "[Event/message/group/loud]\nAction=Popup|Logfile\n\n"
                 "[Event/message/group/]\nAction=Logfile\nLogfile=@LOGS@/nobody.log\n",
            { { "@LOGS@", logs } });
    install(application(), description, user);

    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->setContexts(contexts);
    tiding->sendEvent();
    const QStringList written = QDir(logs).entryList(QDir::Files);
    // Comparing the whole listing also shows that no second file was written next to the expected
    // one.
    QCOMPARE(written, logged.isEmpty() ? QStringList() : QStringList{logged + QStringLiteral(".log")});
    // The title comes from the plain event whichever group chose the actions.
    if (!logged.isEmpty())
        QCOMPARE(logRecords(logs + QLatin1Char('/') + written.constFirst()).constFirst().value(3),
                 QStringLiteral("New message"));
    // The groups that ask for a popup leave an object that waits for its bubble; the rest end on
    // their own.
    if (tiding)
        tiding->close();
    QTRY_VERIFY(tiding.isNull());
}

void TestTidingDelivery::reloadOnNotice()
{
    const QString first = m_sandbox->root() + QStringLiteral("/first.log");
    const QString second = m_sandbox->root() + QStringLiteral("/second.log");
    const QByteArray user = "[Event/message]\nAction=Logfile\nLogfile=@LOG@\n";
    // The description asks for a popup and the user's file for a log line, so the count below also
    // shows that the user's file was read.
    install(application(), "[Event/message]\nName=New message\nAction=Popup\n", filled(user, {{"@LOG@", first}}));
    // No popup is chosen, so the object ends by itself and the pointer need not be kept.
    const auto send = [] {
        auto *tiding = new Tiding(QStringLiteral("message"));
        tiding->sendEvent();
    };

    send();
    QCOMPARE(logRecords(first).size(), 1);
    // The user saves another choice: until the notice comes, the kept settings apply.
    XdgSandbox::writeFile(
        m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(application()),
        filled(user, { { "@LOG@", second } }));
    send();
    QCOMPARE(logRecords(first).size(), 2);

    // A notice for some other application must leave this one's kept settings alone, so the third
    // line still goes to the first file.
    reload(QStringLiteral("another-application"));
    send();
    QCOMPARE(logRecords(first).size(), 3);
    QVERIFY(!QFile::exists(second));

    reload(application());
    send();
    // The first file stays at three lines while the second gets its first: after its own notice,
    // the new choice applies alone.
    QCOMPARE(logRecords(first).size(), 3);
    QCOMPARE(logRecords(second).size(), 1);
}

void TestTidingDelivery::messageTextKeptOffPopup_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("shown");

    // A null array means no settings file at all, so this row checks the default.
    QTest::newRow("not chosen") << QByteArray() << true;
    QTest::newRow("switched off") << QByteArray("[Global]\nShowMessageText=false\n") << false;
    // Blanks around the value and capitals do not matter; " OFF " has to count as false.
    QTest::newRow("switched off by hand") << QByteArray("[Global]\nShowMessageText= OFF \n") << false;
    QTest::newRow("switched on") << QByteArray("[Global]\nShowMessageText=true\n") << true;
}

// Kept off the popup, the text still reaches the log, the command and the
// speech; switched on again, the same notification's next send shows it.
void TestTidingDelivery::messageTextKeptOffPopup()
{
    QFETCH(QByteArray, user);
    QFETCH(bool, shown);
    const QString text = QStringLiteral("Lunch with Ann?");
    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Popup|Logfile|Execute|TTS") }, { "@LOG@", logPath() },
                { "@COMMAND@", oddCommand() } }),
        user);
    const int saidBefore = m_speech.receivedTexts().size();
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->setText(text);
    tiding->sendEvent();

    QTRY_COMPARE(m_server->notifyCalls().size(), 1);
    QCOMPARE(m_server->notifyCalls().constFirst().summary, QStringLiteral("New message"));
    // The body is replaced by a general phrase, while the title stays as it was.
    QCOMPARE(m_server->notifyCalls().constFirst().body, shown ? text : QStringLiteral("New notification"));
    // value() gives an empty result when the record or field is missing, so a missing line fails
    // the comparison instead of stopping the program. Field 4 is the text.
    QCOMPARE(logRecords(logPath()).value(0).value(4), text);
    QTRY_VERIFY(QFile::exists(dumpPath()));
    QCOMPARE(commandEnvironment(dumpPath()).value(QStringLiteral("BRELL_TEXT")), text);
    QTRY_COMPARE_WITH_TIMEOUT(m_speech.receivedTexts().mid(saidBefore),
        QStringList { QStringLiteral("New message: ") + text }, 60000);

    XdgSandbox::writeFile(
        m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(application()),
        "[Global]\nShowMessageText=true\n");
    reload(application());
    // The bubble is still open, so the object has to be there for a second send.
    QVERIFY(tiding);
    tiding->sendEvent();
    QTRY_COMPARE(m_server->notifyCalls().size(), 2);
    // The text was set once, before the first send. Leaving it out of that bubble must not have
    // dropped it from the object.
    QCOMPARE(m_server->notifyCalls().constLast().body, text);
    delete tiding;
}

void TestTidingDelivery::missingDescriptionFile()
{
    // There is no install() here: the sandbox holds no description, and the notice drops the one
    // kept from an earlier test.
    reload(application());
    CategoryMessages warnings("brell.tiding");
    QList<QPointer<Tiding>> tidings;
    // One id comes twice, to tell a warning per send from a warning per id.
    for (const char *id : {"message", "message", "online"}) {
        tidings.append(new Tiding(QString::fromLatin1(id)));
        tidings.constLast()->sendEvent();
    }
    // A program without its file still shows its events, titled by their ids.
    QTRY_COMPARE(m_server->notifyCalls().size(), 3);
    QStringList titles;
    for (const auto &call : m_server->notifyCalls())
        titles.append(call.summary);
    // The order matters as well: the server must see the events as they were sent.
    QCOMPARE(titles, QStringList({QStringLiteral("message"), QStringLiteral("message"), QStringLiteral("online")}));
    // Three sends, two ids, two warnings. As the warning comes once per process, a test running
    // earlier must not send either id without a description, or it would be missing here.
    QCOMPARE(warnings.warnings().size(), 2);
    QVERIFY2(warnings.warnings().at(0).contains(QLatin1String("\"message\"")), qPrintable(warnings.warnings().at(0)));
    QVERIFY2(warnings.warnings().at(1).contains(QLatin1String("\"online\"")), qPrintable(warnings.warnings().at(1)));

    // Once per process: a reload does not repeat it.
    reload(application());
    tidings.append(new Tiding(QStringLiteral("online")));
    tidings.constLast()->sendEvent();
    QTRY_COMPARE(m_server->notifyCalls().size(), 4);
    // The fourth event is shown like the others but adds nothing to the list of warnings.
    QCOMPARE(warnings.warnings().size(), 2);
    for (const QPointer<Tiding> &tiding : qAsConst(tidings))
        delete tiding;
}

void TestTidingDelivery::soundNotChosen()
{
    // The Sound action is chosen without a Sound key to name a file.
    install(application(),
            filled("[Event/message]\nName=New message\nAction=Sound|Popup|Logfile\nLogfile=@LOG@\n",
                   {{"@LOG@", logPath()}}));
    CategoryMessages warnings("brell.tiding");
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("sound")),
             qPrintable(warnings.warnings().constFirst()));
    // The action that could not be carried out must not hold up the two after it.
    QCOMPARE(logRecords(logPath()).size(), 1);
    QTRY_COMPARE(m_server->notifyCalls().size(), 1);
    delete tiding;
}

void TestTidingDelivery::logLine_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");

    // A fixed moment makes the expected bytes exact. The offset is given explicitly in each row,
    // so the machine's time zone has no influence.
    const QDate date(2026, 3, 4);
    const QTime time(5, 6, 7);
    // 5 * 3600 + 1800 is 19800 seconds, written as +05:30.
    QTest::newRow("offset east of UTC") << QDateTime(date, time, Qt::OffsetFromUTC, 5 * 3600 + 1800)
                                        << QStringLiteral("Title") << QStringLiteral("Text")
                                        << QByteArray("2026-03-04T05:06:07+05:30\tapp\tid\tTitle\tText\n");
    // 3 * 3600 + 2700 is 13500 seconds, here west of UTC and so -03:45. Title and text are empty,
    // but their tabs stay, so a line always splits into five fields.
    QTest::newRow("offset west of UTC") << QDateTime(date, time, Qt::OffsetFromUTC, -(3 * 3600 + 2700))
                                        << QString() << QString()
                                        << QByteArray("2026-03-04T05:06:07-03:45\tapp\tid\t\t\n");
    // The offset is written as +00:00, not as "Z", which keeps the time field at the same length
    // in each row.
    QTest::newRow("UTC keeps a numeric offset") << QDateTime(date, time, Qt::UTC) << QString() << QString()
                                                << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\t\t\n");
    // A backslash is doubled, so a "\n" typed as two characters can be told from a real newline:
    // the first becomes "\\n", the second "\n".
    QTest::newRow("separators escaped") << QDateTime(date, time, Qt::UTC) << QStringLiteral("a\tb")
                                        << QStringLiteral("line 1\nline 2\\n\t\\")
                                        << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\ta\\tb\t"
                                                      "line 1\\nline 2\\\\n\\t\\\\\n");
    // Covers both ranges of control characters, with 0x7f between them. U+00A0 is the first
    // character after the second range and has to pass unchanged as its two UTF-8 bytes.
    QTest::newRow("control characters as hex")
        << QDateTime(date, time, Qt::UTC) << QStringLiteral("\r\x1b[2J")
        << QChar(0) + QStringLiteral("\u007f\u0085\u009b|\u00a0")
        << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\t\\x0d\\x1b[2J\t"
                      "\\x00\\x7f\\x85\\x9b|\xc2\xa0\n");
    // Each would turn the rest of the line around on screen.
    QTest::newRow("bidi controls as \\u")
        << QDateTime(date, time, Qt::UTC) << QStringLiteral("txt.\u202eexe")
        << QStringLiteral("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069")
        << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\ttxt.\\u202eexe\t"
                      "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069\n");
    // Their neighbours are text like any other.
    QTest::newRow("other format characters as UTF-8")
        << QDateTime(date, time, Qt::UTC) << QStringLiteral("\u200d\u202f\u206a") << QString()
        << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\t\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa\t\n");
    // The expected literal is written in two pieces because the "e" is a hex digit and would
    // otherwise be read as part of the escape before it.
    QTest::newRow("non-ASCII as UTF-8") << QDateTime(date, time, Qt::UTC) << QStringLiteral("Gr\u00fc\u00dfe")
                                        << QString() << QByteArray("2026-03-04T05:06:07+00:00\tapp\tid\tGr\xc3\xbc\xc3\x9f" "e\t\n");
}

void TestTidingDelivery::logLine()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);

    TidingRecord record{QStringLiteral("app"), QStringLiteral("id"), title, text, {}};
    // The time is passed in, so this needs no settings and no file and can compare whole lines
    // byte by byte.
    QCOMPARE(TidingActions::logLine(record, time), line);
}

void TestTidingDelivery::logfileTargets_data()
{
    QTest::addColumn<QString>("logfile");
    // The name of the file expected in the folder; empty when the target must be refused with a
    // warning.
    QTest::addColumn<QString>("written");

    // The folder's path begins with a slash, so the filled URL has three and names no host.
    QTest::newRow("file URL") << QStringLiteral("file://@DIR@/events.log") << QStringLiteral("events.log");
    // In a URL "%20" stands for a blank and is decoded; the plain path further down keeps the same
    // three characters.
    QTest::newRow("file URL with an encoded blank") << QStringLiteral("file://@DIR@/my%20events.log")
                                                    << QStringLiteral("my events.log");
    QTest::newRow("plain absolute path") << QStringLiteral("@DIR@/events.log") << QStringLiteral("events.log");
    // As the editor shows them: a path is taken as typed, "~/" is home.
    QTest::newRow("plain path keeps its %20")
        << QStringLiteral("@DIR@/a%20b.log") << QStringLiteral("a%20b.log");
    // The test points HOME at the sandbox's root, so "~/logs" is the very folder that it inspects.
    QTest::newRow("~/ is the home folder") << QStringLiteral("~/logs/home.log") << QStringLiteral("home.log");
    QTest::newRow("file:~/ as older editors saved it")
        << QStringLiteral("file:~/logs/old.log") << QStringLiteral("old.log");
    QTest::newRow("folder missing: not made") << QStringLiteral("file://@DIR@/missing/events.log") << QString();
    QTest::newRow("remote URL") << QStringLiteral("https://example.org/events.log") << QString();
    // Without a leading slash the URL does not say which folder is meant, so it is refused and not
    // resolved against the current one.
    QTest::newRow("relative file URL") << QStringLiteral("file:events.log") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestTidingDelivery::logfileTargets()
{
    QFETCH(QString, logfile);
    QFETCH(QString, written);

    const QString folder = m_sandbox->root() + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_sandbox->root()));
    // The checks below leave the function when they fail. The guard puts HOME back on those ways
    // out too.
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
    install(application(), filled(MessageEvent, {{"@ACTION@", QStringLiteral("Logfile|Popup")},
                                                 {"@LOG@", QString(logfile).replace(QLatin1String("@DIR@"), folder)},
                                                 {"@COMMAND@", QString()}}));
    CategoryMessages warnings("brell.tiding");
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();

    // Folders are listed as well, so a "missing" folder created on the way would also fail the
    // row.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             written.isEmpty() ? QStringList() : QStringList{written});
    if (!written.isEmpty())
        QCOMPARE(logRecords(folder + QLatin1Char('/') + written).size(), 1);
    // One warning for a refused target, none for a usable one.
    QCOMPARE(warnings.warnings().size(), written.isEmpty() ? 1 : 0);
    // The other actions go on.
    QTRY_COMPARE(m_server->notifyCalls().size(), 1);
    delete tiding;
}

void TestTidingDelivery::logWithoutHome_data()
{
    QTest::addColumn<QByteArray>("home");

    // A null array makes the test unset the variable; the next row sets it to an empty string,
    // which is a different state.
    QTest::newRow("HOME unset") << QByteArray();
    QTest::newRow("HOME empty") << QByteArray("");
    QTest::newRow("HOME relative") << QByteArray("home");
}

void TestTidingDelivery::logWithoutHome()
{
    QFETCH(QByteArray, home);

    // Without a home folder, "~/" must not fall back to the root folder.
    const QString name = QFileInfo(m_sandbox->root()).fileName() + QStringLiteral(".log");
    // The file that a "~" replaced by nothing would name. It borrows the sandbox folder's name, so
    // it is unlikely to meet an existing file.
    const QString stray = QDir::rootPath() + name;
    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Logfile|Popup") }, { "@LOG@", QStringLiteral("~/") + name },
                { "@COMMAND@", QString() } }));
    // HOME is changed after install() and put back before the first check, so the changed value
    // covers just the sending, and no failing check can leave it in place.
    const QByteArray savedHome = qgetenv("HOME");
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", home);
    CategoryMessages warnings("brell.tiding");
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();
    qputenv("HOME", savedHome);
    // Removes the file and tells whether there was one. Doing this ahead of the check keeps the
    // root folder tidy even when the test fails.
    const bool strayWritten = QFile::remove(stray);

    QVERIFY(!strayWritten);
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("HOME")),
        qPrintable(warnings.warnings().constFirst()));
    QTRY_COMPARE(m_server->notifyCalls().size(), 1);
    delete tiding;
}

void TestTidingDelivery::hostileLogTargets_data()
{
    // What the log setting points at; whether the line must land in the file
    // that the target leads to ("victim.log", which holds one earlier line).
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("logged");

    // Opening a FIFO for writing normally blocks until somebody reads. The send must come back
    // with a warning instead of waiting.
    QTest::newRow("a FIFO that nobody reads") << QStringLiteral("fifo") << false;
    // The device can be opened, but each write to it fails for want of space, so the failure comes
    // later than in the rows that fail at opening.
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
    // A write there would rename this process. The name is read before and after to show that it
    // did not happen.
    QTest::newRow("/proc/self/comm") << QStringLiteral("/proc/self/comm") << false;
    QTest::newRow("another user's link in a sticky folder") << QStringLiteral("foreign link, 01777") << false;
    QTest::newRow("another user's link in a folder all can write")
        << QStringLiteral("foreign link, 0777") << false;
    // The same place as in the first link row, but the link belongs to the user, so it is
    // followed.
    QTest::newRow("the user's own link in a sticky folder") << QStringLiteral("own link, 01777") << true;
    // Mode 0755 lets no one but the folder's owner add or replace entries, so here the link's
    // owner does not matter.
    QTest::newRow("another user's link in the user's folder") << QStringLiteral("foreign link, 0755") << true;
    // The target is the file with the earlier line, so a part of a line left behind would show up
    // in it.
    QTest::newRow("a file at its size limit") << QStringLiteral("size limit") << false;
    QTest::newRow("a full file system") << QStringLiteral("full tmpfs") << false;
}

void TestTidingDelivery::hostileLogTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, logged);

    const QString root = m_sandbox->root();
    const QString victim = root + QStringLiteral("/victim.log");
    const QByteArray earlier = "earlier line\n";
    XdgSandbox::writeFile(victim, earlier);
    // The rows that begin with "/" are used as they stand; the branches below turn the others into
    // a path.
    QString log = target;
    QString mountPoint;
    rlimit savedLimit {};
    if (target == QLatin1String("fifo")) {
        log = root + QStringLiteral("/fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    } else if (target == QLatin1String("folder")) {
        log = root + QStringLiteral("/folder");
        QVERIFY(QDir().mkpath(log));
    } else if (target.contains(QLatin1String("link"))) {
        const QString folder = root + QStringLiteral("/shared");
        QVERIFY(QDir().mkpath(folder));
        // chmod() is not subject to the umask, unlike the mode given when a folder is made. The
        // mode is the part after ", ", read as octal: "foreign link, 01777" gives 01777.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(),
                     mode_t(target.section(QLatin1String(", "), 1).toUInt(nullptr, 8))),
            0);
        log = folder + QStringLiteral("/events.log");
        QVERIFY(QFile::link(victim, log));
        // Any id other than the user's will do. Giving a file to another user takes a privilege
        // that ordinary users lack, and without it these rows stop at the next check.
        const uid_t owner = target.startsWith(QLatin1String("own")) ? ::geteuid() : ::geteuid() + 4242;
        // Changes the link itself; chown() would follow it and change the owner of the file behind
        // it.
        QCOMPARE(::lchown(QFile::encodeName(log).constData(), owner, owner), 0);
    } else if (target == QLatin1String("size limit")) {
        // A short write: the file may grow by a few bytes only.
        log = victim;
    } else if (target == QLatin1String("full tmpfs")) {
        mountPoint = root + QStringLiteral("/small");
        QVERIFY(QDir().mkpath(mountPoint));
        // Mounting takes privileges as well. The row is skipped without them, and at this point
        // nothing has to be undone.
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("Cannot mount a small tmpfs here");
        // Room for a few bytes more, not for a line.
        log = mountPoint + QStringLiteral("/events.log");
        // Writes 16384 - 20 + 1 = 16365 bytes, which leaves 19. The time at the start of a log
        // line alone takes 25.
        XdgSandbox::writeFile(log, QByteArray(16 * 1024 - 20, 'x') + '\n');
    }
    // Stays empty in the rows without a mount, as does its counterpart after the send, so the
    // comparison at the end holds for them too.
    const QByteArray before = mountPoint.isEmpty() ? QByteArray() : XdgSandbox::readFile(log);
    const QByteArray name = XdgSandbox::readFile(QStringLiteral("/proc/self/comm"));
    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Logfile") }, { "@LOG@", log }, { "@COMMAND@", QString() } }));
    // Comes after install(), whose own files would run into the limit. The signal is ignored
    // because it would end the process by default; ignored, it leaves the write to fail with an
    // error.
    if (target == QLatin1String("size limit")) {
        ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        rlimit limit = savedLimit;
        // The earlier line has 13 bytes, so the file may grow to 23. Ten more bytes are less than
        // a log line's time.
        limit.rlim_cur = rlim_t(earlier.size() + 10);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    CategoryMessages warnings("brell.tiding");
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->setText(QStringLiteral("Lunch?"));
    tiding->sendEvent();
    // Put back right after the send, since the limit holds for every file this process writes.
    if (target == QLatin1String("size limit"))
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    QByteArray after;
    if (!mountPoint.isEmpty()) {
        after = XdgSandbox::readFile(log);
        // Read first, then unmounted, and both before the checks, so a failing one leaves no mount
        // behind. Unmounting would be refused as busy if the log were still open, so this also
        // shows that it was closed.
        QCOMPARE(::umount(QFile::encodeName(mountPoint).constData()), 0);
    }

    QCOMPARE(warnings.warnings().size(), logged ? 0 : 1);
    QCOMPARE(XdgSandbox::readFile(QStringLiteral("/proc/self/comm")), name);
    if (logged) {
        // The earlier line and the new one: the log was reached through the link and appended to,
        // not replaced.
        QCOMPARE(logRecords(victim).size(), 2);
    } else {
        // Nothing written through the target, not even a part of the line.
        QCOMPARE(XdgSandbox::readFile(victim), earlier);
        // On the full file system some bytes of the line would still have fitted, so equality
        // means that no part of it was left in the file.
        QCOMPARE(after, before);
    }
    QTRY_VERIFY(tiding.isNull());
}

void TestTidingDelivery::sharedFolderPaths_data()
{
    // The tree below the sandbox, made in order: "<path> <kind> <mode> <owner>
    // [<target>]", kind d (folder), f (file), l (link to target) or h (a
    // second name of the file at target); owner "me", "nobody" or
    // "me:nogroup". Then the log's path in it, the file that must get the
    // line (none: refused), and what the warning names as the reason.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("reason");

    // Anyone may create entries in such a folder, but only an entry's owner, the folder's owner or
    // root may remove or rename them.
    const QString sticky = QStringLiteral("sticky d 1777 me");
    const QString real = QStringLiteral("real d 755 me");
    // The link sits in the middle of the path and not at its end: the folders on the way are
    // judged as well as the file. A link's mode is given as "-" because it is not set.
    QTest::newRow("another user's folder link in a sticky folder")
        << QStringList { sticky, real, QStringLiteral("sticky/logs l - nobody ../real") }
        << QStringLiteral("sticky/logs/events.log") << QString() << QStringLiteral("another user's link");
    QTest::newRow("the user's own folder link in a sticky folder")
        << QStringList { sticky, real, QStringLiteral("sticky/logs l - me ../real") }
        << QStringLiteral("sticky/logs/events.log") << QStringLiteral("real/events.log") << QString();
    QTest::newRow("another user's file in a sticky folder")
        << QStringList { sticky, QStringLiteral("sticky/events.log f 644 nobody") }
        << QStringLiteral("sticky/events.log") << QString() << QStringLiteral("another user's file");
    QTest::newRow("another user's file in a folder all can write")
        << QStringList { QStringLiteral("open d 777 me"), QStringLiteral("open/events.log f 666 nobody") }
        << QStringLiteral("open/events.log") << QString() << QStringLiteral("another user's file");
    // No other user at large can write here, but the members of the group can, which is enough for
    // the same refusal.
    QTest::newRow("another user's file in a folder another group can write") << QStringList {
        QStringLiteral("team d 775 me:nogroup"), QStringLiteral("team/events.log f 644 nobody")
    } << QStringLiteral("team/events.log") << QString() << QStringLiteral("another user's file");
    QTest::newRow("the user's own file in a sticky folder")
        << QStringList { sticky, QStringLiteral("sticky/events.log f 644 me") }
        << QStringLiteral("sticky/events.log") << QStringLiteral("sticky/events.log") << QString();
    // Nothing is there yet, so there is no owner to object to, and the file is created.
    QTest::newRow("a new file in a sticky folder")
        << QStringList { sticky } << QStringLiteral("sticky/events.log")
        << QStringLiteral("sticky/events.log") << QString();
    // The file belongs to the user, but a hard link in a shared folder may be another name for a
    // file kept elsewhere. It is refused for having a second name.
    QTest::newRow("a second name of the user's file in a sticky folder") << QStringList {
        sticky, QStringLiteral("own.log f 644 me"), QStringLiteral("sticky/events.log h - me own.log")
    } << QStringLiteral("sticky/events.log") << QString() << QStringLiteral("other names");
    // The file is the user's own, yet the owner of its folder could exchange it for another, so
    // the path is refused.
    QTest::newRow("another user's folder")
        << QStringList { QStringLiteral("theirs d 755 nobody"), QStringLiteral("theirs/events.log f 644 me") }
        << QStringLiteral("theirs/events.log") << QString() << QStringLiteral("another user");
    // The folder "mine" looks fine by itself. Its parent's owner can rename it and put something
    // else there, so every level has to be looked at.
    QTest::newRow("the user's folder inside another user's")
        << QStringList { QStringLiteral("theirs d 755 nobody"), QStringLiteral("theirs/mine d 755 me") }
        << QStringLiteral("theirs/mine/events.log") << QString() << QStringLiteral("another user");
    // The first link would pass and the one it leads to would not, so checking has to go on along
    // the way. The first is made before its target exists, which a symbolic link allows.
    QTest::newRow("the user's own link to another user's link in a sticky folder") << QStringList {
        QStringLiteral("mine d 755 me"), sticky, real, QStringLiteral("mine/logs l - me ../sticky/logs"),
        QStringLiteral("sticky/logs l - nobody ../real")
    } << QStringLiteral("mine/logs/events.log") << QString() << QStringLiteral("another user's link");
    // As the system resolves it: ".." leaves the folder the link leads to.
    QTest::newRow("\"..\" after a link")
        << QStringList { QStringLiteral("mine d 755 me"), sticky, QStringLiteral("sticky/sub d 755 me"),
               QStringLiteral("mine/sub l - me ../sticky/sub") }
        << QStringLiteral("mine/sub/../events.log") << QStringLiteral("sticky/events.log") << QString();
}

void TestTidingDelivery::sharedFolderPaths()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, log);
    QFETCH(QString, written);
    QFETCH(QString, reason);

    // A folder apart from the rest of the sandbox, so the comparison of the tree does not see the
    // settings files that install() writes.
    const QString root = m_sandbox->root() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(root));
    // Serves as user id and as group id.
    const uid_t nobody = 65534;
    for (const QString &entry : qAsConst(tree)) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + parts.at(0));
        const QString kind = parts.at(1);
        if (kind == QLatin1String("d"))
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        else if (kind == QLatin1String("f"))
            XdgSandbox::writeFile(QFile::decodeName(path), "earlier line\n");
        else if (kind == QLatin1String("l"))
            QCOMPARE(::symlink(QFile::encodeName(parts.at(4)).constData(), path.constData()), 0);
        else
            QCOMPARE(::link(QFile::encodeName(root + QLatin1Char('/') + parts.at(4)).constData(),
                         path.constData()),
                0);
        // Set apart from creation because the umask would take bits away from a mode such as 1777.
        if (kind == QLatin1String("d") || kind == QLatin1String("f"))
            QCOMPARE(::chmod(path.constData(), mode_t(parts.at(2).toUInt(nullptr, 8))), 0);
        const QString owner = parts.at(3);
        const uid_t user = owner.startsWith(QLatin1String("nobody")) ? nobody : ::geteuid();
        // "me:nogroup" keeps the user and changes the group, while "nobody" changes both.
        const gid_t group = owner.endsWith(QLatin1String("nogroup")) || user == nobody ? nobody : ::getegid();
        // Acts on a link itself. For a second name of a file it changes the one file behind both
        // names.
        QCOMPARE(::lchown(path.constData(), user, group), 0);
    }
    // Taken once the tree is complete and before anything is sent.
    QMap<QString, QByteArray> before = filesBelow(root);
    // Hides the method of the same name within this function; from here on it means the path in
    // the tree.
    const QString logPath = root + QLatin1Char('/') + log;
    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Logfile") }, { "@LOG@", logPath }, { "@COMMAND@", QString() } }));
    CategoryMessages warnings("brell.tiding");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setText(QStringLiteral("Lunch?"));
    tiding->sendEvent();

    QMap<QString, QByteArray> after = filesBelow(root);
    if (written.isEmpty()) {
        QCOMPARE(warnings.warnings().size(), 1);
        // The message must name the path as configured and the particular reason, so a refusal for
        // another cause does not pass.
        QVERIFY2(warnings.warnings().constFirst().contains(logPath)
                && warnings.warnings().constFirst().contains(reason),
            qPrintable(warnings.warnings().constFirst()));
    } else {
        QCOMPARE(warnings.warnings(), QStringList());
        // Taking the file out of both maps leaves the rest to be compared as a whole below. A file
        // that did not exist gives an empty array, which every content starts with.
        const QByteArray earlier = before.take(written);
        const QByteArray now = after.take(written);
        // The old content must still stand at the beginning, followed by exactly one line that
        // ends with the text.
        QVERIFY2(now.startsWith(earlier) && now.count('\n') == earlier.count('\n') + 1
                && now.endsWith("\tLunch?\n"),
            now.constData());
    }
    // When the log was refused, nothing was taken out and this covers the entire tree; otherwise
    // it covers all files but the log.
    QCOMPARE(after, before);
}

void TestTidingDelivery::logDescriptor()
{
    // Never handed to a program started meanwhile, and never waited on.
    QString reason;
    const int fd = TidingActions::openLogFile(logPath(), &reason);
    QVERIFY2(fd >= 0, qPrintable(reason));
    // Both sets of flags are fetched before the descriptor is closed and checked afterwards, so a
    // failing check does not leave it open.
    const int descriptorFlags = ::fcntl(fd, F_GETFD);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    ::close(fd);
    QVERIFY(descriptorFlags & FD_CLOEXEC);
    // The mask picks out the access mode and two flags and ignores whatever else the system
    // reports. O_APPEND makes each write go to the current end, which two programs sharing a log
    // depend on.
    QCOMPARE(statusFlags & (O_ACCMODE | O_APPEND | O_NONBLOCK), O_WRONLY | O_APPEND | O_NONBLOCK);
}

void TestTidingDelivery::contextSound()
{
    // The context's group chooses its own sound, not the event's.
    XdgSandbox::writeFile(
        m_sandbox->dataHome() + QStringLiteral("/sounds/friends.wav"), WavFile::wav(0x4321));
    // Both groups choose the Sound action and differ in the file alone, so the samples tell which
    // group was used.
    install(application(),
        "[Event/message]\nName=New message\nAction=Sound\nSound=tone.wav\n\n"
        "[Event/message/group/friends]\nAction=Sound\nSound=friends.wav\n");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setContexts({ { QStringLiteral("group"), QStringLiteral("friends") } });
    tiding->sendEvent();
    // Equality with the whole output also rules out that the event's own tone was played in
    // addition.
    QTRY_COMPARE(XdgSandbox::readFile(soundOutput()), WavFile::rawSamples(0x4321));
}

void TestTidingDelivery::speaksDisplayName()
{
    const int saidBefore = m_speech.receivedTexts().size();
    // "%a" is expected to give the display name set in initTestCase() and "%e" the event's Name.
    install(application(), "[Event/message]\nName=New message\nAction=TTS\nTTS=%a: %e\n");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();
    QTRY_COMPARE_WITH_TIMEOUT(m_speech.receivedTexts().mid(saidBefore),
        QStringList { QStringLiteral("Delivery Test: New message") }, 60000);
}

void TestTidingDelivery::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("runs");
    // What the warning names as the cause.
    QTest::addColumn<QString>("cause");

    QTest::newRow("absolute path through a folder a shell would split")
        << QStringLiteral("@ODD@") << true << QString();
    // The test puts its own folder at the front of PATH, where a copy of the helper has this name.
    QTest::newRow("bare name on PATH") << QStringLiteral("brell-envdump") << true << QString();
    QTest::newRow("bare name nowhere on PATH")
        << QStringLiteral("brell-no-such-command") << false << QStringLiteral("PATH");
    // A name with a slash is not looked up on PATH, and it is not resolved against the current
    // folder either.
    QTest::newRow("relative path") << QStringLiteral("bin/brell-envdump") << false
                                   << QStringLiteral("absolute");
    QTest::newRow("not executable") << QStringLiteral("@ROOT@/bin/notes.txt") << false
                                    << QStringLiteral("Permission denied");
    // The file may be executed, so the refusal comes from the system as it tries to start it. The
    // reason still has to reach the warning.
    QTest::newRow("executable, but not a program")
        << QStringLiteral("@ROOT@/bin/garbage") << false << QStringLiteral("Exec format error");
    QTest::newRow("missing") << QStringLiteral("@ROOT@/bin/gone") << false << QStringLiteral("No such file");
    // An empty command is reported like a name that was not found.
    QTest::newRow("empty") << QString() << false << QStringLiteral("PATH");
}

void TestTidingDelivery::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, runs);
    QFETCH(QString, cause);

    const QString bin = m_sandbox->root() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    // QFile::copy() takes the permissions along, so the copy can be executed too.
    QVERIFY(QFile::copy(oddCommand(), bin + QStringLiteral("/brell-envdump")));
    XdgSandbox::writeFile(bin + QStringLiteral("/notes.txt"), "not a program\n");
    // The length is given because the literal alone says nothing of how many bytes are wanted, and
    // it is split because "E" is a hex digit and would join the escape before it.
    XdgSandbox::writeFile(bin + QStringLiteral("/garbage"),
        QByteArray("\x7f"
                   "ELF",
            4)
            + QByteArray(60, '\0'));
    // Without the execute permission this would be the same case as notes.txt.
    QFile::setPermissions(bin + QStringLiteral("/garbage"), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // In front of the old value, so that the copy is found first. The old value returns right
    // after the send, which is when the lookup takes place.
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    const QString value = QString(command)
                              .replace(QLatin1String("@ODD@"), oddCommand())
                              .replace(QLatin1String("@ROOT@"), m_sandbox->root());
    install(application(), filled(MessageEvent, {{"@ACTION@", QStringLiteral("Execute|Popup")},
                                                 {"@LOG@", QString()},
                                                 {"@COMMAND@", value}}));
    CategoryMessages warnings("brell.tiding");
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();
    qputenv("PATH", savedPath);

    // The popup is due in each row: a command that cannot start must not stop the other action.
    QTRY_COMPARE(m_server->notifyCalls().size(), 1);
    QCOMPARE(warnings.warnings().size(), runs ? 0 : 1);
    if (runs) {
        QTRY_VERIFY(QFile::exists(dumpPath()));
        QCOMPARE(commandEnvironment(dumpPath()).value(QStringLiteral("argc")), QStringLiteral("1"));
    } else {
        // Names the event as well as the cause, so a user can find the setting to correct.
        QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("\"message\""))
                && warnings.warnings().constFirst().contains(cause),
            qPrintable(warnings.warnings().constFirst()));
    }
    delete tiding;
}

void TestTidingDelivery::shellMetacharacters()
{
    install(application(), filled(MessageEvent, {{"@ACTION@", QStringLiteral("Logfile|Execute")},
                                                 {"@LOG@", QUrl::fromLocalFile(logPath()).toString()},
                                                 {"@COMMAND@", oddCommand()}}));
    // Each command hidden in the text and the title would leave a numbered file in this folder if
    // a shell ever read it.
    const QString marks = m_sandbox->root() + QStringLiteral("/marks");
    QVERIFY(QDir().mkpath(marks));
    // "@" stands for the folder and is replaced in all six places. The quotes, the pipe, the
    // newline and the other marks each mean something to a shell.
    const QString text = QStringLiteral("it's \"$(touch @/1)\" `touch @/2`; touch @/3 | tee @/4 && echo > @/5\n"
                                        "second line\twith a tab, a \\ and $HOME * ~ & > @/6")
                             .replace(QLatin1String("@"), marks);
    const QString title = QStringLiteral("$(touch %1/7)\n").arg(marks);
    // A value that tries to add a line of its own, a name with "=" in it, and backslashes.
    const Tiding::ContextList contexts { { QStringLiteral("group"), QStringLiteral("a;b") },
        { QStringLiteral("account"), QStringLiteral("x=$(y)\ngroup=family") },
        { QStringLiteral("a=b"), QStringLiteral("c\\") }, { QStringLiteral("d\\"), QStringLiteral("\\n") } };

    CategoryMessages warnings("brell.tiding");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setTitle(title);
    tiding->setText(text);
    tiding->setContexts(contexts);
    tiding->sendEvent();

    QTRY_VERIFY(QFile::exists(dumpPath()));
    const QMap<QString, QString> environment = commandEnvironment(dumpPath());
    // Neither the blanks in the command's folder nor those in the text may turn into further
    // arguments.
    QCOMPARE(environment.value(QStringLiteral("argc")), QStringLiteral("1"));
    QCOMPARE(environment.value(QStringLiteral("BRELL_TEXT")), text);
    QCOMPARE(environment.value(QStringLiteral("BRELL_TITLE")), title);
    const QString encoded = environment.value(QStringLiteral("BRELL_CONTEXTS"));
    // The newline in the second value becomes "\n" and its "=" become "\=", so the pair stays on
    // one line. In the third pair the name's "=" is escaped, and the bare one after it separates
    // name and value.
    QCOMPARE(
        encoded, QStringLiteral("group=a;b\naccount=x\\=$(y)\\ngroup\\=family\na\\=b=c\\\\\nd\\\\=\\\\n"));
    // Read back as the documentation says, line by line, the pairs are those sent.
    QCOMPARE(decodedContexts(encoded), contexts);
    // This line would appear if the newline inside the account value had been passed on as it is.
    QVERIFY(!encoded.split(QLatin1Char('\n')).contains(QStringLiteral("group=family")));
    // An empty folder shows that none of the seven commands was carried out.
    QCOMPARE(QDir(marks).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const QList<QStringList> records = logRecords(logPath());
    QCOMPARE(records.size(), 1);
    // Read back and unescaped, title and text equal what was sent, with the tab and the newlines
    // inside them.
    QCOMPARE(records.constFirst().mid(3), QStringList({title, text}));
    QCOMPARE(warnings.warnings(), QStringList());
}

void TestTidingDelivery::longTextForCommand()
{
    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Execute") }, { "@LOG@", QString() },
                { "@COMMAND@", oddCommand() } }));
    // Three bytes a character: 64 KiB ends inside one, which must go whole.
    const QString euro(QChar(0x20ac));
    // 200 * 1024 / 3 gives 68266 characters or 204798 bytes, well past the limit.
    const QString text = euro.repeated(200 * 1024 / 3);
    CategoryMessages warnings("brell.tiding");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setTitle(QStringLiteral("short"));
    tiding->setText(text);
    tiding->sendEvent();

    QTRY_VERIFY(QFile::exists(dumpPath()));
    const QMap<QString, QString> environment = commandEnvironment(dumpPath());
    // 64 * 1024 / 3 gives 21845 characters or 65535 bytes. The one byte left could hold only a
    // third of the next character.
    QCOMPARE(environment.value(QStringLiteral("BRELL_TEXT")), euro.repeated(64 * 1024 / 3));
    // The limit counts for each variable on its own, so a long text does not shorten the title.
    QCOMPARE(environment.value(QStringLiteral("BRELL_TITLE")), QStringLiteral("short"));
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("64 KiB")),
        qPrintable(warnings.warnings().constFirst()));
}

void TestTidingDelivery::commandVariables_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tiding::ContextList>("contexts");
    QTest::addColumn<QString>("titleVariable");
    QTest::addColumn<QString>("textVariable");
    QTest::addColumn<QString>("contextsVariable");
    // What the one warning names as cut, empty for no warning.
    QTest::addColumn<QString>("cut");

    // Built from a character, since a NUL in a string literal would depend on how its length is
    // taken.
    const QString nul(QChar(0));
    const QString title = QStringLiteral("Title");
    const QString text = QStringLiteral("text");
    // No variable can hold a NUL: it would end the value there.
    QTest::newRow("a NUL in the text")
        << title << QStringLiteral("a") + nul + QStringLiteral("b") << Tiding::ContextList() << title
        << QStringLiteral("a\\x00b") << QString() << QString();
    // The title begins with the NUL. Were it passed on as it is, the variable would be empty and
    // the "x" lost.
    QTest::newRow("a NUL in the title") << nul + QStringLiteral("x") << text << Tiding::ContextList()
                                        << QStringLiteral("\\x00x") << text << QString() << QString();
    QTest::newRow("a NUL in a context's name and value")
        << title << text << Tiding::ContextList { { QStringLiteral("a") + nul, nul } } << title << text
        << QStringLiteral("a\\x00=\\x00") << QString();

    // Past 64 KiB, the pairs that do not fit go whole, from the first of them on.
    const Tiding::Context family { QStringLiteral("group"), QStringLiteral("family") };
    // "small" would fit by itself but comes after the pair that does not, so it goes as well. What
    // remains is an unbroken beginning of the list.
    QTest::newRow("a context value over 128 KiB")
        << title << text
        << Tiding::ContextList { family, { QStringLiteral("big"), QString(200 * 1024, QLatin1Char('x')) },
               { QStringLiteral("small"), QStringLiteral("y") } }
        << title << text << QStringLiteral("group=family") << QStringLiteral("contexts");
    // "a=" 32000 bytes, a newline, "b=" and the rest up to 64 KiB.
    const Tiding::Context first { QStringLiteral("a"), QString(32000, QLatin1Char('1')) };
    // The five bytes subtracted are "a=", the newline and "b=". With 32000 and 33531 bytes of
    // values the sum is exactly 65536.
    const Tiding::Context fits { QStringLiteral("b"), QString(65536 - 32000 - 5, QLatin1Char('2')) };
    // One byte more, 65537 in all, so the second pair no longer fits.
    const Tiding::Context byteTooMany { QStringLiteral("b"), QString(65536 - 32000 - 4, QLatin1Char('2')) };
    QTest::newRow("contexts of 64 KiB whole")
        << title << text << Tiding::ContextList { first, fits } << title << text
        << QStringLiteral("a=") + first.second + QStringLiteral("\nb=") + fits.second << QString();
    // The newline before the lost pair goes with it; the variable ends with the first value.
    QTest::newRow("contexts a byte over 64 KiB lose the last pair")
        << title << text << Tiding::ContextList { first, byteTooMany } << title << text
        << QStringLiteral("a=") + first.second << QStringLiteral("contexts");
    // 71680 characters of one byte each, so characters and bytes can be counted alike here.
    const QString long70k(70 * 1024, QLatin1Char('z'));
    // Title and text are cut at 65536 characters, but a pair is never cut: the only one is too
    // long, and the variable is left empty.
    QTest::newRow("title, text and contexts cut, in one warning")
        << long70k << long70k << Tiding::ContextList { { QStringLiteral("c"), long70k } }
        << long70k.left(65536) << long70k.left(65536) << QString() << QStringLiteral("title, text, contexts");
}

void TestTidingDelivery::commandVariables()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(Tiding::ContextList, contexts);
    QFETCH(QString, titleVariable);
    QFETCH(QString, textVariable);
    QFETCH(QString, contextsVariable);
    QFETCH(QString, cut);

    install(application(),
        filled(MessageEvent,
            { { "@ACTION@", QStringLiteral("Execute") }, { "@LOG@", QString() },
                { "@COMMAND@", oddCommand() } }));
    CategoryMessages warnings("brell.tiding");
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setTitle(title);
    tiding->setText(text);
    tiding->setContexts(contexts);
    tiding->sendEvent();

    QTRY_VERIFY(QFile::exists(dumpPath()));
    const QMap<QString, QString> environment = commandEnvironment(dumpPath());
    QCOMPARE(environment.value(QStringLiteral("BRELL_TITLE")), titleVariable);
    QCOMPARE(environment.value(QStringLiteral("BRELL_TEXT")), textVariable);
    QCOMPARE(environment.value(QStringLiteral("BRELL_CONTEXTS")), contextsVariable);
    // One warning at most, however many variables were shortened.
    QCOMPARE(warnings.warnings().size(), cut.isEmpty() ? 0 : 1);
    // The names must follow the phrase in the order title, text, contexts, as one list.
    if (!cut.isEmpty())
        QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("64 KiB of its ") + cut),
            qPrintable(warnings.warnings().constFirst()));
}

void TestTidingDelivery::floodOfCommands_data()
{
    QTest::addColumn<bool>("descriptorsRunOut");

    QTest::newRow("each watched by the event loop") << false;
    // From then on, each command is handed to the system to reap.
    QTest::newRow("descriptors run out on the way") << true;
}

void TestTidingDelivery::floodOfCommands()
{
    QFETCH(bool, descriptorsRunOut);

    // Each waiter leaves a file here that is named after its process id. That is how the test
    // counts them and finds them to end them.
    const QString markers = m_sandbox->root() + QStringLiteral("/waiters");
    QVERIFY(QDir().mkpath(markers));
    const int count = 200;
    // Tells the guard below whether the waiters were already told to end. After that their ids may
    // belong to other processes and must not be signalled again.
    bool killed = false;
    // Never leave one behind, whatever fails.
    const auto killWaiters = qScopeGuard([&] {
        if (!killed) {
            for (const QString &pid : QDir(markers).entryList(QDir::Files))
                ::kill(pid.toInt(), SIGKILL);
        }
    });
    if (descriptorsRunOut) {
        // The commands handed to the system come back to this process, as to
        // a desktop session's reaper, so that this one can reap them in the end.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    // Declared after the other guard and so run before it. It takes the reaper role back on any
    // way out of the function.
    const auto noLongerReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    const TidingRecord record { application(), QStringLiteral("message"), QStringLiteral("Title"),
        QStringLiteral("Text"), {} };
    // Measured before the first command starts, as the base for the comparison below.
    const int threadsBefore = threadCount();
    rlimit savedLimit {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &savedLimit), 0);
    if (descriptorsRunOut) {
        rlimit limit = savedLimit;
        // Allows 200 / 4 = 50 above the number listed as open now, far fewer than there are
        // commands, so the limit is met partway through the loop.
        limit.rlim_cur
            = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size() + count / 4);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    // Set around the loop only, as the waiters inherit it when they are started.
    qputenv("BRELL_TEST_WAITERS", QFile::encodeName(markers));
    CategoryMessages warnings("brell.tiding");
    // Calls the function directly, without settings or a Tiding, and does not return to the event
    // loop, so all the commands are started before any is cleared away.
    for (int i = 0; i < count; ++i)
        TidingActions::runCommand(QStringLiteral(BRELL_TEST_WAITER), record);
    // Has to come before the checks, which open files themselves. In the row without a shortage it
    // sets the limit that already holds.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &savedLimit), 0);
    qunsetenv("BRELL_TEST_WAITERS");

    // Running out of descriptors must not cost a command or cause a message.
    QCOMPARE(warnings.warnings(), QStringList());
    // Nothing waits for a command on a thread of its own.
    QVERIFY2(threadCount() < threadsBefore + 10,
        qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threadsBefore)));
    // A file appears once a waiter is running, so reaching the full count shows that every command
    // was really started.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(markers).entryList(QDir::Files).size(), count, 30000);
    const QStringList pids = QDir(markers).entryList(QDir::Files);
    // Success also confirms that the process still exists and was not ended early.
    for (const QString &pid : pids)
        QCOMPARE(::kill(pid.toInt(), SIGTERM), 0);
    killed = true;
    const auto leftOver = [&] {
        // What the system would reap for the session.
        if (descriptorsRunOut) {
            // Asks for these ids alone and never blocks. An id that has already been reaped just
            // gives an error, which is of no interest here.
            for (const QString &pid : pids)
                ::waitpid(pid.toInt(), nullptr, WNOHANG);
        }
        // Also names waiters still running, so an empty list means both that all have ended and
        // that none is left unreaped.
        return waitersAndZombies();
    };
    // Once they have ended and the event loop has run, none is left a zombie.
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), 15000);
}

void TestTidingDelivery::twoProcessesShareALog()
{
    // The name of the program started below, not of this one: the description has to be filed
    // under the application that will look for it.
    const QString writerApplication = QStringLiteral("tiding-logwriter");
    install(writerApplication, filled("[Event/message]\nName=New message\nAction=Logfile\nLogfile=@LOG@\n",
                                      {{"@LOG@", QUrl::fromLocalFile(logPath()).toString()}}));
    const int count = 500;
    QProcess first;
    QProcess second;
    // What the writers print appears in this test's own output, which helps when one of them
    // fails.
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(BRELL_TEST_LOGWRITER), {QStringLiteral("A"), QString::number(count)});
    // Started before the first is waited for, so that both write during the same time.
    second.start(QStringLiteral(BRELL_TEST_LOGWRITER), {QStringLiteral("B"), QString::number(count)});
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    const QList<QStringList> records = logRecords(logPath());
    // 2 * 500 lines. Fewer would mean that one program overwrote or lost what the other wrote.
    QCOMPARE(records.size(), 2 * count);
    QSet<QString> texts;
    for (const QStringList &record : records) {
        // If two lines ran into each other, the number of fields or one of the fixed ones checked
        // next would be wrong.
        QCOMPARE(record.size(), 5);
        QCOMPARE(record.mid(1, 3), QStringList({writerApplication, QStringLiteral("message"),
                                                QStringLiteral("New message")}));
        texts.insert(record.at(4));
    }
    // A set, because the two programs' lines may come in any mixture. Together with the count of
    // 1000 records, 1000 different texts mean that each was written exactly once.
    QSet<QString> expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("A %1").arg(i) << QStringLiteral("B %1").arg(i);
    QCOMPARE(texts, expected);
}

// Provides the program's entry point. The moc output is included after it because the class with
// Q_OBJECT is defined in this source file and not in a header.
BRELL_PRIVATE_BUS_TEST_MAIN(TestTidingDelivery)
#include "tst_tidingdelivery.moc"
