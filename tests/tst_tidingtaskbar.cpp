#include "childprocess.h"
#include "privatebus.h"
#include "taskbarmark.h"
#include "x11windows.h"
#include "xdgsandbox.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// The window's _NET_WM_STATE as the window manager keeps it, read from the X server.
QString wmState(const QWidget &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished();
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

bool demandsAttention(const QWidget &window)
{
    return wmState(window).contains(QLatin1String("_NET_WM_STATE_DEMANDS_ATTENTION"));
}


} // namespace

// The taskbar mark, on a real X server with a window manager that keeps the
// windows' state, as a taskbar reads it.
class TestTidingTaskbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void inactiveWindowMarked();
    void activeWindowLeftAlone();

private:
    std::unique_ptr<XdgSandbox> m_sandbox;
    ChildProcess m_windowManager;
};

void TestTidingTaskbar::initTestCase()
{
    // Before the sandbox: the window manager finds its theme in the system's data folders.
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager.waitForStarted(), qPrintable(m_windowManager.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerReady(), 15000);

    m_sandbox.reset(new XdgSandbox);
    describeTaskbarEvent(*m_sandbox);
}

void TestTidingTaskbar::cleanupTestCase()
{
    m_windowManager.stop();
}

void TestTidingTaskbar::inactiveWindowMarked()
{
    QWidget tied;
    auto *content = new QWidget(&tied);
    QWidget other;
    showBehind(tied, other);
    QVERIFY(!demandsAttention(tied));

    sendTaskbarEvent(content);
    QTRY_VERIFY_WITH_TIMEOUT(demandsAttention(tied), 15000);
    QVERIFY(!demandsAttention(other));
}

void TestTidingTaskbar::activeWindowLeftAlone()
{
    QWidget tied;
    QWidget witness;
    showBehind(witness, tied);

    sendTaskbarEvent(&tied);
    // The window manager handles requests in order: once the witness's mark
    // shows, a mark asked for the tied window before it would show too.
    QApplication::alert(&witness);
    QTRY_VERIFY_WITH_TIMEOUT(demandsAttention(witness), 15000);
    QVERIFY(!demandsAttention(tied));
}

BRELL_XVFB_TEST_MAIN(TestTidingTaskbar)

#include "tst_tidingtaskbar.moc"
