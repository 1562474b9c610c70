/*
 * Drives the exerciser's form and main window against a notification server that records calls
 * inside the test process. init() builds a sandbox, a server and a window in that order, and
 * cleanup() takes them down in reverse, so no test sees another's settings or notifications.
 * Message boxes block the code that opens them, so a timer-driven ModalHandler notes their content
 * in m_boxes and accepts them. Clicks lead to bus calls that arrive later; tests therefore wait
 * with QTRY_COMPARE, or call settle() when the window must first learn what the server did.
 */
#include "notificationserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brelltestwindow.h>
#include <notificationsettings.h>
#include <zactioncollection.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Handles each modal window as it opens: the message box of a read message,
// the context dialog.
class ModalHandler : public QObject
{
public:
    // Polls every 10 ms. The timer keeps firing in the nested event loop of a modal window, so the
    // handler can act while the click that opened the window has not yet returned.
    explicit ModalHandler(std::function<void(QWidget *)> handle)
        : m_handle(std::move(handle))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_handled)
                return;
            // Noted before the handler runs, because a handler that processes events would let the
            // timer fire again for the same window.
            m_handled = modal;
            m_handle(modal);
        });
        m_timer.start(10);
    }

private:
    std::function<void(QWidget *)> m_handle;
    QTimer m_timer;
    // Becomes null when the window is deleted, so a later window that happens to get the same
    // address is still handled.
    QPointer<QWidget> m_handled;
};

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// Copies of what a message box showed, since the box itself may be gone when the test compares
// them.
struct ShownBox {
    QString caption;
    QString text;
    Qt::TextFormat format;
};

} // namespace

class TestBrellTestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void readButtonStaysRight();
    void fieldsNamedByLabels_data();
    void fieldsNamedByLabels();
    void mnemonicsApart();
    void menusFromGuiFile();
    void sendSequences_data();
    void sendSequences();
    void configureContext_data();
    void configureContext();
    void tabLeavesMessage();
    void quitClosesNotifications();

private:
    void click(QAbstractButton *button);
    // Lets what the server sent reach the window: a round trip to the server
    // comes back after its earlier signals, then posted deletions run.
    void settle();

    // Declared in the order init() fills them: the sandbox comes first and goes last, because the
    // server and the window live inside its environment.
    std::unique_ptr<XdgSandbox> m_sandbox;
    std::unique_ptr<RecordingNotificationServer> m_server;
    std::unique_ptr<BrellTestWindow> m_window;
    QList<ShownBox> m_boxes;
    std::unique_ptr<ModalHandler> m_boxCloser;
};

void TestBrellTestWindow::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
}

void TestBrellTestWindow::init()
{
    m_sandbox.reset(new XdgSandbox);
    // The exerciser's own installed description file, with a silent message:
    // the library plays sounds on a thread the test cannot wait for, where
    // libcanberra reads the environment that the next row's sandbox changes.
    QByteArray description = XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc"));
    // replace() does nothing when the text is absent; without this check a changed description
    // file would quietly bring the sound back.
    QVERIFY(description.contains("Action=Popup|Sound\n"));
    description.replace("Action=Popup|Sound\n", "Action=Popup\n");
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        description);
    m_server.reset(new RecordingNotificationServer);
    QVERIFY(m_server->isRegistered());
    m_window.reset(new BrellTestWindow(nullptr));
    // m_window owns the window. Deletion on close would free it a second time in cleanup() and
    // leave tests that quit asking a deleted window whether it is visible.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_boxes.clear();
    // Accepts message boxes and leaves other modal windows alone, so configureContext() can work
    // on its dialog with a handler of its own.
    m_boxCloser.reset(new ModalHandler([this](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_boxes.append({ box->windowTitle(), box->text(), box->textFormat() });
            box->accept();
        }
    }));
}

void TestBrellTestWindow::cleanup()
{
    m_boxCloser.reset();
    m_window.reset();
    // Notifications outlive the window; they end when the server closes them.
    for (const auto &call : m_server->notifyCalls()) {
        // Skips ids that are already closed, such as one dismissed by a test step or one that an
        // earlier call in this list shared.
        if (m_server->isLive(call.id))
            m_server->closeNotification(call.id, 1);
    }
    // Has to come before the server is reset, as it is the server that answers the round trip.
    settle();
    m_server.reset();
    m_sandbox.reset();
}

// A missing button is recorded as a failure instead of crashing on a null pointer. QVERIFY returns
// from this helper alone, so the calling test carries on after it.
void TestBrellTestWindow::click(QAbstractButton *button)
{
    QVERIFY(button);
    button->click();
}

void TestBrellTestWindow::settle()
{
    // Asynchronous: the server answers from this very thread.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    // Waiting runs the event loop, which is what lets the server in this thread receive the call
    // and reply; a blocking call would stall both sides.
    QVERIFY(finished.wait());
    QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() requests pending when no outer event loop picks them
    // up, so they are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// setupUi() must keep an object name the widget already has, here "mine", and supply
// "BrellTestView" where there is none. The rest pins the names, margins and initial texts of the
// generated form.
void TestBrellTestWindow::form()
{
    QWidget named;
    named.setObjectName(QStringLiteral("mine"));
    Ui::BrellTestView namedView;
    namedView.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("mine"));

    QWidget container;
    Ui::BrellTestView view;
    view.setupUi(&container);
    QCOMPARE(container.objectName(), QStringLiteral("BrellTestView"));
    QCOMPARE(container.size(), QSize(525, 434));
    // Paired by position with the names below; an entry added to one list needs its counterpart at
    // the same place in the other.
    const QList<QObject *> members = {view.vboxLayout, view.hboxLayout, view.label, view.c_group,
                                      view.hboxLayout1, view.label_2, view.c_name, view.label_3,
                                      view.c_text, view.hboxLayout2, view.b_read, view.hboxLayout3,
                                      view.label_4, view.b_online, view.b_message, view.hboxLayout4,
                                      view.b_confG, view.b_confC};
    const QStringList names = strings({"vboxLayout", "hboxLayout", "label", "c_group", "hboxLayout1", "label_2",
                               "c_name", "label_3", "c_text", "hboxLayout2", "b_read", "hboxLayout3",
                               "label_4", "b_online", "b_message", "hboxLayout4", "b_confG", "b_confC"});
    for (int i = 0; i < members.size(); ++i)
        QCOMPARE(members.at(i)->objectName(), names.at(i));
    QCOMPARE(view.vboxLayout->spacing(), 6);
    QCOMPARE(view.vboxLayout->contentsMargins(), QMargins(9, 9, 9, 9));
    QCOMPARE(view.hboxLayout3->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(view.b_confC->text(), QStringLiteral("Configure (conte&xt)"));
    QCOMPARE(view.label->text(), QStringLiteral("&Group:"));

    QCOMPARE(view.c_group->count(), 0);
    QCOMPARE(view.c_group->currentText(), QString());
    QVERIFY(view.c_name->text().isEmpty());
    QVERIFY(view.c_text->toPlainText().isEmpty());
}

// Widening the window must move the Read button and not stretch it. QRect::right() is the last
// pixel inside the rectangle, so with a margin of 9 the expected value is 525 - 9 - 1 = 515, and
// 1190 at a width of 1200.
void TestBrellTestWindow::readButtonStaysRight()
{
    QWidget container;
    Ui::BrellTestView view;
    view.setupUi(&container);
    for (int width : {525, 1200}) {
        container.resize(width, 434);
        container.show();
        // Applies the new size to the layout at once, so the geometry read next doesn't date from
        // before the resize.
        view.vboxLayout->activate();
        QCOMPARE(view.b_read->geometry().right(), width - 9 - 1);
        QVERIFY(view.b_read->width() < width / 2);
    }
}

void TestBrellTestWindow::fieldsNamedByLabels_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mnemonic");

    QTest::newRow("group") << QStringLiteral("c_group") << QStringLiteral("Group:") << int(Qt::Key_G);
    QTest::newRow("contact name") << QStringLiteral("c_name") << QStringLiteral("contact name") << int(Qt::Key_N);
    QTest::newRow("message") << QStringLiteral("c_text") << QStringLiteral("message") << int(Qt::Key_M);
}

// What a screen reader announces for a field, and where Alt with the label's letter goes.
void TestBrellTestWindow::fieldsNamedByLabels()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(int, mnemonic);

    m_window->show();
    // Keyboard focus and Alt shortcuts need an active window; being visible is not enough.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *target = m_window->findChild<QWidget *>(field);
    QVERIFY(target);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QStringList labels;
    // Each relation pairs an interface with its role; the interface is the label's, so its name is
    // the label text with the mnemonic's ampersand removed.
    const auto relations = accessible->relations(QAccessible::Label);
    for (const auto &relation : relations)
        labels.append(relation.first->text(QAccessible::Name));
    QCOMPARE(labels, QStringList{name});
    // Combo boxes are named by that relation alone; the others carry the name too.
    if (!qobject_cast<QComboBox *>(target))
        QCOMPARE(accessible->text(QAccessible::Name), name);

    // Parks the focus elsewhere first. Otherwise a field that had the focus from the start would
    // pass without its mnemonic working.
    m_window->findChild<QWidget *>(QStringLiteral("b_read"))->setFocus();
    QTest::keyClick(m_window.get(), Qt::Key(mnemonic), Qt::AltModifier);
    QWidget *focused = QApplication::focusWidget();
    // Focus may land on a child of the field, such as the line edit inside an editable combo box.
    QVERIFY(focused == target || target->isAncestorOf(focused));
}

// Every button has a letter for Alt of its own, which no label or menu
// takes; Alt with the Read button's opens the message.
void TestBrellTestWindow::mnemonicsApart()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QStringList texts;
    for (QAction *menu : m_window->menuBar()->actions())
        texts.append(menu->text());
    for (const QLabel *label : m_window->centralWidget()->findChildren<QLabel *>())
        texts.append(label->text());
    const QList<QPushButton *> buttons = m_window->centralWidget()->findChildren<QPushButton *>();
    // The expected five are Read, online, message and the two Configure buttons. A new button
    // changes this number and needs a free letter too.
    QCOMPARE(buttons.size(), 5);
    for (const QPushButton *button : buttons) {
        QVERIFY2(!QKeySequence::mnemonic(button->text()).isEmpty(), qPrintable(button->text()));
        texts.append(button->text());
    }
    QList<QKeySequence> letters;
    for (const QString &text : qAsConst(texts)) {
        const QKeySequence letter = QKeySequence::mnemonic(text);
        // Menus and labels may go without a mnemonic, so empty sequences are let through; buttons
        // have already been checked for one above.
        QVERIFY2(letter.isEmpty() || !letters.contains(letter), qPrintable(text));
        letters.append(letter);
    }

    // The box opened by Alt+R is accepted by the handler from init(), which also adds the entry
    // awaited here.
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(m_boxes.size(), 1);
}

void TestBrellTestWindow::menusFromGuiFile()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Test program for Brell"));
    QVERIFY(m_window->centralWidget()->findChild<QPushButton *>(QStringLiteral("b_read")));
    QStringList placed;
    for (QAction *menu : m_window->menuBar()->actions()) {
        QVERIFY(menu->menu());
        for (QAction *action : menu->menu()->actions())
            placed.append(action->objectName());
    }
    // Collects the actions of all menus into one list, so an action that is added, dropped or
    // moved to another position shows up here.
    QCOMPARE(placed, (QStringList{QStringLiteral("file_quit"), QStringLiteral("options_configure_keybinding")}));
    QToolBar *toolBar = m_window->findChild<QToolBar *>();
    QVERIFY(toolBar);
    QCOMPARE(toolBar->actions().size(), 3);

    // Quit closes the window.
    m_window->show();
    m_window->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
    QVERIFY(!m_window->isVisible());
}

void TestBrellTestWindow::sendSequences_data()
{
    // Steps: "online", "message", "read" (the Read button), "action" (the
    // notification's Read action), "dismiss" (the user closes the message
    // notification), "group=<text>", "text=<text>".
    QTest::addColumn<QStringList>("steps");
    // Per Notify call: summary, body, whether it replaced an earlier one, the contexts hint.
    QTest::addColumn<QStringList>("notified");
    // Counts close requests the program sends to the server. A "dismiss" step is closed on the
    // server's side and adds nothing, hence 0 in the dismissed row.
    QTest::addColumn<int>("closed");
    QTest::addColumn<QStringList>("boxTexts");

    QTest::newRow("first message")
        << strings({"text=hello", "message"})
        << strings({"Message received|new message : hello|new|group="}) << 0 << QStringList();
    // The second message reuses the live notification: its body turns from the text into the
    // count, and its contexts hint follows the group chosen since, "home" instead of "work".
    QTest::newRow("second message while live replaces it")
        << strings({"text=hello", "group=work", "message", "group=home", "message"})
        << strings({"Message received|new message : hello|new|group=work",
                       "Message received|2 new messages|replace|group=home"})
        << 0 << QStringList();
    // Dismissing ends the notification but not the count. The third message opens a new popup with
    // its text, and the fourth replaces that one and reports 4 messages, not 2.
    QTest::newRow("dismissed, then more sends")
        << strings({"text=hi", "message", "message", "dismiss", "message", "message"})
        << strings({"Message received|new message : hi|new|group=", "Message received|2 new messages|replace|group=",
                       "Message received|new message : hi|new|group=", "Message received|4 new messages|replace|group="})
        << 0 << QStringList();
    QTest::newRow("read with nothing live")
        << strings({"text=unread", "read"}) << QStringList() << 0 << strings({"unread"});
    QTest::newRow("read what looks like markup")
        << strings({ "text=at <b>noon</b>", "read" }) << QStringList() << 0 << strings({ "at <b>noon</b>" });
    // Reading, unlike dismissing, starts the count again: two sends, a read that closes one
    // notification, then a third send that is new. The text field keeps its "a", which is why the
    // last body repeats it.
    QTest::newRow("read button closes and resets the count")
        << strings({"text=a", "message", "message", "read", "message"})
        << strings({"Message received|new message : a|new|group=", "Message received|2 new messages|replace|group=",
                       "Message received|new message : a|new|group="})
        << 1 << strings({"a"});
    // The action shows the text that was sent, "b", and closes the notification as the Read button
    // does; the text changed afterwards appears in the next message.
    QTest::newRow("the notification's Read action")
        << strings({"text=b", "message", "action", "text=changed", "message"})
        << strings({"Message received|new message : b|new|group=", "Message received|new message : changed|new|group="})
        << 1 << strings({"b"});
    // Unlike messages, these never replace each other. The two spaces in the body surround the
    // contact name, which the row leaves empty.
    QTest::newRow("every online send is new")
        << strings({"group=friends", "online", "online"})
        << strings({"Contact online|the contact  is now online|new|group=friends",
                       "Contact online|the contact  is now online|new|group=friends"})
        << 0 << QStringList();
}

void TestBrellTestWindow::sendSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, notified);
    QFETCH(int, closed);
    QFETCH(QStringList, boxTexts);

    auto *view = m_window->centralWidget();
    auto *group = view->findChild<QComboBox *>(QStringLiteral("c_group"));
    // Set by "message" steps and used by "action" and "dismiss", so a row must send a message
    // before either of those.
    uint lastMessageId = 0;
    for (const QString &step : qAsConst(steps)) {
        const int before = m_server->notifyCalls().size();
        if (step.startsWith(QLatin1String("text="))) {
            view->findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(step.mid(5));
        } else if (step.startsWith(QLatin1String("group="))) {
            group->setEditText(step.mid(6));
        } else if (step == QLatin1String("online") || step == QLatin1String("message")) {
            click(view->findChild<QPushButton *>(step == QLatin1String("online") ? QStringLiteral("b_online")
                                                                                 : QStringLiteral("b_message")));
            // Waits for the call to arrive before the next step, so that recorded calls keep the
            // order of the steps and the id below is that of this message.
            QTRY_COMPARE(m_server->notifyCalls().size(), before + 1);
            if (step == QLatin1String("message"))
                lastMessageId = m_server->notifyCalls().constLast().id;
        } else if (step == QLatin1String("read")) {
            const int boxes = m_boxes.size();
            click(view->findChild<QPushButton *>(QStringLiteral("b_read")));
            // No retry is needed: the click returns after its modal box has been handled. The
            // "action" step below goes over the bus and has to wait for its box.
            QCOMPARE(m_boxes.size(), boxes + 1);
            // Lets the closing reach the window before the next step, which may send a message
            // that must count as new.
            settle();
        } else if (step == QLatin1String("action")) {
            const int boxes = m_boxes.size();
            m_server->invokeAction(lastMessageId, QStringLiteral("1"));
            QTRY_COMPARE(m_boxes.size(), boxes + 1);
            settle();
        } else if (step == QLatin1String("dismiss")) {
            m_server->closeNotification(lastMessageId, 2);
            settle();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    QStringList seen;
    for (const auto &call : m_server->notifyCalls()) {
        // Builds the same form as the "notified" column, for example "Message received|2 new
        // messages|replace|group=home". A replaced id of 0 means a new notification.
        seen.append(call.summary + QLatin1Char('|') + call.body + QLatin1Char('|')
                    + (call.replacesId ? QStringLiteral("replace") : QStringLiteral("new")) + QLatin1Char('|')
                    + call.hints.value(QStringLiteral("x-brell-contexts")).toString());
    }
    QCOMPARE(seen, notified);
    // Close requests travel over the bus too and may still be on their way when the last step
    // ends.
    QTRY_COMPARE(m_server->closeCalls().size(), closed);
    QStringList texts;
    for (const ShownBox &box : qAsConst(m_boxes)) {
        QCOMPARE(box.caption, QStringLiteral("reading message"));
        // As the popup shows it: "<b>" is no markup.
        QCOMPARE(box.format, Qt::PlainText);
        texts.append(box.text);
    }
    QCOMPARE(texts, boxTexts);
    // Applies to rows that end with a message notification. It must stay until it is read, so its
    // timeout is 0, and its actions list holds a key followed by a label; "1" is the key the
    // "action" step invokes.
    if (!notified.isEmpty() && notified.constLast().startsWith(QLatin1String("Message"))) {
        const auto last = m_server->notifyCalls().constLast();
        QCOMPARE(last.expireTimeout, 0);
        QCOMPARE(last.actions, (QStringList{QStringLiteral("1"), QStringLiteral("Read")}));
    }
}

void TestBrellTestWindow::configureContext_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK saves the group's settings") << true;
    QTest::newRow("Cancel writes nothing") << false;
}

void TestBrellTestWindow::configureContext()
{
    QFETCH(bool, accept);
    m_window->centralWidget()->findChild<QComboBox *>(QStringLiteral("c_group"))->setEditText(QStringLiteral("work"));
    // Still -1 after the click if no dialog came up, which the comparison with 2 then reports.
    int listed = -1;
    QString title;
    // Runs beside the handler from init(), which ignores this dialog. It is declared after the
    // locals it captures by reference, so it is destroyed before them.
    ModalHandler editor([&](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        QTreeWidget *tree = dialog->findChild<QTreeWidget *>();
        listed = tree->topLevelItemCount();
        // Events are looked up by the text in column 1; value(0) yields null instead of failing
        // when there is no match.
        tree->setCurrentItem(tree->findItems(QStringLiteral("Contact online"), Qt::MatchExactly, 1).value(0));
        // Toggled in both rows, so that Cancel has a pending change to discard.
        dialog->findChild<QCheckBox *>(QStringLiteral("Taskbar_check"))->click();
        dialog->findChild<QDialogButtonBox *>()
            ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
    click(m_window->centralWidget()->findChild<QPushButton *>(QStringLiteral("b_confC")));

    QCOMPARE(listed, 2);
    QCOMPARE(title, QStringLiteral("Configure Notifications for the Group work"));
    const QByteArray written = XdgSandbox::readFile(m_sandbox->configHome() + QLatin1Char('/')
        + NotificationFiles::settingsFileName(QStringLiteral("brelltest")));
    if (accept) {
        QVERIFY2(written.startsWith("[Event/online/group/work]\n"), written.constData());
        // The group had no settings of its own: the edit starts from the event's.
        QVERIFY2(written.contains("Action=Popup|Taskbar\n"), written.constData());
        // A single section header means that saving one group's edit wrote no settings for the
        // event itself or for other events.
        QCOMPARE(written.count("["), 1);
    } else {
        // An empty result is what the Cancel row expects: the dialog must not leave settings
        // behind, not even defaults.
        QCOMPARE(written, QByteArray());
    }
}

// The form is filled in with the keyboard: Tab goes from the message on to
// the Read button, Shift+Tab back to the contact's name, and neither
// writes into the message.
void TestBrellTestWindow::tabLeavesMessage()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *view = m_window->centralWidget();
    auto *text = view->findChild<QTextEdit *>(QStringLiteral("c_text"));
    text->setPlainText(QStringLiteral("hello"));
    text->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(text->hasFocus());

    // A text edit normally inserts a tab character for this key, so both the new focus and the
    // unchanged text are checked.
    QTest::keyClick(text, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), view->findChild<QWidget *>(QStringLiteral("b_read")));
    QCOMPARE(text->toPlainText(), QStringLiteral("hello"));

    // Returns to the message first, so that Shift+Tab is tried from the same starting point as
    // Tab.
    text->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), view->findChild<QWidget *>(QStringLiteral("c_name")));
    QCOMPARE(text->toPlainText(), QStringLiteral("hello"));
}

// Quitting takes down what the program still shows: the persistent message
// and a contact's popup.
void TestBrellTestWindow::quitClosesNotifications()
{
    auto *view = m_window->centralWidget();
    click(view->findChild<QPushButton *>(QStringLiteral("b_online")));
    click(view->findChild<QPushButton *>(QStringLiteral("b_message")));
    // Both notifications must have reached the server before their ids are collected, otherwise
    // the final comparison would lack one.
    QTRY_COMPARE(m_server->notifyCalls().size(), 2);
    QList<uint> shown;
    for (const auto &call : m_server->notifyCalls())
        shown.append(call.id);
    // Makes sure that the close requests counted below come from quitting and not from the sends.
    QVERIFY(m_server->closeCalls().isEmpty());

    // Shown first, because a window that was never visible would pass the visibility check below
    // without having been closed.
    m_window->show();
    m_window->actionCollection()->action(QStringLiteral("file_quit"))->trigger();

    QVERIFY(!m_window->isVisible());
    QTRY_COMPARE(m_server->closeCalls().size(), 2);
    QList<uint> closed = m_server->closeCalls();
    // The order in which the program closes its notifications doesn't matter, so both lists are
    // sorted before they are compared.
    std::sort(closed.begin(), closed.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(closed, shown);
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellTestWindow)
#include "tst_brelltestwindow.moc"
