#pragma once

#include <QByteArray>
#include <QList>

// Whether the session bus answers, found out on a plain socket of our own.
//
// Qt's first use of the bus waits inside its connection for the bus to
// answer, and its connection thread then holds the program's exit for as
// long: a bus that accepts and never answers holds it for good. So the bus
// is asked here first, within a time limit, and handed over to Qt only once
// it has answered: a non-blocking Unix socket to its address, the EXTERNAL
// authentication, and the Hello call that Qt makes next.
//
// The address is read on construction; run() blocks its thread for at most
// its limit and touches nothing but its own socket, so it may run on a thread
// that nothing waits for.
class SessionBusProbe
{
public:
    enum class Answer {
        Answers, // it authenticated us and answered Hello, or refused with words
        Silent, // it took the connection and said nothing in time
        Missing, // nothing listens, or it hung up, or it speaks no D-Bus
        Unprobed, // its transport is not a Unix socket: only Qt can tell
    };

    // DBUS_SESSION_BUS_ADDRESS, or without it the user's bus in
    // XDG_RUNTIME_DIR, as the D-Bus library looks for it.
    SessionBusProbe();
    // A D-Bus address: entries separated by ';', tried in turn.
    explicit SessionBusProbe(const QByteArray &address);

    Answer run(int timeoutMs) const;

private:
    struct Endpoint
    {
        // A sockaddr_un's path; for an abstract socket, without its leading NUL.
        QByteArray path;
        bool abstract = false;
        // A transport of another kind: the D-Bus library tries it, we cannot.
        bool probed = true;
    };

    void parse(const QByteArray &address);

    QList<Endpoint> m_endpoints;
};
