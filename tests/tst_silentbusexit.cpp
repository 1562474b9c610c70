#include "silentbus.h"
#include "xdgsandbox.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <notificationsettings.h>
#include <signal.h>

// The programs end on a session bus that takes the connection and never
// answers, within a second of being told to. Without the bus's room, Qt's
// connection thread, stuck in the connection, holds the exit for good (the
// test gives up after 30 s). The margin is for a sanitizer's checks at exit
// on a loaded machine.
constexpr qint64 MostExitMs = 10000;

class TestSilentBusExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exits_data();
    void exits();
};

namespace {

// Whether the process catches the signal, from its status in /proc.
bool catches(qint64 pid, int signal)
{
    const QByteArray status = XdgSandbox::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

void TestSilentBusExit::exits_data()
{
    QTest::addColumn<QString>("program");
    // Whether it reaches for the bus as it starts.
    QTest::addColumn<bool>("reaches");
    QTest::newRow("brellsettings") << QStringLiteral(BRELLSETTINGS_PROGRAM) << true;
    // Its bus waits for the first event; it ends through its window's close.
    QTest::newRow("brelltest") << QStringLiteral(BRELLTEST_PROGRAM) << false;
}

void TestSilentBusExit::exits()
{
    QFETCH(QString, program);
    QFETCH(bool, reaches);
    SilentBus bus;
    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, QStringList());
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(catches(child.processId(), SIGTERM), 30000);
    if (reaches)
        QTRY_VERIFY_WITH_TIMEOUT(bus.hasWaiting(), 30000);

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(30000);
    const qint64 elapsed = timer.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end");
    qInfo("ended %lld ms after it was told to", elapsed);
    QVERIFY2(elapsed < MostExitMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSilentBusExit)
#include "tst_silentbusexit.moc"
