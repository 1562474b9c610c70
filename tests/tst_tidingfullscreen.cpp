/*
 * Checks that an event's Popup action disappears from its settings while the active window is full
 * screen, if the desktop settings ask for that, and is there again afterwards. Setup starts
 * openbox and writes one event description into a sandbox. Each data row then writes its own
 * desktop settings, gets TidingSettings to notice them, and takes a real window into full screen
 * and back. The rows share the sandbox, the window manager and the TidingSettings instance.
 */
#include "childprocess.h"
#include "privatebus.h"
#include "x11windows.h"
#include "xdgsandbox.h"
#include "xvfbdisplay.h"

#include <notificationnotices.h>
#include <notificationsettings.h>
#include <tidingfullscreen.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QWidget>
#include <QtTest>

#include <memory>

// Do not disturb while the active window is full screen, as the window
// manager says it, on Xvfb with openbox.
class TestTidingFullScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fullScreen_data();
    void fullScreen();

private:
    QStringList actions();

    std::unique_ptr<XdgSandbox> m_sandbox;
    ChildProcess m_windowManager;
};

void TestTidingFullScreen::initTestCase()
{
    m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    QVERIFY2(m_windowManager.waitForStarted(), qPrintable(m_windowManager.errorString()));
    // A started process is not yet a window manager in charge of the display, so poll until it is
    // ready.
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerReady(), 15000);
    m_sandbox = std::make_unique<XdgSandbox>();
    // Popup is the event's only action, which gives the comparisons in fullScreen() their
    // baseline.
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("screen")),
        "[Event/notice]\nName=Notice\nAction=Popup\n");
}

void TestTidingFullScreen::cleanupTestCase()
{
    m_windowManager.stop();
}

// Asks for the event's settings anew on each call, so the result can be compared before and after
// a window change.
QStringList TestTidingFullScreen::actions()
{
    return TidingSettings::instance()->eventSettings(QStringLiteral("screen"), QStringLiteral("notice"), {}).actions;
}

void TestTidingFullScreen::fullScreen_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("heldBack");

    QTest::newRow("while full screen") << QByteArray("[DoNotDisturb]\nWhileFullscreen=true\n") << true;
    QTest::newRow("not chosen") << QByteArray("[DoNotDisturb]\nWhileFullscreen=false\n") << false;
}

// The popup is held back while the active window is full screen, and comes
// back once it is not.
void TestTidingFullScreen::fullScreen()
{
    QFETCH(QByteArray, desktop);
    QFETCH(bool, heldBack);
    XdgSandbox::writeFile(
        m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(), desktop);
    // Again until heard: the first notices may come before the subscription is on the bus.
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    // At most 50 tries of 300 ms, about 15 seconds, ending at the first reload noticed.
    for (int attempt = 0; attempt < 50 && noticed.isEmpty(); ++attempt) {
        QVERIFY(QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
                QLatin1String(NotificationNotices::NoticeInterface),
                QLatin1String(NotificationNotices::DesktopNotice))));
        noticed.wait(300);
    }
    QVERIFY(!noticed.isEmpty());

    QWidget window;
    window.showFullScreen();
    QVERIFY(QTest::qWaitForWindowActive(&window, 15000));
    // Being active does not imply that the full screen state is set yet, so that is awaited
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(tidingActiveWindowIsFullScreen(), 15000);
    // With WhileFullscreen=true, heldBack is true and Popup must be missing; with false it must
    // remain.
    QCOMPARE(actions().contains(QStringLiteral("Popup")), !heldBack);

    window.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!tidingActiveWindowIsFullScreen(), 15000);
    // Both rows must end with exactly the described action, whatever happened in between.
    QCOMPARE(actions(), QStringList { QStringLiteral("Popup") });
}

BRELL_XVFB_TEST_MAIN(TestTidingFullScreen)

#include "tst_tidingfullscreen.moc"
