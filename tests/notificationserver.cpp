/*
 * Answers the desktop notification calls and keeps what arrived. Notify() and CloseNotification()
 * store the call before they emit their plain Qt signal, so a test waiting on that signal finds
 * the record complete. m_live joins the two sides: Notify() adds an id, and closeNotification()
 * removes it both for the user's dismissal and for a client's call.
 */
#include "notificationserver.h"

namespace {
const char ServiceName[] = "org.freedesktop.Notifications";
const char ObjectPath[] = "/org/freedesktop/Notifications";
const uint ReasonClosedByCall = 3;

// Qt hands out the existing connection when a name is in use. The object's address in hex keeps
// servers that live at the same time apart.
QString uniqueConnectionName(const void *owner)
{
    return QStringLiteral("brell-recording-notification-server-%1").arg(quintptr(owner), 0, 16);
}
}

RecordingNotificationServer::RecordingNotificationServer(QObject *parent)
    : QObject(parent)
    , m_connectionName(uniqueConnectionName(this))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    // The object is exported before the name is taken, so a client that sees the name finds the
    // object behind it. If the export fails, the name is not requested. Only scriptable members go
    // on the bus; notifyReceived and closeReceived stay inside the process.
    m_registered = m_connection.registerObject(QLatin1String(ObjectPath), this,
                                               QDBusConnection::ExportScriptableSlots
                                                   | QDBusConnection::ExportScriptableSignals)
        && m_connection.registerService(QLatin1String(ServiceName));
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    if (m_registered)
        m_connection.unregisterService(QLatin1String(ServiceName));
    m_connection.unregisterObject(QLatin1String(ObjectPath));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool RecordingNotificationServer::isRegistered() const
{
    return m_registered;
}

QList<RecordingNotificationServer::NotifyCall> RecordingNotificationServer::notifyCalls() const
{
    return m_notifyCalls;
}

QList<uint> RecordingNotificationServer::closeCalls() const
{
    return m_closeCalls;
}

bool RecordingNotificationServer::isLive(uint id) const
{
    return m_live.contains(id);
}

void RecordingNotificationServer::invokeAction(uint id, const QString &key)
{
    Q_EMIT ActionInvoked(id, key);
}

void RecordingNotificationServer::closeNotification(uint id, uint reason)
{
    m_live.remove(id);
    Q_EMIT NotificationClosed(id, reason);
}

// Ids count up from 1. A first call with replaces_id 0 gets 1; a call replacing 1 while it is live
// gets 1 again, and after it was closed gets 2.
uint RecordingNotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                         const QString &summary, const QString &body,
                                         const QStringList &actions, const QVariantMap &hints,
                                         int expire_timeout)
{
    // A replaces_id that is no longer shown yields a new notification.
    const uint id = m_live.contains(replaces_id) ? replaces_id : ++m_lastId;
    m_live.insert(id);
    m_notifyCalls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    Q_EMIT notifyReceived(id);
    return id;
}

void RecordingNotificationServer::CloseNotification(uint id)
{
    // The call is recorded for an unknown id too, but NotificationClosed goes out only for a live
    // one.
    m_closeCalls.append(id);
    if (m_live.contains(id))
        closeNotification(id, ReasonClosedByCall);
    Q_EMIT closeReceived(id);
}

void RecordingNotificationServer::setCapabilities(const QStringList &capabilities)
{
    m_capabilities = capabilities;
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

QString RecordingNotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                          QString &protocol_version)
{
    // On the bus the return value comes first, followed by the reference parameters in their
    // order.
    vendor = QStringLiteral("Brell");
    version = QStringLiteral("1.0");
    protocol_version = QStringLiteral("1.2");
    return QStringLiteral("brell-recording-notification-server");
}
