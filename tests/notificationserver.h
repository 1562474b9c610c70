#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server for tests: owns org.freedesktop.Notifications
// on the session bus, records every call it receives and lets the test play
// the user's part (picking an action, dismissing a notification).
//
// It talks over a bus connection of its own, so a client in the same process
// gets its replies through the bus daemon, in the same order and with the same
// delays as from a real server. Put the process on a PrivateBus first: the name
// is one per bus.
class RecordingNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // what the server answered
    };

    // Takes the name at once; isRegistered() tells whether that worked.
    explicit RecordingNotificationServer(QObject *parent = nullptr);
    ~RecordingNotificationServer() override;

    bool isRegistered() const;
    // What GetCapabilities answers; by default actions, body and persistence.
    void setCapabilities(const QStringList &capabilities);
    QList<NotifyCall> notifyCalls() const;
    QList<uint> closeCalls() const;
    // Shown and neither closed nor dismissed yet.
    bool isLive(uint id) const;

    // The user picks the action with this key on notification id.
    void invokeAction(uint id, const QString &key);
    // The notification ends for the given reason (1 expired, 2 dismissed by
    // the user, 3 closed by a call, 4 other).
    void closeNotification(uint id, uint reason);

Q_SIGNALS:
    // Emitted once a call is recorded, before its reply leaves.
    void notifyReceived(uint id);
    void closeReceived(uint id);

    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action_key);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                             const QString &summary, const QString &body, const QStringList &actions,
                             const QVariantMap &hints, int expire_timeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &protocol_version);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
    uint m_lastId = 0;
    QStringList m_capabilities { QStringLiteral("actions"), QStringLiteral("body"),
        QStringLiteral("persistence") };
    QSet<uint> m_live;
    QList<NotifyCall> m_notifyCalls;
    QList<uint> m_closeCalls;
};
