#include "categorymessages.h"
#include "privatebus.h"

#include <sessionbus.h>
#include <sessionbusprobe.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QtTest>

#include <algorithm>
#include <future>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SessionBusProbe::Answer)

namespace {

using Answer = SessionBusProbe::Answer;

// A socket that listens and never accepts: the connection waits unanswered.
int listenSilently(const QByteArray &name, bool abstract)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path + (abstract ? 1 : 0), name.constData(), sizeof address.sun_path - 1);
    // A path ends with its NUL; an abstract name begins with one.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    if (!abstract)
        ::unlink(name.constData());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 8) != 0)
        return -1;
    return listener;
}

// A peer that takes the connection and answers in one way that a bus would not.
class Peer : public QObject
{
public:
    enum Manner { None, HangsUp, SpeaksAnotherProtocol, RefusesAuthentication, AuthenticatesThenSilent };

    Peer(Manner manner, const QByteArray &path)
        : m_listener(listenSilently(path, false))
        , m_manner(manner)
    {
        auto *incoming = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
        connect(incoming, &QSocketNotifier::activated, this, &Peer::take);
    }
    ~Peer() override
    {
        for (const int connection : qAsConst(m_connections))
            ::close(connection);
        ::close(m_listener);
    }

private:
    void take()
    {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        if (m_manner == HangsUp) {
            ::close(connection);
            return;
        }
        m_connections.append(connection);
        if (m_manner == SpeaksAnotherProtocol) {
            reply(connection, "HTTP/1.1 400 Bad Request\r\n\r\n");
            return;
        }
        auto *request = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(request, &QSocketNotifier::activated, this, [this, connection, request] {
            char buffer[256];
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            m_request.append(buffer, int(qMax<ssize_t>(got, 0)));
            // Once the authentication's line is in.
            if (got <= 0 || !m_request.contains("\r\n"))
                return;
            request->setEnabled(false);
            reply(connection,
                m_manner == RefusesAuthentication ? "REJECTED DBUS_COOKIE_SHA1\r\n"
                                                  : "OK 0123456789abcdef0123456789abcdef\r\n");
        });
    }

    static void reply(int connection, const char *text)
    {
        QVERIFY(::write(connection, text, qstrlen(text)) == ssize_t(qstrlen(text)));
    }

    int m_listener;
    Manner m_manner;
    QList<int> m_connections;
    QByteArray m_request;
};

const char *nameOf(Answer answer)
{
    switch (answer) {
    case Answer::Answers:
        return "answers";
    case Answer::Silent:
        return "silent";
    case Answer::Missing:
        return "missing";
    case Answer::Unprobed:
        return "unprobed";
    }
    return "?";
}

QDBusMessage numbered(int number)
{
    return QDBusMessage::createSignal(
               QStringLiteral("/Test"), QStringLiteral("org.orvo.test"), QStringLiteral("numbered"))
        << number;
}

} // namespace

class TestSessionBus : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void onNumbered(int number)
    {
        m_numbers.append(number);
    }
    void onHeard(int number)
    {
        m_heard.append(number);
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void waitsForTheAnswer();
    void probe_data();
    void probe();

private:
    QTemporaryDir m_dir;
    int m_silent = -1;
    int m_silentAbstract = -1;
    QByteArray m_abstractName;
    QList<int> m_numbers;
    QList<int> m_heard;
};

void TestSessionBus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_silent = listenSilently(QFile::encodeName(m_dir.filePath(QStringLiteral("silent"))), false);
    m_abstractName = "brell-silent-" + QByteArray::number(QCoreApplication::applicationPid());
    m_silentAbstract = listenSilently(m_abstractName, true);
    QVERIFY(m_silent >= 0 && m_silentAbstract >= 0);
}

void TestSessionBus::cleanupTestCase()
{
    ::close(m_silent);
    ::close(m_silentAbstract);
}

// Subscriptions and sends made before the bus has answered take effect once
// it has, in order; beyond the queue's room the oldest go, with one warning.
void TestSessionBus::waitsForTheAnswer()
{
    QDBusConnection other
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    QVERIFY(other.isConnected());
    QVERIFY(other.connect(QString(), QStringLiteral("/Test"), QStringLiteral("org.orvo.test"),
        QStringLiteral("numbered"), this, SLOT(onNumbered(int))));
    CategoryMessages warnings("brell.sessionbus");

    SessionBus *bus = SessionBus::instance();
    bus->subscribe(QStringLiteral("/Heard"), QStringLiteral("org.orvo.test"), QStringLiteral("numbered"),
        this, SLOT(onHeard(int)));
    QVERIFY(bus->isReaching());
    const int sent = 65;
    for (int number = 1; number <= sent; ++number)
        bus->send(numbered(number));
    QTRY_VERIFY(bus->isReached());

    QTRY_COMPARE(m_numbers.size(), sent - 1);
    QCOMPARE(m_numbers.constFirst(), 2);
    QCOMPARE(m_numbers.constLast(), sent);
    QVERIFY(std::is_sorted(m_numbers.cbegin(), m_numbers.cend()));
    QCOMPARE(warnings.warnings().size(), 1);

    other.send(QDBusMessage::createSignal(
                   QStringLiteral("/Heard"), QStringLiteral("org.orvo.test"), QStringLiteral("numbered"))
        << 7);
    QTRY_COMPARE(m_heard, QList<int> { 7 });
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

void TestSessionBus::probe_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("peer");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<SessionBusProbe::Answer>("answer");

    // Long enough for a bus on a loaded machine; the silent ones are given less.
    const int answering = 20000;
    const int silent = 300;
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QByteArray peer = "unix:path=" + folder + "/peer";
    // The bus's socket under a name that its address must escape.
    const QByteArray socket = bus.mid(bus.indexOf('=') + 1, bus.indexOf(',') - bus.indexOf('=') - 1);
    const QByteArray link = folder + "/bus link";
    QVERIFY(QFile::link(QFile::decodeName(socket), QFile::decodeName(link))
        || QFile::exists(QFile::decodeName(link)));

    QTest::newRow("a bus") << bus << int(Peer::None) << answering << Answer::Answers;
    QTest::newRow("the second entry")
        << "unix:path=" + folder + "/nothing;" + bus << int(Peer::None) << answering << Answer::Answers;
    QTest::newRow("an escaped path") << "unix:path=" + folder + "/bus%20link" << int(Peer::None) << answering
                                     << Answer::Answers;
    QTest::newRow("nothing there") << "unix:path=" + folder + "/nothing" << int(Peer::None) << answering
                                   << Answer::Missing;
    QTest::newRow("silent") << "unix:path=" + folder + "/silent" << int(Peer::None) << silent
                            << Answer::Silent;
    QTest::newRow("silent, abstract")
        << "unix:abstract=" + m_abstractName << int(Peer::None) << silent << Answer::Silent;
    QTest::newRow("hangs up") << peer << int(Peer::HangsUp) << answering << Answer::Missing;
    QTest::newRow("another protocol")
        << peer << int(Peer::SpeaksAnotherProtocol) << answering << Answer::Missing;
    QTest::newRow("refuses the authentication")
        << peer << int(Peer::RefusesAuthentication) << answering << Answer::Answers;
    QTest::newRow("authenticates, then silent")
        << peer << int(Peer::AuthenticatesThenSilent) << silent << Answer::Silent;
    QTest::newRow("over TCP") << QByteArray("tcp:host=127.0.0.1,port=1") << int(Peer::None) << answering
                              << Answer::Unprobed;
}

void TestSessionBus::probe()
{
    QFETCH(QByteArray, address);
    QFETCH(int, peer);
    QFETCH(int, limitMs);
    QFETCH(SessionBusProbe::Answer, answer);

    std::unique_ptr<Peer> served;
    if (peer != Peer::None)
        served = std::make_unique<Peer>(
            Peer::Manner(peer), QFile::encodeName(m_dir.filePath(QStringLiteral("peer"))));
    // The peers answer from this thread's event loop.
    const SessionBusProbe probe(address);
    std::future<Answer> probed
        = std::async(std::launch::async, [&probe, limitMs] { return probe.run(limitMs); });
    QTRY_VERIFY_WITH_TIMEOUT(probed.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    QCOMPARE(nameOf(probed.get()), nameOf(answer));
}

int main(int argc, char *argv[])
{
    PrivateBus bus;
    QCoreApplication app(argc, argv);
    TestSessionBus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionbus.moc"
