/*
 * Drives a form whose buttons send sample notifications and open their settings. An online event
 * makes a new notification per click, while message events share one persistent popup and a count
 * that lasts until slotMessageRead resets it. A new notification goes through track before it is
 * sent, so that closeEvent can close what is still open. m_open and m_readNotif hold guarded
 * pointers, which own nothing and turn null when a notification is deleted.
 */
#include "brelltestwindow.h"

#include <brellconfigwidget.h>
#include <brellnotification.h>
#include <lingod.h>
#include <menuloomfactory.h>
#include <sessionbus.h>
#include <zactioncollection.h>
#include <zmessagebox.h>
#include <zstandardaction.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QVBoxLayout>

namespace {

// The key "group" and the combo's text have to match what slotConfigureC hands to setApplication,
// or the dialog would edit another group than the one sent here.
BrellNotification::ContextList groupContext(const ZComboBox *group)
{
    return {qMakePair(QStringLiteral("group"), group->currentText())};
}

// The GUI description file, at the same place relative to the program in
// the installed tree and in the build tree (where the tests and the
// screenshots run from folders beside the program's).
QString guiFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(BRELLTEST_GUIFILE));
}

} // namespace

BrellTestWindow::BrellTestWindow(QWidget *parent)
    : MenuloomWindow(parent)
{
    auto *form = new QWidget(this);
    view.setupUi(form);
    setCaption(lingod("brellconfig5", "Test program for Brell").toString());
    setCentralWidget(form);

    actionCollection()->addAction(ZStandardAction::Quit, this, SLOT(close()));
    QAction *keyBindings = ZStandardAction::create(ZStandardAction::KeyBindings, actionCollection());
    connect(keyBindings, &QAction::triggered, guiFactory(), &MenuloomFactory::showConfigureShortcutsDialog);

    createGUI(guiFile());

    // These string-based connections are resolved at run time: after renaming a slot the code
    // still compiles, but the button does nothing beyond a logged warning.
    connect(view.b_online, SIGNAL(clicked()), this, SLOT(slotSendOnlineEvent()));
    connect(view.b_message, SIGNAL(clicked()), this, SLOT(slotSendMessageEvent()));
    connect(view.b_read, SIGNAL(clicked()), this, SLOT(slotMessageRead()));
    connect(view.b_confG, SIGNAL(clicked()), this, SLOT(slotConfigureG()));
    connect(view.b_confC, SIGNAL(clicked()), this, SLOT(slotConfigureC()));
}

void BrellTestWindow::slotSendOnlineEvent()
{
    const BrellNotification::ContextList contexts = groupContext(view.c_group);
    auto *notification = new BrellNotification(QStringLiteral("online"));
    notification->setWidget(this);
    notification->setText(
        lingod("brellconfig5", "the contact %1 is now online").subs(view.c_name->text(), 0, QLatin1Char(' ')).toString());
    notification->setContexts(contexts);
    // Tracked while the pointer is surely alive; should sendEvent delete the object, the entry
    // just turns null.
    track(notification);
    notification->sendEvent();
}

void BrellTestWindow::slotSendMessageEvent()
{
    ++m_nbNewMessage;
    // Null before the first message and again once the previous popup is deleted, so a new one is
    // made then. A second message while the popup lives only changes its text, to "2 new
    // messages".
    if (!m_readNotif) {
        auto *notification = new BrellNotification(QStringLiteral("message"), BrellNotification::Persistent);
        notification->setWidget(this);
        notification->setText(lingod("brellconfig5", "new message : %1")
                                  .subs(view.c_text->toPlainText(), 0, QLatin1Char(' '))
                                  .toString());
        notification->setActions({lingod("brellconfig5", "Read").toString()});
        connect(notification, SIGNAL(activated(uint)), this, SLOT(slotMessageRead()));
        m_readNotif = notification;
        track(notification);
    } else {
        m_readNotif->setText(
            lingodp("brellconfig5", "%1 new message", "%1 new messages", m_nbNewMessage)
                .subs(m_nbNewMessage, 0, 10, QLatin1Char(' '))
                .toString());
    }
    // Set on reuse as well, since another group may have been picked since the last message.
    m_readNotif->setContexts(groupContext(view.c_group));
    m_readNotif->sendEvent();
}

void BrellTestWindow::track(BrellNotification *notification)
{
    // Entries whose notification was deleted compare equal to a null pointer, so they are pruned
    // here and the list does not keep growing.
    m_open.removeAll(QPointer<BrellNotification>());
    m_open.append(notification);
}

void BrellTestWindow::closeEvent(QCloseEvent *event)
{
    MenuloomWindow::closeEvent(event);
    // The base class may refuse the close; the window then stays, and so do its popups.
    if (!event->isAccepted())
        return;
    bool closedAny = false;
    // The loop walks its own copy, so whatever close() sets off can change m_open without
    // upsetting the iteration.
    const QList<QPointer<BrellNotification>> open = m_open;
    m_open.clear();
    for (const QPointer<BrellNotification> &notification : open) {
        if (notification) {
            notification->close();
            closedAny = true;
        }
    }
    // The program may end right after this: a round trip to the bus, within
    // a second, sees the closing calls out of the door (the bus keeps a
    // connection's messages in order). A bus that has not answered has none.
    if (closedAny)
        SessionBus::instance()->flush(1000);
}

void BrellTestWindow::slotMessageRead()
{
    m_nbNewMessage = 0;
    if (m_readNotif)
        m_readNotif->close();
    // As the popup shows it: what the user typed, never markup.
    ZMessageBox::information(this, view.c_text->toPlainText(),
        lingod("brellconfig5", "reading message").toString(), QString(),
        ZMessageBox::Notify | ZMessageBox::PlainText);
}

void BrellTestWindow::slotConfigureG()
{
    BrellConfigWidget::configure(this, QString());
}

void BrellTestWindow::slotConfigureC()
{
    QDialog dialog(this);
    // The title says which group's settings the dialog edits.
    dialog.setWindowTitle(lingod("brellconfig5", "Configure Notifications for the Group %1")
                              .subs(view.c_group->currentText())
                              .toString());
    auto *widget = new BrellConfigWidget(&dialog);
    widget->setApplication(QString(), QStringLiteral("group"), view.c_group->currentText());
    auto *buttonBox = new QDialogButtonBox(&dialog);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttonBox, SIGNAL(accepted()), &dialog, SLOT(accept()));
    connect(buttonBox, SIGNAL(rejected()), &dialog, SLOT(reject()));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(widget);
    layout->addWidget(buttonBox);
    // Cancel makes exec() return 0 and nothing is saved. The widget is a child of the stack dialog
    // and goes with it, so it has to save before this function returns.
    if (dialog.exec())
        widget->save();
}
