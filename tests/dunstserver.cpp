/*
 * Runs dunst as a child process on a virtual X display and questions it over the session bus.
 * start() brings up the display first, then dunst, and waits until the notification name has an
 * owner. After that the query methods each send one blocking call through callDunst() and read the
 * reply. A step that fails in start() leaves its text in m_error.
 */
#include "dunstserver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSignalSpy>

namespace {
const char ServiceName[] = "org.freedesktop.Notifications";
const char ObjectPath[] = "/org/freedesktop/Notifications";
const char DunstInterface[] = "org.dunstproject.cmd0";
const int StartTimeoutMs = 30000;

// Blocks until an answer arrives. A failed call comes back as a message of another type, not as an
// exception, so callers test for ReplyMessage before they read arguments.
QDBusMessage callDunst(const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(ServiceName), QLatin1String(ObjectPath),
                                                       interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

}

DunstServer::~DunstServer()
{
    // The body runs before the members are destroyed, so dunst ends while its display is still
    // there.
    m_dunst.stop();
}

bool DunstServer::start()
{
    if (!m_xvfb.start()) {
        m_error = m_xvfb.errorString();
        return false;
    }
    const QString display = m_xvfb.display();

    // The watcher and the spy exist before dunst is launched, so a quick registration cannot slip
    // past them.
    QDBusServiceWatcher watcher(QLatin1String(ServiceName), QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // A dunst with Wayland support could otherwise choose the desktop's compositor over the Xvfb
    // display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_dunst.setProcessEnvironment(environment);
    // Error output joins standard output, so the readAll() in fail() picks up both.
    m_dunst.setProcessChannelMode(QProcess::MergedChannels);
    // An empty configuration: dunst's built-in defaults, whatever the machine's.
    m_dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), QProcess::nullDevice()});
    if (!m_dunst.waitForStarted())
        return fail(QStringLiteral("dunst"), m_dunst);
    // An owner that is already there is accepted at once; otherwise wait() runs the event loop for
    // up to 30 seconds.
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QLatin1String(ServiceName))
        && !registered.wait(StartTimeoutMs))
        return fail(QStringLiteral("dunst"), m_dunst);
    return true;
}

QString DunstServer::errorString() const
{
    return m_error;
}

int DunstServer::displayedCount() const
{
    const QDBusMessage reply = callDunst(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                         {QLatin1String(DunstInterface), QStringLiteral("displayedLength")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before toInt()
    // sees the number.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toInt();
}

QList<QVariantMap> DunstServer::history() const
{
    const QDBusMessage reply = callDunst(QLatin1String(DunstInterface), QStringLiteral("NotificationListHistory"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QList<QVariantMap> entries = qdbus_cast<QList<QVariantMap>>(reply.arguments().constFirst());
    for (QVariantMap &entry : entries) {
        // Values can still be wrapped in a QDBusVariant after the cast; they are replaced in place
        // so that callers compare plain strings and numbers.
        for (QVariant &value : entry) {
            if (value.canConvert<QDBusVariant>())
                value = value.value<QDBusVariant>().variant();
        }
    }
    return entries;
}

bool DunstServer::closeLast() const
{
    return callDunst(QLatin1String(DunstInterface), QStringLiteral("NotificationCloseLast")).type() == QDBusMessage::ReplyMessage;
}

// The result is false in every case, so start() can record the error and leave in one statement.
bool DunstServer::fail(const QString &what, QProcess &process)
{
    m_error = what + QStringLiteral(" did not start: ") + process.errorString() + QLatin1Char(' ')
        + QString::fromLocal8Bit(process.readAll());
    return false;
}
