#include "childprocess.h"
#include "privatebus.h"
#include "taskbarmark.h"
#include "xdgsandbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// The Taskbar action on Wayland (weston's headless back end, Qt's wayland
// platform), where Qt marks no window: the launcher-entry signal is the mark.
// The headless compositor has no keyboard, so no window of it is ever active.
class TestTidingWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inactiveWindowMarked();
};

void TestTidingWayland::inactiveWindowMarked()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    XdgSandbox sandbox;
    describeTaskbarEvent(sandbox);
    LauncherEntryListener listener;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
    QVERIFY(!window.isActiveWindow());

    sendTaskbarEvent(&window);
    QTRY_COMPARE(listener.received(),
        QStringList { QStringLiteral("application://") + QCoreApplication::applicationName()
            + QStringLiteral(".desktop urgent=true") });
}

int main(int argc, char *argv[])
{
    PrivateBus bus;
    // The compositor's socket goes into a runtime folder of the test's own.
    QTemporaryDir runtime;
    if (!runtime.isValid()
        || !QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("no runtime folder for weston");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ChildProcess weston;
    weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    weston.start(QStringLiteral("weston"),
        { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=brell-test"),
            QStringLiteral("--idle-time=0") });
    if (!weston.waitForStarted())
        qFatal("weston did not start: %s", qPrintable(weston.errorString()));
    if (!QTest::qWaitFor(
            [&] { return QFile::exists(runtime.filePath(QStringLiteral("brell-test"))); }, 15000))
        qFatal("weston made no socket");
    qputenv("WAYLAND_DISPLAY", "brell-test");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("DISPLAY");
    int result;
    {
        QApplication app(argc, argv);
        TestTidingWayland test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    weston.stop();
    return result;
}

#include "tst_tidingwayland.moc"
