#include "wavfile.h"
#include "xdgsandbox.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A program's exit with a sound output and a speech service that hang: it
// waits about a second for each, then goes.
// The program waits about a second for a stuck peer and then ends; without
// that limit it waits for good (the test gives up after 30 s). The margin
// is for a sanitizer's checks at exit on a loaded machine.
constexpr qint64 MostExitMs = 10000;

class TestStuckPeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitWithBlockedSoundOutput();
    void exitWithSilentSpeechService();

private:
    // Starts the program with arguments, waits until stuck() holds, and
    // returns how long it took to end once told to.
    qint64 exitTime(const QStringList &arguments, const QProcessEnvironment &environment,
        const std::function<bool(qint64 pid)> &stuck);
};

qint64 TestStuckPeers::exitTime(const QStringList &arguments, const QProcessEnvironment &environment,
    const std::function<bool(qint64 pid)> &stuck)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(BRELL_TEST_STUCKPEER), arguments);
    if (!program.waitForReadyRead(30000) || !program.readAll().startsWith("started"))
        return -1;
    if (!QTest::qWaitFor([&] { return stuck(program.processId()); }, 30000))
        return -2;
    QElapsedTimer timer;
    timer.start();
    program.write("quit\n");
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return timer.elapsed();
    }
    return timer.elapsed();
}

void TestStuckPeers::exitWithBlockedSoundOutput()
{
    // ALSA's output is a pipe that nobody opens to read: opening it for the
    // sound waits for good.
    XdgSandbox sandbox;
    const QString pipe = sandbox.root() + QStringLiteral("/output");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    XdgSandbox::writeFile(sandbox.root() + QStringLiteral("/.asoundrc"), WavFile::alsaFileSink(pipe));
    const QString sound
        = XdgSandbox::writeFile(sandbox.root() + QStringLiteral("/tone.wav"), WavFile::wav(0x1234));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), sandbox.root());

    const qint64 elapsed = exitTime({ QStringLiteral("sound"), sound }, environment, [](qint64 pid) {
        // One of its threads waits for a reader of the pipe.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (XdgSandbox::readFile(tasks + QLatin1Char('/') + task + QStringLiteral("/wchan"))
                == "wait_for_partner")
                return true;
        }
        return false;
    });
    QVERIFY2(elapsed >= 0, "the program did not start, or its sound never reached the pipe");
    qInfo("ended %lld ms after it was told to", elapsed);
    QVERIFY2(elapsed < MostExitMs, qPrintable(QString::number(elapsed)));
}

void TestStuckPeers::exitWithSilentSpeechService()
{
    // A speech service that takes the connection and never says a word: it
    // listens, and leaves the connection waiting in its backlog.
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("speechd.sock")));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(silent >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(silent, 8), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("SPEECHD_ADDRESS"), QStringLiteral("unix_socket:") + QFile::decodeName(path));
    environment.insert(QStringLiteral("SPEECHD_CMD"), QStringLiteral("/bin/false"));

    const qint64 elapsed = exitTime({ QStringLiteral("speech") }, environment, [silent](qint64) {
        pollfd waiting { silent, POLLIN, 0 };
        return ::poll(&waiting, 1, 0) == 1;
    });
    ::close(silent);
    QVERIFY2(elapsed >= 0, "the program did not start, or never connected to the speech service");
    qInfo("ended %lld ms after it was told to", elapsed);
    QVERIFY2(elapsed < MostExitMs, qPrintable(QString::number(elapsed)));
}

QTEST_GUILESS_MAIN(TestStuckPeers)
#include "tst_stuckpeers.moc"
