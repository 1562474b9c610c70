#pragma once

#include "childprocess.h"
#include "xvfbdisplay.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// A real desktop notification server for end-to-end tests: dunst on an Xvfb
// display of its own, on the process's session bus (put the process on a
// PrivateBus first: dunst takes org.freedesktop.Notifications there).
// Both processes end with the object.
class DunstServer
{
public:
    DunstServer() = default;
    ~DunstServer();
    DunstServer(const DunstServer &) = delete;
    DunstServer &operator=(const DunstServer &) = delete;

    // Returns once dunst serves notifications, or with false and errorString().
    bool start();
    QString errorString() const;

    // The number of notifications on screen; -1 when dunst cannot be asked.
    int displayedCount() const;
    // The notifications that have left the screen, newest first, as dunst
    // reports them (keys such as "appname", "summary", "body", "id").
    QList<QVariantMap> history() const;
    // Dismisses the newest notification on screen, as the user would.
    bool closeLast() const;

private:
    bool fail(const QString &what, QProcess &process);

    XvfbDisplay m_xvfb;
    ChildProcess m_dunst;
    QString m_error;
};
