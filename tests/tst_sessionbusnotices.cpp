#include "privatebus.h"
#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <sessionbus.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QtTest>

// On a real bus that the process first reaches through the room (nothing
// has connected before): the reload notices reach the widget and delivery,
// and a save sends its notice. The library's room and the program's are
// both in play, the one following the other.
class TestSessionBusNotices : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void onNotice(const QString &application)
    {
        m_notices.append(application);
    }

private Q_SLOTS:
    void noticesOnceAnswered();

private:
    QStringList m_notices;
};

void TestSessionBusNotices::noticesOnceAnswered()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("chat")),
        "[Event/message]\nName=Message\nAction=Popup\n");
    const QString userFile = sandbox.configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("chat"));

    // The widget's room reaches for the bus first, so its subscription waits
    // for the answer; delivery's follows it.
    QVERIFY(!QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected());
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("chat"), QString(), QString());
    widget.show();
    TidingSettings *delivery = TidingSettings::instance();
    QSignalSpy reloaded(delivery, &TidingSettings::reloadNoticed);
    QSignalSpy desktopReloaded(delivery, &TidingSettings::desktopReloadNoticed);
    QTRY_VERIFY(SessionBus::instance()->isReached());

    QDBusConnection other
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    QVERIFY(other.connect(QString(), QLatin1String(NotificationNotices::NoticePath),
        QLatin1String(NotificationNotices::NoticeInterface),
        QLatin1String(NotificationNotices::ApplicationNotice), this, SLOT(onNotice(QString))));
    XdgSandbox::writeFile(userFile, "[Global]\nEnabled=false\n");
    other.send(QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
                   QLatin1String(NotificationNotices::NoticeInterface),
                   QLatin1String(NotificationNotices::ApplicationNotice))
        << QStringLiteral("chat"));
    other.send(QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
        QLatin1String(NotificationNotices::NoticeInterface),
        QLatin1String(NotificationNotices::DesktopNotice)));
    QTRY_COMPARE(reloaded.size(), 1);
    QCOMPARE(reloaded.constFirst().constFirst().toString(), QStringLiteral("chat"));
    QTRY_COMPARE(desktopReloaded.size(), 1);
    QTRY_VERIFY(widget.findChild<QLabel *>(QStringLiteral("switchedOff"))->isVisible());

    // Every save sends it.
    QVERIFY(widget.save());
    QTRY_COMPARE(m_notices, QStringList { QStringLiteral("chat") });
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestSessionBusNotices)
#include "tst_sessionbusnotices.moc"
