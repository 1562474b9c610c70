#include "brellconfigwidget.h"

#include "brellconfig_debug.h"
#include "brellconfigactionswidget.h"
#include "brellconfigelement.h"
#include "brelleventfilter.h"
#include "brelleventlist.h"
#include "brellnotificationtrial.h"

#include <lingod.h>
#include <notificationgroups.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <prefstorelock.h>
#include <prefstorelockwait.h>
#include <sessionbus.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const char TranslationDomain[] = "brellconfig5";

} // namespace

// The ready-made dialog's answers to its buttons: Ok closes it only once
// everything is saved, and a failed save shows why above the buttons. While
// a save waits for another program's lock, the message says so and the
// buttons (and Escape, and closing) do nothing.
class BrellConfigDialogButtons : public QObject
{
    Q_OBJECT
public:
    BrellConfigDialogButtons(
        QDialog *dialog, BrellConfigWidget *widget, QLabel *message, QDialogButtonBox *buttons);

    // An empty holder when the wait is over.
    void showWaiting(bool waiting, const QString &holder);

public Q_SLOTS:
    void apply();
    void accept();
    void showFailure(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDialog *m_dialog;
    BrellConfigWidget *m_widget;
    QLabel *m_message;
    QDialogButtonBox *m_buttons;
    bool m_waiting = false;
    bool m_applyWasEnabled = false;
};

BrellConfigDialogButtons::BrellConfigDialogButtons(
    QDialog *dialog, BrellConfigWidget *widget, QLabel *message, QDialogButtonBox *buttons)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_widget(widget)
    , m_message(message)
    , m_buttons(buttons)
{
    dialog->installEventFilter(this);
}

void BrellConfigDialogButtons::showWaiting(bool waiting, const QString &holder)
{
    m_waiting = waiting;
    QPushButton *apply = m_buttons->button(QDialogButtonBox::Apply);
    if (waiting) {
        m_applyWasEnabled = apply->isEnabled();
        m_message->setText(holder.isEmpty()
                ? lingod(TranslationDomain, "Waiting for another program to finish writing the settings...")
                      .toString()
                : lingod(TranslationDomain, "Waiting for %1 to finish writing the settings...")
                      .subs(holder)
                      .toString());
        m_message->show();
    } else {
        m_message->hide();
    }
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!waiting);
    m_buttons->button(QDialogButtonBox::Cancel)->setEnabled(!waiting);
    apply->setEnabled(!waiting && m_applyWasEnabled);
}

bool BrellConfigDialogButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (m_waiting && watched == m_dialog) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void BrellConfigDialogButtons::apply()
{
    if (m_widget->save())
        m_message->hide();
}

void BrellConfigDialogButtons::accept()
{
    if (m_widget->save())
        m_dialog->accept();
}

void BrellConfigDialogButtons::showFailure(const QString &reason)
{
    m_message->setText(reason);
    m_message->show();
}

// Follows the user's switch for the shown application: the reload notice
// that names it makes the widget read the switch again.
// Its button switches the application's notifications on again, as the
// settings program does.
class BrellConfigSwitchWatcher : public QObject
{
    Q_OBJECT
public:
    BrellConfigSwitchWatcher(BrellConfigWidget *widget, BrellConfigWidgetPrivate *d);
    // A wait for another writer's lock ends with the widget.
    ~BrellConfigSwitchWatcher() override;
    // Reads the application's settings again.
    void showSwitch();
    void showSwitch(bool enabled);

private Q_SLOTS:
    void slotReparseConfiguration(const QString &application);
    void allow();

private:
    BrellConfigWidget *m_widget;
    BrellConfigWidgetPrivate *m_d;
    // The lock allow() waits for, while it waits.
    PrefstoreLock *m_waitingFor = nullptr;
};

class BrellConfigWidgetPrivate
{
public:
    QLineEdit *filterEdit = nullptr;
    BrellEventList *eventList = nullptr;
    QLabel *switchedOff = nullptr;
    QPushButton *allow = nullptr;
    // Beside allow: it writes at once, unlike the events' edits.
    QLabel *allowsAtOnce = nullptr;
    QLabel *nothingFound = nullptr;
    BrellEventFilter *filter = nullptr;
    BrellConfigActionsWidget *actionsconfig = nullptr;
    QPushButton *test = nullptr;
    BrellConfigElement *currentElement = nullptr;
    BrellConfigSwitchWatcher *switchWatcher = nullptr;
    bool applicationEnabled = true;
    QString application;
    // Whether edits are waiting for save(), as changed() last said.
    bool modified = false;
    QString contextName;
    QString contextValue;
    // The lock a save() waits for, while it waits.
    PrefstoreLock *waitingFor = nullptr;
    // Told when a wait begins (with the lock's holder) and ends.
    std::function<void(bool waiting, const QString &holder)> showWaiting;

    // The editor's state goes to the element it was loaded from before it shows e.
    void selectElement(BrellConfigElement *e);
    // Writes the editor's state into the current element and shows it in its row.
    void storeEdit();
    // Says when the search field's text matches no event.
    void showSearchResult();
    // Test goes with the editor: on while an event of an allowed application is edited.
    void enableEditor(bool enabled);
    // Sends the current event as its unsaved choices would.
    void sendTrial(QWidget *widget);
};

void BrellConfigWidgetPrivate::selectElement(BrellConfigElement *e)
{
    if (currentElement)
        actionsconfig->save(currentElement);
    currentElement = e;
    if (e) {
        actionsconfig->setConfigElement(e);
    } else {
        actionsconfig->clear();
    }
    enableEditor(e && applicationEnabled);
}

void BrellConfigWidgetPrivate::enableEditor(bool enabled)
{
    actionsconfig->setEnabled(enabled);
    test->setEnabled(enabled);
}

void BrellConfigWidgetPrivate::sendTrial(QWidget *widget)
{
    if (!currentElement)
        return;
    storeEdit();
    const BrellConfigElement *e = currentElement;
    const TidingChoices choices {
        e->readEntry(QStringLiteral("Action")).split(QLatin1Char('|'), Qt::SkipEmptyParts),
        e->readEntry(QStringLiteral("Sound")), e->readEntry(QStringLiteral("Logfile")),
        e->readEntry(QStringLiteral("Execute")), e->readEntry(QStringLiteral("TTS"))
    };
    QString eventId;
    NotificationGroups::eventIdOfGroup(e->eventGroupName(), &eventId);
    BrellNotification::ContextList contexts;
    if (!contextName.isEmpty())
        contexts.append({ contextName, contextValue });
    brellSendTrial(application, eventId, contexts, choices,
        lingod(TranslationDomain, "This is how this event notifies you.").toString(), widget);
}

void BrellConfigWidgetPrivate::showSearchResult()
{
    const bool nothing = filter->nothingFound();
    nothingFound->setVisible(nothing);
    // Said where the user types: a screen reader tells of the change there.
    filterEdit->setAccessibleDescription(nothing ? nothingFound->text() : QString());
}

void BrellConfigWidgetPrivate::storeEdit()
{
    if (!currentElement)
        return;
    actionsconfig->save(currentElement);
    eventList->updateCurrentItem();
}

BrellConfigSwitchWatcher::BrellConfigSwitchWatcher(BrellConfigWidget *widget, BrellConfigWidgetPrivate *d)
    : QObject(widget)
    , m_widget(widget)
    , m_d(d)
{
    using namespace NotificationNotices;
    SessionBus::instance()->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface),
        QLatin1String(ApplicationNotice), this, SLOT(slotReparseConfiguration(QString)));
    connect(m_d->allow, SIGNAL(clicked()), this, SLOT(allow()));
}

BrellConfigSwitchWatcher::~BrellConfigSwitchWatcher()
{
    if (m_waitingFor)
        m_waitingFor->cancelWait();
}

void BrellConfigSwitchWatcher::allow()
{
    // The application the user saw switched off, also if another is shown
    // once the write has waited.
    const QString application = m_d->application;
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(application);
    NotificationSwitches::setApplicationEnabled(settings.get(), true);
    PrefstoreLock lock(settings->lockPath());
    if (!lock.acquire(0) && lock.isHeldElsewhere()) {
        QPointer<BrellConfigSwitchWatcher> self(this);
        m_waitingFor = &lock;
        m_d->allow->setEnabled(false);
        prefstoreWaitForLock(&lock);
        if (!self)
            return;
        m_waitingFor = nullptr;
        m_d->allow->setEnabled(true);
    }
    if (!settings->flush(&lock)) {
        Q_EMIT m_widget->saveFailed(
            lingod(TranslationDomain, "The notification settings could not be saved: %1")
                .subs(settings->errorString())
                .toString());
        return;
    }
    using namespace NotificationNotices;
    QDBusMessage notice = QDBusMessage::createSignal(
        QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(ApplicationNotice));
    notice.setArguments({ application });
    SessionBus::instance()->send(notice);
    // At once: the notice may never come back without a bus.
    if (application == m_d->application)
        showSwitch();
}

void BrellConfigSwitchWatcher::showSwitch()
{
    showSwitch(NotificationSwitches::applicationEnabled(m_d->application));
}

void BrellConfigSwitchWatcher::showSwitch(bool enabled)
{
    m_d->applicationEnabled = enabled;
    m_d->switchedOff->setVisible(!enabled);
    m_d->allow->setVisible(!enabled);
    m_d->allowsAtOnce->setVisible(!enabled);
    m_d->filterEdit->setEnabled(enabled);
    m_d->eventList->setEnabled(enabled);
    m_d->enableEditor(enabled && m_d->currentElement);
}

void BrellConfigSwitchWatcher::slotReparseConfiguration(const QString &application)
{
    if (application == m_d->application)
        showSwitch();
}

BrellConfigWidget::BrellConfigWidget(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<BrellConfigWidgetPrivate>())
{
    // Before the list, so that Tab reaches it first.
    d->filterEdit = new QLineEdit(this);
    d->filterEdit->setObjectName(QStringLiteral("filterEdit"));
    d->filterEdit->setPlaceholderText(lingod(TranslationDomain, "Search titles and descriptions").toString());
    d->filterEdit->setAccessibleName(lingod(TranslationDomain, "Search events").toString());
    auto *filterLabel = new QLabel(lingod(TranslationDomain, "Search e&vents:").toString(), this);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    filterLabel->setBuddy(d->filterEdit);
    d->eventList = new BrellEventList(this);
    d->eventList->setAccessibleName(lingod(TranslationDomain, "Events").toString());
    d->eventList->setFocus(Qt::OtherFocusReason);
    d->actionsconfig = new BrellConfigActionsWidget(this);
    d->actionsconfig->setEnabled(false);
    // No letter for Alt: those of "Test" belong to the actions.
    d->test = new QPushButton(lingod(TranslationDomain, "Test").toString(), this);
    d->test->setObjectName(QStringLiteral("testEvent"));
    d->test->setToolTip(lingod(
        TranslationDomain, "Sends the event with a sample text, as the choices above would, unsaved too")
                            .toString());
    d->test->setEnabled(false);
    connect(d->test, &QPushButton::clicked, this, [this] { d->sendTrial(window()); });
    d->switchedOff = new QLabel(lingod(TranslationDomain,
                                    "Notifications of this application are switched off: "
                                    "none of these events does anything until they are "
                                    "allowed again.")
                                    .toString(),
        this);
    d->switchedOff->setObjectName(QStringLiteral("switchedOff"));
    d->switchedOff->setWordWrap(true);
    d->switchedOff->hide();
    d->allow = new QPushButton(lingod(TranslationDomain, "Allo&w notifications").toString(), this);
    d->allow->setObjectName(QStringLiteral("allowNotifications"));
    d->allow->hide();
    d->allowsAtOnce
        = new QLabel(lingod(TranslationDomain, "Allowing them takes effect at once.").toString(), this);
    d->allowsAtOnce->setObjectName(QStringLiteral("allowsAtOnce"));
    d->allowsAtOnce->hide();
    d->allow->setAccessibleDescription(d->allowsAtOnce->text());
    d->nothingFound = new QLabel(lingod(TranslationDomain, "No event matches the search.").toString(), this);
    d->nothingFound->setObjectName(QStringLiteral("nothingFound"));
    d->nothingFound->hide();
    d->switchWatcher = new BrellConfigSwitchWatcher(this, d.get());
    d->filter = new BrellEventFilter(d->filterEdit, d->eventList, this);
    connect(d->filter, &BrellEventFilter::filtered, this, [this] { d->showSearchResult(); });
    connect(d->eventList, &BrellEventList::eventSelected, this,
            [this](BrellConfigElement *e) { d->selectElement(e); });
    // The host hears of the edit before the element holds it.
    connect(d->actionsconfig, &BrellConfigActionsWidget::changed, this, [this] {
        d->modified = true;
        Q_EMIT changed(true);
        d->storeEdit();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *switchedOffRow = new QHBoxLayout;
    auto *switchedOffText = new QVBoxLayout;
    switchedOffText->addWidget(d->switchedOff);
    switchedOffText->addWidget(d->allowsAtOnce);
    switchedOffRow->addLayout(switchedOffText, 1);
    switchedOffRow->addWidget(d->allow, 0, Qt::AlignTop);
    layout->addLayout(switchedOffRow, 0);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel, 0);
    filterRow->addWidget(d->filterEdit, 1);
    layout->addLayout(filterRow, 0);
    layout->addWidget(d->nothingFound, 0);
    layout->addWidget(d->eventList, 1);
    auto *actionsRow = new QHBoxLayout;
    actionsRow->addWidget(d->actionsconfig, 1);
    actionsRow->addWidget(d->test, 0, Qt::AlignTop);
    layout->addLayout(actionsRow, 0);
}

BrellConfigWidget::~BrellConfigWidget()
{
    // A save() waiting for the lock further down the stack ends its wait.
    if (d->waitingFor)
        d->waitingFor->cancelWait();
}

BrellConfigWidget *BrellConfigWidget::configure(QWidget *parent, const QString &application)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(lingod(TranslationDomain, "Configure Notifications").toString());
    auto *widget = new BrellConfigWidget(dialog);

    // Stays hidden until a save fails.
    auto *message = new QLabel(dialog);
    message->setObjectName(QStringLiteral("saveFailure"));
    message->setWordWrap(true);
    // It quotes file names and other programs' names: never markup.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setFrameShape(QFrame::StyledPanel);
    message->setMargin(message->fontMetrics().height() / 2);
    message->hide();

    auto *buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QPushButton *applyButton = buttonBox->button(QDialogButtonBox::Apply);
    applyButton->setEnabled(false);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(widget);
    layout->addWidget(message);
    layout->addWidget(buttonBox);

    auto *buttons = new BrellConfigDialogButtons(dialog, widget, message, buttonBox);
    widget->d->showWaiting
        = [buttons](bool waiting, const QString &holder) { buttons->showWaiting(waiting, holder); };
    connect(applyButton, SIGNAL(clicked()), buttons, SLOT(apply()));
    connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), buttons, SLOT(accept()));
    connect(widget, SIGNAL(changed(bool)), applyButton, SLOT(setEnabled(bool)));
    connect(widget, SIGNAL(saveFailed(QString)), buttons, SLOT(showFailure(QString)));
    connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    widget->setApplication(application, QString(), QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return widget;
}

void BrellConfigWidget::setApplication(const QString &application, const QString &contextName,
                                       const QString &contextValue)
{
    // The waiting save writes what it staged, to the file it holds the lock
    // of: a new listing would take both away from it.
    if (d->waitingFor) {
        qCWarning(BRELLCONFIG_LOG, "Not showing \"%s\" while a save of \"%s\" waits for another program",
            qUtf8Printable(application), qUtf8Printable(d->application));
        return;
    }
    // Cleared first so that the outgoing listing's announcement of its lost
    // row does not receive the editor's state.
    d->currentElement = nullptr;
    d->modified = false;
    d->application = application.isEmpty() ? QCoreApplication::applicationName() : application;
    d->contextName = contextName;
    d->contextValue = contextValue;
    d->eventList->fill(d->application, d->contextName, d->contextValue, false);
    // The list has just read the application's settings.
    d->switchWatcher->showSwitch(d->eventList->applicationEnabled());
    d->filter->refilter();
}

QString BrellConfigWidget::application() const
{
    return d->application;
}

bool BrellConfigWidget::hasUnsavedChanges() const
{
    return d->modified;
}

void BrellConfigWidget::selectEvent(const QString &eventId)
{
    d->eventList->selectEvent(eventId);
}

void BrellConfigWidget::showMatchingEventsFirst(const QString &text)
{
    d->eventList->moveMatchingFirst(text);
    // The rows came back in a new order, every one shown.
    d->filter->refilter();
}

bool BrellConfigWidget::save()
{
    // A save() made while an earlier one waits (from a timer, say) leaves
    // the writing to that one.
    if (d->waitingFor)
        return false;
    if (d->currentElement)
        d->actionsconfig->save(d->currentElement);
    std::unique_ptr<PrefstoreLock> lock;
    bool waited = false;
    if (d->eventList->stageEdits()) {
        lock = d->eventList->makeLock();
        if (!lock->acquire(0) && lock->isHeldElsewhere()) {
            // The wait runs on a thread of its own, and this one goes on
            // with its events: the window repaints and timers fire.
            QPointer<BrellConfigWidget> self(this);
            d->waitingFor = lock.get();
            const bool disabledBefore = testAttribute(Qt::WA_ForceDisabled);
            setEnabled(false);
            if (d->showWaiting)
                d->showWaiting(true, lock->holder());
            waited = true;
            prefstoreWaitForLock(lock.get());
            if (!self)
                return false;
            d->waitingFor = nullptr;
            setEnabled(!disabledBefore);
            if (d->showWaiting)
                d->showWaiting(false, QString());
        }
    }
    // A failure is no save: no changed(false), no notice. The edits stay in
    // the elements' caches and the settings object for the next try.
    // Edits made while it waited (by a timer, say) go with it; without a
    // wait no event ran since the rows handed theirs over.
    if (!(waited ? d->eventList->save(lock.get()) : d->eventList->writeStaged(lock.get()))) {
        Q_EMIT saveFailed(lingod(TranslationDomain, "The notification settings could not be saved: %1")
                              .subs(d->eventList->saveError())
                              .toString());
        return false;
    }
    // The editor starts again from what the file holds now, with no edits.
    if (d->currentElement)
        d->actionsconfig->setConfigElement(d->currentElement);
    d->eventList->updateAllItems();
    d->modified = false;
    Q_EMIT changed(false);

    using namespace NotificationNotices;
    QDBusMessage notice = QDBusMessage::createSignal(
        QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(ApplicationNotice));
    notice.setArguments({d->application});
    SessionBus::instance()->send(notice);
    return true;
}

void BrellConfigWidget::revertToDefaults()
{
    d->eventList->fill(d->application, d->contextName, d->contextValue, true);
    d->filter->refilter();
    d->modified = true;
    Q_EMIT changed(true);
}

void BrellConfigWidget::disableAllSounds()
{
    if (!d->eventList->disableAllSounds())
        return;
    if (d->currentElement)
        d->actionsconfig->setConfigElement(d->currentElement);
    d->eventList->updateAllItems();
    d->modified = true;
    Q_EMIT changed(true);
}

#include "brellconfigwidget.moc"
