#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

// A session bus that takes connections and never says a word, for as long as
// the object lives: DBUS_SESSION_BUS_ADDRESS points at it. Connections wait
// in its queue until acceptWaiting() takes them, and then stay open and as
// silent as before; the object closes them, and the socket, when it goes.
class SilentBus
{
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus &) = delete;
    SilentBus &operator=(const SilentBus &) = delete;

    QByteArray address() const;
    // Whether a connection waits in the queue.
    bool hasWaiting() const;
    // Takes the connections waiting; returns how many it has taken in all.
    int acceptWaiting();

private:
    QTemporaryDir m_dir;
    int m_listener = -1;
    QList<int> m_accepted;
    QByteArray m_address;
    QByteArray m_savedAddress;
};
