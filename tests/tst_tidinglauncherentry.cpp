#include "privatebus.h"
#include "taskbarmark.h"
#include "xdgsandbox.h"

#include <notificationnotices.h>
#include <notificationsettings.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QWidget>
#include <QtTest>

#include <memory>

// The Taskbar action's launcher-entry signal, read on a private bus.
class TestTidingLauncherEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void inactiveWindowMarkedUntilActive_data();
    void inactiveWindowMarkedUntilActive();
    void activeWindowLeftAlone();
    void doNotDisturbLeavesNoMark();

private:
    void setDoNotDisturb(bool enabled);

    std::unique_ptr<XdgSandbox> m_sandbox;
};

void TestTidingLauncherEntry::initTestCase()
{
    m_sandbox.reset(new XdgSandbox);
    describeTaskbarEvent(*m_sandbox);
}

void TestTidingLauncherEntry::inactiveWindowMarkedUntilActive_data()
{
    QTest::addColumn<QString>("desktopFileName");
    QTest::addColumn<QString>("uri");
    const QString ownName
        = QStringLiteral("application://") + QCoreApplication::applicationName() + QStringLiteral(".desktop");
    QTest::newRow("no desktop file name: the application's name") << QString() << ownName;
    QTest::newRow("desktop file name")
        << QStringLiteral("org.example.Chat") << QStringLiteral("application://org.example.Chat.desktop");
    QTest::newRow("desktop file name with its suffix") << QStringLiteral(
        "org.example.Chat.desktop") << QStringLiteral("application://org.example.Chat.desktop");
}

void TestTidingLauncherEntry::inactiveWindowMarkedUntilActive()
{
    QFETCH(QString, desktopFileName);
    QFETCH(QString, uri);
    QGuiApplication::setDesktopFileName(desktopFileName);
    LauncherEntryListener listener;

    QWidget tied;
    auto *content = new QWidget(&tied);
    QWidget other;
    showBehind(tied, other);

    sendTaskbarEvent(content);
    QTRY_COMPARE(listener.received(), QStringList { uri + QStringLiteral(" urgent=true") });
    // A second event while the mark stands marks again, and one activation clears it.
    sendTaskbarEvent(content);
    QTRY_COMPARE(listener.received().size(), 2);
    showActive(tied);
    QTRY_COMPARE(listener.received().size(), 3);
    QCOMPARE(listener.received().last(), uri + QStringLiteral(" urgent=false"));
    // Cleared once: the next activation says nothing, as the next mark shows.
    showActive(other);
    showActive(tied);
    showActive(other);
    sendTaskbarEvent(content);
    QTRY_COMPARE(listener.received().size(), 4);
    QCOMPARE(listener.received().last(), uri + QStringLiteral(" urgent=true"));
    QGuiApplication::setDesktopFileName(QString());
}

void TestTidingLauncherEntry::activeWindowLeftAlone()
{
    LauncherEntryListener listener;
    QWidget tied;
    QWidget witness;
    showBehind(witness, tied);

    sendTaskbarEvent(&tied);
    // Signals arrive in order: once the witness's mark is heard, one for the
    // active window sent before it would have been heard too.
    sendTaskbarEvent(&witness);
    QTRY_COMPARE(listener.received().size(), 1);
    QVERIFY(listener.received().first().endsWith(QStringLiteral(" urgent=true")));
}

void TestTidingLauncherEntry::setDoNotDisturb(bool enabled)
{
    XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(),
        QByteArray("[DoNotDisturb]\nEnabled=") + (enabled ? "true" : "false") + '\n');
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    QVERIFY(QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QLatin1String(NotificationNotices::NoticePath), QLatin1String(NotificationNotices::NoticeInterface),
        QLatin1String(NotificationNotices::DesktopNotice))));
    QTRY_VERIFY(!noticed.isEmpty());
}

void TestTidingLauncherEntry::doNotDisturbLeavesNoMark()
{
    LauncherEntryListener listener;
    QWidget tied;
    QWidget other;
    showBehind(tied, other);

    setDoNotDisturb(true);
    sendTaskbarEvent(&tied);
    // Signals arrive in order: once the mark made after Do not disturb has
    // been cleared, one made during it would have been heard too.
    setDoNotDisturb(false);
    sendTaskbarEvent(&tied);
    showActive(tied);
    QTRY_VERIFY(listener.received().value(listener.received().size() - 1).endsWith(QLatin1String("=false")));
    QCOMPARE(listener.received().size(), 2);
    QVERIFY(listener.received().first().endsWith(QLatin1String(" urgent=true")));
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestTidingLauncherEntry)
#include "tst_tidinglauncherentry.moc"
