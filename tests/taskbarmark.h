#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QWidget;
class XdgSandbox;

// What the tests of the Taskbar action share: one event that asks for it,
// a way to send it, the windows' set-up, and the mark as docks hear it.

// Describes the event "message" with the Taskbar action for this application.
void describeTaskbarEvent(const XdgSandbox &sandbox);
// Sends "message", tied to the widget's window.
void sendTaskbarEvent(QWidget *widget);
// Shows the window and waits until it is the active one.
void showActive(QWidget &window);
// Shows the window, then the other one active in front of it.
void showBehind(QWidget &window, QWidget &active);

// The launcher-entry signals on the session bus, as a dock hears them.
class LauncherEntryListener : public QObject
{
    Q_OBJECT

public:
    LauncherEntryListener();

    // Each signal as "<app URI> urgent=<true|false>".
    QStringList received() const;

private Q_SLOTS:
    void update(const QString &uri, const QVariantMap &properties);

private:
    QStringList m_received;
};
