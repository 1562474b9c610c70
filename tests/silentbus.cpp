/*
 * Plays a session bus with a listening Unix socket in a temporary folder, which it neither reads
 * nor answers. The constructor exports the socket's address through the environment, so clients
 * have to connect after it; acceptWaiting() moves connections from the kernel's queue into
 * m_accepted for the destructor to close.
 */
#include "silentbus.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const char BusAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
}

SilentBus::SilentBus()
    : m_savedAddress(qgetenv(BusAddressVariable))
{
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("bus")));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (!m_dir.isValid() || m_listener < 0
        || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0)
        qFatal("SilentBus: cannot listen on %s", path.constData());
    m_address = "unix:path=" + path;
    qputenv(BusAddressVariable, m_address);
}

SilentBus::~SilentBus()
{
    for (const int connection : qAsConst(m_accepted))
        ::close(connection);
    ::close(m_listener);
    // A null value means the variable was unset before, so it is removed rather than left empty.
    if (m_savedAddress.isNull())
        qunsetenv(BusAddressVariable);
    else
        qputenv(BusAddressVariable, m_savedAddress);
}

QByteArray SilentBus::address() const
{
    return m_address;
}

bool SilentBus::hasWaiting() const
{
    pollfd waiting { m_listener, POLLIN, 0 };
    return ::poll(&waiting, 1, 0) == 1;
}

int SilentBus::acceptWaiting()
{
    // The listener does not block, so accept4() fails once the queue is empty and ends the loop.
    int connection;
    while ((connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
        m_accepted.append(connection);
    return m_accepted.size();
}
