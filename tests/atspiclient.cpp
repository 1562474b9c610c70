/*
 * Starts an accessibility bus for a test and queries the programs on it through blocking D-Bus
 * calls. start() has to succeed first: it runs the launcher, asks it over the session bus for the
 * address of the separate accessibility bus, and opens a named connection there. The queries go
 * through call(), which finds that connection by its name. A walk begins at the registry's root,
 * whose children are the programs, and goes down by asking each node for its own children. Failed
 * calls mostly come back as empty or false results, while errorString() reports only what went
 * wrong in start().
 */
#include "atspiclient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSignalSpy>

namespace {
const char BusService[] = "org.a11y.Bus";
const char Registry[] = "org.a11y.atspi.Registry";
const char RootPath[] = "/org/a11y/atspi/accessible/root";
const char AccessibleInterface[] = "org.a11y.atspi.Accessible";
const char ActionInterface[] = "org.a11y.atspi.Action";
const char Launcher[] = "/usr/libexec/at-spi-bus-launcher";
// Bounds the wait for the launcher to take its bus name; CallTimeoutMs bounds each single call on
// the accessibility bus.
const int StartTimeoutMs = 30000;
const int CallTimeoutMs = 10000;

// Unpacks a reply holding an array of (bus name, object path) structures. An error reply gives an
// empty list, so callers can't tell a failed call from an object without children.
QList<AtSpiClient::Node> nodeList(const QDBusMessage &reply)
{
    QList<AtSpiClient::Node> nodes;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nodes;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtSpiClient::Node node;
        argument.beginStructure();
        argument >> node.service >> node.path;
        argument.endStructure();
        nodes.append(node);
    }
    argument.endArray();
    return nodes;
}
} // namespace

AtSpiClient::~AtSpiClient()
{
    // Closes the client's connection before stopping the launcher that provides the bus. The name
    // is empty when start() never got as far as connecting.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_launcher.stop();
    if (m_runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
}

bool AtSpiClient::start()
{
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    // Set up before the launcher starts, so that the registration can't slip by between the check
    // and the wait further down.
    QDBusServiceWatcher watcher(
        QLatin1String(BusService), session, QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    // The launcher puts its socket there.
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // Copied only after XDG_RUNTIME_DIR is set, so the launcher inherits the temporary folder. The
    // edits below touch this copy and not the test's own environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Not on the programs' display: they find the bus through the session bus.
    environment.remove(QStringLiteral("DISPLAY"));
    // Its settings schemas lie outside the test's data folders; it keeps
    // what it would store in memory, away from the user's settings.
    environment.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), QStringLiteral("/usr/share/glib-2.0/schemas"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(QLatin1String(Launcher), { QStringLiteral("--launch-immediately") });
    if (!m_launcher.waitForStarted()) {
        m_error = QStringLiteral("%1: %2").arg(QLatin1String(Launcher), m_launcher.errorString());
        return false;
    }
    // The name may be taken already, in which case no further signal would come and waiting alone
    // would run into the timeout.
    if (!session.interface()->isServiceRegistered(QLatin1String(BusService))
        && !registered.wait(StartTimeoutMs)) {
        m_error
            = QStringLiteral("%1 did not take %2").arg(QLatin1String(Launcher), QLatin1String(BusService));
        return false;
    }
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(QLatin1String(BusService),
        QStringLiteral("/org/a11y/bus"), QLatin1String(BusService), QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = QStringLiteral("no address of the accessibility bus: ") + reply.errorMessage();
        return false;
    }
    // Stored before connecting, so the destructor drops the named connection even if the attempt
    // fails. Qt keeps such a connection under its name after the local object is gone, which lets
    // call() look it up again.
    m_connectionName = QStringLiteral("atspi-client");
    const QDBusConnection bus
        = QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), m_connectionName);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot connect to the accessibility bus: ") + bus.lastError().message();
        return false;
    }
    return true;
}

QString AtSpiClient::errorString() const
{
    return m_error;
}

// Blocks without running the event loop, so an object served by the calling thread could not
// answer. Failures, a timeout included, come back as a message of error type, not as an exception;
// callers therefore check the type before unpacking.
QDBusMessage AtSpiClient::call(
    const Node &node, const QString &interface, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path.path(), interface, method);
    message.setArguments(arguments);
    return QDBusConnection(m_connectionName).call(message, QDBus::Block, CallTimeoutMs);
}

QList<AtSpiClient::Node> AtSpiClient::applications() const
{
    const Node registry { QLatin1String(Registry), QDBusObjectPath(QLatin1String(RootPath)) };
    return children(registry);
}

// Asks the programs for their names one by one and stops at the first match, so of two programs
// with the same name the one listed earlier wins.
AtSpiClient::Node AtSpiClient::application(const QString &name) const
{
    for (const Node &node : applications()) {
        if (this->name(node) == name)
            return node;
    }
    return Node();
}

QString AtSpiClient::name(const Node &node) const
{
    return textProperty(node, QStringLiteral("Name"));
}

QString AtSpiClient::description(const Node &node) const
{
    return textProperty(node, QStringLiteral("Description"));
}

QString AtSpiClient::textProperty(const Node &node, const QString &property) const
{
    const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), { QLatin1String(AccessibleInterface), property });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before the
    // string can be read.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

QString AtSpiClient::roleName(const Node &node) const
{
    const QDBusMessage reply = call(node, QLatin1String(AccessibleInterface), QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QList<AtSpiClient::Node> AtSpiClient::children(const Node &node) const
{
    return nodeList(call(node, QLatin1String(AccessibleInterface), QStringLiteral("GetChildren")));
}

bool AtSpiClient::hasState(const Node &node, State state) const
{
    const QDBusMessage reply = call(node, QLatin1String(AccessibleInterface), QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> states;
    reply.arguments().constFirst().value<QDBusArgument>() >> states;
    // The state set arrives as 32-bit words, the first covering states 0 to 31. For Pressed, 20,
    // the tested bit is 1 << 20, or 0x100000. A State of 32 or more would need the next word.
    return !states.isEmpty() && (states.constFirst() & (1u << state));
}

QStringList AtSpiClient::labels(const Node &node) const
{
    // ATSPI_RELATION_LABELLED_BY.
    constexpr uint LabelledBy = 2;
    const QDBusMessage reply
        = call(node, QLatin1String(AccessibleInterface), QStringLiteral("GetRelationSet"));
    QStringList names;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return names;
    // The reply is an array of (type, array of targets) structures. The argument is read strictly
    // in sequence, so the targets of other relation types are unpacked too, and merely not used;
    // skipping them would leave the reader in the wrong place.
    const QDBusArgument relations = reply.arguments().constFirst().value<QDBusArgument>();
    relations.beginArray();
    while (!relations.atEnd()) {
        uint type = 0;
        relations.beginStructure();
        relations >> type;
        relations.beginArray();
        while (!relations.atEnd()) {
            Node target;
            relations.beginStructure();
            relations >> target.service >> target.path;
            relations.endStructure();
            if (type == LabelledBy)
                names.append(name(target));
        }
        relations.endArray();
        relations.endStructure();
    }
    relations.endArray();
    return names;
}

// Tests each child before its descendants, and those before the next sibling; node itself is not
// tested. With children A and B, and X below A, the order is A, X, B. Each object visited costs at
// least one blocking call, and its name is asked only when the role matches, so starting from a
// near ancestor is quicker.
AtSpiClient::Node AtSpiClient::find(const Node &node, const QString &role, const QString &name) const
{
    for (const Node &child : children(node)) {
        if (roleName(child) == role && this->name(child) == name)
            return child;
        const Node found = find(child, role, name);
        if (found.isValid())
            return found;
    }
    return Node();
}

// DoAction takes a position, not a name, so the position is looked up first. If GetActions lists
// "SetFocus" and then "Toggle", asking for "Toggle" sends index 1.
bool AtSpiClient::doAction(const Node &node, const QString &action) const
{
    const QDBusMessage actions = call(node, QLatin1String(ActionInterface), QStringLiteral("GetActions"));
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty())
        return false;
    const QDBusArgument argument = actions.arguments().constFirst().value<QDBusArgument>();
    int index = -1;
    argument.beginArray();
    for (int i = 0; !argument.atEnd(); ++i) {
        QString actionName, description, keyBinding;
        argument.beginStructure();
        argument >> actionName >> description >> keyBinding;
        argument.endStructure();
        // The first of several equal names counts. The loop still reads on to the end, so that
        // endArray() closes a fully read array.
        if (index < 0 && actionName == action)
            index = i;
    }
    argument.endArray();
    if (index < 0)
        return false;
    const QDBusMessage done
        = call(node, QLatin1String(ActionInterface), QStringLiteral("DoAction"), { index });
    // A reply alone is not success: the object also has to answer true.
    return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty()
        && done.arguments().constFirst().toBool();
}
