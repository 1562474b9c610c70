/*
 * Each test installs settings for the application "chat", runs the program as a child process and
 * compares what it left behind: exit code, output, popup calls, log line, command environment and
 * played sound. init() builds the sandbox and the server anew, and install() must write the
 * settings before the program starts. The usual path is run(), which is start() followed by
 * finish(); tests that have to act while the program is still running call the two separately. The
 * server answers from the test's own event loop, so waiting for the program must never block that
 * loop.
 */
#include "childprocess.h"
#include "notificationserver.h"
#include "privatebus.h"
#include "speechdaemon.h"
#include "wavfile.h"
#include "xdgsandbox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <notificationsettings.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Given both to wav() for the file that is played and to rawSamples() for the expected output, so
// the two can be compared byte for byte.
const quint16 ToneSample = 0x3456;

// The application "chat" as installed: its name, and one event whose
// description asks for an urgent popup of its category, with a sound.
const char ChatDescription[] = "[Global]\n"
                               "Name=Chat\n"
                               "Name[de]=Plaudern\n"
                               "\n"
                               "[Event/message]\n"
                               "Name=New message\n"
                               "Action=Popup|Sound\n"
                               "Sound=tone.wav\n"
                               "Urgency=Critical\n"
                               "Category=im.received\n";

// The user's choices: a log line and a command besides, and for the family
// group the log line and the command alone. @LOG@ and @COMMAND@ are filled in.
const char ChatUserSettings[] = "[Event/message]\n"
                                "Action=Popup|Sound|Logfile|Execute\n"
                                "Logfile=@LOG@\n"
                                "Execute=@COMMAND@\n"
                                "\n"
                                "[Event/message/group/family]\n"
                                "Action=Logfile|Execute\n";

// What finish() learned about one run. The other fields describe a complete run when ended is
// true, so tests check ended first. A program that crashed has the exit code -1.
struct Run
{
    bool ended = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// What the command helper wrote: the BRELL_* variables.
QMap<QString, QString> commandEnvironment(const QString &path)
{
    // The records are separated by NUL bytes, so a value may contain line breaks, as
    // BRELL_CONTEXTS does with two contexts. A record is split at its first "=":
    // "BRELL_CONTEXTS=group=work" gives the name BRELL_CONTEXTS and the value "group=work". The
    // empty piece after a final NUL has no "=", gives -1 and is skipped.
    QMap<QString, QString> values;
    for (const QByteArray &record : XdgSandbox::readFile(path).split('\0')) {
        const int separator = record.indexOf('=');
        if (separator > 0)
            values.insert(
                QString::fromUtf8(record.left(separator)), QString::fromUtf8(record.mid(separator + 1)));
    }
    return values;
}

// ALSA's output as a pipe of one page that the test reads when it chooses:
// until then, a longer sound cannot end.
class HeldSoundOutput
{
public:
    // Any step that fails leaves m_pipe at -1, which isOpen() reports; a constructor cannot use
    // the QVERIFY macros to stop the test itself.
    explicit HeldSoundOutput(const QString &path)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return;
        // Open for reading first, so that ALSA's open for writing does not wait.
        m_pipe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A pipe on Linux usually holds 64 KiB, and the 16384 bytes of the long sound would fit in
        // it unread. Cut down to 4096 bytes, it makes the writer wait after the first quarter.
        if (m_pipe >= 0 && ::fcntl(m_pipe, F_SETPIPE_SZ, 4096) < 0) {
            ::close(m_pipe);
            // Keeps the destructor from closing the descriptor a second time.
            m_pipe = -1;
        }
    }
    // The thread is joined before the pipe is closed because it reads from that descriptor, and
    // because destroying a std::thread that is still joinable ends the process. If release() was
    // never called there is nothing to join.
    ~HeldSoundOutput()
    {
        if (m_reader.joinable())
            m_reader.join();
        if (m_pipe >= 0)
            ::close(m_pipe);
    }

    bool isOpen() const
    {
        return m_pipe >= 0;
    }

    // Reads on a thread of its own until the writer closes the pipe.
    void release()
    {
        ::fcntl(m_pipe, F_SETFL, 0);
        // With O_NONBLOCK cleared above, read() waits while the pipe is empty and a writer is
        // connected. Otherwise it would fail at the first gap in the sound and the loop would stop
        // early. Call release() once at most: assigning to a thread that is still joinable ends
        // the process.
        m_reader = std::thread([this] {
            // A read before ALSA has opened its end finds no writer and
            // ends at once: wait for the first bytes, then read to the end.
            pollfd first{m_pipe, POLLIN, 0};
            ::poll(&first, 1, 60000);
            char buffer[4096];
            ssize_t got;
            // read() returns 0 once the writer has closed its end and the pipe is drained, which
            // ends the loop.
            while ((got = ::read(m_pipe, buffer, sizeof buffer)) > 0) {
                // Locked for the append alone and not during read(), which may block for long;
                // isClosed() and read() in the test's thread would have to wait with it.
                QMutexLocker locker(&m_mutex);
                m_read.append(buffer, int(got));
            }
            // Set after the last append, so whoever sees isClosed() return true gets the whole
            // sound from read().
            QMutexLocker locker(&m_mutex);
            m_closed = true;
        });
    }

    bool isClosed() const
    {
        QMutexLocker locker(&m_mutex);
        return m_closed;
    }

    // What has arrived so far. The returned array shares its data until the thread appends more,
    // which detaches it, so the caller's copy does not change.
    QByteArray read() const
    {
        QMutexLocker locker(&m_mutex);
        return m_read;
    }

private:
    int m_pipe = -1;
    std::thread m_reader;
    // Guards m_read and m_closed, which the reader thread writes and the test's thread reads. It
    // is mutable because the const getters lock it too.
    mutable QMutex m_mutex;
    QByteArray m_read;
    bool m_closed = false;
};

} // namespace

// The installed program as scripts run it: a child process on the test's
// private bus, with the test's XDG folders, no display of any kind, and a
// recording notification server in the test process.
class TestBrellNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sends_data();
    void sends();
    void popupHints();
    void waitPrintsThePick_data();
    void waitPrintsThePick();
    void badUse_data();
    void badUse();
    void cannotSend_data();
    void cannotSend();
    void helpAndVersion();
    void outlastsItsSpeech();
    void outlastsItsSound();

private:
    QProcessEnvironment environment() const;
    // Starts the program; finish() waits for it and tells what it did.
    void start(const QStringList &arguments, const QProcessEnvironment &environment);
    Run finish();
    Run run(const QStringList &arguments);
    void install(const QByteArray &description, const QByteArray &user);
    void serverRoundTrip();
    QString logPath() const;
    QString dumpPath() const;
    QString soundOutput() const;

    // Lives for the whole run, unlike the sandbox, because the ALSA routing written into it once
    // serves all the tests.
    QTemporaryDir m_home;
    std::unique_ptr<XdgSandbox> m_sandbox;
    std::unique_ptr<RecordingNotificationServer> m_server;
    // Declared last and so destroyed first, before the server and the folders that the program
    // uses; cleanup() keeps the same order.
    std::unique_ptr<ChildProcess> m_program;
};

void TestBrellNotify::initTestCase()
{
    QVERIFY(m_home.isValid());
    WavFile::routeAlsaToFile(m_home.path(), soundOutput());
}

void TestBrellNotify::init()
{
    // The output file is shared by the tests. Removed here, it can hold nothing but the sound of
    // the test that follows, and a test without sound finds it missing.
    QFile::remove(soundOutput());
    m_sandbox.reset(new XdgSandbox);
    XdgSandbox::writeFile(
        m_sandbox->dataHome() + QStringLiteral("/sounds/tone.wav"), WavFile::wav(ToneSample));
    // cleanup() has destroyed the previous server by now, so the bus name is free for this one to
    // register.
    m_server.reset(new RecordingNotificationServer);
    QVERIFY(m_server->isRegistered());
}

void TestBrellNotify::cleanup()
{
    // The program may still be running when a check has failed halfway through a test. It is
    // stopped before the server and the folders disappear under it.
    if (m_program)
        m_program->stop();
    m_program.reset();
    m_server.reset();
    m_sandbox.reset();
}

QString TestBrellNotify::logPath() const
{
    return m_sandbox->root() + QStringLiteral("/events.log");
}

QString TestBrellNotify::dumpPath() const
{
    return m_sandbox->root() + QStringLiteral("/command.env");
}

QString TestBrellNotify::soundOutput() const
{
    return m_home.filePath(QStringLiteral("out.raw"));
}

QProcessEnvironment TestBrellNotify::environment() const
{
    // The sandbox's folders, the private bus, and no display at all.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // systemEnvironment() is read afresh at every call, so it reflects the sandbox that init() has
    // just made. It must not be fetched before that.
    for (const char *display : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(display));
    // Tells the command helper where to write. The helper is started by the program and not by the
    // test, so the path has to travel through the program's environment.
    environment.insert(QStringLiteral("BRELL_TEST_ENVDUMP"), dumpPath());
    return environment;
}

void TestBrellNotify::start(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // Replaces the process of an earlier run in the same test, as in helpAndVersion().
    m_program.reset(new ChildProcess);
    m_program->setProcessEnvironment(environment);
    m_program->start(QStringLiteral(BRELL_TEST_BRELLNOTIFY), arguments);
}

// Waits by turning the event loop. QProcess::waitForFinished() would block it, the server could
// not answer, and the program would wait for a reply that cannot come. The 90 seconds leave room
// for the program's own limit of 25 seconds, which one row of cannotSend() runs into.
Run TestBrellNotify::finish()
{
    Run result;
    // The server answers from this event loop.
    result.ended = QTest::qWaitFor([this] { return m_program->state() == QProcess::NotRunning; }, 90000);
    result.exitCode = m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -1;
    result.output = m_program->readAllStandardOutput();
    result.errors = m_program->readAllStandardError();
    return result;
}

Run TestBrellNotify::run(const QStringList &arguments)
{
    start(arguments, environment());
    return finish();
}

// The placeholders are filled in for the user's settings but not for the description, which is
// written as given. An empty user array writes no settings file at all, so that the description
// alone decides.
void TestBrellNotify::install(const QByteArray &description, const QByteArray &user)
{
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("chat")),
        description);
    QByteArray filled = user;
    filled.replace("@LOG@", QFile::encodeName(logPath()));
    filled.replace("@COMMAND@", BRELL_TEST_ENVDUMP);
    if (!user.isEmpty())
        XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/')
                + NotificationFiles::settingsFileName(QStringLiteral("chat")),
            filled);
}

// Needed before a check that something was not sent: without it, a missing call could just be one
// that is still on its way. The call is asynchronous because a blocking one would stop the event
// loop that has to answer it. If the wait runs out, the macro returns from this helper alone, but
// the test is marked as failed.
void TestBrellNotify::serverRoundTrip()
{
    // Once the server has answered this, it has handled every call sent before.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"))));
    QTRY_VERIFY(watcher.isFinished());
}

void TestBrellNotify::sends_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("contexts");
    QTest::addColumn<bool>("warned");

    const QByteArray choices = ChatUserSettings;
    const QStringList chat { QStringLiteral("--app"), QStringLiteral("chat") };
    const QStringList message { QStringLiteral("message"), QStringLiteral("Lunch? -5 degrees") };
    QTest::newRow("event's own settings, title and actions given")
        << chat
            + QStringList { QStringLiteral("--title"), QStringLiteral("Anna"), QStringLiteral("--action"),
                  QStringLiteral("Reply"), QStringLiteral("--action"), QStringLiteral("Later") }
            + message
        << choices << true << QStringLiteral("Anna")
        << QStringList { QStringLiteral("1"), QStringLiteral("Reply"), QStringLiteral("2"),
               QStringLiteral("Later") }
        << true << QString() << false;
    // The user's settings have no section for group=work, so those of [Event/message] apply, with
    // popup and log line. The context is still handed on to the command.
    QTest::newRow("the event's title; a context without settings of its own")
        << chat + QStringList { QStringLiteral("--context"), QStringLiteral("group=work") } + message
        << choices << true << QStringLiteral("New message") << QStringList() << true
        << QStringLiteral("group=work") << false;
    // "account=a=b" is split at its first "=" into the name "account" and the value "a=b". In
    // BRELL_CONTEXTS the "=" inside the value is written as "\=", and a line break separates the
    // contexts. The family section sets an Action of its own that replaces the event's whole list,
    // so popup and sound both drop out.
    QTest::newRow("a context's settings, no popup; the first = splits")
        << chat
            + QStringList { QStringLiteral("--context"), QStringLiteral("account=a=b"),
                  QStringLiteral("--context"), QStringLiteral("group=family") }
            + message
        << choices << false << QStringLiteral("New message") << QStringList() << true
        << QStringLiteral("account=a\\=b\ngroup=family") << false;
    // A user's choice to hear nothing is no failure: the program ends with 0 and prints no
    // warning.
    QTest::newRow("switched off by the user: nothing, and done")
        << chat + message << choices + "\n[Global]\nEnabled=false\n"
        << false << QString() << QStringList() << false << QString() << false;
    // No description gives this event a name, so its id serves as the title. It has no sound, log
    // line or command, and the warning is the one line on the error output.
    QTest::newRow("event nobody declares: a popup and a warning")
        << chat + QStringList { QStringLiteral("unknown"), QStringLiteral("Lunch? -5 degrees") } << choices
        << true << QStringLiteral("unknown") << QStringList() << false << QString() << true;
}

void TestBrellNotify::sends()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, user);
    QFETCH(bool, popup);
    QFETCH(QString, title);
    QFETCH(QStringList, actions);
    QFETCH(bool, logged);
    QFETCH(QString, contexts);
    QFETCH(bool, warned);

    install(ChatDescription, user);
    const Run result = run(arguments);
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QByteArray());
    // At most the one warning.
    QCOMPARE(result.errors.count('\n'), warned ? 1 : 0);
    if (warned)
        QVERIFY2(result.errors.contains("\"unknown\""), result.errors.constData());

    // Rows without a popup compare with zero calls, which means something only after the server
    // has caught up.
    serverRoundTrip();
    QCOMPARE(m_server->notifyCalls().size(), popup ? 1 : 0);
    if (popup) {
        const RecordingNotificationServer::NotifyCall call = m_server->notifyCalls().constFirst();
        // The name the description file gives the application.
        QCOMPARE(call.appName, QStringLiteral("Chat"));
        QCOMPARE(call.summary, title);
        QCOMPARE(call.body, QStringLiteral("Lunch? -5 degrees"));
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("chat")));
    }
    // The sound chosen with the popup has played, whole, before the program ended.
    QCOMPARE(XdgSandbox::readFile(soundOutput()),
        popup && !warned ? WavFile::rawSamples(ToneSample) : QByteArray());

    const QByteArray log = XdgSandbox::readFile(logPath());
    // Counting line ends shows that the event was logged once; the comparison below then checks
    // the fields after the first tab: application, event, title and text.
    QCOMPARE(log.count('\n'), logged ? 1 : 0);
    if (logged) {
        QVERIFY2(log.endsWith(QByteArray("\tchat\tmessage\t" + title.toUtf8() + "\tLunch? -5 degrees\n")),
            log.constData());
        // The command goes on by itself; it may not have written yet.
        QTRY_VERIFY(QFile::exists(dumpPath()));
        const QMap<QString, QString> command = commandEnvironment(dumpPath());
        QCOMPARE(command.value(QStringLiteral("BRELL_APPLICATION")), QStringLiteral("chat"));
        QCOMPARE(command.value(QStringLiteral("BRELL_EVENT")), QStringLiteral("message"));
        QCOMPARE(command.value(QStringLiteral("BRELL_TITLE")), title);
        QCOMPARE(command.value(QStringLiteral("BRELL_TEXT")), QStringLiteral("Lunch? -5 degrees"));
        QCOMPARE(command.value(QStringLiteral("BRELL_CONTEXTS")), contexts);
    } else {
        // No log line goes with no command in these rows, since the settings that choose the one
        // choose the other as well.
        QVERIFY(!QFile::exists(dumpPath()));
    }
}

void TestBrellNotify::popupHints()
{
    // The description's urgency and category; the popup leaves the sound to
    // the sound action.
    install(ChatDescription, QByteArray());
    const Run result = run({ QStringLiteral("--app"), QStringLiteral("chat"), QStringLiteral("message") });
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(m_server->notifyCalls().size(), 1);
    const QVariantMap hints = m_server->notifyCalls().constFirst().hints;
    QCOMPARE(hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("chat")));
    // Urgency=Critical becomes 2, sent as a single byte as the notification protocol wants it.
    QCOMPARE(hints.value(QStringLiteral("urgency")), QVariant::fromValue(uchar(2)));
    QCOMPARE(hints.value(QStringLiteral("category")), QVariant(QStringLiteral("im.received")));
    // Asks the server to play no sound of its own, so that the user does not hear two for one
    // event.
    QCOMPARE(hints.value(QStringLiteral("suppress-sound")), QVariant(true));
}

void TestBrellNotify::waitPrintsThePick_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("second action picked") << QStringLiteral("2") << QByteArray("Later\n");
    // An empty key stands for a popup that is dismissed without a pick. Nothing is printed then,
    // and the program still ends with 0.
    QTest::newRow("dismissed") << QString() << QByteArray();
}

void TestBrellNotify::waitPrintsThePick()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, printed);

    install(ChatDescription, QByteArray());
    // start() and not run(): with --wait the program goes on until its popup is answered, and the
    // answer comes from further down in this function.
    start({ QStringLiteral("--app"), QStringLiteral("chat"), QStringLiteral("--action"),
              QStringLiteral("Reply"), QStringLiteral("--action"), QStringLiteral("Later"),
              QStringLiteral("--wait"), QStringLiteral("message") },
        environment());
    // Nothing can be picked before the popup has reached the server, and the id is known from that
    // call. The longer limit covers the start of the program.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->notifyCalls().size(), 1, 30000);
    const uint id = m_server->notifyCalls().constFirst().id;
    if (key.isEmpty())
        m_server->closeNotification(id, 2);
    else
        m_server->invokeAction(id, key);

    const Run result = finish();
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    // What is printed is the label and not the key: key "2" gives "Later", the second --action.
    QCOMPARE(result.output, printed);
    QCOMPARE(result.errors, QByteArray());
    // A pick closes the popup; a dismissed one is gone already.
    QCOMPARE(m_server->closeCalls(), key.isEmpty() ? QList<uint>() : QList<uint> { id });
}

void TestBrellNotify::badUse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("unknown option") << QStringList { QStringLiteral("--urgent"), QStringLiteral("message") }
                                    << QByteArray("urgent");
    QTest::newRow("option without its value")
        << QStringList { QStringLiteral("--app") } << QByteArray("'--app'");
    // Reading of options stops at the first plain argument, so "--wait" counts as a third argument
    // after the event and its text.
    QTest::newRow("options come before the event")
        << QStringList { QStringLiteral("message"), QStringLiteral("text"), QStringLiteral("--wait") }
        << QByteArray("too many arguments");
    QTest::newRow("no event") << QStringList { QStringLiteral("--app"), QStringLiteral("chat") }
                              << QByteArray("no event given");
    QTest::newRow("empty event") << QStringList { QString(), QStringLiteral("text") }
                                 << QByteArray("the event is empty");
    QTest::newRow("context without =") << QStringList { QStringLiteral("--context"), QStringLiteral("family"),
        QStringLiteral("message") } << QByteArray("\"family\"");
    // Here the "=" is at the very start, which leaves an empty name. The row above has none at
    // all; both messages quote the argument as it was given.
    QTest::newRow("context without a name")
        << QStringList { QStringLiteral("--context"), QStringLiteral("=family"), QStringLiteral("message") }
        << QByteArray("\"=family\"");
    QTest::newRow("too many arguments") << QStringList { QStringLiteral("message"), QStringLiteral("text"),
        QStringLiteral("more") } << QByteArray("too many arguments");
    QTest::newRow("empty application")
        << QStringList { QStringLiteral("--app="), QStringLiteral("message") } << QByteArray("application");
}

void TestBrellNotify::badUse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);

    // With popup, log line and command all switched on, anything sent in spite of the bad
    // arguments would show up in the checks at the end.
    install(ChatDescription, ChatUserSettings);
    const Run result = run(arguments);
    QVERIFY(result.ended);
    // 2 stands for a wrong command line, as against 1 in cannotSend(), so scripts can tell the two
    // apart.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.output, QByteArray());
    const QList<QByteArray> lines = result.errors.split('\n');
    // Two lines make three pieces: the reason, the usage, and the empty rest after the last line
    // end.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(
        lines.at(0).startsWith("brellnotify: ") && lines.at(0).contains(reason), lines.at(0).constData());
    QVERIFY2(lines.at(1).startsWith("Usage: brellnotify [--app NAME]"), lines.at(1).constData());
    serverRoundTrip();
    QCOMPARE(m_server->notifyCalls().size(), 0);
    QVERIFY(!QFile::exists(logPath()));
}

void TestBrellNotify::cannotSend_data()
{
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QByteArray>("reason");

    // The address names a socket that this row never creates, so connecting fails at once.
    QTest::newRow("no session bus") << QStringLiteral(
        "none") << QByteArray("brellnotify: cannot show the popup: there is no session bus\n");
    QTest::newRow("no notification server")
        << QStringLiteral("private")
        << QByteArray("brellnotify: cannot show the popup: org.freedesktop.DBus.Error.ServiceUnknown: ");
    // It takes the connection and never answers: the program keeps to its
    // limit, and its end does not wait for the bus.
    QTest::newRow("a session bus that never answers")
        << QStringLiteral("silent")
        << QByteArray("brellnotify: cannot show the popup: the notification server did not answer within 25 "
                      "seconds\n");
}

void TestBrellNotify::cannotSend()
{
    QFETCH(QString, bus);
    QFETCH(QByteArray, reason);

    install(ChatDescription, ChatUserSettings);
    // Frees the bus name. On the private bus nothing owns it then, and the bus itself answers with
    // ServiceUnknown.
    m_server.reset();
    QProcessEnvironment environment = this->environment();
    const QString socket = m_sandbox->root() + QStringLiteral("/bus");
    if (bus != QLatin1String("private"))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
    // Listening, and never accepting.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(silent >= 0);
    // Closes the socket on every way out, including the early return of a failed check.
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    if (bus == QLatin1String("silent")) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array. qstrncpy() cuts a longer path to fit and still ends it
        // with a NUL.
        qstrncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // The kernel completes connections for a listening socket while its queue has room,
        // without any accept(). The program therefore believes it is connected and waits for a
        // reply.
        QCOMPARE(::listen(silent, 8), 0);
    }
    start({ QStringLiteral("--app"), QStringLiteral("chat"), QStringLiteral("message"),
              QStringLiteral("text") },
        environment);
    const Run result = finish();
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output, QByteArray());
    // The leading line end means that the reason must begin a line of its own, with some other
    // line before it.
    QVERIFY2(result.errors.contains(QByteArray('\n' + reason)), result.errors.constData());
    // What needs no bus was done all the same.
    QCOMPARE(XdgSandbox::readFile(logPath()).count('\n'), 1);
}

void TestBrellNotify::helpAndVersion()
{
    const Run version = run({ QStringLiteral("--version") });
    QCOMPARE(version.exitCode, 0);
    // Adjacent string literals are joined by the compiler, so BRELL_VERSION has to be a string
    // literal.
    QCOMPARE(version.output, QByteArray("brellnotify " BRELL_VERSION "\n"));
    const Run help = run({ QStringLiteral("--help") });
    QCOMPARE(help.exitCode, 0);
    for (const char *option : { "--app <NAME>", "--title <TEXT>", "--context <NAME=VALUE>",
             "--action <LABEL>", "--wait", "--version" })
        QVERIFY2(help.output.contains(option), option);
    // Neither option may send anything, and that can be told only once the server has caught up.
    serverRoundTrip();
    QCOMPARE(m_server->notifyCalls().size(), 0);
}

void TestBrellNotify::outlastsItsSpeech()
{
    SpeechDaemon speech;
    QVERIFY2(speech.start(), qPrintable(speech.errorString()));
    // %e is replaced by the event's name and %m by the text, which makes "New message: Lunch" of
    // the arguments below.
    install("[Event/message]\nName=New message\nAction=TTS\nTTS=%e: %m\n", QByteArray());
    const Run result = run({ QStringLiteral("--app"), QStringLiteral("chat"), QStringLiteral("message"),
        QStringLiteral("Lunch") });
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.errors, QByteArray());
    // Said to its end before the program ended.
    QCOMPARE(speech.receivedTexts(), QStringList { QStringLiteral("New message: Lunch") });
    // Receiving the text is not enough: one message finished and none cancelled shows that it was
    // not cut short when the program ended.
    QCOMPARE(speech.finishedCount(), 1);
    QCOMPARE(speech.cancelledCount(), 0);
}

void TestBrellNotify::outlastsItsSound()
{
    // Four times what ALSA's pipe holds: it cannot end until the test reads it.
    QTemporaryDir home;
    const QString pipe = home.filePath(QStringLiteral("output"));
    HeldSoundOutput output(pipe);
    QVERIFY(output.isOpen());
    // ALSA reads .asoundrc from the home folder. This test uses a home of its own, so the routing
    // to a plain file that the other tests share stays untouched.
    XdgSandbox::writeFile(home.filePath(QStringLiteral(".asoundrc")), WavFile::alsaFileSink(pipe));
    // 8192 samples of two bytes are 16384 bytes, four times the 4096 that the pipe holds.
    XdgSandbox::writeFile(
        m_sandbox->dataHome() + QStringLiteral("/sounds/long.wav"), WavFile::wav(ToneSample, 8192));
    install("[Event/message]\nName=New message\nAction=Sound|Logfile\nSound=long.wav\nLogfile="
            + QFile::encodeName(logPath()) + '\n',
        QByteArray());
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("HOME"), home.path());

    start({ QStringLiteral("--app"), QStringLiteral("chat"), QStringLiteral("message") }, environment);
    // Sent, and held up by its sound.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logPath()), 30000);
    // Must be checked before release(). Once the pipe is being read, the sound can end and the
    // program with it.
    QCOMPARE(m_program->state(), QProcess::Running);
    output.release();
    const Run result = finish();
    QVERIFY(result.ended);
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    QCOMPARE(result.errors, QByteArray());
    // The program may be gone before the reader thread has emptied the pipe. Without this wait the
    // comparison could see a part of the sound.
    QTRY_VERIFY(output.isClosed());
    QCOMPARE(output.read(), WavFile::rawSamples(ToneSample, 8192));
}

int main(int argc, char *argv[])
{
    // Made before anything connects to it and, as locals are destroyed in reverse order, taken
    // down after the test object and the application.
    PrivateBus bus;
    QCoreApplication app(argc, argv);
    TestBrellNotify test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_brellnotify.moc"
