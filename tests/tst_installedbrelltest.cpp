#include "x11windows.h"
#include "xdgsandbox.h"
#include "xvfbdisplay.h"

#include <QtTest>

#include <algorithm>

// The program as a user meets it after `cmake --install`: installed to a
// fresh prefix, started by its path with no library path and no catalogue
// folder given, on an X display of its own.
class TestInstalledBrelltest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsInGerman();

private:
    QTemporaryDir m_prefix;
    XvfbDisplay m_xvfb;
};

void TestInstalledBrelltest::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND),
        { QStringLiteral("--install"), QStringLiteral(BRELL_BUILD_DIR), QStringLiteral("--prefix"),
            m_prefix.path() });
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    QVERIFY2(m_xvfb.start(), qPrintable(m_xvfb.errorString()));
}

void TestInstalledBrelltest::startsInGerman()
{
    XdgSandbox sandbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : { "LD_LIBRARY_PATH", "BRELL_LOCALEDIR", "WAYLAND_DISPLAY" })
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
    // What the README tells users of a prefix outside /usr and /usr/local.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_prefix.filePath(QStringLiteral("share")));

    QProcess brelltest;
    brelltest.setProcessEnvironment(environment);
    brelltest.start(m_prefix.filePath(QStringLiteral("bin/brelltest")), QStringList());
    QVERIFY2(brelltest.waitForStarted(), qPrintable(brelltest.errorString()));

    XcbConnection connection(xcb_connect(m_xvfb.display().toLatin1().constData(), nullptr));
    QVERIFY(!xcb_connection_has_error(connection.get()));
    QStringList titles;
    const auto germanWindow = [&] {
        titles = windowTitles(connection.get(), TopLevelWindows::All);
        return std::any_of(titles.cbegin(), titles.cend(), [](const QString &title) {
            return title.startsWith(QStringLiteral("Testprogramm f\u00fcr Brell"));
        });
    };
    const bool shown
        = QTest::qWaitFor([&] { return germanWindow() || brelltest.state() == QProcess::NotRunning; }, 30000)
        && brelltest.state() == QProcess::Running;
    brelltest.terminate();
    QVERIFY(brelltest.waitForFinished());
    const QByteArray errors = brelltest.readAllStandardError();
    QVERIFY2(shown,
        qPrintable(QStringLiteral("windows: ") + titles.join(QStringLiteral(", "))
            + QStringLiteral("\noutput: ") + QString::fromLocal8Bit(errors)));
    // The GUI file was found: no complaint from the lookup or the main-window framework.
    QVERIFY2(!errors.contains("could not be located"), errors.constData());
    QVERIFY2(!errors.contains("GUI description file"), errors.constData());
}

QTEST_GUILESS_MAIN(TestInstalledBrelltest)
#include "tst_installedbrelltest.moc"
