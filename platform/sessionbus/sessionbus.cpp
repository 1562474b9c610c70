#include "sessionbus.h"

#include "sessionbusprobe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(SESSIONBUS_LOG, "brell.sessionbus")

namespace {
// The room's name among the application object's children, the same in every copy.
const char RoomName[] = "brell-session-bus";
// Qt's name for its shared session bus connection: looking it up by name
// never connects.
const char DefaultSessionBus[] = "qt_default_session_bus";

const int SlowBusMs = 1000;
// As long as the D-Bus library waits for a reply by default; the probe's
// thread ends then.
const int ProbeLimitMs = 25000;
// How long the program's exit lets Qt finish connecting to a bus that has
// just answered: a few milliseconds, but far more under a sanitizer on a
// loaded machine.
const int ConnectingAtExitMs = 5000;
// Sends that wait for the bus to answer: a program sends a handful of notices.
const int MaxQueued = 64;
} // namespace

// What the probe's thread reports to; the room may be gone by then.
struct SessionBus::Report
{
    QMutex mutex;
    SessionBus *room = nullptr;
    // While the thread is inside Qt's connection, which the program's exit
    // must not tear down under it.
    bool connecting = false;
    QWaitCondition connected;
};

SessionBus *SessionBus::instance()
{
    QCoreApplication *application = QCoreApplication::instance();
    auto *room = application->findChild<SessionBus *>(QLatin1String(RoomName), Qt::FindDirectChildrenOnly);
    return room ? room : new SessionBus(application);
}

SessionBus::SessionBus(QObject *application)
    : QObject(application)
    , m_report(std::make_shared<Report>())
{
    setObjectName(QLatin1String(RoomName));
    m_report->room = this;
    m_slow.setSingleShot(true);
    connect(&m_slow, &QTimer::timeout, this,
        [] { qCWarning(SESSIONBUS_LOG, "The session bus does not answer: what needs it waits for it"); });
}

SessionBus::~SessionBus()
{
    QMutexLocker locker(&m_report->mutex);
    m_report->room = nullptr;
    // Only a bus that has just answered is being connected to, and it
    // answers Qt as quickly; one that stops answering in between is waited
    // for no longer than the limit.
    if (m_report->connecting)
        m_report->connected.wait(&m_report->mutex, ConnectingAtExitMs);
}

void SessionBus::reach()
{
    if (m_state != State::Unknown)
        return;
    m_state = State::Reaching;
    // What another room has found, or will find, holds for this one too.
    if (followAnotherRoom())
        return;
    // Up already (the application uses the bus itself, or another room has
    // reached it): taking it waits for nothing.
    if (QDBusConnection(QLatin1String(DefaultSessionBus)).isConnected()) {
        slotAnswered(true);
        return;
    }
    m_slow.start(SlowBusMs);
    probe();
}

bool SessionBus::isReaching() const
{
    return m_state == State::Reaching;
}

bool SessionBus::isReached() const
{
    return m_state == State::Reached;
}

bool SessionBus::isMissing() const
{
    return m_state == State::Missing;
}

void SessionBus::whenAnswered(QObject *context, std::function<void(bool reached)> answered)
{
    if (m_state == State::Reached || m_state == State::Missing) {
        answered(m_state == State::Reached);
        return;
    }
    m_waiters.append({ context, std::move(answered) });
    reach();
}

void SessionBus::subscribe(
    const QString &path, const QString &interface, const QString &name, QObject *receiver, const char *slot)
{
    whenAnswered(receiver, [=](bool reached) {
        if (reached)
            QDBusConnection::sessionBus().connect(QString(), path, interface, name, receiver, slot);
    });
}

void SessionBus::send(const QDBusMessage &message)
{
    reach();
    if (m_state == State::Reached) {
        QDBusConnection::sessionBus().send(message);
        return;
    }
    if (m_state == State::Missing)
        return;
    if (m_queued.size() == MaxQueued) {
        m_queued.removeFirst();
        if (!m_queueOverflowWarned) {
            m_queueOverflowWarned = true;
            qCWarning(SESSIONBUS_LOG, "The session bus has not answered: dropping the oldest message of %d",
                MaxQueued);
        }
    }
    m_queued.append(message);
}

void SessionBus::flush(int timeoutMs)
{
    reach();
    if (m_state != State::Reached)
        return;
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    QDBusConnection::sessionBus().call(ping, QDBus::Block, timeoutMs);
}

void SessionBus::slotAnswered(bool reached)
{
    if (m_state != State::Reaching)
        return;
    m_slow.stop();
    m_state = reached ? State::Reached : State::Missing;
    // In the order they were sent, before anything the waiters send.
    const QList<QDBusMessage> queued = std::exchange(m_queued, {});
    if (reached) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        for (const QDBusMessage &message : queued)
            bus.send(message);
    }
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &waiter : waiters) {
        if (waiter.first)
            waiter.second(reached);
    }
    Q_EMIT answered(reached);
}

bool SessionBus::followAnotherRoom()
{
    // Another copy's class is another class: it is found by name alone, and
    // read and heard through its properties and signal.
    const QList<QObject *> rooms
        = parent()->findChildren<QObject *>(QLatin1String(RoomName), Qt::FindDirectChildrenOnly);
    for (QObject *room : rooms) {
        if (room == this)
            continue;
        if (room->property("missing").toBool()) {
            // From the event loop, as an answer from the probe would come.
            QMetaObject::invokeMethod(this, "slotAnswered", Qt::QueuedConnection, Q_ARG(bool, false));
            return true;
        }
        if (room->property("reaching").toBool()) {
            connect(room, SIGNAL(answered(bool)), this, SLOT(slotAnswered(bool)));
            return true;
        }
    }
    return false;
}

void SessionBus::probe()
{
    // The address is read here, on the main thread.
    const SessionBusProbe probe;
    // Detached: a bus that never answers keeps the thread until the probe's
    // limit, and the program's exit waits for no thread of ours.
    std::thread([report = m_report, probe] {
        const SessionBusProbe::Answer answer = probe.run(ProbeLimitMs);
        // Still silent: the bus stays unanswered, and what waits for it goes
        // on waiting, as it would for Qt's connection, without a thread.
        if (answer == SessionBusProbe::Answer::Silent)
            return;
        // Qt's connection only once the bus has shown that it answers, or
        // where only Qt can tell (a transport other than a Unix socket); and
        // not once the program is ending.
        bool reached
            = answer == SessionBusProbe::Answer::Answers || answer == SessionBusProbe::Answer::Unprobed;
        if (reached) {
            QMutexLocker locker(&report->mutex);
            if (!report->room)
                return;
            report->connecting = true;
        }
        reached = reached && QDBusConnection::sessionBus().isConnected();
        QMutexLocker locker(&report->mutex);
        report->connecting = false;
        report->connected.wakeAll();
        if (report->room)
            QMetaObject::invokeMethod(
                report->room, "slotAnswered", Qt::QueuedConnection, Q_ARG(bool, reached));
    }).detach();
}
