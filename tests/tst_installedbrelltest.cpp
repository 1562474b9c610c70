#include "xdgsandbox.h"
#include "xvfbdisplay.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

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

namespace {

struct XcbDisconnect
{
    void operator()(xcb_connection_t *connection) const
    {
        xcb_disconnect(connection);
    }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The titles of the display's top-level windows, as a window manager reads them.
QStringList windowTitles(xcb_connection_t *connection)
{
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    QStringList titles;
    if (!tree)
        return titles;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name(
            xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, children[i], netWmName, utf8String, 0, 1024), nullptr),
            &free);
        if (name && xcb_get_property_value_length(name.get()) > 0)
            titles.append(QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())),
                xcb_get_property_value_length(name.get())));
    }
    return titles;
}

} // namespace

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
        titles = windowTitles(connection.get());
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
