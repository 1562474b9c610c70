#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>

class QDBusError;
class QDBusMessage;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class Tiding;

// The desktop's notification server as every Tiding of the process reaches
// it. One per process, a child of the application object.
//
// The session bus is reached through its room (SessionBus), which never
// waits for it. Until it answers, popups wait here; once it is known to be
// missing, each waiting Tiding is told so.
//
// At most a few dozen Notify calls are in flight; later popups wait their
// turn here, however long the server takes to answer.
//
// One subscription to the server's signals serves all notifications, routed
// by (server, id) to the Tiding that shows it. A close that comes before the
// answer that names its id is kept, for that id only, while calls are in
// flight. The server's capabilities are asked once per server: before the
// first popup, and again, without holding popups, when another program takes
// the server's name.
class TidingServer : public QObject
{
    Q_OBJECT

public:
    static TidingServer *instance();
    ~TidingServer() override;

    // Whether a Notify call can go out now: the bus reached, the capabilities
    // known, and room for one more call in flight.
    bool isReady() const;
    // Calls tiding->serverReady() once isReady(), or once the bus is known to be missing.
    void waitUntilReady(Tiding *tiding);
    // Whether the server renders markup in a notification's body.
    bool hasBodyMarkup() const;

    // Counts a Notify call in flight until it finishes.
    void track(const QDBusPendingCall &call);
    // Routes the signals of (server, id) to tiding from now on; false when
    // that notification is already closed.
    bool bind(Tiding *tiding, const QString &server, uint id);
    void unbind(const QString &server, uint id);

    // One warning per process that popups cannot go out for want of a bus.
    void warnBusMissing(const QString &eventId);
    // One warning for a run of Notify calls that the server failed, and none
    // again until one has gone through.
    void notifyFailed(const QString &eventId, const QDBusError &error);
    void notifyDelivered();

private Q_SLOTS:
    void slotActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void slotNotificationClosed(uint id, uint reason, const QDBusMessage &message);
    void slotOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    using Key = QPair<QString, uint>;

    TidingServer();
    void reachBus();
    void busAnswered(bool connected);
    void subscribe();
    void askCapabilities();
    void releaseWaiting();
    // Drops the oldest waiting popups while more, or more text, wait than a
    // server that does not answer should hold here.
    void boundWaiting();

    enum class BusState { Unknown, Reaching, Connected, Missing };
    BusState m_busState = BusState::Unknown;
    bool m_busMissingWarned = false;

    enum class Capabilities { Unknown, Known };
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_asking = false;
    bool m_askAgain = false;
    bool m_bodyMarkup = false;
    // In the order they asked.
    QList<QPointer<Tiding>> m_waiting;
    // Warned of until the waiting popups have gone out.
    bool m_droppingWarned = false;
    bool m_failing = false;

    QHash<Key, QPointer<Tiding>> m_shown;
    int m_callsInFlight = 0;
    // Closes of ids nobody has claimed yet, oldest first, at most a few thousand.
    QSet<Key> m_earlyCloses;
    QQueue<Key> m_earlyCloseOrder;
};
