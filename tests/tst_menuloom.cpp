/*
 * Builds menus and tool bars from description files, triggers standard actions and edits
 * shortcuts, the way an application's main window would. TestWindow supplies a window with a fixed
 * set of actions, and describeGui() turns what createGUI() built into one line of text that a test
 * can compare. Warnings are caught per logging category, so a CategoryMessages object has to exist
 * before the call that is expected to warn. The tests that type keys show the window first and
 * wait until it is active, since shortcuts work in the active window.
 */
#include <menuloomfactory.h>
#include <menuloomshortcutsdialog.h>
#include <menuloomwindow.h>
#include <zactioncollection.h>
#include <zstandardaction.h>

#include <categorymessages.h>
#include <xdgsandbox.h>

#include <QtTest>

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Types the first key of sequence, with its modifiers, into widget.
void typeFirstKey(QWidget *widget, const QKeySequence &sequence)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Callers must pass a sequence that is not empty. Indexing a QKeySequence gives a
    // QKeyCombination in Qt 6, which keeps the key and its modifiers apart.
    const QKeyCombination key = sequence[0];
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
#else
    // In Qt 5 the same index gives one int with the modifier bits joined to the key, so Ctrl+K is
    // Qt::CTRL | Qt::Key_K and has to be split with the mask before keyClick() can take it.
    const int key = sequence[0];
    QTest::keyClick(widget, Qt::Key(key & ~Qt::KeyboardModifierMask),
        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
#endif
}

QString fixture(const char *name)
{
    return QStringLiteral(MENULOOM_FIXTURES "/") + QString::fromLatin1(name);
}

// The menus and tool bars of a window in one line: items by action name,
// "-" for a separator, a sub-menu by its title with its items in braces.
QString describe(const QWidget *container)
{
    // Recursion writes the sub-menus: a menu titled More that holds app_stats becomes
    // More{app_stats}. The braces are written for a container without actions too, which is why an
    // empty menu bar reads MenuBar{}.
    QStringList items;
    const QList<QAction *> actions = container->actions();
    for (const QAction *action : actions) {
        // Separators are told apart first because they have no name of their own to show; two of
        // them in a row would otherwise be hard to see in the text.
        if (action->isSeparator())
            items.append(QStringLiteral("-"));
        else if (action->menu())
            items.append(action->menu()->title() + describe(action->menu()));
        else
            items.append(action->objectName());
    }
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString describeGui(QMainWindow *window)
{
    // QMainWindow::menuBar() creates an empty bar when there is none, so this works on a window
    // whose description file could not be used.
    QString description = QStringLiteral("MenuBar") + describe(window->menuBar());
    // Looking at direct children leaves out tool bars that belong to some nested widget. They come
    // in the order of the window's child list, and the expected text relies on that order.
    const QList<QToolBar *> toolBars = window->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QToolBar *toolBar : toolBars)
        description += QLatin1Char(' ') + toolBar->objectName() + QLatin1Char(':') + toolBar->windowTitle()
            + describe(toolBar);
    return description;
}

// A window set up the way an application sets up its own: two actions of
// its own, the standard Quit wired to close(), Configure Shortcuts wired to
// the factory. The window deletes itself when closed, so it is only watched.
class TestWindow
{
public:
    // The order in which the actions are added matters: the collection lists them as app_open,
    // app_stats, file_quit, options_configure_keybinding, and the shortcuts tests expect their
    // rows in that order.
    TestWindow()
        : m_window(new MenuloomWindow)
    {
        ZActionCollection *collection = m_window->actionCollection();
        open = collection->addAction(QStringLiteral("app_open"), new QAction(QStringLiteral("&Open")));
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        collection->addAction(QStringLiteral("app_stats"), new QAction(QStringLiteral("S&tatistics")));
        quit = collection->addAction(ZStandardAction::Quit, m_window, SLOT(close()));
        // Created without a receiver, as the slot belongs to the window's factory and is connected
        // in the next statement.
        keyBindings = ZStandardAction::create(ZStandardAction::KeyBindings, collection);
        QObject::connect(keyBindings, &QAction::triggered, m_window->guiFactory(),
                         &MenuloomFactory::showConfigureShortcutsDialog);
    }
    // When a test has closed the window it may be deleted already; the QPointer is then null and
    // deleting null does nothing.
    ~TestWindow() { delete m_window.data(); }
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    MenuloomWindow *window() const { return m_window; }

    QAction *open = nullptr;
    QAction *quit = nullptr;
    QAction *keyBindings = nullptr;

private:
    QPointer<MenuloomWindow> m_window;
};

// What gui.rc must give with the actions of TestWindow. One action may show up in several places,
// as app_stats does in the menu, its sub-menu and a tool bar. A double ampersand in a title is a
// literal one, a single one marks the mnemonic.
const QString FullGui = QStringLiteral(
    "MenuBar{&File{app_open,-,file_quit},"
    "&Tools && Extras{More{app_stats},app_stats},"
    "&Settings{options_configure_keybinding}}"
    " mainToolBar:Main Toolbar{app_open,-,file_quit}"
    " statsToolBar:Statistics{app_stats}");

} // namespace

class TestMenuloom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void createGui();
    void unusableFile_data();
    void unusableFile();
    void actionCollection();
    void standardAction_data();
    void standardAction();
    void quit_data();
    void quit();
    void shortcutsDialog_data();
    void shortcutsDialog();

private:
    XdgSandbox m_sandbox;
};

void TestMenuloom::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariants, so the argument type of inserted() has to
    // be known to the meta-type system.
    qRegisterMetaType<QAction *>();
    // An installed freedesktop theme, so that a misspelt icon name shows.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

void TestMenuloom::createGui()
{
    TestWindow test;
    CategoryMessages messages("brell.menuloom");
    test.window()->createGUI(fixture("gui.rc"));

    QCOMPARE(describeGui(test.window()), FullGui);
    // The one warning is about an action name in the file that the window does not have; the
    // message must name the file, the line and the action. It is checked before the next
    // createGUI(), which could add messages to the same object.
    QCOMPARE(messages.messages().size(), 1);
    QVERIFY2(messages.messages().constFirst().contains(QLatin1String("gui.rc:15:"))
                 && messages.messages().constFirst().contains(QLatin1String("\"no_such_action\"")),
             qPrintable(messages.messages().constFirst()));

    // Building again replaces what the file gave before instead of adding to it.
    test.window()->createGUI(fixture("gui.rc"));
    QCOMPARE(describeGui(test.window()), FullGui);

    // A broken file later on takes the old menus away with it.
    test.window()->createGUI(fixture("malformed.rc"));
    QCOMPARE(describeGui(test.window()), QStringLiteral("MenuBar{}"));
}

// Each row gives a path and the pieces of text that its single warning must contain, so that a
// user can find the file and, for broken XML, the line.
void TestMenuloom::unusableFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("warningNames");

    // A null path stands for a search that found no file, so the warning has no path to name and
    // must say so in words.
    QTest::newRow("no file found") << QString() << QStringList{QStringLiteral("No GUI description file")};
    QTest::newRow("missing") << fixture("nonexistent.rc") << QStringList{fixture("nonexistent.rc")};
    QTest::newRow("empty") << fixture("empty.rc") << QStringList{fixture("empty.rc"), QStringLiteral("empty")};
    QTest::newRow("directory") << QStringLiteral(MENULOOM_FIXTURES)
                               << QStringList{QStringLiteral(MENULOOM_FIXTURES)};
    QTest::newRow("malformed") << fixture("malformed.rc")
                               << QStringList{fixture("malformed.rc"), QStringLiteral("line 6")};
    QTest::newRow("wrong root element") << fixture("wrongroot.rc")
                                        << QStringList{fixture("wrongroot.rc"), QStringLiteral("<menus>")};
    // The root element itself is complete here, so a reader that stopped at its end would miss the
    // problem.
    QTest::newRow("content after the root element")
        << fixture("trailing.rc") << QStringList{fixture("trailing.rc"), QStringLiteral("line 7")};
}

void TestMenuloom::unusableFile()
{
    QFETCH(QString, path);
    QFETCH(QStringList, warningNames);

    TestWindow test;
    CategoryMessages messages("brell.menuloom");
    test.window()->createGUI(path);

    QCOMPARE(describeGui(test.window()), QStringLiteral("MenuBar{}"));
    // One problem gives one warning, not a chain of follow-up messages.
    QCOMPARE(messages.messages().size(), 1);
    for (const QString &name : qAsConst(warningNames))
        QVERIFY2(messages.messages().constFirst().contains(name), qPrintable(messages.messages().constFirst()));
    // The actions still reach the user through their shortcuts.
    QVERIFY(test.window()->actions().contains(test.quit));
}

void TestMenuloom::actionCollection()
{
    QObject owner;
    // Parented to owner, which deletes it at the end of the test; it must not be a stack object as
    // well.
    auto *collection = new ZActionCollection(&owner);
    QSignalSpy inserted(collection, &ZActionCollection::inserted);

    // One action starts without a parent and the other with owner as parent, to show that adding
    // reparents both to the collection.
    auto *first = new QAction(QStringLiteral("First"));
    auto *second = new QAction(QStringLiteral("Second"), &owner);
    QCOMPARE(collection->addAction(QStringLiteral("first"), first), first);
    QCOMPARE(collection->addAction(QStringLiteral("second"), second), second);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(collection->actions(), (QList<QAction *>{first, second}));
    QCOMPARE(collection->action(QStringLiteral("second")), second);
    QCOMPARE(collection->action(QStringLiteral("third")), nullptr);
    QCOMPARE(second->objectName(), QStringLiteral("second"));
    QCOMPARE(first->parent(), collection);
    QCOMPARE(second->parent(), collection);

    // A second action under a taken name drops the first, which would
    // otherwise keep competing for its shortcut.
    QPointer<QAction> replaced = first;
    auto *newFirst = new QAction(QStringLiteral("New first"));
    collection->addAction(QStringLiteral("first"), newFirst);
    // There was no event loop in between, so a null pointer here shows that the old action is
    // deleted at once and not later.
    QVERIFY(replaced.isNull());
    // The replacement goes to the end of the list and does not take over the place of the action
    // it replaced.
    QCOMPARE(collection->actions(), (QList<QAction *>{second, newFirst}));
    QCOMPARE(collection->action(QStringLiteral("first")), newFirst);

    // Deleting an action from outside must take it out of both the list and the lookup by name, or
    // the collection would hand out a dangling pointer.
    delete second;
    QCOMPARE(collection->actions(), QList<QAction *>{newFirst});
    QCOMPARE(collection->action(QStringLiteral("second")), nullptr);
}

// The action is kept as an int because a test column needs a type that the meta-type system knows;
// standardAction() casts it back.
void TestMenuloom::standardAction_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("Quit") << int(ZStandardAction::Quit) << QStringLiteral("file_quit") << QStringLiteral("&Quit")
                          << QStringLiteral("application-exit") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("Close") << int(ZStandardAction::Close) << QStringLiteral("file_close")
                           << QStringLiteral("&Close") << QStringLiteral("window-close")
                           << QKeySequence(Qt::CTRL | Qt::Key_W);
    // The empty key sequence means that this action must come without any shortcut.
    QTest::newRow("KeyBindings") << int(ZStandardAction::KeyBindings)
                                 << QStringLiteral("options_configure_keybinding")
                                 << QStringLiteral("Configure &Shortcuts...")
                                 << QStringLiteral("preferences-desktop-keyboard-shortcuts") << QKeySequence();
}

void TestMenuloom::standardAction()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, iconName);
    QFETCH(QKeySequence, shortcut);

    ZActionCollection collection;
    // Triggering deletes the receiver: proof that the slot was called.
    QPointer<QObject> receiver = new QObject;
    QAction *action = ZStandardAction::create(ZStandardAction::StandardAction(id), receiver,
                                              SLOT(deleteLater()), &collection);

    QCOMPARE(ZStandardAction::name(ZStandardAction::StandardAction(id)), name);
    QCOMPARE(collection.action(name), action);
    QCOMPARE(action->parent(), &collection);
    QCOMPARE(action->text(), text);
    // The name of an icon comes back only if the theme set in initTestCase() has it, so this fails
    // where that theme is not installed.
    QCOMPARE(action->icon().name(), iconName);
    // An expected key has to be among the action's shortcuts, as there may be more than one. With
    // no key expected, the whole list has to be empty.
    if (shortcut.isEmpty())
        QVERIFY(action->shortcuts().isEmpty());
    else
        QVERIFY2(action->shortcuts().contains(shortcut), qPrintable(action->shortcut().toString()));

    action->trigger();
    // deleteLater() acts when the event loop runs, so the check is repeated while events are
    // processed.
    QTRY_VERIFY(receiver.isNull());
}

void TestMenuloom::quit_data()
{
    QTest::addColumn<QString>("guiFile");
    QTest::addColumn<bool>("byShortcut");

    QTest::newRow("triggered") << fixture("gui.rc") << false;
    QTest::newRow("Ctrl+Q") << fixture("gui.rc") << true;
    // No menu or tool bar holds Quit in this row, so the key can reach it only through the
    // window's own list of actions.
    QTest::newRow("Ctrl+Q without menus") << fixture("nonexistent.rc") << true;
}

void TestMenuloom::quit()
{
    QFETCH(QString, guiFile);
    QFETCH(bool, byShortcut);

    TestWindow test;
    // Watches the window because it deletes itself on closing; a plain pointer would dangle in the
    // checks below.
    QPointer<MenuloomWindow> window = test.window();
    {
        // The missing file of the last row gives a warning, and the block limits the capture to
        // this call.
        CategoryMessages quiet("brell.menuloom");
        window->createGUI(guiFile);
    }
    window->show();
    // Typed shortcuts are delivered to the active window, so the key must not be sent before this.
    QVERIFY(QTest::qWaitForWindowActive(window));

    if (byShortcut)
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    else
        test.quit->trigger();
    // The window may be deleted already or just hidden with its deletion still to come; both count
    // as closed at this point.
    QVERIFY(!window || !window->isVisible());
    // Closed main windows delete themselves.
    QTRY_VERIFY(window.isNull());
}

// An empty typed sequence means a click on the clear button. With settle the test waits for the
// list to show the new key before it presses a dialog button, without it the button comes at once.
// The last column names the actions that the typed key must trigger afterwards, empty for none.
void TestMenuloom::shortcutsDialog_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QKeySequence>("typed");
    QTest::addColumn<bool>("settle");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("firedByTyped");

    const QStringList unchanged{QStringLiteral("app_open=Ctrl+O"), QStringLiteral("app_stats="),
                                QStringLiteral("file_quit=Ctrl+Q"),
                                QStringLiteral("options_configure_keybinding=")};

    const QStringList openOnCtrlK{QStringLiteral("app_open=Ctrl+K"), QStringLiteral("app_stats="),
                                  QStringLiteral("file_quit=Ctrl+Q"),
                                  QStringLiteral("options_configure_keybinding=")};

    QTest::newRow("typed, OK applies") << QStringLiteral("app_open") << QKeySequence(Qt::CTRL | Qt::Key_K) << true
                                       << true << openOnCtrlK << QStringLiteral("app_open");
    // The edit still holds back the typed key when OK is pressed, so the dialog has to fetch it
    // and not wait for the edit's report.
    QTest::newRow("typed, OK at once applies")
        << QStringLiteral("app_open") << QKeySequence(Qt::CTRL | Qt::Key_K) << false << true << openOnCtrlK
        << QStringLiteral("app_open");
    // After Cancel nothing is bound to Ctrl+K, so typing it in the window must trigger no action.
    QTest::newRow("typed, Cancel drops") << QStringLiteral("app_open") << QKeySequence(Qt::CTRL | Qt::Key_K)
                                         << true << false << unchanged << QString();
    QTest::newRow("action without a shortcut gets one")
        << QStringLiteral("app_stats") << QKeySequence(Qt::CTRL | Qt::Key_T) << true << true
        << QStringList{QStringLiteral("app_open=Ctrl+O"), QStringLiteral("app_stats=Ctrl+T"),
                       QStringLiteral("file_quit=Ctrl+Q"), QStringLiteral("options_configure_keybinding=")}
        << QStringLiteral("app_stats");
    // Ctrl+Q starts on file_quit. Were it left there as well, the key would be ambiguous and Qt
    // would trigger neither action, so file_quit has to end up empty.
    QTest::newRow("a taken key moves to the edited action")
        << QStringLiteral("app_open") << QKeySequence(Qt::CTRL | Qt::Key_Q) << true << true
        << QStringList{QStringLiteral("app_open=Ctrl+Q"), QStringLiteral("app_stats="),
                       QStringLiteral("file_quit="), QStringLiteral("options_configure_keybinding=")}
        << QStringLiteral("app_open");
    QTest::newRow("cleared, OK applies")
        << QStringLiteral("file_quit") << QKeySequence() << true << true
        << QStringList{QStringLiteral("app_open=Ctrl+O"), QStringLiteral("app_stats="),
                       QStringLiteral("file_quit="), QStringLiteral("options_configure_keybinding=")}
        << QString();
    QTest::newRow("cleared, Cancel drops") << QStringLiteral("file_quit") << QKeySequence() << true << false
                                           << unchanged << QString();
}

void TestMenuloom::shortcutsDialog()
{
    QFETCH(QString, edited);
    QFETCH(QKeySequence, typed);
    QFETCH(bool, settle);
    QFETCH(bool, accept);
    QFETCH(QStringList, expected);
    QFETCH(QString, firedByTyped);

    TestWindow test;
    MenuloomWindow *window = test.window();
    window->createGUI(fixture("gui.rc"));
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // A second request raises the open editor rather than stacking another.
    test.keyBindings->trigger();
    test.keyBindings->trigger();
    const auto dialogs = window->findChildren<MenuloomShortcutsDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QPointer<MenuloomShortcutsDialog> dialog = dialogs.constFirst();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);

    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("actions"));
    auto *edit = dialog->findChild<QKeySequenceEdit *>(QStringLiteral("shortcut"));
    QVERIFY(list && edit);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append(list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1));
    QCOMPARE(rows, (QStringList{QStringLiteral("Open=Ctrl+O"), QStringLiteral("Statistics="),
                                QStringLiteral("Quit=Ctrl+Q"), QStringLiteral("Configure Shortcuts=")}));

    // The list has one row per action in the collection's order, so the index of an action in this
    // list is also its row.
    const QList<QAction *> actions = window->actionCollection()->actions();
    const int row = actions.indexOf(window->actionCollection()->action(edited));
    list->setCurrentItem(list->topLevelItem(row));
    // Selecting a row must load that action's present shortcut into the edit, otherwise the test
    // would edit the wrong one.
    QCOMPARE(edit->keySequence(), actions.at(row)->shortcut());

    if (typed.isEmpty()) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("clear")), Qt::LeftButton);
    } else {
        typeFirstKey(edit, typed);
    }
    // The edit takes a moment after the last key before it reports the sequence.
    if (settle)
        QTRY_COMPARE(list->topLevelItem(row)->text(1), typed.toString(QKeySequence::NativeText));

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    // The dialog deletes itself after either button; waiting for that also makes sure the changes
    // have been applied or dropped.
    QTRY_VERIFY(dialog.isNull());

    // Compared in QKeySequence's portable text, unlike the list in the dialog, which shows the
    // native form.
    QStringList shortcuts;
    for (const QAction *action : actions)
        shortcuts.append(action->objectName() + QLatin1Char('=') + action->shortcut().toString());
    QCOMPARE(shortcuts, expected);

    // A cleared shortcut leaves no key to type.
    if (typed.isEmpty())
        return;
    // The key now does what the list says, in the window itself.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Connected this late so that the two triggers of keyBindings above are not recorded.
    QStringList fired;
    for (QAction *action : actions)
        connect(action, &QAction::triggered, this, [&fired, action] { fired.append(action->objectName()); });
    typeFirstKey(window, typed);
    // Joining the names shows a second action on the same key as well, and an empty string means
    // that nothing was triggered.
    QCOMPARE(fired.join(QLatin1Char(',')), firedByTyped);
}

QTEST_MAIN(TestMenuloom)
#include "tst_menuloom.moc"
