#include "atspiclient.h"
#include "dunstserver.h"
#include "privatebus.h"
#include "x11windows.h"
#include "xdgsandbox.h"
#include "xvfbdisplay.h"

#include <notificationsettings.h>

#include <QtTest>

#include <utility>

namespace {

int lineCount(const QString &path)
{
    return int(XdgSandbox::readFile(path).count('\n'));
}

} // namespace

// brellsettings and brelltest, the real programs, on an X display with
// dunst, worked through the accessibility bus as a person with a screen
// reader would: find the widgets by role and name, and press them.
class TestBrellSettingsAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void isAFrame();
    void listsBrellTestByName();
    void fieldsLabelled_data();
    void fieldsLabelled();
    void doNotDisturbHoldsPopupsBack();
    void switchedOffApplicationLogsNothing();

private:
    ChildProcess *startProgram(const QString &path);
    AtSpiClient::Node settingsWidget(const QString &role, const QString &name) const;
    AtSpiClient::Node brelltestButton(const QString &name) const;
    // Presses the button and returns once the program has taken the click.
    bool press(const AtSpiClient::Node &button) const;
    // Closes every popup on screen and returns the summaries of all that have left it.
    QStringList closePopups() const;
    QString logPath() const;

    XdgSandbox m_sandbox;
    DunstServer m_dunst;
    XvfbDisplay m_display;
    ChildProcess m_settings;
    ChildProcess m_brelltest;
    AtSpiClient m_atspi;
    AtSpiClient::Node m_settingsApp;
    AtSpiClient::Node m_brelltestApp;
};

void TestBrellSettingsAccessible::initTestCase()
{
    XdgSandbox::writeFile(m_sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));
    // The message logs as well as it shows, and plays nothing.
    XdgSandbox::writeFile(m_sandbox.configHome() + QLatin1Char('/')
            + NotificationFiles::settingsFileName(QStringLiteral("brelltest")),
        "[Event/message]\nAction=Popup|Logfile\nLogfile=" + QFile::encodeName(logPath()) + "\n");
    QVERIFY2(m_dunst.start(), qPrintable(m_dunst.errorString()));
    QVERIFY2(m_display.start(), qPrintable(m_display.errorString()));

    for (const auto &program : { std::make_pair(&m_settings, QStringLiteral(BRELLSETTINGS_PROGRAM)),
             std::make_pair(&m_brelltest, QStringLiteral(BRELLTEST_PROGRAM)) }) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program.first->setProcessEnvironment(environment);
        program.first->setProcessChannelMode(QProcess::ForwardedChannels);
        program.first->start(program.second, QStringList());
        QVERIFY2(program.first->waitForStarted(), qPrintable(program.first->errorString()));
    }
    // Both windows up, so both programs watch for the accessibility bus.
    XcbConnection connection(xcb_connect(m_display.display().toLatin1().constData(), nullptr));
    QVERIFY(!xcb_connection_has_error(connection.get()));
    QTRY_COMPARE_WITH_TIMEOUT(windowTitles(connection.get(), TopLevelWindows::Shown).size(), 2, 30000);

    QVERIFY2(m_atspi.start(), qPrintable(m_atspi.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(
        (m_settingsApp = m_atspi.application(QStringLiteral("brellsettings"))).isValid(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        (m_brelltestApp = m_atspi.application(QStringLiteral("brelltest"))).isValid(), 30000);
}

void TestBrellSettingsAccessible::cleanupTestCase()
{
    m_settings.stop();
    m_brelltest.stop();
}

QString TestBrellSettingsAccessible::logPath() const
{
    return m_sandbox.root() + QStringLiteral("/messages.log");
}

AtSpiClient::Node TestBrellSettingsAccessible::settingsWidget(const QString &role, const QString &name) const
{
    return m_atspi.find(m_settingsApp, role, name);
}

AtSpiClient::Node TestBrellSettingsAccessible::brelltestButton(const QString &name) const
{
    return m_atspi.find(m_brelltestApp, QStringLiteral("push button"), name);
}

bool TestBrellSettingsAccessible::press(const AtSpiClient::Node &button) const
{
    return m_atspi.doAction(button, QStringLiteral("Press"))
        && QTest::qWaitFor([&] { return !m_atspi.hasState(button, AtSpiClient::Pressed); }, 15000);
}

QStringList TestBrellSettingsAccessible::closePopups() const
{
    while (m_dunst.displayedCount() > 0) {
        const int shown = m_dunst.displayedCount();
        if (!m_dunst.closeLast() || !QTest::qWaitFor([&] { return m_dunst.displayedCount() < shown; }, 15000))
            return { QStringLiteral("cannot close a popup") };
    }
    QStringList summaries;
    for (const QVariantMap &entry : m_dunst.history())
        summaries.append(entry.value(QStringLiteral("summary")).toString());
    return summaries;
}

// A window to a screen reader, as main windows are, named by its title.
void TestBrellSettingsAccessible::isAFrame()
{
    const QList<AtSpiClient::Node> windows = m_atspi.children(m_settingsApp);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(m_atspi.roleName(windows.constFirst()), QStringLiteral("frame"));
    QCOMPARE(m_atspi.name(windows.constFirst()), QStringLiteral("Notification Settings"));
}

void TestBrellSettingsAccessible::listsBrellTestByName()
{
    const AtSpiClient::Node item = settingsWidget(QStringLiteral("list item"), QStringLiteral("BrellTest"));
    QVERIFY(item.isValid());
    QCOMPARE(m_atspi.description(item), QString());
    const AtSpiClient::Node allow
        = settingsWidget(QStringLiteral("check box"), QStringLiteral("Allow notifications"));
    QVERIFY(allow.isValid());
    QVERIFY(m_atspi.hasState(allow, AtSpiClient::Checked));
}

void TestBrellSettingsAccessible::fieldsLabelled_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("labels");

    // Qt names a combo box on Linux by its current item: its label names it.
    QTest::newRow("the speech chooser")
        << QStringLiteral("combo box") << QStringLiteral("Speak Event Message")
        << QStringList { QStringLiteral("What to speak") };
    QTest::newRow("the events' search field") << QStringLiteral("text") << QStringLiteral("Search events")
                                              << QStringList { QStringLiteral("Search events:") };
    QTest::newRow("the applications' search field") << QStringLiteral("text") << QStringLiteral("Search")
                                                    << QStringList { QStringLiteral("Search applications:") };
}

// What a screen reader reads beside the library's fields in brellsettings.
void TestBrellSettingsAccessible::fieldsLabelled()
{
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(QStringList, labels);

    const AtSpiClient::Node field = settingsWidget(role, name);
    QVERIFY(field.isValid());
    QCOMPARE(m_atspi.labels(field), labels);
}

// Ticked: the next message is logged but not shown. The popups that follow
// ("contact online" after the box is unticked) come in order behind any
// popup the message asked for, so once they are seen, the message's would be.
void TestBrellSettingsAccessible::doNotDisturbHoldsPopupsBack()
{
    const AtSpiClient::Node doNotDisturb
        = settingsWidget(QStringLiteral("check box"), QStringLiteral("Do not disturb"));
    QVERIFY(doNotDisturb.isValid());
    const AtSpiClient::Node message = brelltestButton(QStringLiteral("message received"));
    const AtSpiClient::Node online = brelltestButton(QStringLiteral("contact online"));
    QVERIFY(message.isValid());
    QVERIFY(online.isValid());

    QVERIFY(m_atspi.doAction(doNotDisturb, QStringLiteral("Toggle")));
    QTRY_VERIFY(m_atspi.hasState(doNotDisturb, AtSpiClient::Checked));
    QTRY_VERIFY(
        XdgSandbox::readFile(m_sandbox.configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName())
            .contains("Enabled=true"));
    QVERIFY(press(message));
    // Written as the click is taken.
    QCOMPARE(lineCount(logPath()), 1);

    QVERIFY(m_atspi.doAction(doNotDisturb, QStringLiteral("Toggle")));
    QTRY_VERIFY(!m_atspi.hasState(doNotDisturb, AtSpiClient::Checked));
    QVERIFY(press(online));
    QTRY_COMPARE_WITH_TIMEOUT(closePopups(), QStringList { QStringLiteral("Contact online") }, 15000);

    // Popups are back for the message too.
    QVERIFY(press(message));
    QCOMPARE(lineCount(logPath()), 2);
    QTRY_COMPARE_WITH_TIMEOUT(closePopups(),
        (QStringList { QStringLiteral("Message received"), QStringLiteral("Contact online") }), 15000);
}

void TestBrellSettingsAccessible::switchedOffApplicationLogsNothing()
{
    const AtSpiClient::Node allow
        = settingsWidget(QStringLiteral("check box"), QStringLiteral("Allow notifications"));
    QVERIFY(m_atspi.doAction(allow, QStringLiteral("Toggle")));
    QTRY_VERIFY(!m_atspi.hasState(allow, AtSpiClient::Checked));
    QTRY_VERIFY(XdgSandbox::readFile(m_sandbox.configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")))
                    .contains("[Global]\nEnabled=false\n"));
    const AtSpiClient::Node item = settingsWidget(QStringLiteral("list item"), QStringLiteral("BrellTest"));
    QTRY_COMPARE(m_atspi.description(item), QStringLiteral("Off"));
    const int logged = lineCount(logPath());
    const int popups = m_dunst.history().size();
    QVERIFY(press(brelltestButton(QStringLiteral("message received"))));
    QCOMPARE(lineCount(logPath()), logged);

    // Allowed again, the next message logs, and its popup comes behind any the first asked for.
    QVERIFY(m_atspi.doAction(allow, QStringLiteral("Toggle")));
    QTRY_VERIFY(m_atspi.hasState(allow, AtSpiClient::Checked));
    QTRY_COMPARE(m_atspi.description(item), QString());
    QVERIFY(press(brelltestButton(QStringLiteral("message received"))));
    QCOMPARE(lineCount(logPath()), logged + 1);
    QTRY_COMPARE_WITH_TIMEOUT(closePopups().size(), popups + 1, 15000);
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellSettingsAccessible)
#include "tst_brellsettingsaccessible.moc"
