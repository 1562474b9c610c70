#include "categorymessages.h"
#include "xdgsandbox.h"

#include <notificationsettings.h>
#include <tiding.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A session bus that accepts and never answers, then none at all: sending
// must neither hold the caller nor leave its objects behind.
class TestTidingSilentBus : public QObject
{
    Q_OBJECT

public:
    explicit TestTidingSilentBus(int listener)
        : m_listener(listener)
    {
    }

private Q_SLOTS:
    void silentThenMissing();

private:
    int m_listener;
};

void TestTidingSilentBus::silentThenMissing()
{
    XdgSandbox sandbox;
    const QString log = sandbox.root() + QStringLiteral("/events.log");
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        "[Event/message]\nName=New message\nAction=Popup|Logfile\nLogfile=" + QFile::encodeName(log) + '\n');
    // The bus's room says that it does not answer, delivery that popups end.
    CategoryMessages warnings("brell");
    qRegisterMetaType<Tiding::DeliveryFailure>();

    QElapsedTimer timer;
    timer.start();
    QPointer<Tiding> waiting = new Tiding(QStringLiteral("message"));
    QSignalSpy failed(waiting.data(), &Tiding::deliveryFailed);
    waiting->sendEvent();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(XdgSandbox::readFile(log).count('\n'), 1);
    QTRY_COMPARE_WITH_TIMEOUT(warnings.warnings().size(), 1, 2000);
    QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("does not answer")),
        qPrintable(warnings.warnings().constFirst()));
    QVERIFY(waiting);

    // The bus goes away: the waiting popup is given up, with one warning.
    ::close(m_listener);
    QTRY_VERIFY(waiting.isNull());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.constFirst().constFirst().value<Tiding::DeliveryFailure>(),
        Tiding::DeliveryFailure::NoSessionBus);
    QCOMPARE(warnings.warnings().size(), 2);
    QVERIFY2(warnings.warnings().at(1).contains(QLatin1String("no session bus")),
        qPrintable(warnings.warnings().at(1)));

    // Later popups end as well, without another word.
    QPointer<Tiding> later = new Tiding(QStringLiteral("message"));
    QSignalSpy laterFailed(later.data(), &Tiding::deliveryFailed);
    later->sendEvent();
    QTRY_VERIFY(later.isNull());
    QCOMPARE(laterFailed.size(), 1);
    QCOMPARE(warnings.warnings().size(), 2);
    QCOMPARE(XdgSandbox::readFile(log).count('\n'), 2);
}

int main(int argc, char *argv[])
{
    // Listening, and never accepting: a client's connection waits in the
    // backlog and hears nothing, until the socket closes.
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("bus")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (!folder.isValid() || listener < 0
        || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0) {
        std::perror("silent bus");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    QApplication app(argc, argv);
    TestTidingSilentBus test(listener);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tidingsilentbus.moc"
