/*
 * Provides the steps around one event, "message": writing its description under the application's
 * current name, sending it for a widget, arranging which window is active, and recording
 * LauncherEntry signals. A failed check in showActive() or showBehind() returns from that helper
 * only; the calling test runs on.
 */
#include "taskbarmark.h"

#include "xdgsandbox.h"

#include <notificationsettings.h>
#include <tiding.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QWidget>
#include <QtTest>

void describeTaskbarEvent(const XdgSandbox &sandbox)
{
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        "[Event/message]\nName=New message\nAction=Taskbar\n");
}

void sendTaskbarEvent(QWidget *widget)
{
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setWidget(widget);
    tiding->sendEvent();
}

void showActive(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 15000);
}

void showBehind(QWidget &window, QWidget &active)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
    showActive(active);
}

LauncherEntryListener::LauncherEntryListener()
{
    // Empty service and path match any sender and object, so the signal is heard whoever emits it.
    QDBusConnection::sessionBus().connect(QString(), QString(),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
        SLOT(update(QString, QVariantMap)));
}

QStringList LauncherEntryListener::received() const
{
    return m_received;
}

void LauncherEntryListener::update(const QString &uri, const QVariantMap &properties)
{
    // Without an "urgent" property nothing follows the equals sign.
    m_received.append(
        uri + QStringLiteral(" urgent=") + properties.value(QStringLiteral("urgent")).toString());
}
