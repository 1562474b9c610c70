/*
 * Drives an event configuration widget, and the dialog built around it, through their child
 * controls and checks the outcome in the rows of the list, in the user's settings file and in the
 * reload notices on the session bus. Before a test function runs, a new sandbox is filled with two
 * installed description files, and it is dropped afterwards; the bus listener lives through the
 * whole run and is only emptied in between. Most tests follow one path: select an event by id,
 * click boxes, save through save() or a dialog button, then read the file back with a fresh store
 * and count notices behind a marker message. Tests about waiting start a helper program that holds
 * the file's lock and look at the widget from timers that fire while save() has not returned.
 */
#include "localeenvironment.h"
#include "notificationserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <notificationgroups.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// Installed settings that most tests start from. The order alpha, beta, gamma is also the order of
// the rows. Alpha alone has a context, so configuring a context leaves one row, and gamma's log
// file is stored as a URL although tests type plain paths.
const QByteArray Description = R"([Event/alpha]
Name=Alpha
Comment=First event
Action=Sound|Popup
Sound=alpha.oga
Contexts=account

[Event/beta]
Name=Beta
Comment=Second event
Action=Popup

[Event/gamma]
Name=Gamma
Action=Logfile
Logfile=file:///tmp/gamma.log
)";

// Titles and descriptions to search in.
const QByteArray SearchDescription = R"([Event/mail]
Name=New mail
Comment=A message arrived in the inbox
Action=Popup

[Event/call]
Name=Incoming call
Comment=Someone is calling
Action=Sound

[Event/battery]
Name=Battery low
Comment=Plug in the charger soon
Action=Popup

[Event/download]
Name=Download finished
Comment=The file is saved
Action=
)";

// An application whose one event has no Sound action, so switching sounds off has nothing to
// change. Its single row also tells it apart from the three rows of the main application.
const QByteArray SilentDescription = R"([Event/quiet]
Name=Quiet
Action=Popup|Taskbar
)";

// Subscribes to the reload notice on a connection of its own, as the
// desktop's notification service would.
class NoticeListener : public QObject
{
    Q_OBJECT
public:
    NoticeListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener")))
    {
        // The empty service name accepts the signal from any sender, so the widget's notices and
        // the markers of settledCount() reach the same slot. Nothing sent before this subscription
        // is seen, which is why the listener is made before the first test.
        m_bus.connect(QString(), QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice), this, SLOT(onNotice(QString)));
    }
    ~NoticeListener() override
    {
        // Qt keeps a named connection open in a table of its own, so destroying m_bus would not
        // close it; it has to be disconnected by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    }

    bool isConnected() const
    {
        return m_bus.isConnected();
    }

    // The notices for `application` sent so far. A marker sent after them on
    // the sender's connection arrives after them, so the count is final.
    int settledCount(const QString &application)
    {
        // The counter is not set back by reset(), so each marker is a text not sent before. A
        // marker left over from an earlier count can therefore not end the wait of a later one too
        // soon.
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        QDBusMessage message = QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice));
        message.setArguments({marker});
        // Sent on sessionBus() and not on m_bus, because D-Bus keeps the order only between
        // messages of one sender. A marker sent from another connection could overtake the notices
        // to be counted.
        QDBusConnection::sessionBus().send(message);
        // Waiting runs the event loop, through which onNotice() gets called. After five seconds
        // the result is -1, a count that no test expects, so a marker that got lost shows as a
        // failed comparison and not as "no notices".
        if (!QTest::qWaitFor([&] { return m_received.contains(marker); }, 5000))
            return -1;
        // Compares whole strings, so markers and other applications' notices in the list do not
        // count. The number covers everything since the last reset(), not since the last call: a
        // test that saves twice expects 2, or checks that it is still 1.
        return m_received.count(application);
    }

public Q_SLOTS:
    // Connected by name through SLOT(), so its name and its QString parameter have to match the
    // connect() call; a mismatch would show at run time, not when compiling.
    void onNotice(const QString &application)
    {
        m_received.append(application);
    }

    // Waits for what is still on its way, then forgets everything received.
    void reset()
    {
        // Called for its wait alone; the count of the empty name is not used. Without the wait, a
        // notice sent late by one test could arrive after the clear and be counted in the next.
        settledCount(QString());
        m_received.clear();
    }

private:
    QDBusConnection m_bus;
    // Application names and markers in the order they arrived.
    QStringList m_received;
    int m_markers = 0;
};

} // namespace

// QtTest runs each private slot as a test function, in the order declared, with init() and
// cleanup() around each data row. A slot whose name ends in _data fills the table for the function
// named before that ending. The helpers stand in a plain private section, so they are not run as
// tests.
class TestBrellConfigWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void freshWidget();
    void emptyNameIsRunningApplication();
    void selectingShowsWithoutSignal();
    void editUpdatesElementAndRow();
    void switchingRowsKeepsEdits();
    void matchingEventsFirst_data();
    void matchingEventsFirst();
    void switchedOffApplication();
    void allowFromSwitchedOff_data();
    void allowFromSwitchedOff();
    void allowOutlivesCancel();
    void switchAsDeliveryReadsIt_data();
    void switchAsDeliveryReadsIt();
    void disableAllSounds_data();
    void disableAllSounds();
    void revertToDefaults_data();
    void revertToDefaults();
    void setApplicationDropsEdits();
    void destructionWritesNothing();
    void saveWritesAndNotifies();
    void currentRowIsSelected_data();
    void currentRowIsSelected();
    void viewingWritesNothing_data();
    void viewingWritesNothing();
    void widgetsKeepEachOthersEdits();
    void editorsOfOneEventKeepEachOthersActions();
    void editBackToInstalledValue();

    void failedSaveKeepsEdits();
    void laterSaveKeepsOutsideChange_data();
    void laterSaveKeepsOutsideChange();
    void waitsForLockWithoutFreezing();
    void waitingSaveKeepsItsApplication_data();
    void waitingSaveKeepsItsApplication();
    void destroyedWhileWaiting();
    void contextInheritsEventSettings();
    void logfileRoundTrip_data();
    void logfileRoundTrip();

    void dialogApplyAndCancel();
    void dialogOkWithoutEdits();
    void dialogFailedSave();
    void failureInTheUsersLanguage();
    void searchField();
    void search_data();
    void search();
    void searchReadsWholeTexts_data();
    void searchReadsWholeTexts();
    void searchKeepsCurrentEvent();
    void searchFindingNothing_data();
    void testSendsUnsavedChoices_data();
    void testSendsUnsavedChoices();
    void searchFindingNothing();
    void searchByKeyboardAlone();
    void escapeClearsSearchFirst();

private:
    QString userFile() const;
    QString readUserEntry(const QString &group, const QString &key) const;
    static QTreeWidget *list(QWidget *widget);
    static QCheckBox *check(QWidget *widget, const char *name);
    static QTreeWidgetItem *row(QWidget *widget, const QString &title);
    static QLineEdit *field(QWidget *widget, const char *name);
    void writeOutside(const QString &group, const QString &key, const QString &value) const;
    static QLineEdit *searchEdit(QWidget *widget);
    static QStringList shownTitles(QWidget *widget);
    void installSearchEvents();

    // Held by pointer so that init() can build a new one for each run; it is null from cleanup()
    // until the next init(), so helpers that ask it for paths work only inside a test function.
    std::unique_ptr<XdgSandbox> m_sandbox;
    // Made once in initTestCase() and emptied by init(), so a single bus connection serves all
    // tests.
    std::unique_ptr<NoticeListener> m_listener;
    // The application most tests configure. It is also the name of the running program, so an
    // empty application name leads to the same files.
    QString m_app;
};

void TestBrellConfigWidget::initTestCase()
{
    // Unique, since every test program of the suite shares one session bus.
    m_app = QStringLiteral("brellwidgettest%1").arg(QCoreApplication::applicationPid());
    // The widget takes the running application when it is given an empty name, and the dialog
    // tests open it that way. The name has to be set before them, and before init() builds file
    // names from m_app.
    QCoreApplication::setApplicationName(m_app);
    m_listener.reset(new NoticeListener);
    // A check that fails in initTestCase() skips the test functions. Without a connection, each
    // count of notices would only run into its five-second limit.
    QVERIFY(m_listener->isConnected());
}

void TestBrellConfigWidget::init()
{
    // Comes first so that notices still on their way from the previous test are taken in and
    // dropped before this one can cause any.
    m_listener->reset();
    m_sandbox.reset(new XdgSandbox);
    // Tests that need other installed settings for the application write this same path again,
    // before or after the widget has opened, and repeat the description's text so that its events
    // remain.
    XdgSandbox::writeFile(
        m_sandbox->dataDir(0) + QLatin1Char('/') + NotificationFiles::descriptionFileName(m_app),
        Description);
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("silent")),
        SilentDescription);
}

void TestBrellConfigWidget::cleanup()
{
    // Dropped here rather than left to init(): in reset(new ...) the new object is built before
    // the old one is destroyed, so two sandboxes would exist at once for a moment.
    m_sandbox.reset();
}

QString TestBrellConfigWidget::userFile() const
{
    // The plain path of the user's settings, so that tests can write the file, compare its bytes
    // or put a folder or a FIFO in its place without going through a store.
    return m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(m_app);
}

QString TestBrellConfigWidget::readUserEntry(const QString &group, const QString &key) const
{
    // A new store for each call, so the answer comes from the file and not from anything the
    // widget keeps in memory.
    Prefstore store(NotificationFiles::settingsFileName(m_app), Prefstore::SimpleConfig);
    // The fallback text tells an absent key from an empty one. Unticking beta's only action stores
    // an empty Action and reads as an empty string, while an event nobody changed reads as
    // "<missing>".
    return PrefstoreGroup(&store, group).readEntry(key, QStringLiteral("<missing>"));
}

QTreeWidget *TestBrellConfigWidget::list(QWidget *widget)
{
    // Finds the tree by type at any depth, so it works on the widget as well as on the dialog
    // around it.
    return widget->findChild<QTreeWidget *>();
}

QCheckBox *TestBrellConfigWidget::check(QWidget *widget, const char *name)
{
    // Callers pass an action's name followed by "_check", such as "Popup_check". The box's parent
    // widget is the editor, and its enabled state is what tests read to learn whether an event is
    // being edited.
    return widget->findChild<QCheckBox *>(QLatin1String(name));
}

QTreeWidgetItem *TestBrellConfigWidget::row(QWidget *widget, const QString &title)
{
    // Column 1 holds the title. The search for the item covers hidden rows too, so a row can be
    // read while the search field leaves it out. Filling the list again replaces the items, so
    // tests look a row up anew after setApplication() or revertToDefaults() instead of keeping the
    // pointer.
    const QList<QTreeWidgetItem *> found = list(widget)->findItems(title, Qt::MatchExactly, 1);
    return found.isEmpty() ? nullptr : found.first();
}

QLineEdit *TestBrellConfigWidget::field(QWidget *widget, const char *name)
{
    QWidget *control = widget->findChild<QWidget *>(QLatin1String(name));
    // The named control is either the line edit itself or a larger control with a line edit inside
    // it; callers get the line edit in both cases and need not know which it is.
    auto *edit = qobject_cast<QLineEdit *>(control);
    return edit ? edit : control->findChild<QLineEdit *>();
}

// Another program's save into the user's file.
void TestBrellConfigWidget::writeOutside(const QString &group, const QString &key, const QString &value) const
{
    // A store apart from the widget's, as a second program would have, so that the widget can
    // learn of the change from the file.
    Prefstore other(NotificationFiles::settingsFileName(m_app), Prefstore::SimpleConfig);
    PrefstoreGroup(&other, group).writeEntry(key, value);
    // A failed check leaves this helper only. The test is marked as failed, but the lines after
    // the call in the test still run.
    QVERIFY(other.flush());
}

QLineEdit *TestBrellConfigWidget::searchEdit(QWidget *widget)
{
    // Looked up by object name and not by type, since the editor has line edits of its own, such
    // as those inside "Sound_select" and "Logfile_select".
    return widget->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
}

QStringList TestBrellConfigWidget::shownTitles(QWidget *widget)
{
    QStringList titles;
    QTreeWidget *tree = list(widget);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // The search hides rows and leaves them in the tree, so topLevelItemCount() does not
        // change with it. What the user sees are the rows not hidden, here in list order.
        if (!tree->topLevelItem(i)->isHidden())
            titles.append(tree->topLevelItem(i)->text(1));
    }
    return titles;
}

void TestBrellConfigWidget::installSearchEvents()
{
    // Has to run before setApplication() or configure() is called with "search", since the events
    // listed then come from this file.
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("search")),
        SearchDescription);
}

static QString actionsShown(QTreeWidgetItem *item)
{
    // The row keeps its actions as text in column 0 under the user role, joined by "|" just as in
    // the settings file, for example "Sound|Popup". Comparisons therefore depend on the order of
    // the names too.
    return item->data(0, Qt::UserRole).toString();
}

void TestBrellConfigWidget::freshWidget()
{
    BrellConfigWidget widget;
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    QTreeWidget *tree = list(&widget);
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 0);
    // focusWidget() names the child that would get the focus, so this can be checked although no
    // window is shown.
    QCOMPARE(widget.focusWidget(), tree);
    QCOMPARE(QAccessible::queryAccessibleInterface(tree)->text(QAccessible::Name), QStringLiteral("Events"));
    // With no event to edit the editor as a whole is off, not merely empty.
    QVERIFY(!check(&widget, "Sound_check")->parentWidget()->isEnabled());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(widget.application(), QString());
    QVERIFY(!widget.hasUnsavedChanges());
}

void TestBrellConfigWidget::emptyNameIsRunningApplication()
{
    BrellConfigWidget widget;
    widget.setApplication(QString(), QString(), QString());
    QCOMPARE(widget.application(), QCoreApplication::applicationName());
    QCOMPARE(list(&widget)->topLevelItemCount(), 3);
    QVERIFY(row(&widget, QStringLiteral("Alpha")));

    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    // A save without any edit still counts as one: changed() is emitted and the notice is sent.
    // dialogOkWithoutEdits() expects the same of the Ok button.
    widget.save();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_listener->settledCount(m_app), 1);
}

void TestBrellConfigWidget::selectingShowsWithoutSignal()
{
    BrellConfigWidget widget;
    // Watches from before the application is set, because filling the list and the editor ticks
    // boxes as well. If that were reported as an edit, merely looking at an event would enable the
    // dialog's Apply button.
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("beta"));

    QCheckBox *popup = check(&widget, "Popup_check");
    QVERIFY(popup->parentWidget()->isEnabled());
    QVERIFY(popup->isChecked());
    QVERIFY(!check(&widget, "Sound_check")->isChecked());
    QCOMPARE(list(&widget)->currentItem(), row(&widget, QStringLiteral("Beta")));
    QCOMPARE(changed.count(), 0);
}

void TestBrellConfigWidget::editUpdatesElementAndRow()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    QTreeWidgetItem *alpha = row(&widget, QStringLiteral("Alpha"));

    QStringList seenByReceiver;
    // Reads the row from inside the signal, which pins down the order of steps: a receiver of
    // changed() still finds the old actions in the list.
    connect(&widget, &BrellConfigWidget::changed, this, [&] { seenByReceiver.append(actionsShown(alpha)); });
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    QSignalSpy repainted(list(&widget)->model(), &QAbstractItemModel::dataChanged);

    // Alpha starts with Sound|Popup, so this click leaves Sound.
    check(&widget, "Popup_check")->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    // The signal comes before the element and the row are updated.
    QCOMPARE(seenByReceiver, QStringList{QStringLiteral("Sound|Popup")});
    QCOMPARE(actionsShown(alpha), QStringLiteral("Sound"));
    // One change in the model, for one cell. The index checked next shows that it is alpha's cell
    // in column 0, so no other row is redrawn for this edit.
    QCOMPARE(repainted.count(), 1);
    const QModelIndex index = repainted.at(0).at(0).toModelIndex();
    QCOMPARE(index.row(), list(&widget)->indexOfTopLevelItem(alpha));
    QCOMPARE(index.column(), 0);

    // A log file's name is not part of what the row shows. The edit is therefore reported by
    // changed(), but the list's model stays quiet. setText() replaces the text in one step, so one
    // more signal is expected and not one for each letter.
    widget.findChild<QWidget *>(QStringLiteral("Logfile_select"))->findChild<QLineEdit *>()->setText(
        QStringLiteral("/tmp/x.log"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(repainted.count(), 1);
}

void TestBrellConfigWidget::switchingRowsKeepsEdits()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    check(&widget, "Sound_check")->click();
    // Set up after the click, so it counts only what changing rows causes, which should be
    // nothing.
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    widget.selectEvent(QStringLiteral("beta"));
    QVERIFY(check(&widget, "Popup_check")->isChecked());
    QVERIFY(!check(&widget, "Sound_check")->isChecked());
    // The edit belongs to the event and not to the editor: alpha's row shows Popup alone while the
    // editor is already filled from beta, and going back to alpha finds Sound still unticked.
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Popup"));

    widget.selectEvent(QStringLiteral("alpha"));
    QVERIFY(!check(&widget, "Sound_check")->isChecked());
    QVERIFY(check(&widget, "Popup_check")->isChecked());
    QCOMPARE(changed.count(), 0);
}

// Events whose title or description contains the text come first, whatever the letter case, and
// both groups keep the files' order. "second" finds only Beta's description and gives Beta, Alpha,
// Gamma. "event" finds Alpha and Beta, which lead already, so nothing moves.
void TestBrellConfigWidget::matchingEventsFirst_data()
{
    // Searched one after the other, the last one's order checked.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("order");

    const QStringList unchanged { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
    const QStringList gammaFirst { QStringLiteral("Gamma"), QStringLiteral("Alpha"), QStringLiteral("Beta") };
    QTest::newRow("empty") << QStringList { QString() } << unchanged;
    QTest::newRow("nothing matches") << QStringList { QStringLiteral("zebra") } << unchanged;
    QTest::newRow("everything matches") << QStringList { QStringLiteral("a") } << unchanged;
    QTest::newRow("title, other case") << QStringList { QStringLiteral("GAMMA") } << gammaFirst;
    QTest::newRow("descriptions, in their order") << QStringList { QStringLiteral("event") } << unchanged;
    QTest::newRow("one description") << QStringList { QStringLiteral("second") }
                                     << QStringList { QStringLiteral("Beta"), QStringLiteral("Alpha"),
                                            QStringLiteral("Gamma") };
    QTest::newRow("emptied after a search")
        << QStringList { QStringLiteral("GAMMA"), QString() } << unchanged;
    // After "second" the order is Beta, Alpha, Gamma. Sorting that again for "GAMMA" would give
    // Gamma, Beta, Alpha; the expected Gamma, Alpha, Beta shows that sorting starts from the
    // files' order and not from the one on show.
    QTest::newRow("the others in the files' order, whatever came before")
        << QStringList { QStringLiteral("second"), QStringLiteral("GAMMA") } << gammaFirst;
}

// Reordered with the edit of the selected row and the selection kept.
void TestBrellConfigWidget::matchingEventsFirst()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, order);
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    // Leaves alpha with Sound and an unsaved edit, which has to survive having its row moved.
    check(&widget, "Popup_check")->click();
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    for (const QString &text : qAsConst(texts))
        widget.showMatchingEventsFirst(text);
    QStringList titles;
    for (int i = 0; i < list(&widget)->topLevelItemCount(); ++i)
        titles.append(list(&widget)->topLevelItem(i)->text(1));
    QCOMPARE(titles, order);
    QCOMPARE(list(&widget)->currentItem(), row(&widget, QStringLiteral("Alpha")));
    QVERIFY(!check(&widget, "Popup_check")->isChecked());
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound"));
    // The order of rows is not a setting, so changing it must not look like an edit.
    QCOMPARE(changed.count(), 0);
    // Found by id after the move.
    widget.selectEvent(QStringLiteral("gamma"));
    QCOMPARE(list(&widget)->currentItem(), row(&widget, QStringLiteral("Gamma")));
    // The edit still reaches alpha's group in the file, so the move has not parted the row from
    // the settings it stands for.
    QVERIFY(widget.save());
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("Sound"));
}

// Greyed with the reason while the user's switch is off, from the start and
// as soon as the notice for the application says it changed.
void TestBrellConfigWidget::switchedOffApplication()
{
    XdgSandbox::writeFile(userFile(), "[Global]\nEnabled=false\n");
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    // isVisible() is true only if all parents are shown as well, so the widget has to be on screen
    // before the label is checked.
    widget.show();
    auto *reason = widget.findChild<QLabel *>(QStringLiteral("switchedOff"));
    QVERIFY(reason);
    QVERIFY(reason->isVisible());
    QVERIFY(!list(&widget)->isEnabled());
    // An event can be selected while the list is off. The editor shows it with its boxes disabled,
    // and it is still the selected one when the switch goes on again below.
    widget.selectEvent(QStringLiteral("beta"));
    QVERIFY(!check(&widget, "Popup_check")->isEnabled());

    // The file changes first and the notice follows, since the notice carries only the
    // application's name and the new state has to be read from the file.
    XdgSandbox::writeFile(userFile(), "[Global]\nEnabled=true\n");
    // A notice for another application changes nothing.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << QStringLiteral("silent"));
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << m_app);
    // The notice travels over the bus and arrives through the event loop, so the state is polled
    // here and not compared at once.
    QTRY_VERIFY(list(&widget)->isEnabled());
    QVERIFY(!reason->isVisible());
    QVERIFY(check(&widget, "Popup_check")->isEnabled());
    QVERIFY(check(&widget, "Popup_check")->isChecked());
}

void TestBrellConfigWidget::allowFromSwitchedOff_data()
{
    QTest::addColumn<QString>("switchedOffBy");
    QTest::addColumn<bool>("lockHeld");

    QTest::newRow("the user") << QStringLiteral("user") << false;
    QTest::newRow("the description file") << QStringLiteral("description") << false;
    QTest::newRow("the user, while another program writes") << QStringLiteral("user") << true;
}

// The button beside the line writes the switch into the user's file at once,
// keeps what else the file holds and the unsaved edits, and tells delivery.
void TestBrellConfigWidget::allowFromSwitchedOff()
{
    QFETCH(QString, switchedOffBy);
    QFETCH(bool, lockHeld);

    // The user's file also holds an action for alpha, to be found unchanged after the button has
    // written the switch. In the other case the application is switched off by its description
    // file and the user has no file yet, so allowing has to create one that overrules the
    // description.
    if (switchedOffBy == QLatin1String("user"))
        XdgSandbox::writeFile(userFile(), "[Global]\nEnabled=false\n\n[Event/alpha]\nAction=Sound\n");
    else
        XdgSandbox::writeFile(
            m_sandbox->dataDir(0) + QLatin1Char('/') + NotificationFiles::descriptionFileName(m_app),
            Description + "[Global]\nEnabled=false\n");
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.show();
    auto *allow = widget.findChild<QPushButton *>(QStringLiteral("allowNotifications"));
    QVERIFY(allow);
    QVERIFY(allow->isVisible());
    // The ampersand makes W the letter that works with Alt.
    QCOMPARE(allow->text(), QStringLiteral("Allo&w notifications"));

    QProcess holder;
    if (lockHeld) {
        holder.start(QStringLiteral(PREFSTORE_WRITER),
            { QStringLiteral("--hold-for"), QStringLiteral("500"),
                NotificationFiles::settingsFileName(m_app) });
        QVERIFY(holder.waitForReadyRead(20000));
        // The helper prints this line once it has the lock. Clicking before that could let the
        // button write first, and there would be no wait to observe.
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));
    }
    // Seen from within a wait: the button is off meanwhile.
    bool offWhileWaiting = false;
    QTimer ticker;
    connect(
        &ticker, &QTimer::timeout, this, [&] { offWhileWaiting = offWhileWaiting || !allow->isEnabled(); });
    ticker.start(10);
    allow->click();
    ticker.stop();
    // The timer can see the button off only if click() runs the event loop before it returns.
    // Without the helper there is no wait, and the flag stays false.
    QCOMPARE(offWhileWaiting, lockHeld);
    QVERIFY(allow->isEnabled());

    // Asks through the function that reads the switch from the files, so the check does not depend
    // on what the widget displays.
    QVERIFY(NotificationSwitches::applicationEnabled(m_app));
    if (switchedOffBy == QLatin1String("user"))
        QCOMPARE(readUserEntry(
                     NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
            QStringLiteral("Sound"));
    QVERIFY(!allow->isVisible());
    QVERIFY(!widget.findChild<QLabel *>(QStringLiteral("switchedOff"))->isVisible());
    QVERIFY(list(&widget)->isEnabled());
    QTRY_COMPARE(m_listener->settledCount(m_app), 1);
    // Destroying a QProcess kills a program that is still running, so the helper is given time to
    // end by itself.
    if (holder.state() != QProcess::NotRunning)
        QVERIFY(holder.waitForFinished(20000));
}

// In the dialog, Allow notifications is written at once and says so; Cancel
// drops the events' edits made after it and leaves the switch as it is.
void TestBrellConfigWidget::allowOutlivesCancel()
{
    XdgSandbox::writeFile(userFile(), "[Global]\nEnabled=false\n");
    // configure() puts the widget into a new dialog and returns the widget. Closing the dialog
    // deletes both, which the QPointer shows by becoming null.
    QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
    auto *allow = widget->findChild<QPushButton *>(QStringLiteral("allowNotifications"));
    auto *atOnce = widget->findChild<QLabel *>(QStringLiteral("allowsAtOnce"));
    QTRY_VERIFY(atOnce->isVisible());
    QCOMPARE(atOnce->text(), QStringLiteral("Allowing them takes effect at once."));
    // The button carries the line as its accessible description, so that a screen reader tells it
    // together with the button.
    QCOMPARE(QAccessible::queryAccessibleInterface(allow)->text(QAccessible::Description), atOnce->text());

    allow->click();
    QVERIFY(!atOnce->isVisible());
    widget->selectEvent(QStringLiteral("beta"));
    // Now there is one change already in the file, the switch, and one that is pending, beta's
    // Taskbar. Cancel has to drop the second and leave the first.
    check(widget, "Taskbar_check")->click();
    widget->window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(widget.isNull());
    QVERIFY(NotificationSwitches::applicationEnabled(m_app));
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("<missing>"));
}

// Three layers can hold the switch: the description file, the system's configuration over it and
// the user's file over both. Each row writes one of them after the widget has opened, and
// "enabled" is the answer expected then.
void TestBrellConfigWidget::switchAsDeliveryReadsIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("the description file switches off")
        << QStringLiteral("description") << QByteArray("[Global]\nEnabled=false\n") << false;
    QTest::newRow("the system's configuration switches off")
        << QStringLiteral("system") << QByteArray("[Global]\nEnabled=false\n") << false;
    QTest::newRow("the user's file allows over them")
        << QStringLiteral("user") << QByteArray("[Global]\nEnabled=true\n") << true;
}

// Read from the user's file over the system's and the description files,
// at the start and on the notice: delivery holds back what the widget shows
// switched off, and nothing else.
void TestBrellConfigWidget::switchAsDeliveryReadsIt()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    const QString description
        = m_sandbox->dataDir(0) + QLatin1Char('/') + NotificationFiles::descriptionFileName(m_app);
    const QString system
        = m_sandbox->configDir() + QLatin1Char('/') + NotificationFiles::settingsFileName(m_app);
    // In the user's row both lower layers are switched off beforehand, so "enabled" can come only
    // from the user's file overruling them.
    if (file == QLatin1String("user")) {
        XdgSandbox::writeFile(description, Description + "[Global]\nEnabled=false\n");
        XdgSandbox::writeFile(system, "[Global]\nEnabled=false\n");
    }
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.show();
    auto *reason = widget.findChild<QLabel *>(QStringLiteral("switchedOff"));
    // Only the user's row has anything switched off before the widget opens; the others start
    // allowed and are switched off below.
    QCOMPARE(reason->isVisible(), file == QLatin1String("user"));

    // The description file has to keep its events, so the switch is appended to their text. The
    // other two files may consist of the switch alone.
    if (file == QLatin1String("description"))
        XdgSandbox::writeFile(description, Description + content);
    else
        XdgSandbox::writeFile(file == QLatin1String("system") ? system : userFile(), content);
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
            QLatin1String(NotificationNotices::NoticeInterface),
            QLatin1String(NotificationNotices::ApplicationNotice))
        << m_app);
    QTRY_COMPARE(list(&widget)->isEnabled(), enabled);
    QCOMPARE(reason->isVisible(), !enabled);

    // A widget opened now gets no notice and has to reach the same answer from the files when it
    // starts.
    BrellConfigWidget opened;
    opened.setApplication(m_app, QString(), QString());
    QCOMPARE(list(&opened)->isEnabled(), enabled);
}

void TestBrellConfigWidget::disableAllSounds_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<int>("emissions");
    QTest::addColumn<QStringList>("shownAfter");

    // Only alpha has a sound: Sound|Popup becomes Popup, while Popup and Logfile stay as they are.
    QTest::newRow("sound in the selected event") << QString() << 1
                                                 << QStringList{QStringLiteral("Popup"), QStringLiteral("Popup"),
                                                                QStringLiteral("Logfile")};
    QTest::newRow("no sound anywhere") << QStringLiteral("silent") << 0
                                       << QStringList{QStringLiteral("Popup|Taskbar")};
}

void TestBrellConfigWidget::disableAllSounds()
{
    QFETCH(QString, application);
    QFETCH(int, emissions);
    QFETCH(QStringList, shownAfter);

    BrellConfigWidget widget;
    widget.setApplication(application.isEmpty() ? m_app : application, QString(), QString());
    QTreeWidget *tree = list(&widget);
    // The first row is edited while the sounds go off, so the editor's own box has to follow, not
    // just the text in the rows.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Read beforehand, since a box that was unticked from the start would let the check after the
    // call pass without proving anything.
    const bool soundBefore = check(&widget, "Sound_check")->isChecked();
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    QSignalSpy repainted(tree->model(), &QAbstractItemModel::dataChanged);

    widget.disableAllSounds();

    QCOMPARE(changed.count(), emissions);
    QCOMPARE(widget.hasUnsavedChanges(), emissions > 0);
    if (emissions) {
        QVERIFY(soundBefore);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
    } else {
        // Nothing to switch off means no signal, no unsaved change and no row redrawn.
        QCOMPARE(repainted.count(), 0);
    }
    QVERIFY(!check(&widget, "Sound_check")->isChecked());
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shown.append(actionsShown(tree->topLevelItem(i)));
    QCOMPARE(shown, shownAfter);
}

void TestBrellConfigWidget::revertToDefaults_data()
{
    QTest::addColumn<bool>("userOverride");
    QTest::newRow("user's file overrides alpha") << true;
    QTest::newRow("already at defaults") << false;
}

void TestBrellConfigWidget::revertToDefaults()
{
    QFETCH(bool, userOverride);
    const QByteArray userContent = "[Event/alpha]\nAction=Taskbar\n";
    if (userOverride)
        XdgSandbox::writeFile(userFile(), userContent);

    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    // An unsaved tick on top of what the files say. Reverting has to drop both this and the user's
    // stored Taskbar.
    check(&widget, "Execute_check")->click();
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    widget.revertToDefaults();

    // Reverting is an unsaved change of its own and is reported once, also when the user had
    // nothing stored.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QTreeWidget *tree = list(&widget);
    // The list is filled anew, so no row is current and the editor is off until an event is
    // selected again.
    QVERIFY(!tree->currentItem());
    QCheckBox *execute = check(&widget, "Execute_check");
    QVERIFY(!execute->parentWidget()->isEnabled());
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));
    // Until save() only the display goes back to the defaults. The user's file is still what it
    // was, or still absent, which reads as empty here.
    QCOMPARE(XdgSandbox::readFile(userFile()), userOverride ? userContent : QByteArray());

    // The editor's element died with its row: a later edit reaches no element.
    execute->setChecked(!execute->isChecked());
    // setChecked() works on a disabled box, where click() would do nothing. The edit is still
    // signalled, but alpha's row below keeps its actions.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));

    // Saving a revert removes the user's key; it does not write the default value in its place. A
    // later change of the installed default can thus take effect.
    widget.save();
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("<missing>"));
}

void TestBrellConfigWidget::setApplicationDropsEdits()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    check(&widget, "Sound_check")->click();
    QVERIFY(widget.hasUnsavedChanges());
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    // The name is the one already set, yet the call is not skipped: the events are read anew, the
    // edit is gone and nothing is selected.
    widget.setApplication(m_app, QString(), QString());

    QVERIFY(!widget.hasUnsavedChanges());
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));
    QVERIFY(!check(&widget, "Sound_check")->parentWidget()->isEnabled());
    QCOMPARE(changed.count(), 0);
    widget.save();
    // A save with nothing to write does not create the user's file, and the dropped edit is not in
    // it either.
    QVERIFY(!QFile::exists(userFile()));
}

void TestBrellConfigWidget::destructionWritesNothing()
{
    {
        BrellConfigWidget widget;
        widget.setApplication(m_app, QString(), QString());
        widget.selectEvent(QStringLiteral("alpha"));
        check(&widget, "Sound_check")->click();
        // By the end of the block the widget holds an edit and a revert, both unsaved. Destroying
        // it has to discard them; writing is left to save().
        widget.revertToDefaults();
    }
    QVERIFY(!QFile::exists(userFile()));
}

void TestBrellConfigWidget::saveWritesAndNotifies()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("gamma"));
    check(&widget, "Taskbar_check")->click();
    QVERIFY(widget.hasUnsavedChanges());
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);

    widget.save();

    QCOMPARE(changed.count(), 1);
    // The argument tells whether unsaved changes remain, so a save that worked ends with false,
    // where an edit sends true.
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QVERIFY(!widget.hasUnsavedChanges());
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("gamma")), QStringLiteral("Action")),
        QStringLiteral("Logfile|Taskbar"));
    // Only what the user changed is written.
    QCOMPARE(XdgSandbox::readFile(userFile()), QByteArray("[Event/gamma]\nAction=Logfile|Taskbar\n"));
    // The user can go on editing.
    QCOMPARE(list(&widget)->currentItem(), row(&widget, QStringLiteral("Gamma")));
}

void TestBrellConfigWidget::failedSaveKeepsEdits()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("gamma"));
    check(&widget, "Taskbar_check")->click();
    // A folder where the file belongs stops the write, for root too.
    QVERIFY(QDir().mkpath(userFile() + QStringLiteral("/blocker")));
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    QSignalSpy failed(&widget, &BrellConfigWidget::saveFailed);

    QVERIFY(!widget.save());
    // No changed(false) after a failure: a receiver would take it to mean that all is saved and,
    // like the dialog, switch its Apply button off.
    QCOMPARE(changed.count(), 0);
    QVERIFY(widget.hasUnsavedChanges());
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(userFile()), qPrintable(failed.at(0).at(0).toString()));
    // Nothing was written, so delivery has nothing new to read and gets no notice.
    QCOMPARE(m_listener->settledCount(m_app), 0);

    // Edits made after the failure join the kept ones.
    widget.selectEvent(QStringLiteral("beta"));
    // Popup is beta's only action. Unticking it leaves an empty list, which is stored as an empty
    // Action and not left out, since a missing key would bring the installed Popup back.
    check(&widget, "Popup_check")->click();
    QVERIFY(QDir(userFile()).removeRecursively());
    QVERIFY(widget.save());
    QCOMPARE(failed.count(), 1);
    // One from the click on Popup and one from the save that worked. The failed save added none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("gamma")), QStringLiteral("Action")),
        QStringLiteral("Logfile|Taskbar"));
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QString());
}

void TestBrellConfigWidget::laterSaveKeepsOutsideChange_data()
{
    QTest::addColumn<bool>("throughDialog");
    QTest::newRow("save()") << false;
    QTest::newRow("the dialog's Apply") << true;
}

void TestBrellConfigWidget::laterSaveKeepsOutsideChange()
{
    QFETCH(bool, throughDialog);
    // Owns the widget only in the plain case. In the other case the widget belongs to its dialog
    // and goes with it, so the code below uses the QPointer for both.
    std::unique_ptr<BrellConfigWidget> own;
    QPointer<BrellConfigWidget> widget;
    QPushButton *apply = nullptr;
    if (throughDialog) {
        widget = BrellConfigWidget::configure(nullptr, QString());
        apply = widget->window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
    } else {
        own.reset(new BrellConfigWidget);
        own->setApplication(m_app, QString(), QString());
        widget = own.get();
    }
    auto save = [&] {
        if (apply) {
            // Apply is on only while something is unsaved, so each save through the dialog also
            // checks that the edit before it was noticed and that the save cleared it.
            QVERIFY(apply->isEnabled());
            apply->click();
            QVERIFY(!apply->isEnabled());
        } else {
            QVERIFY(widget->save());
        }
    };

    widget->selectEvent(QStringLiteral("alpha"));
    check(widget, "Taskbar_check")->click();
    save();
    // Alpha was saved just before, so it is no longer an edit of this widget. The next save, made
    // for beta, must not write the Sound|Popup|Taskbar it remembers over the values put in here.
    writeOutside(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action"),
        QStringLiteral("Execute"));
    writeOutside(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Sound"),
        QStringLiteral("other.oga"));
    widget->selectEvent(QStringLiteral("beta"));
    check(widget, "Sound_check")->click();
    save();

    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("Execute"));
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Sound")),
        QStringLiteral("other.oga"));
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Sound|Popup"));
    // What nobody edited shows what the file holds now.
    QCOMPARE(actionsShown(row(widget, QStringLiteral("Alpha"))), QStringLiteral("Execute"));
    // After the save the editor shows the other program's action and sound too, not only the row
    // in the list.
    widget->selectEvent(QStringLiteral("alpha"));
    QVERIFY(check(widget, "Execute_check")->isChecked());
    QCOMPARE(field(widget, "Sound_select")->text(), QStringLiteral("other.oga"));

    // Also for the event on show while the other program saved: its actions
    // join the one ticked here.
    writeOutside(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action"),
        QStringLiteral("Popup"));
    // The editor still shows Execute, while the file now says Popup. Only the difference made
    // here, Logfile added, is applied to what the file holds, which gives Popup|Logfile and not
    // Execute|Logfile.
    check(widget, "Logfile_check")->click();
    save();
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("Popup|Logfile"));
    if (throughDialog)
        widget->window()->close();
}

void TestBrellConfigWidget::waitsForLockWithoutFreezing()
{
    QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
    QWidget *dialog = widget->window();
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("saveFailure"));
    widget->selectEvent(QStringLiteral("beta"));
    check(widget, "Taskbar_check")->click();

    QProcess holder;
    // The helper gives the lock up by itself after the time given to it, so the save that waits
    // for it can succeed.
    holder.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--hold-for"), QStringLiteral("2000"), NotificationFiles::settingsFileName(m_app) });
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    // Seen from a timer within the wait: the dialog says so, its buttons
    // are off, and another save writes nothing twice.
    int ticks = 0;
    QString shown;
    bool buttonsOff = false;
    bool secondSave = true;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Ticks before the message appears are ignored. The first one after that does the checks,
        // and later ones are merely counted, as a sign that the event loop goes on running during
        // the wait.
        if (!message->isVisible())
            return;
        if (ticks++ > 0)
            return;
        shown = message->text();
        buttonsOff = true;
        // One enabled button is enough to make the result false.
        for (QAbstractButton *button : buttons->buttons())
            buttonsOff = buttonsOff && !button->isEnabled();
        // A save() called from within a waiting one is refused with false. It emits no
        // saveFailed(), since the first one is still going to write the edits.
        secondSave = widget->save();
        // Escape normally closes a dialog. Here that would delete the widget while its save() is
        // still running.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ticker.start(20);
    QSignalSpy failed(widget.data(), &BrellConfigWidget::saveFailed);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(widget->save());
    const qint64 elapsed = waited.elapsed();
    qInfo("saved after %lld ms, %d timer ticks meanwhile", elapsed, ticks);

    QVERIFY(ticks > 0);
    QVERIFY2(shown.startsWith(QStringLiteral("Waiting for ")), qPrintable(shown));
    // The message names the program that holds the lock, so the user knows what is being waited
    // for.
    QVERIFY2(shown.contains(QStringLiteral("prefstore_writer")), qPrintable(shown));
    QVERIFY(buttonsOff);
    QVERIFY(!secondSave);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Popup|Taskbar"));
    // Two calls of save(), but one write and one notice.
    QCOMPARE(m_listener->settledCount(m_app), 1);
    // Escape during the wait did not close it; afterwards all is as before.
    QVERIFY(dialog->isVisible());
    QVERIFY(message->isHidden());
    QVERIFY(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isEnabled());
    // Apply stays off while Ok and Cancel come back, because nothing is unsaved any more.
    QVERIFY(!buttons->button(QDialogButtonBox::Apply)->isEnabled());
    QVERIFY(widget->isEnabled());
    QTRY_COMPARE(holder.state(), QProcess::NotRunning);
    QCOMPARE(holder.exitCode(), 0);
    dialog->close();
}

void TestBrellConfigWidget::waitingSaveKeepsItsApplication_data()
{
    // Beta is Popup, and Taskbar is ticked before the save. With "edit", Sound is ticked during
    // the wait and goes into the same write; with "setApplication", the call is ignored and the
    // file gets Popup|Taskbar.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("betaAction");

    QTest::newRow("an edit goes with it") << QStringLiteral("edit") << QStringLiteral("Sound|Popup|Taskbar");
    QTest::newRow("another application is refused")
        << QStringLiteral("setApplication") << QStringLiteral("Popup|Taskbar");
}

// What a program does while save() waits for another writer's lock: the
// save writes what was edited, to the application it was edited for.
void TestBrellConfigWidget::waitingSaveKeepsItsApplication()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, betaAction);
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("beta"));
    check(&widget, "Taskbar_check")->click();
    QProcess holder;
    // Started without a time limit, so the lock is held until the timer below kills the helper.
    // What the timer does first therefore falls inside the wait.
    holder.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--hold"), NotificationFiles::settingsFileName(m_app) });
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    // The widget is disabled while it waits; the wait ends with the holder.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Does nothing while the widget is still enabled, as save() has not begun to wait then,
        // nor once the helper is known to have ended.
        if (widget.isEnabled() || holder.state() == QProcess::NotRunning)
            return;
        // setChecked() because the widget is disabled during the wait, and click() has no effect
        // on a disabled box.
        if (meanwhile == QLatin1String("edit"))
            check(&widget, "Sound_check")->setChecked(true);
        else
            widget.setApplication(QStringLiteral("silent"), QString(), QString());
        holder.kill();
    });
    ticker.start(20);
    QSignalSpy changed(&widget, &BrellConfigWidget::changed);
    QVERIFY(widget.save());
    // The lock is free once the holder has died, which QProcess may hear of later.
    QTRY_COMPARE(holder.state(), QProcess::NotRunning);

    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        betaAction);
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(changed.constLast().constFirst().toBool(), false);
    // Still the three events of the first application: the request for "silent" was refused and
    // has not been kept for later either.
    QCOMPARE(list(&widget)->topLevelItemCount(), 3);
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Beta"))), betaAction);
    // Once the save is over, the widget follows again.
    widget.setApplication(QStringLiteral("silent"), QString(), QString());
    QCOMPARE(list(&widget)->topLevelItemCount(), 1);
}

void TestBrellConfigWidget::destroyedWhileWaiting()
{
    // A plain pointer, since the timer below deletes the widget while save() is running; it must
    // not be used after save() has returned.
    auto *widget = new BrellConfigWidget;
    widget->setApplication(m_app, QString(), QString());
    widget->selectEvent(QStringLiteral("beta"));
    check(widget, "Taskbar_check")->click();
    QProcess holder;
    holder.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--hold"), NotificationFiles::settingsFileName(m_app) });
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    // The application deletes the widget while its save() waits: the wait
    // ends at once, and nothing is written.
    QTimer::singleShot(100, this, [widget] { delete widget; });
    QElapsedTimer waited;
    waited.start();
    // The object goes away while its own member function is on the stack. save() has to notice
    // that and return false without touching the widget again.
    QVERIFY(!widget->save());
    qInfo("save() returned %lld ms after it began", waited.elapsed());
    // A wide bound: the deletion comes after 100 ms, while the helper keeps the lock until it is
    // killed below, so save() cannot have returned because the lock came free.
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!QFile::exists(userFile()));
    holder.kill();
    QVERIFY(holder.waitForFinished());
}

void TestBrellConfigWidget::contextInheritsEventSettings()
{
    BrellConfigWidget widget;
    widget.setApplication(m_app, QStringLiteral("account"), QStringLiteral("home"));
    // Only alpha lists "account" among its contexts, so the other two events are left out. The
    // row's id joins event, context and value, as in "alpha/account/home".
    QCOMPARE(list(&widget)->topLevelItemCount(), 1);
    const QString id = QStringLiteral("alpha/account/home");
    const QString group = NotificationGroups::eventGroupName(id);
    widget.selectEvent(id);
    // No settings of its own: it shows the event's, as delivery uses them.
    QVERIFY(check(&widget, "Sound_check")->isChecked());
    QVERIFY(check(&widget, "Popup_check")->isChecked());
    QCOMPARE(field(&widget, "Sound_select")->text(), QStringLiteral("alpha.oga"));
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));

    // Viewing, and a tick undone, write nothing for it.
    check(&widget, "Taskbar_check")->click();
    check(&widget, "Taskbar_check")->click();
    field(&widget, "Sound_select")->setText(QStringLiteral("x.oga"));
    field(&widget, "Sound_select")->setText(QStringLiteral("alpha.oga"));
    QVERIFY(widget.save());
    QVERIFY(!QFile::exists(userFile()));

    // A real edit starts from what was shown, and writes only itself.
    check(&widget, "Taskbar_check")->click();
    QVERIFY(widget.save());
    // Action holds the inherited Sound|Popup together with the new tick. Sound is not copied along
    // with it, so the context goes on following the event's sound, as the next step checks.
    QCOMPARE(XdgSandbox::readFile(userFile()),
        QByteArray("[Event/alpha/account/home]\nAction=Sound|Popup|Taskbar\n"));

    // The event's own settings change later: the context follows where it
    // sets nothing itself.
    writeOutside(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Sound"),
        QStringLiteral("later.oga"));
    widget.setApplication(m_app, QStringLiteral("account"), QStringLiteral("home"));
    widget.selectEvent(id);
    // The sound comes from the event, changed in the meantime, and the ticked Taskbar from the
    // context's own group: the two are combined key by key.
    QCOMPARE(field(&widget, "Sound_select")->text(), QStringLiteral("later.oga"));
    QVERIFY(check(&widget, "Taskbar_check")->isChecked());

    // Back to the defaults: the context's own keys go, and it inherits again.
    widget.revertToDefaults();
    QVERIFY(widget.save());
    QCOMPARE(readUserEntry(group, QStringLiteral("Action")), QStringLiteral("<missing>"));
    // Reverting a context reaches its own group alone; what the user's file says about the event
    // itself stays.
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Sound")),
        QStringLiteral("later.oga"));
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));
}

void TestBrellConfigWidget::logfileRoundTrip_data()
{
    // "stored" is in the user's file beforehand and "typed" goes into the field; an empty one
    // skips that step. If nothing is typed, the stored text has to come through a save as it was,
    // even where the field shows it differently: ~/x.log appears under the home folder but stays
    // ~/x.log in the file.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");

    // @HOME@ stands for the home folder.
    QTest::newRow("~/ typed is the home folder")
        << QByteArray() << QString() << QStringLiteral("~/x.log") << QStringLiteral("file://@HOME@/x.log");
    QTest::newRow("~/ written by hand shows as the home folder")
        << QByteArray("~/x.log") << QStringLiteral("@HOME@/x.log") << QString() << QStringLiteral("~/x.log");
    // A stored value that is a plain path and not a URL is taken literally, so %20 in it does not
    // turn into a blank.
    QTest::newRow("%20 written by hand is that name")
        << QByteArray("/tmp/a%20b.log") << QStringLiteral("/tmp/a%20b.log") << QString()
        << QStringLiteral("/tmp/a%20b.log");
    QTest::newRow("%20 typed stays that name")
        << QByteArray() << QString() << QStringLiteral("/tmp/a%20b.log")
        << QStringLiteral("file:///tmp/a%2520b.log");
    QTest::newRow("a blank typed") << QByteArray() << QString() << QStringLiteral("/tmp/a b.log")
                                   << QStringLiteral("file:///tmp/a b.log");
}

void TestBrellConfigWidget::logfileRoundTrip()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const QString home = QDir::homePath();
    shown.replace(QLatin1String("@HOME@"), home);
    saved.replace(QLatin1String("@HOME@"), home);
    if (!stored.isEmpty())
        XdgSandbox::writeFile(userFile(), "[Event/gamma]\nLogfile=" + stored + "\n");

    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("gamma"));
    QLineEdit *logfile = field(&widget, "Logfile_select");
    if (!stored.isEmpty())
        QCOMPARE(logfile->text(), shown);
    if (!typed.isEmpty())
        logfile->setText(typed);
    // An edit of another key in the same event, so that the save writes gamma's group also in the
    // rows where nothing is typed.
    check(&widget, "Taskbar_check")->click();
    QVERIFY(widget.save());
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("gamma")), QStringLiteral("Logfile")),
        saved);

    // Shown again as it was typed or shown, and unchanged by another save.
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("gamma"));
    // mid(1) drops the tilde alone, so "~/x.log" is expected as the home folder followed by
    // "/x.log". With nothing typed the field has to show the same as at first.
    QCOMPARE(logfile->text(),
        typed.startsWith(QLatin1Char('~')) ? home + typed.mid(1)
            : typed.isEmpty()              ? shown
                                           : typed);
    // This time the log file is not edited at all. A conversion that is not its own inverse, such
    // as encoding % twice, would show in the second saved value.
    check(&widget, "Popup_check")->click();
    QVERIFY(widget.save());
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("gamma")), QStringLiteral("Logfile")),
        saved);
}

void TestBrellConfigWidget::dialogApplyAndCancel()
{
    QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
    QVERIFY(widget);
    QPointer<QWidget> dialog = widget->window();
    QVERIFY(qobject_cast<QDialog *>(dialog));
    QVERIFY(!dialog->parentWidget());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Configure Notifications"));
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *apply = buttons->button(QDialogButtonBox::Apply);
    QVERIFY(!apply->isEnabled());
    QCOMPARE(list(widget)->topLevelItemCount(), 3);

    widget->selectEvent(QStringLiteral("beta"));
    // Selecting fills the editor but is no edit, so there is nothing to apply yet.
    QVERIFY(!apply->isEnabled());
    check(widget, "Taskbar_check")->click();
    QVERIFY(apply->isEnabled());

    apply->click();
    QVERIFY(!apply->isEnabled());
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Popup|Taskbar"));

    // Two edits are pending when Cancel is clicked: beta's, whose row has been left, and alpha's,
    // which is still in the editor. Both have to go.
    check(widget, "Popup_check")->click();
    widget->selectEvent(QStringLiteral("alpha"));
    check(widget, "Sound_check")->click();
    buttons->button(QDialogButtonBox::Cancel)->click();

    QTRY_VERIFY(dialog.isNull());
    QVERIFY(widget.isNull());
    // The total is still the one notice from Apply, so Cancel has sent none.
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Popup|Taskbar"));
    // Alpha was only shown before Apply; the sound switched off after it is gone with Cancel.
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("<missing>"));
}

void TestBrellConfigWidget::dialogOkWithoutEdits()
{
    QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
    QPointer<QWidget> dialog = widget->window();
    // The list selects its first row when it gets the focus, and a widget gets the focus only in
    // an active window.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The list has the focus and shows its first row as the one edited.
    QTreeWidget *tree = list(widget);
    QTRY_VERIFY(tree->currentItem());
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{tree->currentItem()});
    QVERIFY(check(widget, "Popup_check")->isChecked());

    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();

    QTRY_VERIFY(dialog.isNull());
    // Ok without edits tells delivery to read again, but leaves no file behind.
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QVERIFY(!QFile::exists(userFile()));
}

void TestBrellConfigWidget::currentRowIsSelected_data()
{
    QTest::addColumn<QString>("before");

    QTest::newRow("focus") << QString();
    QTest::newRow("focus after setApplication") << QStringLiteral("setApplication");
    QTest::newRow("focus after revert") << QStringLiteral("revert");
    QTest::newRow("current row deselected with Ctrl") << QStringLiteral("ctrl-click");
}

void TestBrellConfigWidget::currentRowIsSelected()
{
    QFETCH(QString, before);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Somewhere else for the focus to be, so that the list can be given it afresh.
    auto *elsewhere = new QLineEdit(&window);
    auto *widget = new BrellConfigWidget(&window);
    layout->addWidget(elsewhere);
    layout->addWidget(widget);
    widget->setApplication(m_app, QString(), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTreeWidget *tree = list(widget);
    QWidget *editor = check(widget, "Sound_check")->parentWidget();

    if (before == QLatin1String("ctrl-click")) {
        widget->selectEvent(QStringLiteral("beta"));
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the tree around it.
        const QRect beta = tree->visualItemRect(row(widget, QStringLiteral("Beta")));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, beta.center());
        // A click with Ctrl on a selected row would normally take the selection away and leave the
        // row current. The editor would then show an event that is not marked in the list.
        QCOMPARE(tree->currentItem(), row(widget, QStringLiteral("Beta")));
    } else {
        if (!before.isEmpty()) {
            widget->selectEvent(QStringLiteral("beta"));
            if (before == QLatin1String("revert"))
                widget->revertToDefaults();
            else
                widget->setApplication(m_app, QString(), QString());
            // Listing the events again leaves no row current and the editor off. The focus change
            // below has to bring back a first row.
            QVERIFY(!editor->isEnabled());
        }
        // If the list already had the focus, setting it there again would do nothing. Moving it
        // away first makes sure that the list receives it.
        elsewhere->setFocus(Qt::TabFocusReason);
        tree->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tree->currentItem());
    }

    // What has to hold in all four cases: an editor that is on goes with one selected row, and
    // that is the current one.
    QVERIFY(editor->isEnabled());
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{tree->currentItem()});
}

void TestBrellConfigWidget::viewingWritesNothing_data()
{
    QTest::addColumn<QByteArray>("userContent");

    QTest::newRow("no user's file") << QByteArray();
    QTest::newRow("user's file with choices") << QByteArray("[Event/beta]\nAction=Taskbar\nSound=C:Beep\n");
}

void TestBrellConfigWidget::viewingWritesNothing()
{
    QFETCH(QByteArray, userContent);
    if (!userContent.isEmpty())
        XdgSandbox::writeFile(userFile(), userContent);

    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    // Alpha comes twice, so that each event has been left at least once, and one has been opened a
    // second time, before the save.
    for (const char *event : {"alpha", "beta", "gamma", "alpha"})
        widget.selectEvent(QLatin1String(event));
    widget.save();

    QCOMPARE(QFile::exists(userFile()), !userContent.isEmpty());
    // Compared byte for byte, so rewriting the same values in another order or layout would count
    // as a change too.
    QCOMPARE(XdgSandbox::readFile(userFile()), userContent);
}

void TestBrellConfigWidget::widgetsKeepEachOthersEdits()
{
    BrellConfigWidget older;
    older.setApplication(m_app, QString(), QString());
    older.selectEvent(QStringLiteral("beta"));
    check(&older, "Sound_check")->click();
    // Alpha stays in the older editor, loaded before the newer widget saves its Taskbar. Without
    // care, the older one's copy would overwrite that choice later.
    older.selectEvent(QStringLiteral("alpha"));

    BrellConfigWidget newer;
    newer.setApplication(m_app, QString(), QString());
    newer.selectEvent(QStringLiteral("alpha"));
    check(&newer, "Taskbar_check")->click();
    newer.save();

    // The older one still shows alpha as it was. Its save writes beta and so
    // reads the newer one's alpha; then alpha is handed back, untouched.
    older.save();
    older.selectEvent(QStringLiteral("gamma"));
    older.save();

    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("Sound|Popup|Taskbar"));
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Sound|Popup"));
}

void TestBrellConfigWidget::editorsOfOneEventKeepEachOthersActions()
{
    // Another program's editor, a window opened before this one and this
    // one show beta's actions as installed ("Popup").
    QProcess other;
    // The helper's error output goes to the test's own, while its standard output stays readable
    // for the exchange of lines below.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--edit-actions"), m_app, NotificationGroups::eventGroupName(QStringLiteral("beta")),
            QStringLiteral("Taskbar") });
    QVERIFY(other.waitForReadyRead(20000));
    // From here the helper has read beta's actions. It saves only after "go", so both widgets
    // write while it still holds the old state.
    QCOMPARE(other.readLine(), QByteArray("loaded Popup\n"));
    BrellConfigWidget older;
    older.setApplication(m_app, QString(), QString());
    older.selectEvent(QStringLiteral("beta"));
    BrellConfigWidget newer;
    newer.setApplication(m_app, QString(), QString());
    newer.selectEvent(QStringLiteral("beta"));

    check(&newer, "Logfile_check")->click();
    QVERIFY(newer.save());
    check(&older, "Sound_check")->click();
    QVERIFY(older.save());
    // Installed is Popup. The newer window adds Logfile, and the older one, which has not seen
    // that, adds Sound to what the file holds, giving Sound|Popup|Logfile.
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Sound|Popup|Logfile"));
    QCOMPARE(actionsShown(row(&older, QStringLiteral("Beta"))), QStringLiteral("Sound|Popup|Logfile"));

    // The other program's user unticked Popup and ticked Taskbar.
    other.write("go\n");
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0);
    // The helper loaded Popup and sets Taskbar alone, so its change is Popup removed and Taskbar
    // added. Applied to Sound|Popup|Logfile, that gives Sound|Logfile|Taskbar.
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Sound|Logfile|Taskbar"));

    // The older window, which still shows Popup, leaves it unticked.
    check(&older, "Execute_check")->click();
    QVERIFY(older.save());
    // Execute was ticked last but stands before Taskbar: actions are written in a fixed order and
    // not in the order of ticking.
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Sound|Logfile|Execute|Taskbar"));
    QVERIFY(!check(&older, "Popup_check")->isChecked());
    QVERIFY(check(&older, "Taskbar_check")->isChecked());
}

void TestBrellConfigWidget::editBackToInstalledValue()
{
    XdgSandbox::writeFile(userFile(), "[Event/alpha]\nAction=Taskbar\n");
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    widget.selectEvent(QStringLiteral("alpha"));
    // Starting from Taskbar, the three clicks end at Sound|Popup, the installed value. It is
    // written as the user's choice all the same; only revertToDefaults() removes the key.
    for (const char *box : {"Taskbar_check", "Sound_check", "Popup_check"})
        check(&widget, box)->click();
    widget.save();

    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("alpha")), QStringLiteral("Action")),
        QStringLiteral("Sound|Popup"));
}

void TestBrellConfigWidget::dialogFailedSave()
{
    QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
    QPointer<QWidget> dialog = widget->window();
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *apply = buttons->button(QDialogButtonBox::Apply);
    QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("saveFailure"));
    QVERIFY(message);
    QVERIFY(message->isHidden());
    widget->selectEvent(QStringLiteral("beta"));
    check(widget, "Taskbar_check")->click();
    QVERIFY(QDir().mkpath(userFile() + QStringLiteral("/blocker")));

    for (QDialogButtonBox::StandardButton button : {QDialogButtonBox::Apply, QDialogButtonBox::Ok}) {
        // Emptied before each button, so that the text found afterwards comes from this attempt
        // and not from the one before.
        message->clear();
        buttons->button(button)->click();
        // A close would delete the dialog with the next deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(message->isVisible());
        QVERIFY2(message->text().contains(userFile()), qPrintable(message->text()));
        // The edits are still unsaved after the failure, so Apply stays available for another try.
        QVERIFY(apply->isEnabled());
    }
    QCOMPARE(m_listener->settledCount(m_app), 0);

    // Once the cause is gone, Ok saves the kept edits and closes.
    QVERIFY(QDir(userFile()).removeRecursively());
    buttons->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(m_listener->settledCount(m_app), 1);
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Popup|Taskbar"));
}

void TestBrellConfigWidget::failureInTheUsersLanguage()
{
    // A FIFO where the user's file belongs: the widget opens without waiting
    // for a writer to it, and the save that cannot replace it says why in
    // the window's language.
    QVERIFY(::mkfifo(QFile::encodeName(userFile()).constData(), 0600) == 0);
    // Set before the widget exists and before the save that fails, so that the message compared
    // below comes out in German.
    const LocaleEnvironment german("C.UTF-8", QByteArray(), "de");
    BrellConfigWidget widget;
    widget.setApplication(m_app, QString(), QString());
    // The FIFO contributes no settings, so alpha shows the installed ones.
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Alpha"))), QStringLiteral("Sound|Popup"));
    widget.selectEvent(QStringLiteral("beta"));
    check(&widget, "Taskbar_check")->click();
    QSignalSpy failed(&widget, &BrellConfigWidget::saveFailed);

    QVERIFY(!widget.save());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
        QStringLiteral(
            "Die Benachrichtigungseinstellungen konnten nicht gespeichert werden: die Datei %1 kann nicht "
            "geschrieben werden: sie ist ein FIFO (eine benannte Pipe), keine Datei")
            .arg(userFile()));
    // The failed save has left the FIFO in place and put no regular file there.
    QVERIFY(QFileInfo(userFile()).exists() && !QFileInfo(userFile()).isFile());

    // The edit waits for the next save.
    QVERIFY(QFile::remove(userFile()));
    QVERIFY(widget.save());
    QCOMPARE(
        readUserEntry(NotificationGroups::eventGroupName(QStringLiteral("beta")), QStringLiteral("Action")),
        QStringLiteral("Popup|Taskbar"));
}

void TestBrellConfigWidget::searchField()
{
    BrellConfigWidget widget;
    QLineEdit *edit = searchEdit(&widget);
    QVERIFY(edit);
    QVERIFY(!edit->placeholderText().isEmpty());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Search events"));
    // A label of its own, whose letter with Alt goes to the field.
    const auto labels = accessible->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Search events:"));
    widget.show();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    // The list has the focus first, so that the letter typed with Alt visibly moves it. Such
    // shortcuts work only in an active window, hence the wait above.
    list(&widget)->setFocus();
    QTest::keyClick(&widget, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(edit->hasFocus());
    // Before the list in the Tab order.
    QWidget *next = edit->nextInFocusChain();
    // The focus chain also holds widgets that Tab passes over, such as labels, so these are
    // skipped until one accepts the focus by Tab.
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, list(&widget));
}

void TestBrellConfigWidget::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    const QStringList all = { QStringLiteral("New mail"), QStringLiteral("Incoming call"),
        QStringLiteral("Battery low"), QStringLiteral("Download finished") };
    QTest::newRow("part of a title") << QStringLiteral("coming")
                                     << QStringList { QStringLiteral("Incoming call") };
    QTest::newRow("part of a description")
        << QStringLiteral("charger") << QStringList { QStringLiteral("Battery low") };
    QTest::newRow("other letter case")
        << QStringLiteral("INBOX") << QStringList { QStringLiteral("New mail") };
    // Each event has the two letters somewhere: "in the inbox", "Incoming", "Plug in" and
    // "finished". Two match by description and two by title already.
    QTest::newRow("title or description") << QStringLiteral("in") << all;
    // The text is looked for as one piece, blank included, and is found in "Someone is calling".
    // It is not split into words.
    QTest::newRow("words in a row") << QStringLiteral("is call")
                                    << QStringList { QStringLiteral("Incoming call") };
    QTest::newRow("no match") << QStringLiteral("zebra") << QStringList();
    // "<clear>" and "<back>" tell search() what to do after typing. New mail is expected as
    // current here, so "charger" must not have been applied in between: that would make Battery
    // low current, and clearing the field keeps the current event.
    QTest::newRow("typed, then cleared") << QStringLiteral("charger<clear>") << all;
    QTest::newRow("typed, then shortened")
        << QStringLiteral("callx<back>") << QStringList { QStringLiteral("Incoming call") };
}

void TestBrellConfigWidget::search()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);

    installSearchEvents();
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("search"), QString(), QString());
    QLineEdit *edit = searchEdit(&widget);
    // Takes the part before "<", which is the whole text when there is no mark: "callx<back>"
    // types "callx" and the key below shortens it to "call".
    QTest::keyClicks(edit, typed.section(QLatin1Char('<'), 0, 0));
    if (typed.endsWith(QLatin1String("<clear>")))
        edit->clear();
    if (typed.endsWith(QLatin1String("<back>")))
        QTest::keyClick(edit, Qt::Key_Backspace);

    // The editor shows the first event found, or none.
    const auto shownAndCurrent = [&]() -> QString {
        const QTreeWidgetItem *current = list(&widget)->currentItem();
        return shownTitles(&widget).join(QLatin1Char(',')) + QLatin1Char('|')
            + (current ? current->text(1) : QString());
    };
    // Rows and current title are joined into one text so that they are waited for together, for
    // example "Incoming call|Incoming call". With nothing found both sides are "|", since value(0)
    // of an empty list is an empty string.
    QTRY_COMPARE(shownAndCurrent(), shown.join(QLatin1Char(',')) + QLatin1Char('|') + shown.value(0));
    QCOMPARE(check(&widget, "Sound_check")->parentWidget()->isEnabled(), !shown.isEmpty());
}

void TestBrellConfigWidget::searchReadsWholeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("beyond the shown part of a description")
        << QStringLiteral("NEEDLE") << QStringList { QStringLiteral("Long description") };
    QTest::newRow("beyond the shown part of a title")
        << QStringLiteral("haystack end") << QStringList { QStringLiteral("Long title") };
    // The mark is put in by the list when it shortens a text and is not in the description file,
    // so searching for it finds nothing.
    QTest::newRow("the mark of a cut text") << QString(QChar(0x2026)) << QStringList();
}

// The list cuts long texts; the search and the order of matches read them whole.
void TestBrellConfigWidget::searchReadsWholeTexts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    // Long enough to push the words searched for out of the part that is shown.
    const QByteArray filler(1200, 'x');
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("long")),
        "[Event/short]\nName=Short\nComment=Nothing long\n\n"
        "[Event/description]\nName=Long description\nComment="
            + filler + " needle\n\n[Event/title]\nName=" + filler + " haystack end\nComment=Long title\n");
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("long"), QString(), QString());
    // The long title's row goes by its description.
    const auto named = [&](const QStringList &titles) {
        QStringList names;
        // Even when shortened, the long title has more than 100 characters, which the other two
        // titles do not reach.
        for (const QString &title : titles)
            names.append(title.size() > 100 ? QStringLiteral("Long title") : title);
        return names;
    };
    searchEdit(&widget)->setText(text);
    QTRY_COMPARE(named(shownTitles(&widget)), shown);

    // The search hides rows, while showMatchingEventsFirst() moves them. The field is emptied
    // first so that the second can be checked on a list with all three rows shown.
    searchEdit(&widget)->clear();
    QTRY_COMPARE(shownTitles(&widget).size(), 3);
    widget.showMatchingEventsFirst(text);
    // When the text matches nothing the order stays that of the file, and Short is its first
    // event.
    QCOMPARE(named({ list(&widget)->topLevelItem(0)->text(1) }).constFirst(),
        shown.isEmpty() ? QStringLiteral("Short") : shown.constFirst());
}

void TestBrellConfigWidget::searchKeepsCurrentEvent()
{
    installSearchEvents();
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("search"), QString(), QString());
    widget.selectEvent(QStringLiteral("battery"));
    QTreeWidget *tree = list(&widget);
    QLineEdit *edit = searchEdit(&widget);

    // Still shown: stays, with its edits.
    check(&widget, "Sound_check")->click();
    QTest::keyClicks(edit, QStringLiteral("in"));
    QTRY_COMPARE(shownTitles(&widget).size(), 4);
    // The field now holds "in the", found in "arrived in the inbox" and "Plug in the charger".
    // Battery low is one of the two, so it stays current although New mail is listed before it.
    QTest::keyClicks(edit, QStringLiteral(" the"));
    QTRY_COMPARE(
        shownTitles(&widget), (QStringList { QStringLiteral("New mail"), QStringLiteral("Battery low") }));
    QCOMPARE(tree->currentItem()->text(1), QStringLiteral("Battery low"));
    QVERIFY(check(&widget, "Sound_check")->isChecked());

    // Not listed: the first listed event takes its place; the edit is kept.
    edit->setText(QStringLiteral("call"));
    QTRY_COMPARE(shownTitles(&widget), QStringList { QStringLiteral("Incoming call") });
    QCOMPARE(tree->currentItem()->text(1), QStringLiteral("Incoming call"));

    // All shown again once the field is empty, in the file's order.
    edit->clear();
    QTRY_COMPARE(shownTitles(&widget).size(), 4);
    // Clearing does not go back to Battery low: the search had put another event in its place, and
    // that one now counts as the current event. Only after a search that finds nothing does the
    // earlier event return, as searchFindingNothing() checks.
    QCOMPARE(tree->currentItem()->text(1), QStringLiteral("Incoming call"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("New mail"));
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Battery low"))), QStringLiteral("Sound|Popup"));

    // A new listing is searched as well.
    edit->setText(QStringLiteral("charger"));
    QTRY_COMPARE(shownTitles(&widget), QStringList { QStringLiteral("Battery low") });
    // Fills the list anew while the field still says "charger". The new rows have to be hidden or
    // shown at once, so the checks after this do not poll.
    widget.revertToDefaults();
    QCOMPARE(shownTitles(&widget), QStringList { QStringLiteral("Battery low") });
    QCOMPARE(tree->currentItem()->text(1), QStringLiteral("Battery low"));
}

void TestBrellConfigWidget::searchFindingNothing_data()
{
    // Typed over the search that found nothing; "<escape>" for the key.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("current");

    // Escape and "in" list Battery low again, so it becomes current again. "call" lists only
    // Incoming call, which takes its place.
    QTest::newRow("Escape") << QStringLiteral("<escape>") << QStringLiteral("Battery low");
    QTest::newRow("a search that lists it") << QStringLiteral("in") << QStringLiteral("Battery low");
    QTest::newRow("a search that does not") << QStringLiteral("call") << QStringLiteral("Incoming call");
}

// A line says so, and the editor shows no event rather than the last one
// greyed; the event comes back, with its edit, once it is listed again.
void TestBrellConfigWidget::searchFindingNothing()
{
    QFETCH(QString, then);
    QFETCH(QString, current);

    installSearchEvents();
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("search"), QString(), QString());
    widget.show();
    widget.selectEvent(QStringLiteral("battery"));
    check(&widget, "Sound_check")->click();
    // A second kind of edit beside the tick, so that the text fields are checked for being emptied
    // and filled again as well.
    field(&widget, "Sound_select")->setText(QStringLiteral("bell.oga"));
    QLineEdit *edit = searchEdit(&widget);
    auto *line = widget.findChild<QLabel *>(QStringLiteral("nothingFound"));
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    QAccessibleInterface *searchField = QAccessible::queryAccessibleInterface(edit);
    // Remembered so that the end of the message can be checked: while nothing is found the field
    // is described by that line, and afterwards by its own text again.
    const QString describedAs = searchField->text(QAccessible::Description);

    QTest::keyClicks(edit, QStringLiteral("zebra"));
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("No event matches the search."));
    QCOMPARE(searchField->text(QAccessible::Description), line->text());
    QCOMPARE(list(&widget)->currentItem(), nullptr);
    // Both boxes were ticked for Battery low, Popup as installed and Sound by the click above.
    // Finding them unticked shows that the editor was emptied and not just disabled.
    QVERIFY(!check(&widget, "Sound_check")->isChecked());
    QVERIFY(!check(&widget, "Popup_check")->isChecked());
    QCOMPARE(field(&widget, "Sound_select")->text(), QString());

    if (then == QLatin1String("<escape>")) {
        QTest::keyClick(edit, Qt::Key_Escape);
    } else {
        edit->setText(then);
    }
    QTRY_VERIFY(!line->isVisible());
    QCOMPARE(searchField->text(QAccessible::Description), describedAs);
    QVERIFY(list(&widget)->currentItem());
    QCOMPARE(list(&widget)->currentItem()->text(1), current);
    if (current == QLatin1String("Battery low")) {
        QVERIFY(check(&widget, "Sound_check")->isChecked());
        QCOMPARE(field(&widget, "Sound_select")->text(), QStringLiteral("bell.oga"));
    }
    edit->clear();
    QTRY_COMPARE(shownTitles(&widget).size(), 4);
    // The edit survives also where another event has taken Battery low's place.
    QCOMPARE(actionsShown(row(&widget, QStringLiteral("Battery low"))), QStringLiteral("Sound|Popup"));
}

void TestBrellConfigWidget::testSendsUnsavedChoices_data()
{
    QTest::addColumn<bool>("untickPopup");
    QTest::newRow("a popup and a log line") << false;
    QTest::newRow("a log line alone, the popup unticked") << true;
}

// Test delivers the selected event of the shown application as its unsaved
// choices would, through a real server and into a real log file, and saves
// nothing.
void TestBrellConfigWidget::testSendsUnsavedChoices()
{
    QFETCH(bool, untickPopup);

    // On the bus before the widget sends anything, so that a popup has somewhere to go and can be
    // recorded.
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    installSearchEvents();
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("brell.log"));
    BrellConfigWidget widget;
    widget.setApplication(QStringLiteral("search"), QString(), QString());
    auto *test = widget.findChild<QPushButton *>(QStringLiteral("testEvent"));
    QVERIFY(test);
    // With no event selected there is nothing to test, so the button waits for a selection.
    QVERIFY(!test->isEnabled());
    widget.selectEvent(QStringLiteral("battery"));
    QVERIFY(test->isEnabled());
    check(&widget, "Logfile_check")->click();
    QTest::keyClicks(field(&widget, "Logfile_select"), log);
    // Popup is the event's installed action. Without it only the log line ticked above is left,
    // and no call may reach the server.
    if (untickPopup)
        check(&widget, "Popup_check")->click();

    test->click();
    QTRY_VERIFY(QFile::exists(log));
    const QByteArray line = XdgSandbox::readFile(log);
    QVERIFY2(line.contains("Battery low") && line.contains("This is how this event notifies you."),
        line.constData());
    if (!untickPopup) {
        QTRY_COMPARE(server.notifyCalls().size(), 1);
        QCOMPARE(server.notifyCalls().constFirst().summary, QStringLiteral("Battery low"));
        QCOMPARE(
            server.notifyCalls().constFirst().body, QStringLiteral("This is how this event notifies you."));
        // The popup goes, and the notification with it.
        QTRY_VERIFY(server.isLive(server.notifyCalls().constFirst().id));
        server.closeNotification(server.notifyCalls().constFirst().id, 1);
    }
    // A round trip to the server comes back after any call made before it,
    // and after what it reported before answering.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("GetCapabilities"))));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    // Only after this answer does an empty list of calls prove that no popup was asked for; before
    // it, a call could still be on its way.
    QVERIFY(finished.wait());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (untickPopup)
        QVERIFY(server.notifyCalls().isEmpty());
    // Trying an event is not saving it: the edits remain unsaved, and the shown application gets
    // no user's file.
    QVERIFY(widget.hasUnsavedChanges());
    QVERIFY(!QFile::exists(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("search"))));
}

// Find, type, go down to the events found, on to the editor, and tick an
// action: all without the mouse.
void TestBrellConfigWidget::searchByKeyboardAlone()
{
    installSearchEvents();
    // A plain window around the widget, so that the keys are shown to work without the dialog's
    // help.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *widget = new BrellConfigWidget(&window);
    layout->addWidget(widget);
    widget->setApplication(QStringLiteral("search"), QString(), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTreeWidget *tree = list(widget);
    QTRY_COMPARE(QApplication::focusWidget(), tree);

    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), searchEdit(widget));
    QTest::keyClicks(searchEdit(widget), QStringLiteral("charger"));
    // Pressed right after the last letter, without waiting for the list to follow. By the time the
    // list has the focus, the event found has to be the current one.
    QTest::keyClick(searchEdit(widget), Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), tree);
    QCOMPARE(tree->currentItem()->text(1), QStringLiteral("Battery low"));

    QTest::keyClick(tree, Qt::Key_Tab);
    QCheckBox *sound = check(widget, "Sound_check");
    QTRY_COMPARE(QApplication::focusWidget(), sound);
    // The space bar toggles the box that has the focus, and the row has to follow as it does for a
    // click.
    QTest::keyClick(sound, Qt::Key_Space);
    QVERIFY(sound->isChecked());
    QCOMPARE(actionsShown(row(widget, QStringLiteral("Battery low"))), QStringLiteral("Sound|Popup"));
}

// In the dialog, Escape empties the search field first and closes the
// dialog only from an empty field.
void TestBrellConfigWidget::escapeClearsSearchFirst()
{
    installSearchEvents();
    QPointer<QDialog> dialog
        = qobject_cast<QDialog *>(BrellConfigWidget::configure(nullptr, QStringLiteral("search"))->window());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QLineEdit *edit = searchEdit(dialog);
    edit->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(edit, QStringLiteral("mail"));
    QTRY_COMPARE(shownTitles(dialog), QStringList { QStringLiteral("New mail") });

    // A QDialog closes on an Escape that reaches it, so the search field has to keep the key to
    // itself as long as it holds text.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QString());
    QTRY_COMPARE(shownTitles(dialog).size(), 4);
    QVERIFY(dialog->isVisible());

    // The field is empty now and lets the key through to the dialog.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(dialog.isNull());
}

// Supplies main() for the test class. The moc output has to be included after it because the
// classes with Q_OBJECT are defined in this source file and not in a header.
BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellConfigWidget)
#include "tst_brellconfigwidget.moc"
