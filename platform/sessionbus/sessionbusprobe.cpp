#include "sessionbusprobe.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A bus whose queue of new connections is full refuses more for now: ask
// again after this long, within the limit.
const int FullQueueRetryMs = 50;
// Longer than any answer of the authentication a bus gives.
const int MaxLineBytes = 512;
// A message's fixed header, which tells its kind.
const int FixedHeaderBytes = 16;

enum class Io { Done, TimedOut, Closed };

class Socket
{
public:
    Socket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const
    {
        return m_fd;
    }

private:
    int m_fd;
};

// The bus's Hello call in little-endian wire format, with serial 1: what the
// D-Bus library sends first on every connection to a bus.
QByteArray helloCall()
{
    // Offsets count from the start of the message; the header fields begin
    // at 16, a multiple of every alignment they need.
    QByteArray fields;
    const auto align = [&fields](int boundary) {
        while (fields.size() % boundary != 0)
            fields.append('\0');
    };
    const auto appendUint32 = [&fields](quint32 value) {
        const quint32 wire = qToLittleEndian(value);
        fields.append(reinterpret_cast<const char *>(&wire), sizeof wire);
    };
    const auto field = [&](char code, char type, const char *value) {
        align(8);
        fields.append(code);
        // The variant's signature: one type.
        fields.append('\1');
        fields.append(type);
        fields.append('\0');
        align(4);
        appendUint32(quint32(std::strlen(value)));
        fields.append(value);
        fields.append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus"); // path
    field(2, 's', "org.freedesktop.DBus"); // interface
    field(3, 's', "Hello"); // member
    field(6, 's', "org.freedesktop.DBus"); // destination

    QByteArray message;
    message.append('l'); // little-endian
    message.append('\1'); // a method call
    message.append('\0'); // no flags
    message.append('\1'); // protocol version
    const quint32 header[] = { qToLittleEndian(quint32(0)), qToLittleEndian(quint32(1)),
        qToLittleEndian(quint32(fields.size())) }; // body length, serial, fields' length
    message.append(reinterpret_cast<const char *>(header), sizeof header);
    message.append(fields);
    while (message.size() % 8 != 0)
        message.append('\0');
    return message;
}

// One connection's exchange, each step within what is left of the limit.
class Handshake
{
public:
    Handshake(int fd, Clock::time_point deadline)
        : m_fd(fd)
        , m_deadline(deadline)
    {
    }

    Io connectTo(const sockaddr_un &address, socklen_t length)
    {
        for (;;) {
            if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
                return Io::Done;
            if (errno == EINTR)
                continue;
            if (errno == EINPROGRESS) {
                const Io ready = waitFor(POLLOUT);
                if (ready != Io::Done)
                    return ready;
                int error = 0;
                socklen_t size = sizeof error;
                return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0
                    ? Io::Done
                    : Io::Closed;
            }
            if (errno != EAGAIN)
                return Io::Closed;
            const int left = remainingMs();
            if (left == 0)
                return Io::TimedOut;
            ::poll(nullptr, 0, std::min(left, FullQueueRetryMs));
        }
    }

    SessionBusProbe::Answer exchange()
    {
        using Answer = SessionBusProbe::Answer;
        // The credentials byte, then our user id in hex of its decimal digits.
        const QByteArray auth
            = QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
        QByteArray line;
        Io io = write(auth);
        if (io == Io::Done)
            io = readLine(&line);
        if (io != Io::Done)
            return io == Io::TimedOut ? Answer::Silent : Answer::Missing;
        // A bus that refuses this way of authenticating still talks: the
        // D-Bus library tries its other ways.
        if (line.startsWith("REJECTED") || line.startsWith("ERROR"))
            return Answer::Answers;
        if (!line.startsWith("OK "))
            return Answer::Missing;

        io = write(QByteArrayLiteral("BEGIN\r\n") + helloCall());
        if (io == Io::Done)
            io = readAtLeast(FixedHeaderBytes);
        if (io != Io::Done)
            return io == Io::TimedOut ? Answer::Silent : Answer::Missing;
        // The reply to Hello, or an error in its place.
        const bool endianness = m_read.at(0) == 'l' || m_read.at(0) == 'B';
        const bool reply = m_read.at(1) == 2 || m_read.at(1) == 3;
        return endianness && reply && m_read.at(3) == 1 ? Answer::Answers : Answer::Missing;
    }

private:
    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    Io waitFor(short events)
    {
        for (;;) {
            const int left = remainingMs();
            if (left == 0)
                return Io::TimedOut;
            pollfd ready { m_fd, events, 0 };
            const int result = ::poll(&ready, 1, left);
            if (result < 0 && errno != EINTR)
                return Io::Closed;
            if (result > 0)
                return (ready.revents & events) != 0 ? Io::Done : Io::Closed;
        }
    }

    Io write(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // No SIGPIPE from a bus that has hung up.
            const ssize_t written
                = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written > 0) {
                sent += written;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return Io::Closed;
            const Io ready = waitFor(POLLOUT);
            if (ready != Io::Done)
                return ready;
        }
        return Io::Done;
    }

    Io readMore()
    {
        char buffer[MaxLineBytes];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                m_read.append(buffer, int(got));
                return Io::Done;
            }
            if (got == 0)
                return Io::Closed;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return Io::Closed;
            const Io ready = waitFor(POLLIN);
            if (ready != Io::Done)
                return ready;
        }
    }

    Io readLine(QByteArray *line)
    {
        int end;
        while ((end = m_read.indexOf("\r\n")) < 0) {
            if (m_read.size() > MaxLineBytes)
                return Io::Closed;
            const Io io = readMore();
            if (io != Io::Done)
                return io;
        }
        *line = m_read.left(end);
        m_read.remove(0, end + 2);
        return Io::Done;
    }

    Io readAtLeast(int size)
    {
        while (m_read.size() < size) {
            const Io io = readMore();
            if (io != Io::Done)
                return io;
        }
        return Io::Done;
    }

    int m_fd;
    Clock::time_point m_deadline;
    QByteArray m_read;
};

} // namespace

SessionBusProbe::SessionBusProbe()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        parse(address);
        return;
    }
    // Without an address the D-Bus library takes the user's bus in the
    // runtime folder, and else starts one of its own.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        m_endpoints.append({ runtime + "/bus", false, true });
    m_endpoints.append({ QByteArray(), false, false });
}

SessionBusProbe::SessionBusProbe(const QByteArray &address)
{
    parse(address);
}

void SessionBusProbe::parse(const QByteArray &address)
{
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        Endpoint endpoint;
        endpoint.probed = false;
        if (entry.startsWith("unix:")) {
            for (const QByteArray &pair : entry.mid(5).split(',')) {
                const int equals = pair.indexOf('=');
                const QByteArray key = pair.left(equals);
                // Values escape their other bytes as %xx.
                const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
                if (equals > 0 && (key == "path" || key == "abstract")) {
                    endpoint.path = value;
                    endpoint.abstract = key == "abstract";
                    endpoint.probed = true;
                }
            }
        }
        m_endpoints.append(endpoint);
    }
}

SessionBusProbe::Answer SessionBusProbe::run(int timeoutMs) const
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The D-Bus library takes the first entry that it can connect to.
    for (const Endpoint &endpoint : m_endpoints) {
        if (!endpoint.probed)
            return Answer::Unprobed;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const int offset = endpoint.abstract ? 1 : 0;
        // A path's terminating NUL, or an abstract name's leading one.
        if (endpoint.path.isEmpty() || endpoint.path.size() + 1 > int(sizeof address.sun_path))
            continue;
        std::memcpy(address.sun_path + offset, endpoint.path.constData(), size_t(endpoint.path.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + endpoint.path.size() + 1);

        const Socket socket;
        if (socket.fd() < 0)
            return Answer::Missing;
        Handshake handshake(socket.fd(), deadline);
        switch (handshake.connectTo(address, length)) {
        case Io::Closed:
            continue;
        case Io::TimedOut:
            return Answer::Silent;
        case Io::Done:
            return handshake.exchange();
        }
    }
    return Answer::Missing;
}
