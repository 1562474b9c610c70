#include "wavfile.h"
#include "xdgsandbox.h"

#include <soundservice.h>

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Waiting for a sound to be played to its end, not only handed over: ALSA
// writes it into a pipe of one page that the test reads when it chooses, so
// the sound cannot end before the test lets it. Without a GUI application,
// as a command-line program plays.
class TestSoundService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void waitsForTheEnd();

private:
    // Reads the pipe on a thread of its own until count bytes have come.
    void readOutput(int count);
    QByteArray output() const;

    XdgSandbox m_sandbox;
    int m_pipe = -1;
    std::thread m_reader;
    mutable QMutex m_mutex;
    QByteArray m_output;
};

void TestSoundService::initTestCase()
{
    const QString pipe = m_sandbox.root() + QStringLiteral("/output");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Open for reading first, so that ALSA's open for writing does not wait.
    m_pipe = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(m_pipe >= 0);
    QVERIFY(::fcntl(m_pipe, F_SETPIPE_SZ, 4096) >= 0);
    WavFile::routeAlsaToFile(m_sandbox.root(), pipe);
}

void TestSoundService::cleanupTestCase()
{
    if (m_reader.joinable())
        m_reader.join();
    if (m_pipe >= 0)
        ::close(m_pipe);
}

void TestSoundService::readOutput(int count)
{
    QCOMPARE(::fcntl(m_pipe, F_SETFL, 0), 0);
    m_reader = std::thread([this, count] {
        char buffer[4096];
        int total = 0;
        while (total < count) {
            const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
            if (got <= 0)
                return;
            total += int(got);
            QMutexLocker locker(&m_mutex);
            m_output.append(buffer, int(got));
        }
    });
}

QByteArray TestSoundService::output() const
{
    QMutexLocker locker(&m_mutex);
    return m_output;
}

void TestSoundService::waitsForTheEnd()
{
    // Four times what the pipe holds.
    const QByteArray samples = WavFile::rawSamples(0x1234, 8192);
    const QString sound
        = XdgSandbox::writeFile(m_sandbox.root() + QStringLiteral("/tone.wav"), WavFile::wav(0x1234, 8192));
    SoundService::play(sound);
    QVERIFY(SoundService::waitForIdle(30000));

    // Handed over, but held up in the pipe: the wait keeps to its limit.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SoundService::waitUntilPlayed(200));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));

    readOutput(samples.size());
    QVERIFY(SoundService::waitUntilPlayed(30000));
    QTRY_COMPARE(output().size(), samples.size());
    QCOMPARE(output(), samples);
    QVERIFY(SoundService::waitUntilPlayed(0));
}

QTEST_GUILESS_MAIN(TestSoundService)
#include "tst_soundservice.moc"
