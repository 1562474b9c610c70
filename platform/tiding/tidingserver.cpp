#include "tidingserver.h"

#include "tiding.h"
#include "tidinglog.h"

#include <sessionbus.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

#include <utility>

namespace {
const char Service[] = "org.freedesktop.Notifications";
const char ObjectPath[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";

const int EarlyCloseLimit = 4096;
// Calls in flight at once; the rest wait here. A bus refuses calls beyond
// its own limit of pending replies per connection (a few hundred on some).
const int MaxCallsInFlight = 64;
// Popups waiting behind those, by count and by the text they hold: a server
// that never answers must not make them pile up without end.
const int MaxWaiting = 256;
const qsizetype MaxWaitingText = 16 * 1024 * 1024;
} // namespace

TidingServer *TidingServer::instance()
{
    QCoreApplication *application = QCoreApplication::instance();
    auto *server = application->findChild<TidingServer *>(QString(), Qt::FindDirectChildrenOnly);
    return server ? server : new TidingServer;
}

TidingServer::TidingServer()
    : QObject(QCoreApplication::instance())
{
}

TidingServer::~TidingServer() = default;

bool TidingServer::isReady() const
{
    return m_busState == BusState::Connected && m_capabilities == Capabilities::Known
        && m_callsInFlight < MaxCallsInFlight && m_waiting.isEmpty();
}

void TidingServer::waitUntilReady(Tiding *tiding)
{
    m_waiting.append(tiding);
    boundWaiting();
    reachBus();
    if (m_busState == BusState::Missing)
        QMetaObject::invokeMethod(this, &TidingServer::releaseWaiting, Qt::QueuedConnection);
    else if (m_busState == BusState::Connected && m_capabilities == Capabilities::Unknown)
        askCapabilities();
}

bool TidingServer::hasBodyMarkup() const
{
    return m_bodyMarkup;
}

void TidingServer::track(const QDBusPendingCall &call)
{
    ++m_callsInFlight;
    // A watcher of the server's own: the notification that made the call may
    // be deleted before the answer comes, and its watcher with it.
    auto *answer = new QDBusPendingCallWatcher(call, this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        // Once nothing is in flight, no answer can claim a close kept so far.
        if (--m_callsInFlight == 0) {
            m_earlyCloses.clear();
            m_earlyCloseOrder.clear();
        }
        if (m_capabilities == Capabilities::Known)
            releaseWaiting();
    });
}

bool TidingServer::bind(Tiding *tiding, const QString &server, uint id)
{
    const Key key { server, id };
    if (m_earlyCloses.remove(key))
        return false;
    m_shown.insert(key, tiding);
    return true;
}

void TidingServer::unbind(const QString &server, uint id)
{
    m_shown.remove({ server, id });
}

void TidingServer::boundWaiting()
{
    m_waiting.removeAll(QPointer<Tiding>());
    qsizetype text = 0;
    for (const QPointer<Tiding> &tiding : qAsConst(m_waiting))
        text += tiding->waitingTextSize();
    while (m_waiting.size() > MaxWaiting || (text > MaxWaitingText && m_waiting.size() > 1)) {
        const QPointer<Tiding> oldest = m_waiting.takeFirst();
        text -= oldest->waitingTextSize();
        if (!m_droppingWarned) {
            qCWarning(TIDING_LOG,
                "The notification server has not taken the popups waiting for it: the oldest are dropped, "
                "starting with that of event \"%s\"",
                qPrintable(oldest->eventId()));
            m_droppingWarned = true;
        }
        oldest->serverDropped();
    }
}

void TidingServer::notifyFailed(const QString &eventId, const QDBusError &error)
{
    if (m_failing)
        return;
    m_failing = true;
    qCWarning(TIDING_LOG, "Cannot show the notification of event \"%s\": %s: %s", qPrintable(eventId),
        qPrintable(error.name()), qPrintable(error.message()));
}

void TidingServer::notifyDelivered()
{
    m_failing = false;
}

void TidingServer::warnBusMissing(const QString &eventId)
{
    if (m_busMissingWarned)
        return;
    m_busMissingWarned = true;
    qCWarning(TIDING_LOG, "Cannot show the notification of event \"%s\": there is no session bus",
        qPrintable(eventId));
}

void TidingServer::slotActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (Tiding *tiding = m_shown.value({ message.service(), id }))
        tiding->serverInvoked(actionKey);
}

void TidingServer::slotNotificationClosed(uint id, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason)
    const Key key { message.service(), id };
    const auto shown = m_shown.find(key);
    if (shown != m_shown.end()) {
        const QPointer<Tiding> tiding = shown.value();
        m_shown.erase(shown);
        if (tiding)
            tiding->serverClosed();
    } else if (m_callsInFlight > 0 && !m_earlyCloses.contains(key)) {
        // The report can reach us before the answer that names its id.
        m_earlyCloses.insert(key);
        m_earlyCloseOrder.enqueue(key);
        if (m_earlyCloseOrder.size() > EarlyCloseLimit)
            m_earlyCloses.remove(m_earlyCloseOrder.dequeue());
    }
}

void TidingServer::slotOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(oldOwner)
    if (name != QLatin1String(Service) || newOwner.isEmpty())
        return;
    // Another server may render other things. Until it has said, popups go
    // out as the last one wanted them, rather than wait.
    if (m_asking)
        m_askAgain = true;
    else if (m_capabilities == Capabilities::Known)
        askCapabilities();
}

void TidingServer::reachBus()
{
    if (m_busState != BusState::Unknown)
        return;
    m_busState = BusState::Reaching;
    SessionBus::instance()->whenAnswered(this, [this](bool reached) {
        // From the event loop, even when the answer is known: a Tiding never
        // hears back from inside its own send.
        QMetaObject::invokeMethod(
            this, [this, reached] { busAnswered(reached); }, Qt::QueuedConnection);
    });
}

void TidingServer::busAnswered(bool connected)
{
    m_busState = connected ? BusState::Connected : BusState::Missing;
    if (connected)
        subscribe();
    if (connected && !m_waiting.isEmpty())
        askCapabilities();
    else
        releaseWaiting();
}

void TidingServer::subscribe()
{
    // No service named: Qt would look up its current owner with a blocking
    // call. The routing matches the sender against the server that answered.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString(), QLatin1String(ObjectPath), QLatin1String(Interface),
        QStringLiteral("ActionInvoked"), this, SLOT(slotActionInvoked(uint, QString, QDBusMessage)));
    bus.connect(QString(), QLatin1String(ObjectPath), QLatin1String(Interface),
        QStringLiteral("NotificationClosed"), this, SLOT(slotNotificationClosed(uint, uint, QDBusMessage)));
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
        QStringList { QLatin1String(Service) }, QString(), this,
        SLOT(slotOwnerChanged(QString, QString, QString)));
}

void TidingServer::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service),
        QLatin1String(ObjectPath), QLatin1String(Interface), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<QStringList> reply = *answer;
        // Without an answer, plain text: Notify then reports what is wrong.
        m_bodyMarkup = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        m_capabilities = Capabilities::Known;
        m_asking = false;
        if (std::exchange(m_askAgain, false))
            askCapabilities();
        releaseWaiting();
    });
}

void TidingServer::releaseWaiting()
{
    const bool connected = m_busState == BusState::Connected;
    while (!m_waiting.isEmpty() && (!connected || m_callsInFlight < MaxCallsInFlight)) {
        const QPointer<Tiding> tiding = m_waiting.takeFirst();
        if (tiding)
            tiding->serverReady(connected);
    }
    if (m_waiting.isEmpty())
        m_droppingWarned = false;
}
