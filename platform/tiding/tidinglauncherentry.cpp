/*
 * Tells docks over the session bus that a window wants attention, and takes that back later.
 * markUrgent sends the signal with urgent true and puts an ActivationWatcher on the window; when
 * the window is next activated, the watcher sends it with urgent false and deletes itself. Both
 * signals name the application through desktopEntry.
 */
#include "tidinglauncherentry.h"

#include <sessionbus.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QVariantMap>
#include <QWidget>

namespace {

const char watcherName[] = "tiding-launcher-entry-watcher";

void sendUrgent(bool urgent)
{
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/org/orvo/tiding/launcherentry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QString uri = QStringLiteral("application://") + TidingLauncherEntry::desktopEntry()
        + QStringLiteral(".desktop");
    update << uri << QVariantMap { { QStringLiteral("urgent"), urgent } };
    // Through the bus's room: one that never answers must not hold the caller.
    SessionBus::instance()->send(update);
}

// Clears the mark when its window becomes active, then goes.
class ActivationWatcher : public QObject
{
public:
    explicit ActivationWatcher(QWidget *window)
        : QObject(window)
    {
        setObjectName(QLatin1String(watcherName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::WindowActivate) {
            sendUrgent(false);
            // Deleted later, from the event loop, because the object is still running its own
            // filter here.
            deleteLater();
        }
        return false;
    }
};

} // namespace

QString TidingLauncherEntry::desktopEntry()
{
    QString name = QGuiApplication::desktopFileName();
    const QString suffix = QStringLiteral(".desktop");
    // "mail.desktop" becomes "mail": sendUrgent adds the suffix itself and would otherwise double
    // it.
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void TidingLauncherEntry::markUrgent(QWidget *window)
{
    sendUrgent(true);
    // One watcher is enough however often the window is marked; the object name is how an earlier
    // one is found.
    if (!window->findChild<QObject *>(QLatin1String(watcherName), Qt::FindDirectChildrenOnly))
        new ActivationWatcher(window);
}
