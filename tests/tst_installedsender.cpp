/*
 * Installs the built package into a temporary prefix, builds a small client project against it,
 * and runs that client to see the user's settings take effect. initTestCase() stores the prefix
 * and the client's path in members that usersChoicesHappen() reads, so the test depends on its
 * success. The test writes a description file and a user's file into a sandbox, starts a recording
 * server in this process, and judges the client by what it leaves behind: one recorded call, a log
 * line and the environment its command saw.
 */
#include "notificationserver.h"
#include "privatebus.h"
#include "wavfile.h"
#include "xdgsandbox.h"

#include <notificationsettings.h>

#include <QApplication>
#include <QDirIterator>
#include <QtTest>

// An application built against the installed package sends its event with
// BrellNotification, and what the user chose happens: the popup with its
// hints, the log line and the command.
class TestInstalledSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usersChoicesHappen();

private:
    // True only when the program ended normally within 240 seconds with exit code 0. The output,
    // standard error included, is replaced in either case, so callers can print it as the reason
    // of a failure.
    static bool run(const QString &program, const QStringList &arguments, QByteArray *output);
    // The first file below the prefix whose name is name.
    QString installed(const QString &name) const;

    QTemporaryDir m_work;
    QString m_prefix;
    QString m_consumer;
};

bool TestInstalledSender::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(240000);
    *output = process.readAll();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString TestInstalledSender::installed(const QString &name) const
{
    // Searches the whole prefix because the folder that libraries and .pc files go to differs
    // between systems. Without a match the result is a null string, which initTestCase() checks
    // for the .pc file.
    QDirIterator files(m_prefix, { name }, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

void TestInstalledSender::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_prefix = m_work.filePath(QStringLiteral("prefix"));
    QByteArray output;
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND),
                 { QStringLiteral("--install"), QStringLiteral(BRELL_BUILD_DIR), QStringLiteral("--prefix"),
                     m_prefix },
                 &output),
        output.constData());
    const QString pcFile = installed(QStringLiteral(BRELL_PC_MODULE ".pc"));
    QVERIFY(!pcFile.isEmpty());
    // Set in this process so that the configure run started below inherits it. The folder is taken
    // from the .pc file found, not assumed.
    qputenv("PKG_CONFIG_PATH", QFile::encodeName(QFileInfo(pcFile).path()));
    const QString build = m_work.filePath(QStringLiteral("build"));
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND),
                 { QStringLiteral("-S"), QStringLiteral(BRELL_CONSUMER_DIR), QStringLiteral("-B"), build,
                     QStringLiteral("-DCMAKE_PREFIX_PATH=") + m_prefix,
                     QStringLiteral("-DBRELL_PACKAGE=" BRELL_PACKAGE),
                     QStringLiteral("-DBRELL_PC_MODULE=" BRELL_PC_MODULE),
                     QStringLiteral("-DCMAKE_CXX_FLAGS=" BRELL_CONSUMER_FLAGS) },
                 &output),
        output.constData());
    QVERIFY2(run(QStringLiteral(CMAKE_COMMAND),
                 { QStringLiteral("--build"), build, QStringLiteral("--target"), QStringLiteral("consumer") },
                 &output),
        output.constData());
    // Expects the executable directly in the build folder, where single-configuration generators
    // put it by default.
    m_consumer = build + QStringLiteral("/consumer");
}

void TestInstalledSender::usersChoicesHappen()
{
    XdgSandbox sandbox;
    const QString root = sandbox.root();
    const QString log = root + QStringLiteral("/events.log");
    const QString command = root + QStringLiteral("/envdump");
    const QString dump = root + QStringLiteral("/dump");
    QVERIFY(QFile::copy(QStringLiteral(BRELL_TEST_ENVDUMP), command));
    // The program plays it itself, so the popup must not play one too.
    XdgSandbox::writeFile(root + QStringLiteral("/tone.wav"), WavFile::wav(0x1357));
    // The description offers a popup alone. The user's file written next widens it to four
    // actions, while urgency and category are stated only here and must still reach the server.
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("consumer")),
        "[Event/hello]\nName=Hello\nAction=Popup\nUrgency=Critical\nCategory=im.received\n");
    // The three paths go in with one call of arg(), which replaces %1, %2 and %3 in a single pass,
    // so a percent sign inside a path is not taken for a placeholder.
    XdgSandbox::writeFile(sandbox.configHome() + QLatin1Char('/')
            + NotificationFiles::settingsFileName(QStringLiteral("consumer")),
        QStringLiteral("[Event/hello]\nAction=Popup|Sound|Logfile|Execute\nSound=%1/tone.wav\n"
                       "Logfile=%2\nExecute=%3\n")
            .arg(root, log, command)
            .toUtf8());
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    // The notification ends, and the program with it, once the server takes it down.
    connect(&server, &RecordingNotificationServer::notifyReceived, &server, [&server](uint id) {
        QTimer::singleShot(0, &server, [&server, id] { server.closeNotification(id, 1); });
    });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The client must load the library from the prefix, so its folder is looked up there rather
    // than guessed.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
        QFileInfo(installed(QStringLiteral("lib" BRELL_LIBRARY_NAME ".so"))).path());
    environment.insert(QStringLiteral("BRELL_TEST_ENVDUMP"), dump);
    // ALSA reads .asoundrc from the home folder, so HOME has to be the folder that receives that
    // file below.
    environment.insert(QStringLiteral("HOME"), root);
    // Whatever the machine's sound output, the sound goes to a file.
    XdgSandbox::writeFile(
        root + QStringLiteral("/.asoundrc"), WavFile::alsaFileSink(root + QStringLiteral("/sound.raw")));
    QProcess consumer;
    consumer.setProcessEnvironment(environment);
    consumer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    consumer.start(m_consumer, { QStringLiteral("send") });
    QVERIFY(consumer.waitForStarted());
    // Waits with the event loop running, since the server that has to answer the client lives in
    // this process. A blocking wait would keep the two from talking.
    QTRY_COMPARE_WITH_TIMEOUT(consumer.state(), QProcess::NotRunning, 30000);
    QCOMPARE(consumer.exitCode(), 0);

    QCOMPARE(server.notifyCalls().size(), 1);
    const RecordingNotificationServer::NotifyCall call = server.notifyCalls().constFirst();
    QCOMPARE(call.summary, QStringLiteral("Hello"));
    QCOMPARE(call.body, QStringLiteral("Lunch at noon?"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("consumer")));
    // The notification specification sends urgency as a byte, with 2 for critical, so the type is
    // compared as well as the number.
    QCOMPARE(call.hints.value(QStringLiteral("urgency")), QVariant::fromValue(uchar(2)));
    QCOMPARE(call.hints.value(QStringLiteral("category")), QVariant(QStringLiteral("im.received")));
    QCOMPARE(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));

    // Only the end of the log is compared; what stands before the first tab is left open.
    QVERIFY2(XdgSandbox::readFile(log).endsWith("\tconsumer\thello\tHello\tLunch at noon?\n"),
        XdgSandbox::readFile(log).constData());
    QTRY_VERIFY(QFile::exists(dump));
    // Splitting at NUL keeps each variable whole, also one whose value holds blanks, such as
    // "Lunch at noon?".
    const QList<QByteArray> records = XdgSandbox::readFile(dump).split('\0');
    for (const char *expected : { "BRELL_APPLICATION=consumer", "BRELL_EVENT=hello",
             "BRELL_TEXT=Lunch at noon?", "BRELL_CONTEXTS=group=family" })
        QVERIFY2(records.contains(expected), expected);
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestInstalledSender)
#include "tst_installedsender.moc"
