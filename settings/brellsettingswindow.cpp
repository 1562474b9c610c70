#include "brellsettingswindow.h"

#include <brellconfigwidget.h>
#include <lingod.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <prefstorelock.h>
#include <prefstorelockwait.h>
#include <sessionbus.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char TranslationDomain[] = "brellconfig5";

void announce(const char *member, const QVariantList &arguments)
{
    using namespace NotificationSwitches;
    QDBusMessage notice = QDBusMessage::createSignal(
        QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(member));
    notice.setArguments(arguments);
    SessionBus::instance()->send(notice);
}

QString userFileOf(const QString &application)
{
    return application + QStringLiteral(".brellrc");
}

// Sets a name off from the sentence it is put into, so that its writing
// direction cannot turn the sentence around.
QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

} // namespace

BrellSettingsWindow::BrellSettingsWindow(QWidget *parent)
    : QWidget(parent)
    , m_applications(findBrellApplications())
{
    setWindowTitle(lingod(TranslationDomain, "Notification Settings").toString());

    m_doNotDisturb = new QCheckBox(lingod(TranslationDomain, "&Do not disturb").toString(), this);
    m_doNotDisturb->setObjectName(QStringLiteral("doNotDisturb"));
    m_doNotDisturb->setToolTip(lingod(TranslationDomain,
        "Holds back sounds, popups, taskbar marks and speech of every application; "
        "log files and commands still follow each event.")
                                   .toString());
    {
        const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
        m_doNotDisturb->setChecked(NotificationSwitches::doNotDisturb(desktop.get()));
    }

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(lingod(TranslationDomain, "Search applications and events").toString());
    m_search->setAccessibleName(lingod(TranslationDomain, "Search").toString());
    m_search->setClearButtonEnabled(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("applications"));
    m_list->setAccessibleName(lingod(TranslationDomain, "Applications").toString());
    for (const BrellApplication &application : qAsConst(m_applications)) {
        auto *item = new QListWidgetItem(application.icon, application.shownName, m_list);
        item->setData(Qt::UserRole, application.name);
    }

    m_allow = new QCheckBox(lingod(TranslationDomain, "&Allow notifications").toString(), this);
    m_allow->setObjectName(QStringLiteral("allowNotifications"));
    m_config = new BrellConfigWidget(this);

    // Stays hidden until a save fails.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("saveFailure"));
    m_message->setWordWrap(true);
    // It quotes file names and other programs' names: never markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFrameShape(QFrame::StyledPanel);
    m_message->setMargin(m_message->fontMetrics().height() / 2);
    m_message->hide();

    m_buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Apply)->setEnabled(false);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_list, 1);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_allow);
    rightLayout->addWidget(m_config, 1);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_doNotDisturb);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);

    connect(m_list, &QListWidget::currentItemChanged, this, &BrellSettingsWindow::slotCurrentItemChanged);
    connect(m_search, &QLineEdit::textChanged, this, &BrellSettingsWindow::slotSearch);
    connect(m_doNotDisturb, &QCheckBox::toggled, this, &BrellSettingsWindow::slotDoNotDisturbToggled);
    connect(m_allow, &QCheckBox::toggled, this, &BrellSettingsWindow::slotAllowToggled);
    connect(m_config, &BrellConfigWidget::changed, this, &BrellSettingsWindow::slotChanged);
    connect(m_config, &BrellConfigWidget::saveFailed, this, &BrellSettingsWindow::slotSaveFailed);
    connect(
        m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &BrellSettingsWindow::apply);
    connect(
        m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &BrellSettingsWindow::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &BrellSettingsWindow::reject);
    using namespace NotificationSwitches;
    SessionBus *bus = SessionBus::instance();
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface),
        QLatin1String(ApplicationNotice), this, SLOT(slotReparseConfiguration(QString)));
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(DesktopNotice),
        this, SLOT(slotReparseDesktopConfiguration()));

    m_allow->setEnabled(false);
    m_config->setEnabled(false);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

BrellSettingsWindow::~BrellSettingsWindow()
{
    // A switch's write waiting further down the stack ends its wait and
    // writes nothing; the widget ends its save's wait itself.
    for (PrefstoreLock *lock : qAsConst(m_waits)) {
        if (lock)
            lock->cancelWait();
    }
}

QString BrellSettingsWindow::currentApplication() const
{
    return m_current;
}

bool BrellSettingsWindow::openApplication(const QString &name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(Qt::UserRole).toString() == name) {
            m_list->setCurrentItem(item);
            return m_current == name;
        }
    }
    return false;
}

void BrellSettingsWindow::closeEvent(QCloseEvent *event)
{
    if (m_waits.isEmpty() && settleUnsaved())
        event->accept();
    else
        event->ignore();
}

void BrellSettingsWindow::slotCurrentItemChanged(QListWidgetItem *current)
{
    const QString name = current ? current->data(Qt::UserRole).toString() : QString();
    if (name == m_current)
        return;
    // The list is disabled while a write waits, but openApplication() still
    // comes here.
    QPointer<BrellSettingsWindow> self(this);
    if (!m_waits.isEmpty() || !settleUnsaved()) {
        if (!self)
            return;
        showCurrentInList();
        // A mouse press selects the row it was on once this returns.
        QTimer::singleShot(0, this, &BrellSettingsWindow::showCurrentInList);
        return;
    }
    showApplication(name);
}

void BrellSettingsWindow::slotSearch(const QString &text)
{
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setHidden(!m_applications.at(row).matches(text));
    m_config->showMatchingEventsFirst(text.trimmed());
}

void BrellSettingsWindow::slotDoNotDisturbToggled(bool on)
{
    const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
    NotificationSwitches::setDoNotDisturb(desktop.get(), on);
    if (writeSwitch(m_doNotDisturb, desktop.get(), on))
        announce(NotificationSwitches::DesktopNotice, {});
}

void BrellSettingsWindow::slotAllowToggled(bool allowed)
{
    if (m_current.isEmpty())
        return;
    // The application stays while the write waits.
    const QString application = m_current;
    Prefstore settings(userFileOf(application), Prefstore::SimpleConfig);
    NotificationSwitches::setApplicationEnabled(&settings, allowed);
    if (writeSwitch(m_allow, &settings, allowed))
        announce(NotificationSwitches::ApplicationNotice, { application });
}

void BrellSettingsWindow::slotChanged(bool unsaved)
{
    m_unsaved = unsaved;
    m_buttons->button(QDialogButtonBox::Apply)->setEnabled(unsaved);
}

void BrellSettingsWindow::slotSaveFailed(const QString &reason)
{
    m_message->setText(reason);
    m_message->show();
}

void BrellSettingsWindow::slotReparseConfiguration(const QString &application)
{
    if (application.isEmpty() || application != m_current)
        return;
    setCheckedQuietly(m_allow, NotificationSwitches::applicationEnabled(application));
}

void BrellSettingsWindow::slotReparseDesktopConfiguration()
{
    const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
    setCheckedQuietly(m_doNotDisturb, NotificationSwitches::doNotDisturb(desktop.get()));
}

void BrellSettingsWindow::apply()
{
    saveEvents();
}

void BrellSettingsWindow::accept()
{
    if (saveEvents())
        close();
}

void BrellSettingsWindow::reject()
{
    slotChanged(false);
    close();
}

bool BrellSettingsWindow::settleUnsaved()
{
    if (!m_unsaved)
        return true;
    // The application shown, whose edits they are: the list's current row
    // may be the one the user chose next.
    const BrellApplication *shown = application(m_current);
    QMessageBox question(QMessageBox::Question, lingod(TranslationDomain, "Unsaved Changes").toString(),
        lingod(TranslationDomain, "The notifications of \"%1\" have unsaved changes. Save them?")
            .subs(isolated(shown ? shown->shownName : brellOneLine(m_current)))
            .toString(),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    // Names come from other programs' files: never markup.
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::Save);
    const int answer = question.exec();
    if (answer == QMessageBox::Save)
        return saveEvents();
    if (answer == QMessageBox::Discard) {
        slotChanged(false);
        return true;
    }
    return false;
}

void BrellSettingsWindow::showApplication(const QString &name)
{
    m_current = name;
    m_message->hide();
    m_allow->setEnabled(!name.isEmpty());
    m_config->setEnabled(!name.isEmpty());
    if (name.isEmpty()) {
        setCheckedQuietly(m_allow, false);
        return;
    }
    setCheckedQuietly(m_allow, NotificationSwitches::applicationEnabled(name));
    m_config->setApplication(name);
    m_config->showMatchingEventsFirst(m_search->text().trimmed());
    slotChanged(false);
}

bool BrellSettingsWindow::saveEvents()
{
    QPointer<BrellSettingsWindow> self(this);
    beginWait(nullptr, nullptr);
    // Events run within save() only while it waits for another program's lock.
    QTimer::singleShot(0, this, [this] {
        if (m_waits.contains(nullptr))
            showWaiting(
                PrefstoreLock(Prefstore(userFileOf(m_current), Prefstore::SimpleConfig).lockPath()).holder());
    });
    const bool saved = m_config->save();
    if (!self)
        return false;
    endWait(nullptr, nullptr);
    if (saved)
        m_message->hide();
    return saved;
}

bool BrellSettingsWindow::writeSwitch(QCheckBox *box, Prefstore *settings, bool on)
{
    PrefstoreLock lock(settings->lockPath());
    if (!lock.acquire(0) && lock.isHeldElsewhere()) {
        QPointer<BrellSettingsWindow> self(this);
        beginWait(box, &lock);
        prefstoreWaitForLock(&lock);
        if (!self)
            return false;
        endWait(box, &lock);
    }
    if (settings->flush(&lock))
        return true;
    setCheckedQuietly(box, !on);
    showFailure(settings->errorString());
    return false;
}

void BrellSettingsWindow::beginWait(QWidget *writer, PrefstoreLock *lock)
{
    m_waits.append(lock);
    if (writer)
        writer->setEnabled(false);
    m_list->setEnabled(false);
    m_buttons->setEnabled(false);
    if (lock)
        showWaiting(lock->holder());
}

void BrellSettingsWindow::showWaiting(const QString &holder)
{
    const QString shown = brellOneLine(holder);
    m_message->setText(shown.isEmpty()
            ? lingod(TranslationDomain, "Waiting for another program to finish writing the settings...")
                  .toString()
            : lingod(TranslationDomain, "Waiting for %1 to finish writing the settings...")
                  .subs(isolated(shown))
                  .toString());
    m_message->show();
}

void BrellSettingsWindow::endWait(QWidget *writer, PrefstoreLock *lock)
{
    m_waits.removeOne(lock);
    if (writer)
        writer->setEnabled(true);
    if (!m_waits.isEmpty())
        return;
    m_list->setEnabled(true);
    m_buttons->setEnabled(true);
    // A save's line gives way to its outcome.
    if (lock)
        m_message->hide();
}

void BrellSettingsWindow::showCurrentInList()
{
    // Without asking again.
    const QSignalBlocker blocker(m_list);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(Qt::UserRole).toString() == m_current) {
            m_list->setCurrentItem(item);
            return;
        }
    }
    m_list->setCurrentItem(nullptr);
}

void BrellSettingsWindow::showFailure(const QString &reason)
{
    m_message->setText(
        lingod(TranslationDomain, "The switch could not be saved: %1").subs(reason).toString());
    m_message->show();
}

const BrellApplication *BrellSettingsWindow::application(const QString &name) const
{
    for (const BrellApplication &application : m_applications) {
        if (application.name == name)
            return &application;
    }
    return nullptr;
}

void BrellSettingsWindow::setCheckedQuietly(QCheckBox *box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}
