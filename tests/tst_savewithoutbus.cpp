#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <notificationsettings.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QTreeWidget>
#include <QtTest>

// Runs with DBUS_SESSION_BUS_ADDRESS pointing nowhere and no display to
// autolaunch a bus from: saving must still write and report, without hanging.
class TestSaveWithoutBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveWritesWithoutBus();
};

void TestSaveWithoutBus::saveWritesWithoutBus()
{
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("nobus")),
        "[Event/ping]\nName=Ping\nAction=Popup\n");

    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("nobus"), QString(), QString());
    widget.selectEvent(QStringLiteral("ping"));
    widget.findChild<QCheckBox *>(QStringLiteral("Sound_check"))->click();
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    widget.save();

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    const QByteArray written = XdgSandbox::readFile(sandbox.configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("nobus")));
    QVERIFY2(written.contains("Action=Sound|Popup"), written.constData());
}

QTEST_MAIN(TestSaveWithoutBus)
#include "tst_savewithoutbus.moc"
