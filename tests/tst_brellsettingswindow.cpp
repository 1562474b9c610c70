/*
 * Drives one settings window per test by mouse and keyboard events, then checks the files it
 * writes, the notices on the session bus and the popups dunst shows. For each test init() builds a
 * fresh sandbox with two described applications, opens the window on it and refreshes the settings
 * cached in this process; cleanup() undoes that in reverse. Notices come back through the event
 * loop, so a test waits for one before it sends a message that depends on a switch. Log lines and
 * settings files are compared at once, while popups get a timeout.
 */
#include "dunstserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <tiding.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Empty pieces are dropped, so a log of one line ending in a newline, which splits into two
// pieces, counts as 1.
QStringList lines(const QString &path)
{
    QStringList result;
    for (const QByteArray &line : XdgSandbox::readFile(path).split('\n')) {
        if (!line.isEmpty())
            result.append(QString::fromUtf8(line));
    }
    return result;
}

// Only "typing" has a Comment, and "writes" stands nowhere else here, so search() can tell a match
// in a description from one in a name. The order online, typing, away matters too: the match has
// to move up from second place for that test to pass.
const char Chat[] = "[Global]\n"
                    "Name=Chatter\n"
                    "[Event/online]\n"
                    "Name=Contact online\n"
                    "Action=Popup\n"
                    "[Event/typing]\n"
                    "Name=Contact typing\n"
                    "Comment=Someone writes a message to you\n"
                    "Action=Popup\n"
                    "[Event/away]\n"
                    "Name=Contact away\n"
                    "Action=Popup\n";

// Filtered rows are still part of count(), so they have to be skipped by their hidden flag. The
// names come in row order, which lets callers compare the order as well.
QStringList shownApplications(QListWidget *list)
{
    QStringList shown;
    for (int row = 0; row < list->count(); ++row) {
        if (!list->item(row)->isHidden())
            shown.append(list->item(row)->text());
    }
    return shown;
}

// The event's name is in column 1. Titles come in the order of the top-level rows, as search()
// needs to check the ranking.
QStringList eventTitles(BrellConfigWidget *widget)
{
    auto *events = widget->findChild<QTreeWidget *>();
    QStringList titles;
    for (int row = 0; row < events->topLevelItemCount(); ++row)
        titles.append(events->topLevelItem(row)->text(1));
    return titles;
}

// Clicks the box's indicator, as the user would.
void tick(QCheckBox *box)
{
    // A check box reacts only to clicks on its indicator or label, so the middle of a box
    // stretched by its layout could miss. The style is asked for the indicator's rectangle, in the
    // box's own coordinates, and its centre is clicked.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Answers the next question box with that button.
void answerNextQuestion(QMessageBox::StandardButton answer)
{
    // Call this before the step that opens the box. That step blocks in the box's own event loop,
    // where the zero timer then fires and presses the button; queued afterwards, it would never
    // get its turn. If no box is up when the timer fires, the test fails.
    QTimer::singleShot(0, [answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->button(answer)->click();
    });
}

} // namespace

// The settings program's window, driven as a user would, against the
// exerciser's notifications (sent in this process under its name) on dunst.
class TestBrellSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test, also when the
    // test fails.
    void initTestCase();
    void init();
    void cleanup();
    void switchesReachTheNextEvent();
    void switchesWrittenBesideOtherKeys();
    void switchNotWritten();
    void followsOtherWriters();
    void switchedOffApplicationGreyed();
    void search();
    void unsavedEditsAsk();

private:
    QCheckBox *check(const char *name) const;
    void message();
    QString logPath() const;

    // One server serves all the tests, so popups left on screen would spoil the counts of the next
    // one; cleanup() closes them.
    DunstServer m_dunst;
    std::unique_ptr<XdgSandbox> m_sandbox;
    // Declared after the sandbox and so destroyed before it, the same order as in cleanup().
    std::unique_ptr<BrellSettingsWindow> m_window;
};

void TestBrellSettingsWindow::initTestCase()
{
    // The name has to match the brelltest.brellrc that init() installs, since message() sends its
    // event under it.
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("BrellTest"));
    QVERIFY2(m_dunst.start(), qPrintable(m_dunst.errorString()));
}

void TestBrellSettingsWindow::init()
{
    m_sandbox.reset(new XdgSandbox);
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QStringLiteral("/tidings5/brelltest.brellrc"),
        XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));
    // The second application sits in another data directory, so listing both shows that the window
    // looks beyond the first one.
    XdgSandbox::writeFile(m_sandbox->dataDir(1) + QStringLiteral("/tidings5/chat.brellrc"), Chat);
    // The message logs as well as it shows, and plays nothing.
    XdgSandbox::writeFile(m_sandbox->configHome() + QStringLiteral("/brelltest.brellrc"),
        "[Event/message]\nAction=Popup|Logfile\nLogfile=" + QFile::encodeName(logPath()) + "\n");
    m_window.reset(new BrellSettingsWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // What this process kept of the settings came from an earlier test's files.
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    // The signal travels over the bus and back to this process, so it takes effect only once the
    // event loop has run. The spy exists before the send, and the wait keeps a test from starting
    // on the old settings.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QStringLiteral("/Config"), QStringLiteral("org.orvo.tiding"),
            QStringLiteral("reparseConfiguration"))
        << QStringLiteral("brelltest"));
    QTRY_VERIFY(!noticed.isEmpty());
}

void TestBrellSettingsWindow::cleanup()
{
    m_window.reset();
    while (m_dunst.displayedCount() > 0) {
        // Closing is not immediate. With two popups up, the loop waits for fewer than 2 before it
        // closes the next; without the wait it could ask again on a stale count.
        const int shown = m_dunst.displayedCount();
        QVERIFY(m_dunst.closeLast());
        QTRY_VERIFY_WITH_TIMEOUT(m_dunst.displayedCount() < shown, 15000);
    }
    m_sandbox.reset();
}

// Finds a box by its object name. The name must exist in the window, because callers use the
// result without a null check.
QCheckBox *TestBrellSettingsWindow::check(const char *name) const
{
    return m_window->findChild<QCheckBox *>(QLatin1String(name));
}

QString TestBrellSettingsWindow::logPath() const
{
    return m_sandbox->root() + QStringLiteral("/messages.log");
}

// What brelltest's "Send message" does.
void TestBrellSettingsWindow::message()
{
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setText(QStringLiteral("new message : Lunch?"));
    tiding->sendEvent();
}

// The user's road: brelltest is listed by its name; "Do not disturb" keeps
// its messages in the log but off the screen; lifting it brings popups back;
// and with "Allow notifications" unticked for it, not even the log has them.
void TestBrellSettingsWindow::switchesReachTheNextEvent()
{
    auto *list = m_window->findChild<QListWidget *>(QStringLiteral("applications"));
    QCOMPARE(
        shownApplications(list), (QStringList { QStringLiteral("BrellTest"), QStringLiteral("Chatter") }));
    // Applications are identified by the base name of their description file, not by the name
    // shown in the list.
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QVERIFY(!check("doNotDisturb")->isChecked());
    QVERIFY(check("allowNotifications")->isChecked());

    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    tick(check("doNotDisturb"));
    // The message must not go out before the notice is in, or it would be judged by the old
    // switch.
    QTRY_COMPARE(wide.size(), 1);
    message();
    QCOMPARE(lines(logPath()).size(), 1);
    QVERIFY(lines(logPath()).constFirst().endsWith(QLatin1String("\tnew message : Lunch?")));
    // dunst answers in order: a popup asked for would be counted by now.
    QCOMPARE(m_dunst.displayedCount(), 0);

    tick(check("doNotDisturb"));
    // The spy keeps the first notice, so the second one brings the count to 2.
    QTRY_COMPARE(wide.size(), 2);
    message();
    QCOMPARE(lines(logPath()).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_dunst.displayedCount(), 1, 15000);

    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    tick(check("allowNotifications"));
    QTRY_VERIFY(!noticed.isEmpty());
    QCOMPARE(noticed.constLast().constFirst().toString(), QStringLiteral("brelltest"));
    message();
    QCOMPARE(lines(logPath()).size(), 2);
    // The one popup is still that of the second message; this third one added neither a popup nor
    // a log line.
    QCOMPARE(m_dunst.displayedCount(), 1);
}

// Through the settings service: the switches merge into files that hold
// other choices, and the window reads them back when it opens.
void TestBrellSettingsWindow::switchesWrittenBesideOtherKeys()
{
    const QString desktop = m_sandbox->configHome() + QStringLiteral("/brellrc");
    XdgSandbox::writeFile(desktop, "[Other]\nKey=kept\n");
    tick(check("doNotDisturb"));
    tick(check("allowNotifications"));
    // Read straight after the ticks with no wait, so the files must be written by the time a click
    // returns.
    QVERIFY(XdgSandbox::readFile(desktop).contains("[Other]\nKey=kept\n"));
    QVERIFY(XdgSandbox::readFile(desktop).contains("[DoNotDisturb]\nEnabled=true\n"));
    const QByteArray user
        = XdgSandbox::readFile(m_sandbox->configHome() + QStringLiteral("/brelltest.brellrc"));
    QVERIFY2(user.contains("[Global]\nEnabled=false\n"), user.constData());
    // init() put this key into the user's file; turning the application off must not drop it.
    QVERIFY2(user.contains("Logfile="), user.constData());

    BrellSettingsWindow again;
    QVERIFY(again.findChild<QCheckBox *>(QStringLiteral("doNotDisturb"))->isChecked());
    QVERIFY(!again.findChild<QCheckBox *>(QStringLiteral("allowNotifications"))->isChecked());
}

// The box goes back and says why; nothing is announced.
void TestBrellSettingsWindow::switchNotWritten()
{
    // A folder where the file belongs stops the write, for root too.
    QVERIFY(QDir().mkpath(m_sandbox->configHome() + QStringLiteral("/brellrc")));
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    tick(check("doNotDisturb"));
    QVERIFY(!check("doNotDisturb")->isChecked());
    auto *failure = m_window->findChild<QLabel *>(QStringLiteral("saveFailure"));
    QVERIFY(failure->isVisible());
    QVERIFY2(failure->text().contains(m_sandbox->configHome() + QStringLiteral("/brellrc")),
        qPrintable(failure->text()));
    // The application's switch still works, and its notice still comes.
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    tick(check("allowNotifications"));
    QTRY_VERIFY(!noticed.isEmpty());
    // Checked only after the application's notice has arrived: a desktop notice from the failed
    // write would have been sent earlier and would be here by now.
    QVERIFY(wide.isEmpty());
}

// A second window, or a hand edit with its notice: the boxes follow.
void TestBrellSettingsWindow::followsOtherWriters()
{
    BrellSettingsWindow other;
    tick(other.findChild<QCheckBox *>(QStringLiteral("doNotDisturb")));
    tick(other.findChild<QCheckBox *>(QStringLiteral("allowNotifications")));
    QTRY_VERIFY(check("doNotDisturb")->isChecked());
    QTRY_VERIFY(!check("allowNotifications")->isChecked());

    // The other window left this switch on, so a box that clears shows the file was read again.
    // Writing the file announces nothing by itself, hence the signal, which carries no application
    // name.
    XdgSandbox::writeFile(
        m_sandbox->configHome() + QStringLiteral("/brellrc"), "[DoNotDisturb]\nEnabled=false\n");
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(QStringLiteral("/Config"),
        QStringLiteral("org.orvo.tiding"), QStringLiteral("reparseDesktopConfiguration")));
    QTRY_VERIFY(!check("doNotDisturb")->isChecked());
}

// The library's widget follows the switch: greyed, with the reason above.
void TestBrellSettingsWindow::switchedOffApplicationGreyed()
{
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    auto *events = widget->findChild<QTreeWidget *>();
    auto *reason = widget->findChild<QLabel *>(QStringLiteral("switchedOff"));
    QVERIFY(events->isEnabled());
    QVERIFY(!reason->isVisible());

    tick(check("allowNotifications"));
    QTRY_VERIFY(!events->isEnabled());
    QVERIFY(reason->isVisible());
    QVERIFY(reason->text().contains(QLatin1String("switched off")));

    tick(check("allowNotifications"));
    QTRY_VERIFY(events->isEnabled());
    QVERIFY(!reason->isVisible());
}

void TestBrellSettingsWindow::search()
{
    auto *list = m_window->findChild<QListWidget *>(QStringLiteral("applications"));
    auto *field = m_window->findChild<QLineEdit *>(QStringLiteral("search"));
    auto *widget = m_window->findChild<BrellConfigWidget *>();

    QTest::keyClicks(field, QStringLiteral("writes"));
    QCOMPARE(shownApplications(list), QStringList { QStringLiteral("Chatter") });
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    // The event whose description matched comes first, the others keep their order.
    QCOMPARE(eventTitles(widget),
        (QStringList { QStringLiteral("Contact typing"), QStringLiteral("Contact online"),
            QStringLiteral("Contact away") }));

    field->clear();
    QCOMPARE(
        shownApplications(list), (QStringList { QStringLiteral("BrellTest"), QStringLiteral("Chatter") }));
    // Capitals in the search make no difference, and the chat description has no such word.
    QTest::keyClicks(field, QStringLiteral("RECEIVED"));
    QCOMPARE(shownApplications(list), QStringList { QStringLiteral("BrellTest") });
}

// Edits stay until saved; leaving an application with some asks.
void TestBrellSettingsWindow::unsavedEditsAsk()
{
    // The same widget is used for both applications, so this pointer stays good after
    // openApplication() switches. Both have an event "online", which is why the same steps work on
    // each.
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    auto *apply = m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    QVERIFY(apply->isEnabled());

    // Cancel must leave everything as it was: openApplication() returns false, the application
    // stays and the box keeps its tick.
    answerNextQuestion(QMessageBox::Cancel);
    QVERIFY(!m_window->openApplication(QStringLiteral("chat")));
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QVERIFY(widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->isChecked());

    answerNextQuestion(QMessageBox::Save);
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    QVERIFY(!apply->isEnabled());
    QVERIFY(XdgSandbox::readFile(m_sandbox->configHome() + QStringLiteral("/brelltest.brellrc"))
                .contains("[Event/online]\nAction=Popup|Logfile"));

    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    answerNextQuestion(QMessageBox::Discard);
    QVERIFY(m_window->openApplication(QStringLiteral("brelltest")));
    // Nothing else writes a user file for chat, so its absence proves that the discarded tick was
    // not saved.
    QVERIFY(!QFile::exists(m_sandbox->configHome() + QStringLiteral("/chat.brellrc")));

    // Cancel drops the edits without a question, as the library's dialog does.
    const QByteArray saved
        = XdgSandbox::readFile(m_sandbox->configHome() + QStringLiteral("/brelltest.brellrc"));
    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    bool asked = false;
    // Ends with the test, so that it never fires after.
    QTimer answer;
    answer.setSingleShot(true);
    // answerNextQuestion() would fail here, as it insists on a box and none is expected. If one
    // did open, this timer would fire in its event loop, note it and press Save, so the test would
    // fail instead of hanging.
    connect(&answer, &QTimer::timeout, [&asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::Save)->click();
        }
    });
    answer.start(0);
    m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!m_window->isVisible());
    QVERIFY(!asked);
    QCOMPARE(XdgSandbox::readFile(m_sandbox->configHome() + QStringLiteral("/brelltest.brellrc")), saved);
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellSettingsWindow)
#include "tst_brellsettingswindow.moc"
