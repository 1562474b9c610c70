/*
 * Drives the settings window with clicks and keys inside this process and checks three things: the
 * widgets, the files written, and what happens to notifications sent afterwards. init() builds a
 * sandbox with two applications, brelltest and chat, opens the window on it and waits until the
 * notification library has dropped what it knew from the test before. A switch writes its file at
 * once and announces it on the session bus; the spies on TidingSettings wait for that notice,
 * because delivery follows it. Edits to events stay in the window until saved. The dunst server is
 * shared by the whole run, so cleanup() takes the popups off it.
 */
#include "categorymessages.h"
#include "dunstserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brellapplicationcache.h>
#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <donotdisturb.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <tiding.h>
#include <tidingmissed.h>
#include <tidingsettings.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QLayout>
#include <QScreen>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// The empty part after the last line end is left out: "a\nb\n" splits into three parts and gives
// two lines, so the size of the result is the number of log entries.
QStringList lines(const QString &path)
{
    QStringList result;
    for (const QByteArray &line : XdgSandbox::readFile(path).split('\n')) {
        if (!line.isEmpty())
            result.append(QString::fromUtf8(line));
    }
    return result;
}

// The description of the second application. The tests rely on its order (online, typing, away) to
// see events move, and on "writes" standing in a comment alone, so that a hit for it proves that
// comments are searched.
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

// The search hides rows and does not remove them, so the count of the list says nothing about what
// the user sees; hidden rows are skipped here.
QStringList shownApplications(QListWidget *list)
{
    QStringList shown;
    for (int row = 0; row < list->count(); ++row) {
        if (!list->item(row)->isHidden())
            shown.append(list->item(row)->text());
    }
    return shown;
}

// The titles, in the order the rows stand now, are read from the second column. Tests use them
// both for the order after a search and to tell which application's events the widget shows.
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
    // The style works out where the indicator is from the box's own size, state and direction. A
    // click on the middle of the box could land beside the label when the layout has made the box
    // wider than its text, and would then toggle nothing.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// What a question box showed, copied out because the box is gone by the time the test looks.
struct Question
{
    QString text;
    // Starts as a format the tests do not expect, so a comparison with plain text fails unless a
    // box was really read.
    Qt::TextFormat format = Qt::AutoText;
};

// Answers the next question box with that button, keeping what it asked.
void answerNextQuestion(QMessageBox::StandardButton answer, Question *asked = nullptr)
{
    // Call this before the step that opens the question. The box runs its own event loop and the
    // step returns only after an answer, so the timer has to be waiting already; it fires inside
    // that loop. The caller's Question must still exist at that moment. A failed check in here
    // leaves only this function, yet marks the test as failed.
    QTimer::singleShot(0, [answer, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Read before the click, which ends the box.
        if (asked)
            *asked = { box->text(), box->textFormat() };
        box->button(answer)->click();
    });
}

// Another program that holds a settings file's lock until it is killed.
bool holdLock(QProcess *holder, const QString &file)
{
    holder->start(QStringLiteral(PREFSTORE_WRITER), { QStringLiteral("--hold"), file });
    // Returns true only after the other program has reported the lock, so the step that follows is
    // sure to meet it. The QProcess belongs to the caller and kills the program when it is
    // destroyed, should a test return early.
    return holder->waitForReadyRead(20000) && holder->readLine() == "locked\n";
}

// The list's row of that application.
int rowOf(QListWidget *list, const QString &name)
{
    // Looks by the name an application has in its file names, such as "chat", which each row
    // carries as data; the text of that row is "Chatter". Gives -1 for a name that is not listed.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == name)
            return row;
    }
    return -1;
}

// What a screen reader reads beside the row's name.
QString accessibleDescription(QListWidget *list, const QString &name)
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface *cell
        = view && view->tableInterface() ? view->tableInterface()->cellAt(rowOf(list, name), 0) : nullptr;
    // A row without switches to report has an empty description, so a missing cell gets a text of
    // its own and cannot pass for one.
    return cell ? cell->text(QAccessible::Description) : QStringLiteral("(no cell)");
}

// The strongest contrast of the row's text with the list's background (0 to
// 255), its icon left out.
int textContrast(QListWidget *list, const QString &name)
{
    // Measures what is painted, not what the palette says: the row is grabbed from the viewport
    // and each pixel's grey value compared with the background's. The largest difference counts,
    // since the edges of smoothed letters are blends that come out weaker. On a white background
    // of 255, a darkest pixel of 40 gives 215.
    const QRect row = list->visualItemRect(list->item(rowOf(list, name)));
    // The icon's width and eight pixels around it are cut off on the side where the row begins:
    // with an icon of 16 pixels, 24 on the left, or on the right when the layout runs right to
    // left. A dark icon would otherwise be measured in place of the letters.
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list) + 8;
    const QRect text = list->isRightToLeft() ? row.adjusted(0, 0, -icon, 0) : row.adjusted(icon, 0, 0, 0);
    const QImage image = list->viewport()->grab(text).toImage();
    const int base = qGray(list->palette().color(QPalette::Base).rgb());
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            most = qMax(most, qAbs(qGray(image.pixel(x, y)) - base));
    }
    return most;
}

// A name as the window puts it into a sentence.
QString isolated(const QString &name)
{
    // The Unicode characters First Strong Isolate and Pop Directional Isolate. Between them a name
    // written right to left cannot reorder the sentence around it, so expected texts have to
    // contain them as well.
    return QChar(0x2068) + name + QChar(0x2069);
}

} // namespace

// The settings program's window, driven as a user would, against the
// exerciser's notifications (sent in this process under its name) on dunst.
class TestBrellSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void switchesReachTheNextEvent();
    void switchesWrittenBesideOtherKeys();
    void switchNotWritten_data();
    void switchNotWritten();
    void switchWaitsWithoutFreezing_data();
    void switchWaitsWithoutFreezing();
    void descriptionSwitchesOff();
    void followsOtherWriters();
    void switchedOffApplicationGreyed();
    void search();
    void eventsReorderedOncePaused();
    void unsavedEditsAsk();
    void switchesOutliveCancel_data();
    void switchesOutliveCancel();
    void failedSaveKeepsApplication();
    void applyWaitKeepsApplication();
    void hostileNamesStayText();
    void lengthChosen_data();
    void lengthChosen();
    void switchedOffDuringSchedule();
    void settingWritten_data();
    void settingWritten();
    void stateFollowsTimerEnd();
    void interruptBoxWritten_data();
    void interruptBoxWritten();
    void missedListShownAndCleared();
    void fitsSmallScreen();
    void keyboardReachesEveryPart();
    void listShowsSwitches_data();
    void listShowsSwitches();
    void switchedOffLegible_data();
    void switchedOffLegible();
    void listFollowsSwitches();
    void keysGoToSearch_data();
    void keysGoToSearch();
    void sizeKept();
    void listKeptForTheNextStart();
    void germanTextsWhole();

private:
    QCheckBox *check(const char *name) const;
    QListWidget *list() const;
    QLabel *failure() const;
    // The widget's edit of an event of the shown application, unsaved.
    void editOnline();
    // The default text is what the checks on the log expect at the end of a line.
    void message(const QString &text = QStringLiteral("new message : Lunch?"));
    QString logPath() const;
    QString desktopPath() const;
    // Reads the file afresh at each call, so it tells what was written and not what the window
    // shows.
    DoNotDisturb::Settings doNotDisturb() const;
    // The window opened anew on what the files hold now.
    void reopen();

    // One server for the whole run. The sandbox and the window below are new for each test;
    // members are destroyed from the last to the first, so the window goes before the files it
    // works on.
    DunstServer m_dunst;
    std::unique_ptr<XdgSandbox> m_sandbox;
    std::unique_ptr<BrellSettingsWindow> m_window;
};

void TestBrellSettingsWindow::initTestCase()
{
    // Notifications sent in this process go out under this name, so the description and settings
    // files that init() writes for brelltest apply to them.
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("BrellTest"));
    QVERIFY2(m_dunst.start(), qPrintable(m_dunst.errorString()));
}

// The order matters: the directories come first, then the files, then the window, which reads them
// as it opens, and last the notice that makes this process read them too.
void TestBrellSettingsWindow::init()
{
    m_sandbox.reset(new XdgSandbox);
    // Where delivery records what Do not disturb held back.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_sandbox->root() + QStringLiteral("/state")));
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));
    // The second application lies in another data directory than the first, so a list that shows
    // both has searched more than one. It gets no settings file, which unsavedEditsAsk() uses to
    // see that nothing was saved for it.
    XdgSandbox::writeFile(m_sandbox->dataDir(1) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("chat")),
        Chat);
    // The message logs as well as it shows, and plays nothing.
    XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/')
            + NotificationFiles::settingsFileName(QStringLiteral("brelltest")),
        "[Event/message]\nAction=Popup|Logfile\nLogfile=" + QFile::encodeName(logPath()) + "\n");
    m_window.reset(new BrellSettingsWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // What this process kept of the settings came from an earlier test's files.
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    // The library's settings object lives as long as the process and survives the change of
    // sandbox. The notice travels over the bus and back, and the wait below holds the test until
    // it has arrived; without it a first message could still be delivered by the choices of an
    // earlier test.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << QStringLiteral("brelltest"));
    QTRY_VERIFY(!noticed.isEmpty());
}

void TestBrellSettingsWindow::cleanup()
{
    // The window goes first, while its files still exist, and the sandbox last.
    m_window.reset();
    while (m_dunst.displayedCount() > 0) {
        // One popup at a time, waiting for the count to fall, since dunst closes it in its own
        // time. A popup left over would be counted by the next test.
        const int shown = m_dunst.displayedCount();
        QVERIFY(m_dunst.closeLast());
        QTRY_VERIFY_WITH_TIMEOUT(m_dunst.displayedCount() < shown, 15000);
    }
    m_sandbox.reset();
}

QCheckBox *TestBrellSettingsWindow::check(const char *name) const
{
    // Finds the box by its object name, or returns null. Several tests look boxes up again after
    // reopen(), because the old window's widgets no longer exist then.
    return m_window->findChild<QCheckBox *>(QLatin1String(name));
}

QListWidget *TestBrellSettingsWindow::list() const
{
    return m_window->findChild<QListWidget *>(QStringLiteral("applications"));
}

QLabel *TestBrellSettingsWindow::failure() const
{
    return m_window->findChild<QLabel *>(QStringLiteral("saveFailure"));
}

void TestBrellSettingsWindow::editOnline()
{
    // Both applications have an event called "online", so this works whichever of them is shown.
    // The box for the log file is unticked at first, and the click turns the event's action from a
    // popup into a popup and a log entry.
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    // Makes sure that the window has noticed the edit. A failure here leaves only this helper, and
    // the calling test runs on although it is marked as failed.
    QVERIFY(m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->isEnabled());
}

QString TestBrellSettingsWindow::logPath() const
{
    return m_sandbox->root() + QStringLiteral("/messages.log");
}

QString TestBrellSettingsWindow::desktopPath() const
{
    return m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName();
}

DoNotDisturb::Settings TestBrellSettingsWindow::doNotDisturb() const
{
    return DoNotDisturb::read(NotificationSwitches::openDesktopSettings().get());
}

void TestBrellSettingsWindow::reopen()
{
    // The new window is built before the old one is destroyed, and then replaces it. Pointers to
    // widgets taken before this call are dangling after it.
    m_window.reset(new BrellSettingsWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// What brelltest's "Send message" does.
void TestBrellSettingsWindow::message(const QString &text)
{
    // The event whose settings init() writes with both a popup and a log entry. That pair lets a
    // test tell a message that was held back, which is logged, from one that was switched off,
    // which is not.
    auto *tiding = new Tiding(QStringLiteral("message"));
    tiding->setText(text);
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
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QVERIFY(!check("doNotDisturb")->isChecked());
    QVERIFY(check("allowNotifications")->isChecked());

    // Delivery goes by the settings as last announced. Waiting for the notice after each tick
    // ensures that the next message is judged by the new state and not by the old one.
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    tick(check("doNotDisturb"));
    QTRY_COMPARE(wide.size(), 1);
    message();
    QCOMPARE(lines(logPath()).size(), 1);
    // An entry ends with a tab and the text, so whatever stands before it, such as the time, is
    // left out of the check.
    QVERIFY(lines(logPath()).constFirst().endsWith(QLatin1String("\tnew message : Lunch?")));
    // dunst answers in order: a popup asked for would be counted by now.
    QCOMPARE(m_dunst.displayedCount(), 0);

    tick(check("doNotDisturb"));
    QTRY_COMPARE(wide.size(), 2);
    message();
    QCOMPARE(lines(logPath()).size(), 2);
    // Unlike the log entry, which is there when message() returns, the popup is another program's
    // work and has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_dunst.displayedCount(), 1, 15000);

    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    tick(check("allowNotifications"));
    QTRY_VERIFY(!noticed.isEmpty());
    // The notice names the application it concerns; the one for the whole desktop, watched above,
    // has a signal of its own.
    QCOMPARE(noticed.constLast().constFirst().toString(), QStringLiteral("brelltest"));
    message();
    QCOMPARE(lines(logPath()).size(), 2);
    // The one popup is still that of the message before; nothing has closed it.
    QCOMPARE(m_dunst.displayedCount(), 1);
}

// Through the settings service: the switches merge into files that hold
// other choices, and the window reads them back when it opens.
void TestBrellSettingsWindow::switchesWrittenBesideOtherKeys()
{
    const QString desktop = m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName();
    XdgSandbox::writeFile(desktop, "[Other]\nKey=kept\n");
    tick(check("doNotDisturb"));
    tick(check("allowNotifications"));
    // No waiting is needed: with nobody holding the lock, the file is written by the time the
    // click returns.
    QVERIFY(XdgSandbox::readFile(desktop).contains("[Other]\nKey=kept\n"));
    QVERIFY(XdgSandbox::readFile(desktop).contains("[DoNotDisturb]\nEnabled=true\n"));
    const QByteArray user = XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")));
    QVERIFY2(user.contains("[Global]\nEnabled=false\n"), user.constData());
    QVERIFY2(user.contains("Logfile="), user.constData());

    // A second window on the same files, never shown. What it has ticked can come only from
    // reading them.
    BrellSettingsWindow again;
    QVERIFY(again.findChild<QCheckBox *>(QStringLiteral("doNotDisturb"))->isChecked());
    QVERIFY(!again.findChild<QCheckBox *>(QStringLiteral("allowNotifications"))->isChecked());
}

void TestBrellSettingsWindow::switchNotWritten_data()
{
    // The other box writes the other file, which stays writable. "Allow notifications" and "Show
    // the message text" share the application's file, so both are paired with "Do not disturb".
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("otherBox");

    QTest::newRow("Do not disturb") << QStringLiteral("doNotDisturb") << NotificationFiles::desktopFileName()
                                    << QStringLiteral("allowNotifications");
    QTest::newRow("Allow notifications")
        << QStringLiteral("allowNotifications")
        << NotificationFiles::settingsFileName(QStringLiteral("brelltest")) << QStringLiteral("doNotDisturb");
    QTest::newRow("Show the message text")
        << QStringLiteral("showMessageText")
        << NotificationFiles::settingsFileName(QStringLiteral("brelltest")) << QStringLiteral("doNotDisturb");
}

// The box goes back and says why; nothing is announced for it, and the
// other switch still works.
void TestBrellSettingsWindow::switchNotWritten()
{
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(QString, otherBox);
    const QString path = m_sandbox->configHome() + QLatin1Char('/') + file;
    // A folder where the file belongs stops the write, for root too.
    QFile::remove(path);
    // For brelltest's file the folder takes the place of the one init() wrote, which is removed
    // first; the file for the desktop does not exist yet.
    QVERIFY(QDir().mkpath(path));
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    QCheckBox *failing = check(qPrintable(box));
    const bool before = failing->isChecked();
    tick(failing);
    // The click did toggle the box; it is back where it was because the write failed.
    QCOMPARE(failing->isChecked(), before);
    QVERIFY(failing->isEnabled());
    QVERIFY(failure()->isVisible());
    QVERIFY2(failure()->text().contains(path), qPrintable(failure()->text()));

    tick(check(qPrintable(otherBox)));
    // The box that works announces through the other signal than the one that failed: a failing
    // "Do not disturb" leaves the application's notice to wait for, and the reverse.
    QSignalSpy &otherNotice = box == QLatin1String("doNotDisturb") ? noticed : wide;
    QTRY_VERIFY(!otherNotice.isEmpty());
    // Checked after the other notice has come. The bus delivers one sender's messages in order, so
    // a notice for the failed switch, sent earlier, would be here by now.
    QVERIFY((box == QLatin1String("doNotDisturb") ? wide : noticed).isEmpty());
    QCOMPARE(failing->isChecked(), before);
}

void TestBrellSettingsWindow::switchWaitsWithoutFreezing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("Do not disturb") << QStringLiteral("doNotDisturb") << NotificationFiles::desktopFileName()
                                    << QByteArray("[DoNotDisturb]\nEnabled=true\n");
    QTest::newRow("Allow notifications") << QStringLiteral("allowNotifications")
                                         << NotificationFiles::settingsFileName(QStringLiteral("brelltest"))
                                         << QByteArray("[Global]\nEnabled=false\n");
}

// While another program holds the file's lock, the window goes on with its
// events: the box is disabled with a line saying whom it waits for, and
// the application stays (the list, choosing another and closing wait too).
void TestBrellSettingsWindow::switchWaitsWithoutFreezing()
{
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(QByteArray, written);
    // Declared in the test, so that the other program is killed with it even if a check fails
    // early.
    QProcess holder;
    QVERIFY(holdLock(&holder, file));
    QCheckBox *waiting = check(qPrintable(box));
    QPushButton *ok = m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);

    // Each value starts as the one that fails its check below. If the timer never finds the window
    // waiting, the test fails and does not pass by default.
    bool seen = false;
    QString shown;
    bool listOff = false;
    bool okOff = false;
    bool opened = true;
    bool closed = true;
    QTimer ticker;
    // tick() returns only when the switch is written, so the state in between can be seen only
    // from a timer, which runs because the wait keeps handling events. The disabled box marks the
    // wait. One look is enough: it tries to leave for the other application and to close the
    // window, both of which must be refused.
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (seen || waiting->isEnabled())
            return;
        seen = true;
        shown = failure()->isVisible() ? failure()->text() : QString();
        listOff = !list()->isEnabled();
        okOff = !ok->isEnabled();
        opened = m_window->openApplication(QStringLiteral("chat"));
        m_window->close();
        closed = !m_window->isVisible();
        // Comes last, since it frees the lock and thereby ends the wait being looked at.
        holder.kill();
    });
    // Has to run before the click, which does not come back until the lock is free.
    ticker.start(20);
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    const bool before = waiting->isChecked();
    tick(waiting);

    QVERIFY(seen);
    QVERIFY2(shown.startsWith(QLatin1String("Waiting for ")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("prefstore_writer")), qPrintable(shown));
    QVERIFY(listOff);
    QVERIFY(okOff);
    QVERIFY(!opened);
    QVERIFY(!closed);
    // The refused attempts have left no trace: the same application is shown, and the list still
    // points to it.
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QCOMPARE(list()->currentItem()->text(), QStringLiteral("BrellTest"));
    // Written once the lock was free, and announced.
    QVERIFY(waiting->isEnabled());
    // The click was held up, not dropped.
    QCOMPARE(waiting->isChecked(), !before);
    QVERIFY(failure()->isHidden());
    QVERIFY(list()->isEnabled());
    QVERIFY(ok->isEnabled());
    const QByteArray content = XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/') + file);
    QVERIFY2(content.contains(written), content.constData());
    QTRY_VERIFY(!(box == QLatin1String("doNotDisturb") ? wide : noticed).isEmpty());
}

// A description file that switches its application off for a start: the
// box and the widget show it as delivery acts on it, and the user's tick
// allows it.
void TestBrellSettingsWindow::descriptionSwitchesOff()
{
    // Replaces the description written by init(), which the library may have read already, hence
    // the notice that follows. No settings file of the user's exists for chat, so the switch in
    // the description decides.
    XdgSandbox::writeFile(m_sandbox->dataDir(1) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("chat")),
        QByteArray(Chat).replace("Name=Chatter\n", "Name=Chatter\nEnabled=false\n"));
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << QStringLiteral("chat"));
    QTRY_VERIFY(!noticed.isEmpty());
    // First the library's own view, by which messages are delivered; the window has to agree with
    // it.
    QVERIFY(!TidingSettings::instance()->isApplicationEnabled(QStringLiteral("chat")));

    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    auto *reason
        = m_window->findChild<BrellConfigWidget *>()->findChild<QLabel *>(QStringLiteral("switchedOff"));
    QVERIFY(!check("allowNotifications")->isChecked());
    QVERIFY(reason->isVisible());

    // Emptied so that the wait below ends with the notice of the tick and not with the one sent by
    // hand above.
    noticed.clear();
    tick(check("allowNotifications"));
    QVERIFY(check("allowNotifications")->isChecked());
    QTRY_VERIFY(!noticed.isEmpty());
    QVERIFY(TidingSettings::instance()->isApplicationEnabled(QStringLiteral("chat")));
    QVERIFY(!reason->isVisible());
    // The user's choice goes into a file of its own in the configuration directory. It has to say
    // "true" outright, since leaving the key out would let the description's "false" decide again.
    QVERIFY(XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("chat")))
                .contains("[Global]\nEnabled=true\n"));
}

// A second window, or a hand edit with its notice: the boxes follow.
void TestBrellSettingsWindow::followsOtherWriters()
{
    // It writes the same files as the window under test and shares no widgets with it, so what
    // changes there has come by way of the files and the notices.
    BrellSettingsWindow other;
    tick(other.findChild<QCheckBox *>(QStringLiteral("doNotDisturb")));
    tick(other.findChild<QCheckBox *>(QStringLiteral("allowNotifications")));
    QTRY_VERIFY(check("doNotDisturb")->isChecked());
    QTRY_VERIFY(!check("allowNotifications")->isChecked());

    // A plain write announces nothing, so the notice is sent by hand. The one for the desktop
    // carries no application's name.
    XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(),
        "[DoNotDisturb]\nEnabled=false\n");
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QLatin1String(NotificationNotices::NoticePath), QLatin1String(NotificationNotices::NoticeInterface),
        QLatin1String(NotificationNotices::DesktopNotice)));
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
    // Waited for, since the widget belongs to the library and follows the switch by its own road.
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

    // The word stands in the comment of "Contact typing" and in no name of chat's, so the row
    // stays only if the events' descriptions are searched too.
    QTest::keyClicks(field, QStringLiteral("writes"));
    // The events' texts are read once the search needs them.
    QTRY_COMPARE(shownApplications(list), QStringList { QStringLiteral("Chatter") });
    // The application is opened with the search still in the field, so its events are sorted by
    // it: typing moves from second place to first, and online and away follow as they stood.
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    // The event whose description matched comes first, the others keep their order.
    QCOMPARE(eventTitles(widget),
        (QStringList { QStringLiteral("Contact typing"), QStringLiteral("Contact online"),
            QStringLiteral("Contact away") }));

    // An empty field brings back both rows at once, without a wait.
    field->clear();
    QCOMPARE(
        shownApplications(list), (QStringList { QStringLiteral("BrellTest"), QStringLiteral("Chatter") }));
    // In capitals, while the event is called "Message received": case makes no difference. No wait
    // is needed this time, as the texts were read for the first search.
    QTest::keyClicks(field, QStringLiteral("RECEIVED"));
    QCOMPARE(shownApplications(list), QStringList { QStringLiteral("BrellTest") });
}

// Reordering costs a pass over every event: not at each key, but once the
// typing pauses.
void TestBrellSettingsWindow::eventsReorderedOncePaused()
{
    auto *field = m_window->findChild<QLineEdit *>(QStringLiteral("search"));
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    const QStringList inFileOrder = eventTitles(widget);

    // The list is compared right after the last key, before the pause is over, and must not have
    // moved yet. "away" is the last event in the file, so its move to the top cannot be missed.
    QTest::keyClicks(field, QStringLiteral("away"));
    QCOMPARE(eventTitles(widget), inFileOrder);
    QTRY_COMPARE(eventTitles(widget),
        (QStringList { QStringLiteral("Contact away"), QStringLiteral("Contact online"),
            QStringLiteral("Contact typing") }));
}

// Edits stay until saved; leaving an application with some asks about it.
void TestBrellSettingsWindow::unsavedEditsAsk()
{
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    auto *apply = m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
    editOnline();

    // The user clicks Chatter and stays.
    Question question;
    // The first of three answers: Cancel stays, Save writes and goes on, Discard goes on without
    // writing.
    answerNextQuestion(QMessageBox::Cancel, &question);
    QListWidgetItem *shown = list()->currentItem();
    QListWidgetItem *chatter = list()->findItems(QStringLiteral("Chatter"), Qt::MatchExactly).value(0);
    // A real click, because the list moves its selection to the clicked row before the question is
    // answered. Staying means that the selection has to be put back, which a call to
    // openApplication() would not show.
    QTest::mouseClick(
        list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualItemRect(chatter).center());
    QCOMPARE(question.text,
        QStringLiteral("The notifications of \"") + isolated(QStringLiteral("BrellTest"))
            + QStringLiteral("\" have unsaved changes. Save them?"));
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QCOMPARE(list()->currentItem(), shown);
    // Waited for, since the mouse event is still being handled by the list when the question ends.
    QTRY_COMPARE(list()->selectedItems(), QList<QListWidgetItem *> { shown });
    QVERIFY(widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->isChecked());
    // brelltest has two events and chat three, so the count shows that the widget was not filled
    // with the other application behind the question.
    QCOMPARE(eventTitles(widget).size(), 2);

    answerNextQuestion(QMessageBox::Save);
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    QVERIFY(!apply->isEnabled());
    // Saved under the application that was left, not under the one just opened.
    QVERIFY(XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")))
                .contains("[Event/online]\nAction=Popup|Logfile"));

    // The same widget now shows chat, so this edits chat's event of that name.
    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    answerNextQuestion(QMessageBox::Discard, &question);
    QVERIFY(m_window->openApplication(QStringLiteral("brelltest")));
    QVERIFY2(question.text.contains(isolated(QStringLiteral("Chatter"))), qPrintable(question.text));
    // chat had no settings file to begin with. That there is still none shows that the edit was
    // thrown away and the file was not even touched.
    QVERIFY(!QFile::exists(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("chat"))));

    // Cancel drops the edits without a question, as the library's dialog does.
    const QByteArray saved = XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")));
    widget->selectEvent(QStringLiteral("online"));
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    bool asked = false;
    // Ends with the test, so that it never fires after.
    QTimer answer;
    answer.setSingleShot(true);
    // Unlike answerNextQuestion(), this one must not fail when there is no box, since none is
    // expected. Should one appear after all, it is answered with Save, so that the test goes on
    // and both the flag and the changed file tell of it.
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
    QCOMPARE(XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
                 + NotificationFiles::settingsFileName(QStringLiteral("brelltest"))),
        saved);
}

// Each row names a box, the file it belongs to and the key it leaves there. Boxes that are ticked
// from the start write "false", the others "true".
void TestBrellSettingsWindow::switchesOutliveCancel_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("Allow notifications")
        << QStringLiteral("allowNotifications")
        << NotificationFiles::settingsFileName(QStringLiteral("brelltest")) << QByteArray("Enabled=false\n");
    QTest::newRow("Interrupt Do not disturb")
        << QStringLiteral("interruptDoNotDisturb")
        << NotificationFiles::settingsFileName(QStringLiteral("brelltest"))
        << QByteArray("InterruptDoNotDisturb=true\n");
    QTest::newRow("Show the message text") << QStringLiteral("showMessageText")
                                           << NotificationFiles::settingsFileName(QStringLiteral("brelltest"))
                                           << QByteArray("ShowMessageText=false\n");
    QTest::newRow("Do not disturb") << QStringLiteral("doNotDisturb") << NotificationFiles::desktopFileName()
                                    << QByteArray("[DoNotDisturb]\nEnabled=true\n");
    QTest::newRow("Allow critical notifications")
        << QStringLiteral("allowCritical") << NotificationFiles::desktopFileName()
        << QByteArray("AllowCritical=false\n");
}

// The switches take effect at once and say so; Cancel drops the events'
// edits made around them and leaves every switch as it was set.
void TestBrellSettingsWindow::switchesOutliveCancel()
{
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(QByteArray, written);
    auto *atOnce = m_window->findChild<QLabel *>(QStringLiteral("switchesAtOnce"));
    QVERIFY(atOnce->isVisible());
    QCheckBox *toggled = check(qPrintable(box));
    // The note that switches take effect at once is a label of its own, which focus does not stop
    // at. Each box therefore begins its description with the same text, for a screen reader to
    // read.
    const QString description
        = QAccessible::queryAccessibleInterface(toggled)->text(QAccessible::Description);
    QVERIFY2(description.startsWith(atOnce->text()), qPrintable(description));
    const QString user = m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest"));
    const QByteArray saved = XdgSandbox::readFile(user);

    // The edit comes first, so the switch is written while unsaved edits are pending in the same
    // window, and for most rows into the very file they would go to.
    editOnline();
    const bool before = toggled->isChecked();
    tick(toggled);
    m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!m_window->isVisible());
    const QByteArray content = XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/') + file);
    QVERIFY2(content.contains(written), content.constData());
    // The switch has to write its own key and nothing more; the event's group would mean that it
    // had carried the edit along.
    QVERIFY2(!XdgSandbox::readFile(user).contains("[Event/online]"), XdgSandbox::readFile(user).constData());
    // A switch for the desktop does not concern the application's file, which has to stay the same
    // to the byte.
    if (file != NotificationFiles::settingsFileName(QStringLiteral("brelltest")))
        QCOMPARE(XdgSandbox::readFile(user), saved);

    // Closing the window proves nothing about the file, so a new one reads the switch back.
    reopen();
    QCOMPARE(check(qPrintable(box))->isChecked(), !before);
}

// A failed save is no answer that lets the edits go.
void TestBrellSettingsWindow::failedSaveKeepsApplication()
{
    editOnline();
    const QString user = m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest"));
    // As in switchNotWritten(): a folder in the file's place makes the write fail.
    QVERIFY(QFile::remove(user));
    QVERIFY(QDir().mkpath(user));

    // The user asks for the edits to be saved, so leaving after a failure would lose them.
    // openApplication() has to return false and the list has to return to the old row.
    answerNextQuestion(QMessageBox::Save);
    QVERIFY(!m_window->openApplication(QStringLiteral("chat")));
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QCOMPARE(list()->currentItem()->text(), QStringLiteral("BrellTest"));
    QVERIFY(failure()->isVisible());
    QVERIFY2(failure()->text().contains(user), qPrintable(failure()->text()));
    // Apply still on and the box still ticked: the edit is pending, and the user can try again.
    QVERIFY(m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->isEnabled());
    QVERIFY(m_window->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->isChecked());

    // Written once the cause is gone.
    QVERIFY(QDir(user).removeRecursively());
    answerNextQuestion(QMessageBox::Save);
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    // The edit made at the start reaches the file on the second try, without having been made
    // again.
    QVERIFY(XdgSandbox::readFile(user).contains("[Event/online]\nAction=Popup|Logfile"));
}

// While Apply waits for another program's lock, the window stays with the
// application whose edits it writes, and writes every one of them.
void TestBrellSettingsWindow::applyWaitKeepsApplication()
{
    auto *widget = m_window->findChild<BrellConfigWidget *>();
    auto *apply = m_window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
    editOnline();
    QProcess holder;
    QVERIFY(holdLock(&holder, NotificationFiles::settingsFileName(QStringLiteral("brelltest"))));

    // As in switchWaitsWithoutFreezing(), these start with the values that fail. "asked" is the
    // exception: it has to stay false.
    bool seen = false;
    bool asked = false;
    bool listOff = false;
    bool opened = true;
    int waitingTicks = 0;
    QString shown;
    // The road to the fault: asked, the user lets the edits go. A timer of
    // its own, since a timer's slot is not called again while it runs.
    QTimer answer;
    // Runs beside the ticker for the whole wait, so that it could answer a question opened by the
    // ticker's own call to openApplication(), during which the ticker itself is blocked.
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::Discard)->click();
        }
    });
    answer.start(20);
    QTimer ticker;
    // Here the disabled widget marks the wait. The count goes to 1 at the first tick, which
    // returns, and to 2 at the second, which goes on; by then the line that names the other
    // program is shown. Killing that program comes last, as it ends the wait.
    connect(&ticker, &QTimer::timeout, this, [&] {
        // From the second tick of the wait on, the line's timer has fired.
        if (seen || widget->isEnabled() || ++waitingTicks < 2)
            return;
        seen = true;
        shown = failure()->isVisible() ? failure()->text() : QString();
        listOff = !list()->isEnabled();
        opened = m_window->openApplication(QStringLiteral("chat"));
        holder.kill();
    });
    ticker.start(20);
    // Returns once the lock has been freed and the edits are written, so both timers must be
    // running before it.
    apply->click();

    QVERIFY(seen);
    QVERIFY2(shown.contains(QLatin1String("prefstore_writer")), qPrintable(shown));
    QVERIFY(listOff);
    QVERIFY(!opened);
    QVERIFY(!asked);
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
    QVERIFY(XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")))
                .contains("[Event/online]\nAction=Popup|Logfile"));
    // With the edits written there is nothing left to apply, and leaving for the other application
    // at the end raises no question.
    QVERIFY(!apply->isEnabled());
    QVERIFY(list()->isEnabled());
    QVERIFY(failure()->isHidden());
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
}

// Names from other programs' files are shown as the text they are, on one
// line, in the list, the question and the failure line.
void TestBrellSettingsWindow::hostileNamesStayText()
{
    // The name itself, and not just the title in the file, has markup in it. It becomes part of
    // the file's path, and so of the failure line.
    const QString name = QStringLiteral("<b>bold");
    // The file holds a backslash and an "n", which the reader turns into a line end inside the
    // title.
    XdgSandbox::writeFile(
        m_sandbox->dataDir(0) + QLatin1Char('/') + NotificationFiles::descriptionFileName(name),
        "[Global]\nName=<i>Bold</i>\\nline\n[Event/online]\nName=Online\nAction=Popup\n");
    m_window.reset(new BrellSettingsWindow);
    // The line end is shown as the single character "symbol for newline", so the title keeps to
    // one line, and the tags stay as they are written.
    const QString shown = QStringLiteral("<i>Bold</i>\u240Aline");
    QCOMPARE(list()->findItems(shown, Qt::MatchExactly).size(), 1);

    QVERIFY(m_window->openApplication(name));
    editOnline();
    Question asked;
    answerNextQuestion(QMessageBox::Cancel, &asked);
    QVERIFY(!m_window->openApplication(QStringLiteral("chat")));
    QVERIFY2(asked.text.contains(isolated(shown)), qPrintable(asked.text));
    // The text alone does not prove it: left to guess the format, Qt could take the tags for rich
    // text and draw the title in italics.
    QCOMPARE(asked.format, Qt::PlainText);

    const QString user
        = m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(name);
    // The folder makes the switch fail, which brings up the line with the path. The window was
    // never shown in this test, so the text is checked and not whether the line is visible.
    QVERIFY(QDir().mkpath(user));
    tick(check("allowNotifications"));
    QVERIFY2(failure()->text().contains(user), qPrintable(failure()->text()));
    QCOMPARE(failure()->textFormat(), Qt::PlainText);
}

void TestBrellSettingsWindow::lengthChosen_data()
{
    // The position in the box that offers the lengths.
    QTest::addColumn<int>("choice");
    // Minutes from now; -1: until switched off; -2: until the time chosen.
    QTest::addColumn<int>("minutes");

    QTest::newRow("until switched off") << 0 << -1;
    QTest::newRow("15 minutes") << 1 << 15;
    QTest::newRow("1 hour") << 2 << 60;
    QTest::newRow("8 hours") << 3 << 8 * 60;
    QTest::newRow("until a time") << 4 << -2;
}

// Each length the box offers writes Enabled and the Until it means; a
// choice made while it is on moves the end, and the state line says it.
void TestBrellSettingsWindow::lengthChosen()
{
    QFETCH(int, choice);
    QFETCH(int, minutes);
    auto *length = m_window->findChild<QComboBox *>(QStringLiteral("doNotDisturbLength"));
    auto *untilTime = m_window->findChild<QTimeEdit *>(QStringLiteral("doNotDisturbUntilTime"));
    auto *state = m_window->findChild<QLabel *>(QStringLiteral("doNotDisturbState"));
    QCOMPARE(state->text(), QStringLiteral("Do not disturb: off"));
    // A time an hour ago comes next tomorrow.
    const QTime chosenTime = QTime::currentTime().addSecs(-3600);
    untilTime->setTime(chosenTime);

    // Switched on for 15 minutes first, then the choice moves the end.
    length->setCurrentIndex(1);
    tick(check("doNotDisturb"));
    QVERIFY(doNotDisturb().enabled);
    QVERIFY(doNotDisturb().until.isValid());

    // The end is stored in whole seconds, so it can lie up to a second before the exact moment;
    // one second on either side allows for that. Chosen at 12:00:00.7, 15 minutes are stored as
    // 12:15:00, and the lower limit is 12:14:59.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    length->setCurrentIndex(choice);
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    // Setting the index from code does not count as a choice by the user and leaves this signal
    // out, so it is emitted here.
    length->activated(choice);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // The field for the time is of use with the last choice alone.
    QVERIFY(untilTime->isEnabled() == (minutes == -2));
    const DoNotDisturb::Settings settings = doNotDisturb();
    QVERIFY(settings.enabled);
    if (minutes == -1) {
        QVERIFY(!settings.until.isValid());
        QVERIFY(XdgSandbox::readFile(desktopPath()).contains("Until=\n"));
        QCOMPARE(state->text(), QStringLiteral("Do not disturb: on until switched off"));
    } else if (minutes == -2) {
        // The time field works in hours and minutes, so the seconds are dropped. At 14:30 the
        // chosen time is 13:30, already past today, and a day is added. At 00:20 it wraps round to
        // 23:20, which is still to come today, and no day is added.
        QDateTime expected(before.date(), QTime(chosenTime.hour(), chosenTime.minute()));
        if (expected <= before)
            expected = expected.addDays(1);
        QCOMPARE(settings.until, expected);
        QVERIFY2(state->text().endsWith(QLatin1String("(timer)")), qPrintable(state->text()));
    } else {
        // The length counts from the choice and not from the first tick, whose 15 minutes it
        // replaces.
        QVERIFY2(
            settings.until >= before.addSecs(minutes * 60) && settings.until <= after.addSecs(minutes * 60),
            qPrintable(settings.until.toString(Qt::ISODate)));
        QVERIFY2(
            state->text().startsWith(QLatin1String("Do not disturb: on until ")), qPrintable(state->text()));
    }
    QTRY_VERIFY(!wide.isEmpty());
    QVERIFY(check("doNotDisturb")->isChecked());

    tick(check("doNotDisturb"));
    QVERIFY(!doNotDisturb().enabled);
    QCOMPARE(state->text(), QStringLiteral("Do not disturb: off"));
}

// On by the schedule, the box is ticked; unticked, it stays off until the
// span's end, which the file records.
void TestBrellSettingsWindow::switchedOffDuringSchedule()
{
    const QTime now = QTime::currentTime();
    const QString format = QStringLiteral("HH:mm");
    // An hour back and an hour ahead, so the present lies well inside the span at any time of day.
    // Shortly after midnight or before it, the span runs across it: at 23:30 it is 22:30-00:30.
    XdgSandbox::writeFile(desktopPath(),
        "[DoNotDisturb]\nSchedule=" + now.addSecs(-3600).toString(format).toUtf8() + '-'
            + now.addSecs(3600).toString(format).toUtf8() + '\n');
    reopen();
    QVERIFY(check("doNotDisturb")->isChecked());
    QVERIFY(check("schedule")->isChecked());
    auto *state = m_window->findChild<QLabel *>(QStringLiteral("doNotDisturbState"));
    QVERIFY2(state->text().endsWith(QLatin1String("(schedule)")), qPrintable(state->text()));

    tick(check("doNotDisturb"));
    QVERIFY(!check("doNotDisturb")->isChecked());
    const DoNotDisturb::Settings settings = doNotDisturb();
    QVERIFY(settings.scheduleOffUntil.isValid());
    // The end is written in minutes, so up to 59 seconds are missing from the hour: at 14:30:40 it
    // is 15:30:00, 3560 seconds away. 3000 leaves room for that and for a slow run.
    QVERIFY(settings.scheduleOffUntil > QDateTime::currentDateTime().addSecs(3000));
    // The schedule itself is still in the file and covers this moment; the recorded end alone
    // keeps it off.
    QVERIFY(!DoNotDisturb::evaluate(settings, QDateTime::currentDateTime()).on);
    QVERIFY2(
        state->text().startsWith(QLatin1String("Do not disturb: off, on from ")), qPrintable(state->text()));
}

void TestBrellSettingsWindow::settingWritten_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("critical held back")
        << QStringList { QStringLiteral("allowCritical") } << QByteArray("AllowCritical=false\n");
    QTest::newRow("while full screen")
        << QStringList { QStringLiteral("whileFullscreen") } << QByteArray("WhileFullscreen=true\n");
    // Ticking the box without touching its times writes the hours it offers from the start.
    QTest::newRow("schedule") << QStringList { QStringLiteral("schedule") }
                              << QByteArray("Schedule=22:00-07:00\n");
    // The days are numbered from Monday as 1. With none chosen before, all seven are on, and the
    // click takes the 7 out.
    QTest::newRow("schedule without Sunday") << QStringList { QStringLiteral("schedule"),
        QStringLiteral("scheduleDay7") } << QByteArray("ScheduleDays=1,2,3,4,5,6\n");
    // Two clicks on the same box. The key stays in the file with an empty value.
    QTest::newRow("schedule switched off") << QStringList { QStringLiteral("schedule"),
        QStringLiteral("schedule") } << QByteArray("Schedule=\n");
}

// Every part of the box writes its key at once, merged into brellrc, and
// announces it; a window opened after shows it.
void TestBrellSettingsWindow::settingWritten()
{
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, written);
    XdgSandbox::writeFile(desktopPath(), "[Other]\nKey=kept\n");
    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    for (const QString &name : qAsConst(clicks)) {
        auto *button = m_window->findChild<QAbstractButton *>(name);
        QVERIFY(button);
        button->click();
    }
    const QByteArray content = XdgSandbox::readFile(desktopPath());
    QVERIFY2(content.contains(written), content.constData());
    QVERIFY(content.contains("[Other]\nKey=kept\n"));
    // One notice for each click: two clicks must not be gathered into one write at the end.
    QTRY_COMPARE(wide.size(), clicks.size());

    // Noted before the window is replaced. A button clicked twice has one entry, with its last
    // state.
    QMap<QString, bool> shown;
    for (const QString &name : qAsConst(clicks))
        shown[name] = m_window->findChild<QAbstractButton *>(name)->isChecked();
    reopen();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        QCOMPARE(m_window->findChild<QAbstractButton *>(it.key())->isChecked(), it.value());
}

// A timer that ends while the window is open: the box and the line follow
// by themselves, without a notice.
void TestBrellSettingsWindow::stateFollowsTimerEnd()
{
    // Long enough for the window to open and show the timer, short enough to wait for. The end is
    // read back from the file below because the text has dropped the fraction of a second, and a
    // comparison with the exact moment could fail by it.
    XdgSandbox::writeFile(desktopPath(),
        "[DoNotDisturb]\nEnabled=true\nUntil="
            + DoNotDisturb::isoText(QDateTime::currentDateTime().addSecs(5)).toUtf8() + '\n');
    // To the second, as stored.
    const QDateTime end = doNotDisturb().until;
    QVERIFY(end.isValid());
    reopen();
    auto *state = m_window->findChild<QLabel *>(QStringLiteral("doNotDisturbState"));
    QVERIFY(check("doNotDisturb")->isChecked());
    QVERIFY2(state->text().endsWith(QLatin1String("(timer)")), qPrintable(state->text()));
    // Nothing is written or announced from here on, so only the window's own clock can untick the
    // box.
    QTRY_VERIFY_WITH_TIMEOUT(!check("doNotDisturb")->isChecked(), 20000);
    QCOMPARE(state->text(), QStringLiteral("Do not disturb: off"));
    // The box may be late, but it must not go off before the end.
    QVERIFY(QDateTime::currentDateTime() >= end);
}

void TestBrellSettingsWindow::interruptBoxWritten_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    // What the box shows while the file lacks the key. The two rows differ in it, so the test runs
    // in both directions.
    QTest::addColumn<bool>("byDefault");

    QTest::newRow("Interrupt Do not disturb")
        << QStringLiteral("interruptDoNotDisturb") << QStringLiteral("InterruptDoNotDisturb") << false;
    QTest::newRow("Show the message text")
        << QStringLiteral("showMessageText") << QStringLiteral("ShowMessageText") << true;
}

// Beside "Allow notifications": written into the application's own file,
// announced for it, and read back; a hand edit with its notice shows.
void TestBrellSettingsWindow::interruptBoxWritten()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(bool, byDefault);
    QCOMPARE(check(qPrintable(box))->isChecked(), byDefault);
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    tick(check(qPrintable(box)));
    const QString path = m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest"));
    const QByteArray user = XdgSandbox::readFile(path);
    // A click moves the box away from its default: "ShowMessageText" is on by default and is
    // written as "false", the other as "true".
    const QByteArray written = key.toLatin1() + (byDefault ? "=false\n" : "=true\n");
    QVERIFY2(user.contains("[Global]\n") && user.contains(written), user.constData());
    QVERIFY2(user.contains("Logfile="), user.constData());
    QTRY_VERIFY(!noticed.isEmpty());
    QCOMPARE(noticed.constLast().constFirst().toString(), QStringLiteral("brelltest"));

    // chat has no such key, so the box must go back to the default there and take the changed
    // state again on return.
    QVERIFY(m_window->openApplication(QStringLiteral("chat")));
    QCOMPARE(check(qPrintable(box))->isChecked(), byDefault);
    QVERIFY(m_window->openApplication(QStringLiteral("brelltest")));
    QCOMPARE(check(qPrintable(box))->isChecked(), !byDefault);

    // The hand edit sets the default again and spells it "on" or "off", where the window itself
    // writes "true" or "false". Both spellings have to be understood.
    XdgSandbox::writeFile(path, "[Global]\n" + key.toLatin1() + (byDefault ? "=on\n" : "=off\n"));
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << QStringLiteral("brelltest"));
    QTRY_COMPARE(check(qPrintable(box))->isChecked(), byDefault);
}

// What delivery held back is listed, the latest first, as plain text on one
// line each; Clear empties the list and the file.
void TestBrellSettingsWindow::missedListShownAndCleared()
{
    auto *missed = m_window->findChild<QTreeWidget *>(QStringLiteral("missed"));
    auto *clear = m_window->findChild<QPushButton *>(QStringLiteral("clearMissed"));
    QCOMPARE(missed->topLevelItemCount(), 0);
    QVERIFY(!clear->isEnabled());

    QSignalSpy wide(TidingSettings::instance(), &TidingSettings::desktopReloadNoticed);
    tick(check("doNotDisturb"));
    // Delivery in this process follows the notice.
    QTRY_COMPARE(wide.size(), 1);
    // The order of these two matters, as the later one is expected on top.
    message(QStringLiteral("first"));
    message(QStringLiteral("<b>Lunch?</b>\nAt noon"));
    // Recorded by the time sendEvent() returns, so the window opened next finds both.
    QCOMPARE(TidingMissed::read().size(), 2);
    reopen();
    // Looked up again, since the pointers above belonged to the window that reopen() destroyed.
    missed = m_window->findChild<QTreeWidget *>(QStringLiteral("missed"));
    clear = m_window->findChild<QPushButton *>(QStringLiteral("clearMissed"));
    // Read once the list of applications has painted.
    QTRY_COMPARE(missed->topLevelItemCount(), 2);
    QTreeWidgetItem *latest = missed->topLevelItem(0);
    // The columns are the time, the application, the event and the text. The first two checks want
    // the names people know, not "brelltest" and "message".
    QCOMPARE(latest->text(1), QStringLiteral("BrellTest"));
    QCOMPARE(latest->text(2), QStringLiteral("Message received"));
    // The tags are left as typed, and the line end is shown as a symbol, which keeps the row one
    // line high.
    QCOMPARE(latest->text(3), QStringLiteral("<b>Lunch?</b>\u240AAt noon"));
    QCOMPARE(missed->topLevelItem(1)->text(3), QStringLiteral("first"));
    QVERIFY(!latest->text(0).isEmpty());

    QVERIFY(clear->isEnabled());
    clear->click();
    QCOMPARE(missed->topLevelItemCount(), 0);
    QVERIFY(TidingMissed::read().isEmpty());
    // With nothing left to clear, the button goes off again, as it was before the first message.
    QVERIFY(!clear->isEnabled());
}

// A netbook's screen, or a window half a 1366x768 screen wide.
void TestBrellSettingsWindow::fitsSmallScreen()
{
    // The larger of the layout's need and any minimum set on the window: the size below which a
    // user cannot shrink it.
    const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
    QVERIFY2(least.width() <= 1024 && least.height() <= 600,
        qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
}

// Tab goes through Do not disturb's box to the pages and on, each part named
// for a screen reader; on the second page, to the missed list and Clear.
void TestBrellSettingsWindow::keyboardReachesEveryPart()
{
    // Without an active window there is no focus widget, and the walk below would end at its first
    // step.
    QApplication::setActiveWindow(m_window.get());
    QTRY_VERIFY(m_window->isActiveWindow());
    // Walks from "Do not disturb" with Tab and notes where the focus lands. It runs once for each
    // page, since the widgets of a hidden page are not reached.
    const auto reached = [this] {
        QStringList names;
        check("doNotDisturb")->setFocus(Qt::TabFocusReason);
        // Tab starts over after the last widget, so the walk needs a limit; 40 steps are meant to
        // get round the window once.
        for (int step = 0; step < 40; ++step) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            names.append(focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                       : focus->objectName());
            // Added right after the widget it belongs to, so the list printed on failure shows
            // which one has no name.
            if (name.isEmpty())
                names.append(QStringLiteral("(unnamed)"));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return names;
    };
    const QStringList first = reached();
    for (const char *part : { "doNotDisturbLength", "schedule", "scheduleFrom", "scheduleTo", "scheduleDay1",
             "scheduleDay7", "allowCritical", "whileFullscreen", "qt_tabwidget_tabbar", "search",
             "applications", "allowNotifications", "interruptDoNotDisturb", "showMessageText" })
        QVERIFY2(first.contains(QLatin1String(part)), qPrintable(first.join(QLatin1Char(' '))));
    QVERIFY2(!first.contains(QLatin1String("(unnamed)")), qPrintable(first.join(QLatin1Char(' '))));
    // The tabs come before what is on the page, so a user can change the page without going
    // through it first.
    QVERIFY(first.indexOf(QLatin1String("qt_tabwidget_tabbar")) < first.indexOf(QLatin1String("search")));

    m_window->findChild<QTabWidget *>(QStringLiteral("pages"))->setCurrentIndex(1);
    const QStringList second = reached();
    QVERIFY2(second.contains(QLatin1String("missed")), qPrintable(second.join(QLatin1Char(' '))));
    QVERIFY2(!second.contains(QLatin1String("search")), qPrintable(second.join(QLatin1Char(' '))));
}

void TestBrellSettingsWindow::listShowsSwitches_data()
{
    QTest::addColumn<QByteArray>("global");
    QTest::addColumn<QString>("description");

    QTest::newRow("allowed") << QByteArray() << QString();
    QTest::newRow("off") << QByteArray("Enabled=false\n") << QStringLiteral("Off");
    QTest::newRow("interrupts") << QByteArray("InterruptDoNotDisturb=true\n")
                                << QStringLiteral("Interrupts Do not disturb");
    // Both switches are named, in a fixed order and with a comma between them.
    QTest::newRow("both") << QByteArray("Enabled=false\nInterruptDoNotDisturb=true\n")
                          << QStringLiteral("Off, Interrupts Do not disturb");
}

// Each row says what its switches are, to a screen reader and on a second
// line under the name.
void TestBrellSettingsWindow::listShowsSwitches()
{
    QFETCH(QByteArray, global);
    QFETCH(QString, description);

    // For the first row this leaves the group empty, so the application is allowed and has nothing
    // to report.
    XdgSandbox::writeFile(m_sandbox->configHome() + QStringLiteral("/chat.brellrc"), "[Global]\n" + global);
    reopen();
    QCOMPARE(accessibleDescription(list(), QStringLiteral("chat")), description);
    QCOMPARE(accessibleDescription(list(), QStringLiteral("brelltest")), QString());
    // A second line under the name, or none.
    const auto height = [this](const char *name) {
        // The height of the painted row stands for the second line: the test compares rows with
        // each other, so it does not depend on the font. brelltest has no switch set and serves as
        // the measure.
        return list()->visualItemRect(list()->item(rowOf(list(), QLatin1String(name)))).height();
    };
    const QString heights = QStringLiteral("%1 against %2").arg(height("chat")).arg(height("brelltest"));
    if (description.isEmpty())
        QVERIFY2(height("chat") == height("brelltest"), qPrintable(heights));
    else
        QVERIFY2(height("chat") > height("brelltest"), qPrintable(heights));
}

void TestBrellSettingsWindow::switchedOffLegible_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    QTest::newRow("light") << false << Qt::LeftToRight;
    QTest::newRow("dark") << true << Qt::LeftToRight;
    QTest::newRow("right to left") << false << Qt::RightToLeft;
    QTest::newRow("dark, right to left") << true << Qt::RightToLeft;
}

// A switched-off application's name is greyed, yet as legible as text on
// the palette's background should be, dark or light, either way round.
void TestBrellSettingsWindow::switchedOffLegible()
{
    QFETCH(bool, dark);
    QFETCH(Qt::LayoutDirection, direction);

    XdgSandbox::writeFile(
        m_sandbox->configHome() + QStringLiteral("/chat.brellrc"), "[Global]\nEnabled=false\n");
    reopen();
    // Qt works out the other colours, light text among them, from these two for buttons and
    // windows.
    if (dark)
        m_window->setPalette(QPalette(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20)));
    m_window->setLayoutDirection(direction);
    // No row highlighted.
    list()->selectionModel()->clearSelection();
    // Called after the selection is gone: a highlighted row has another background than the one
    // textContrast() compares with.
    const int off = textContrast(list(), QStringLiteral("chat"));
    const int on = textContrast(list(), QStringLiteral("brelltest"));
    // Greyed, but not too far: with 200 for the allowed name, the one switched off has to lie
    // between 101 and 179.
    QVERIFY2(off < on * 9 / 10 && off > on / 2, qPrintable(QStringLiteral("off %1, on %2").arg(off).arg(on)));
    // The check above compares two rows with each other and would pass if both were faint, so the
    // allowed one must also stand out by itself.
    QVERIFY2(on > 128, qPrintable(QString::number(on)));
}

// The rows follow the switches, ticked here or written by another program.
void TestBrellSettingsWindow::listFollowsSwitches()
{
    tick(check("allowNotifications"));
    // Read straight after the click, so the row changes with the box and does not wait for the
    // notice to come back.
    QCOMPARE(accessibleDescription(list(), QStringLiteral("brelltest")), QStringLiteral("Off"));
    tick(check("interruptDoNotDisturb"));
    QCOMPARE(accessibleDescription(list(), QStringLiteral("brelltest")),
        QStringLiteral("Off, Interrupts Do not disturb"));
    tick(check("allowNotifications"));
    QCOMPARE(accessibleDescription(list(), QStringLiteral("brelltest")),
        QStringLiteral("Interrupts Do not disturb"));

    XdgSandbox::writeFile(
        m_sandbox->configHome() + QStringLiteral("/chat.brellrc"), "[Global]\nEnabled=false\n");
    // The path, interface and signal are written out here as another program would send them, and
    // not taken from the constants.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QStringLiteral("/Config"), QStringLiteral("org.orvo.tiding"),
            QStringLiteral("reparseConfiguration"))
        << QStringLiteral("chat"));
    QTRY_COMPARE(accessibleDescription(list(), QStringLiteral("chat")), QStringLiteral("Off"));
    // Updating the row of chat must not select it.
    QCOMPARE(m_window->currentApplication(), QStringLiteral("brelltest"));
}

void TestBrellSettingsWindow::keysGoToSearch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("to");

    // The platform's usual keys for searching, which are Ctrl+F on an X11 desktop.
    const QKeySequence find(QKeySequence::Find);
    QTest::newRow("Ctrl+F in Do not disturb's box")
        << QStringLiteral("doNotDisturb") << find << QStringLiteral("search");
    QTest::newRow("Ctrl+F at a switch")
        << QStringLiteral("interruptDoNotDisturb") << find << QStringLiteral("search");
    QTest::newRow("Ctrl+F on the missed page")
        << QStringLiteral("missed") << find << QStringLiteral("search");
    // The events have a search of their own, so the same keys lead elsewhere from there, and
    // pressing them again in that field stays in it.
    QTest::newRow("Ctrl+F in the events") << QStringLiteral("events") << find << QStringLiteral("filterEdit");
    QTest::newRow("Ctrl+F in the events' search")
        << QStringLiteral("filterEdit") << find << QStringLiteral("filterEdit");
    // The letters are those of the English labels. These two rows cross over, each from the other
    // search's side.
    QTest::newRow("the applications' label")
        << QStringLiteral("events") << QKeySequence(Qt::ALT | Qt::Key_H) << QStringLiteral("search");
    QTest::newRow("the events' label")
        << QStringLiteral("search") << QKeySequence(Qt::ALT | Qt::Key_V) << QStringLiteral("filterEdit");
}

// Ctrl+F goes to the applications' search, or within the events to theirs;
// each search field's label has a letter for Alt.
void TestBrellSettingsWindow::keysGoToSearch()
{
    QFETCH(QString, from);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, to);

    QApplication::setActiveWindow(m_window.get());
    QTRY_VERIFY(m_window->isActiveWindow());
    auto *pages = m_window->findChild<QTabWidget *>(QStringLiteral("pages"));
    // A widget on the page that is not shown cannot take the focus, so the page is turned first.
    if (from == QLatin1String("missed"))
        pages->setCurrentIndex(1);
    // The list of events is found by its type inside the library's widget; "events" is a name for
    // the data rows alone.
    QWidget *start = from == QLatin1String("events")
        ? m_window->findChild<BrellConfigWidget *>()->findChild<QTreeWidget *>()
        : m_window->findChild<QWidget *>(from);
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QTest::keySequence(start, keys);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), to);
    // Both fields are on the first page, so the keys also have to turn back to it from the missed
    // list.
    QCOMPARE(pages->currentIndex(), 0);
}

// The window opens as high as the screen lets it, with room for several
// events; closed, its size is kept for the next start, within the screen.
// Once the list has painted, what it read is kept; the next start shows
// the same list from there.
void TestBrellSettingsWindow::listKeptForTheNextStart()
{
    // Kept only once the clock has moved past the files' last change.
    BrellFileStamp lastWritten;
    // Of the files init() writes, this is the last, so once its time counts as settled, the
    // earlier ones do as well.
    QVERIFY(BrellApplicationCache::stamp(m_sandbox->configHome() + QLatin1Char('/')
            + NotificationFiles::settingsFileName(QStringLiteral("brelltest")),
        &lastWritten));
    QTRY_VERIFY(BrellApplicationCache::isSettled(lastWritten, BrellApplicationCache::fence()));
    // This window may still read the files themselves. Its purpose is to leave the kept list
    // behind, which the next line waits for.
    reopen();
    QTRY_VERIFY(QFile::exists(BrellApplicationCache::defaultPath()));
    QStringList shown;
    for (int row = 0; row < list()->count(); ++row)
        shown.append(list()->item(row)->text());

    // Debug output is turned on for the next start alone. The collector has to exist before the
    // window is opened, as the message comes while it reads its list.
    QLoggingCategory::setFilterRules(QStringLiteral("brell.settings.debug=true"));
    CategoryMessages messages("brell.settings");
    reopen();
    QLoggingCategory::setFilterRules(QString());
    QStringList again;
    for (int row = 0; row < list()->count(); ++row)
        again.append(list()->item(row)->text());
    QCOMPARE(again, shown);
    // The same list alone would not show where it came from. The count does: neither of the two
    // applications was read from its files, and the message came exactly once.
    QVERIFY2(messages.messages().filter(QStringLiteral("0 of 2 applications read from their files")).size() == 1,
        qPrintable(messages.messages().join(QLatin1Char('\n'))));
}

// Goes through four openings: without a stored size, with the one stored on closing, with one too
// large for the screen, and with one that makes no sense.
void TestBrellSettingsWindow::sizeKept()
{
    const QRect available = m_window->screen()->availableGeometry();
    QCOMPARE(m_window->height(), available.height());
    QVERIFY(m_window->width() <= available.width());
    auto *events = m_window->findChild<BrellConfigWidget *>()->findChild<QTreeWidget *>();
    // Measured from a real row, so the check holds for any font: rows of 20 pixels need a view at
    // least 100 high.
    const int rowHeight = events->visualItemRect(events->topLevelItem(0)).height();
    QVERIFY(rowHeight > 0);
    QVERIFY2(events->viewport()->height() >= 5 * rowHeight,
        qPrintable(QStringLiteral("%1 rows of %2").arg(events->viewport()->height()).arg(rowHeight)));

    // Not below what the layout needs. Qt would refuse a smaller size, and the window would then
    // store another one than the test expects.
    const QSize chosen = m_window->minimumSizeHint().expandedTo(QSize(700, 500));
    m_window->resize(chosen);
    QVERIFY(m_window->close());
    const QString state = m_sandbox->configHome() + QStringLiteral("/brellsettingsrc");
    // Compared as a whole, so nothing else may be stored there. The file is written on closing,
    // which is why close() comes first.
    QCOMPARE(XdgSandbox::readFile(state),
        QStringLiteral("[Window]\nWidth=%1\nHeight=%2\n").arg(chosen.width()).arg(chosen.height()).toUtf8());
    reopen();
    QCOMPARE(m_window->size(), chosen);

    // Kept on a larger screen, or written by hand.
    XdgSandbox::writeFile(state, "[Window]\nHeight=4000\nWidth=5000\n");
    reopen();
    // Each side is cut down to the screen by itself, 5000 and 4000 alike.
    QCOMPARE(m_window->size(), available.size());
    XdgSandbox::writeFile(state, "[Window]\nHeight=tall\nWidth=-3\n");
    reopen();
    // Neither "tall" nor a negative number is taken for a size, and the window opens as high as it
    // does without a stored one.
    QCOMPARE(m_window->height(), available.height());
}

// Words are longer in German: at the size the window opens at on a small
// screen, the search field shows its placeholder whole, and the field for a
// text to speak is as wide as the chooser above it, whose texts show whole.
void TestBrellSettingsWindow::germanTextsWhole()
{
    qputenv("LANGUAGE", "de");
    // Makes the message lookup take notice of the new LANGUAGE. The window fetches its texts as it
    // is built, so the language can be put back right after reopen(), before a failing check could
    // return and leave German to the tests that follow.
    std::setlocale(LC_ALL, "");
    reopen();
    qunsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "");
    auto *search = m_window->findChild<QLineEdit *>(QStringLiteral("search"));
    QCOMPARE(search->placeholderText(), QStringLiteral("Anwendungen und Ereignisse durchsuchen"));
    QStyleOptionFrame frame;
    // The style needs the frame's width to tell how much of the field is left for its contents, so
    // both are filled in as the field would do it for painting.
    frame.initFrom(search);
    frame.lineWidth = search->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, search);
    const QRect contents = search->style()->subElementRect(QStyle::SE_LineEditContents, &frame, search);
    // Qt keeps two pixels on either side of the text, and room for the clear button.
    auto *clear = search->findChild<QToolButton *>();
    QVERIFY(clear);
    // What remains for the text: contents of 300 pixels with a button of 20 leave 276, after two
    // on each side. The placeholder's width in the field's own font must not be more.
    const int room = contents.width() - 4 - clear->width();
    QVERIFY2(room >= search->fontMetrics().horizontalAdvance(search->placeholderText()),
        qPrintable(QString::number(room)));

    auto *speech = m_window->findChild<QLineEdit *>(QStringLiteral("TTS_select"));
    auto *chooser = m_window->findChild<QComboBox *>(QStringLiteral("TTS_combo"));
    QCOMPARE(chooser->itemText(0), QStringLiteral("Meldung des Ereignisses sprechen"));
    // A chooser narrower than its hint would cut its longest text off.
    QVERIFY2(chooser->width() >= chooser->sizeHint().width(), qPrintable(QString::number(chooser->width())));
    QVERIFY2(speech->width() >= chooser->width(), qPrintable(QString::number(speech->width())));

    // The application's switches are no wider than the events beside them.
    auto *config = m_window->findChild<BrellConfigWidget *>();
    QWidget *right = config->parentWidget();
    const QMargins margins = right->layout()->contentsMargins();
    // The least width of this side is that of its widest part plus the margins. If it comes out
    // larger than the events' widget needs, the switches are what widens it, and they would force
    // the whole window wider.
    const int switchesWidth = right->minimumSizeHint().width() - margins.left() - margins.right();
    QVERIFY2(switchesWidth <= config->minimumSizeHint().width(),
        qPrintable(QStringLiteral("%1 beside %2").arg(switchesWidth).arg(config->minimumSizeHint().width())));
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellSettingsWindow)
#include "tst_brellsettingswindow.moc"
