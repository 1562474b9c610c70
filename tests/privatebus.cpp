/*
 * The constructor writes a bus configuration, starts dbus-daemon with it and waits for the address
 * the daemon prints, which then goes into the environment. A failed step there ends the process
 * through qFatal(), so callers have no error to check. The destructor restores the environment
 * first and then ends the daemon.
 */
#include "privatebus.h"

#include <QFile>

namespace {
const char BusAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// With unix:dir= the daemon picks the socket's name within the folder itself, which is why its
// address has to be read back. No service folder is listed, so there is nothing to activate.
QByteArray busConfiguration(const QString &socketDir)
{
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=")
        + QFile::encodeName(socketDir)
        + QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}
}

PrivateBus::PrivateBus()
    : m_savedAddress(qgetenv(BusAddressVariable))
{
    if (!m_dir.isValid())
        qFatal("PrivateBus: cannot create a temporary folder");
    const QString configPath = m_dir.filePath(QStringLiteral("session.conf"));
    QFile config(configPath);
    const QByteArray content = busConfiguration(m_dir.path());
    if (!config.open(QIODevice::WriteOnly) || config.write(content) != content.size())
        qFatal("PrivateBus: cannot write %s", qPrintable(configPath));
    // Closing flushes the buffered content, which the daemon reads as soon as it starts.
    config.close();

    // The daemon's complaints (it cannot raise its file limit in a container)
    // are no test's business.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork")});
    if (!m_daemon.waitForStarted())
        qFatal("PrivateBus: cannot start dbus-daemon: %s", qPrintable(m_daemon.errorString()));
    // Output can arrive in pieces, so this loops until a whole line is there; the 30 seconds apply
    // to each wait, not to the sum.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(30000))
            qFatal("PrivateBus: dbus-daemon printed no address");
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine().trimmed());
    qputenv(BusAddressVariable, m_address.toLocal8Bit());
}

PrivateBus::~PrivateBus()
{
    // A null array stands for a variable that was not set, which must be removed rather than set
    // to nothing.
    if (m_savedAddress.isNull())
        qunsetenv(BusAddressVariable);
    else
        qputenv(BusAddressVariable, m_savedAddress);
    m_daemon.terminate();
    // A daemon that does not end on request is killed, and waited for again so that it is gone
    // before the members are destroyed.
    if (!m_daemon.waitForFinished()) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QString PrivateBus::address() const
{
    return m_address;
}
