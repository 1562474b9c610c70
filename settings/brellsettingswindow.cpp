/*
 * Shows and edits notification settings: a desktop-wide Do not disturb box, switches and events
 * for the chosen application, and the missed notifications. Switches go to their file at once
 * through writeSettings(), then out as a bus notice; event edits stay in m_config until
 * saveEvents(). m_current names the application shown and changes in showApplication(), after
 * settleUnsaved() has dealt with its edits. A write can wait for another program's lock while
 * events keep running, so m_waits holds pending writes, which block closing and changing
 * application. Stored states are shown with signals blocked, so that showing one does not write
 * it.
 */
#include "brellsettingswindow.h"
#include "brellapplicationcache.h"
#include "brellapplicationdelegate.h"
#include "brellsearchtextreader.h"
#include "donotdisturbtext.h"

#include <brellconfigwidget.h>
#include <donotdisturb.h>
#include <lingod.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <prefstorelock.h>
#include <prefstorelockwait.h>
#include <sessionbus.h>
#include <tidingmissed.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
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
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char TranslationDomain[] = "brellconfig5";

// Sends a signal on the session bus, which has no single receiver and brings no answer. Callers
// send it after the file is written, so that a program rereading the settings on hearing it finds
// the new values. ApplicationNotice goes out with the application's name, DesktopNotice with no
// arguments.
void announce(const char *member, const QVariantList &arguments)
{
    using namespace NotificationNotices;
    QDBusMessage notice = QDBusMessage::createSignal(
        QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(member));
    notice.setArguments(arguments);
    SessionBus::instance()->send(notice);
}

QString userFileOf(const QString &application)
{
    return NotificationFiles::settingsFileName(application);
}

// Sets a name off from the sentence it is put into, so that its writing
// direction cannot turn the sentence around.
QString isolated(const QString &name)
{
    // U+2068 opens an isolate whose direction comes from the first strongly directional character
    // in the name, and U+2069 closes it. Without the closing mark the isolate would run on to the
    // end of the paragraph.
    return QChar(0x2068) + name + QChar(0x2069);
}

// The lengths Do not disturb can be switched on for, in minutes.
const int UntilSwitchedOff = 0;
// Zero and minus one are markers, not lengths: chosenEnd() handles both before it turns the
// remaining values into seconds. A real length therefore has to be a positive number of minutes.
const int UntilTime = -1;

// How long the typing in the search pauses before the shown application's
// events are reordered, which costs a pass over all of them.
const int ReorderPauseMs = 200;

// A QTimer takes an int of milliseconds: a change further off is looked at
// again after a day, which also catches a clock that jumped.
const qint64 LongestStateWaitMs = 24 * 3600 * 1000;

// What the window keeps of its own between runs, in the generic
// configuration folder.
const char StateFile[] = "brellsettingsrc";
const char WindowGroup[] = "Window";
// saveSize() writes both numbers as decimal text and restoreSize() turns them back; if either does
// not come out as a positive number, the pair is dropped for the default size.
const char WidthKey[] = "Width";
const char HeightKey[] = "Height";

// How long closing waits for the cache to be written; a cache left
// unwritten is only a slower next start.
const int CacheWriteWaitMs = 1000;

} // namespace

// Members are initialised in the order the class declares them, so m_cache has to stay declared
// ahead of m_applications, whose initialiser uses it. The widgets get their first values before
// their signals are connected, since many of the slots write settings files and building the
// window must not do that.
BrellSettingsWindow::BrellSettingsWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_cache(std::make_unique<BrellApplicationCache>())
    , m_applications(findBrellApplications(m_cache.get()))
{
    setWindowTitle(lingod(TranslationDomain, "Notification Settings").toString());

    // Untitled: its first box names it.
    m_doNotDisturbBox = new QGroupBox(this);
    m_doNotDisturbBox->setObjectName(QStringLiteral("doNotDisturbBox"));
    m_doNotDisturb
        = new QCheckBox(lingod(TranslationDomain, "&Do not disturb").toString(), m_doNotDisturbBox);
    m_doNotDisturb->setObjectName(QStringLiteral("doNotDisturb"));
    m_doNotDisturb->setToolTip(lingod(TranslationDomain,
        "Holds back sounds, popups, taskbar marks and speech of every application "
        "and records them in the list below; log files and commands still follow "
        "each event.")
                                   .toString());
    m_length = new QComboBox(m_doNotDisturbBox);
    m_length->setObjectName(QStringLiteral("doNotDisturbLength"));
    m_length->setAccessibleName(lingod(TranslationDomain, "How long").toString());
    // The data of each entry is what chosenEnd() calculates with, so entries can be added or moved
    // without touching it. The first entry is current at the start, which is why the time field
    // below begins disabled.
    m_length->addItem(lingod(TranslationDomain, "until switched off").toString(), UntilSwitchedOff);
    m_length->addItem(lingod(TranslationDomain, "for 15 minutes").toString(), 15);
    m_length->addItem(lingod(TranslationDomain, "for 1 hour").toString(), 60);
    m_length->addItem(lingod(TranslationDomain, "for 8 hours").toString(), 8 * 60);
    m_length->addItem(lingod(TranslationDomain, "until a time").toString(), UntilTime);
    m_untilTime = new QTimeEdit(QTime(8, 0), m_doNotDisturbBox);
    m_untilTime->setObjectName(QStringLiteral("doNotDisturbUntilTime"));
    m_untilTime->setAccessibleName(lingod(TranslationDomain, "Until").toString());
    m_untilTime->setEnabled(false);
    const QString minutes = QStringLiteral("HH:mm");
    m_untilTime->setDisplayFormat(minutes);
    m_state = new QLabel(m_doNotDisturbBox);
    m_state->setObjectName(QStringLiteral("doNotDisturbState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    m_stateTimer = new QTimer(this);
    m_stateTimer->setSingleShot(true);
    // Qt's default coarse timers may be off by about five percent, which is three minutes in an
    // hour. The state shown should change when Do not disturb really ends.
    m_stateTimer->setTimerType(Qt::PreciseTimer);

    m_schedule
        = new QCheckBox(lingod(TranslationDomain, "On a &schedule, from").toString(), m_doNotDisturbBox);
    m_schedule->setObjectName(QStringLiteral("schedule"));
    m_scheduleFrom = new QTimeEdit(QTime(22, 0), m_doNotDisturbBox);
    m_scheduleFrom->setObjectName(QStringLiteral("scheduleFrom"));
    m_scheduleFrom->setAccessibleName(lingod(TranslationDomain, "Schedule from").toString());
    auto *toLabel = new QLabel(lingod(TranslationDomain, "&to").toString(), m_doNotDisturbBox);
    m_scheduleTo = new QTimeEdit(QTime(7, 0), m_doNotDisturbBox);
    m_scheduleTo->setObjectName(QStringLiteral("scheduleTo"));
    m_scheduleTo->setAccessibleName(lingod(TranslationDomain, "Schedule to").toString());
    toLabel->setBuddy(m_scheduleTo);
    m_scheduleFrom->setDisplayFormat(minutes);
    m_scheduleTo->setDisplayFormat(minutes);
    auto *days = new QHBoxLayout;
    days->setSpacing(0);
    // Days count from 1 for Monday to 7 for Sunday, as in QLocale and QDate. The button of a day
    // lies at index day - 1 in m_scheduleDays, which chosenDays() and showDoNotDisturb() rely on.
    for (int day = 1; day <= 7; ++day) {
        auto *button = new QToolButton(m_doNotDisturbBox);
        button->setObjectName(QStringLiteral("scheduleDay%1").arg(day));
        button->setCheckable(true);
        button->setChecked(true);
        button->setText(QLocale().dayName(day, QLocale::ShortFormat));
        button->setAccessibleName(QLocale().dayName(day, QLocale::LongFormat));
        button->setFocusPolicy(Qt::StrongFocus);
        days->addWidget(button);
        m_scheduleDays.append(button);
        // Connected after the button is ticked: a toggle before that would run
        // slotScheduleEdited(), which writes the desktop settings, while the window is still being
        // built.
        connect(button, &QToolButton::toggled, this, &BrellSettingsWindow::slotScheduleEdited);
    }
    days->addStretch(1);
    m_allowCritical = new QCheckBox(
        lingod(TranslationDomain, "Allow &critical notifications").toString(), m_doNotDisturbBox);
    m_allowCritical->setObjectName(QStringLiteral("allowCritical"));
    m_whileFullscreen = new QCheckBox(
        lingod(TranslationDomain, "While a window is &full screen").toString(), m_doNotDisturbBox);
    m_whileFullscreen->setObjectName(QStringLiteral("whileFullscreen"));

    auto *doNotDisturbLayout = new QGridLayout(m_doNotDisturbBox);
    doNotDisturbLayout->addWidget(m_doNotDisturb, 0, 0);
    doNotDisturbLayout->addWidget(m_length, 0, 1);
    doNotDisturbLayout->addWidget(m_untilTime, 0, 2);
    doNotDisturbLayout->addWidget(m_state, 0, 3, 1, 3);
    doNotDisturbLayout->addWidget(m_schedule, 1, 0);
    doNotDisturbLayout->addWidget(m_scheduleFrom, 1, 1);
    doNotDisturbLayout->addWidget(toLabel, 1, 2, Qt::AlignRight);
    doNotDisturbLayout->addWidget(m_scheduleTo, 1, 3);
    // The days on a line of their own, so that the box fits a 1024 pixels
    // wide screen in longer languages too.
    doNotDisturbLayout->addLayout(days, 2, 1, 1, 5);
    doNotDisturbLayout->addWidget(m_allowCritical, 3, 0, 1, 2);
    doNotDisturbLayout->addWidget(m_whileFullscreen, 3, 2, 1, 4);
    doNotDisturbLayout->setColumnStretch(5, 1);

    m_missed = new QTreeWidget(this);
    m_missed->setObjectName(QStringLiteral("missed"));
    m_missed->setAccessibleName(lingod(TranslationDomain, "While Do not disturb was on").toString());
    m_missed->setRootIsDecorated(false);
    // Holds as long as showMissed() keeps its texts on one line; the tree then measures one row
    // and takes its height for the rest.
    m_missed->setUniformRowHeights(true);
    m_missed->setHeaderLabels(
        { lingod(TranslationDomain, "Time").toString(), lingod(TranslationDomain, "Application").toString(),
            lingod(TranslationDomain, "Title").toString(), lingod(TranslationDomain, "Text").toString() });
    m_missed->header()->setStretchLastSection(true);
    m_clearMissed = new QPushButton(lingod(TranslationDomain, "C&lear").toString(), this);
    m_clearMissed->setObjectName(QStringLiteral("clearMissed"));
    m_clearMissed->setAccessibleName(lingod(TranslationDomain, "Clear the missed notifications").toString());
    auto *missedPage = new QWidget(this);
    auto *missedLayout = new QHBoxLayout(missedPage);
    missedLayout->addWidget(m_missed, 1);
    missedLayout->addWidget(m_clearMissed, 0, Qt::AlignTop);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(lingod(TranslationDomain, "Search applications and events").toString());
    m_search->setAccessibleName(lingod(TranslationDomain, "Search").toString());
    m_search->setClearButtonEnabled(true);
    // Its placeholder whole, in every language.
    m_search->setMinimumWidth(m_search->minimumSizeHint().width()
        + m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()));
    auto *searchLabel = new QLabel(lingod(TranslationDomain, "Searc&h applications:").toString(), this);
    searchLabel->setObjectName(QStringLiteral("searchLabel"));
    searchLabel->setBuddy(m_search);
    m_reorderTimer = new QTimer(this);
    m_reorderTimer->setSingleShot(true);
    m_reorderTimer->setInterval(ReorderPauseMs);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("applications"));
    m_list->setAccessibleName(lingod(TranslationDomain, "Applications").toString());
    // The items follow the order of m_applications, and showIfMatching() uses a row as an index
    // into it. Sorting the list, or adding a row elsewhere, would make the search hide the wrong
    // applications.
    for (const BrellApplication &application : qAsConst(m_applications)) {
        // Given its data before it joins the list, which announces each change.
        auto *item = new QListWidgetItem(application.icon, application.shownName);
        // The name by which selections, openApplication() and notices find the row. The text of
        // the item is the shown name, which can differ from it.
        item->setData(Qt::UserRole, application.name);
        // As the list read them: opening each application's settings here
        // would parse every file whole.
        BrellApplicationDelegate::setSwitches(item, application.enabled, application.interruptsDoNotDisturb);
        m_list->addItem(item);
    }
    m_list->setItemDelegate(new BrellApplicationDelegate(m_list));

    m_allow = new QCheckBox(lingod(TranslationDomain, "&Allow notifications").toString(), this);
    m_allow->setObjectName(QStringLiteral("allowNotifications"));
    m_interrupt = new QCheckBox(lingod(TranslationDomain, "&Interrupt Do not disturb").toString(), this);
    m_interrupt->setObjectName(QStringLiteral("interruptDoNotDisturb"));
    m_interrupt->setToolTip(
        lingod(TranslationDomain, "Its notifications get through while Do not disturb is on.").toString());
    m_showText
        = new QCheckBox(lingod(TranslationDomain, "Show the &message text in popups").toString(), this);
    m_showText->setObjectName(QStringLiteral("showMessageText"));
    m_showText->setToolTip(
        lingod(TranslationDomain, "Off, its popups show the title and \"New notification\".").toString());
    // Unlike the events' edits, which wait for OK or Apply.
    auto *atOnce
        = new QLabel(lingod(TranslationDomain, "These switches take effect at once.").toString(), this);
    atOnce->setObjectName(QStringLiteral("switchesAtOnce"));
    auto *stillText = new QLabel(
        lingod(TranslationDomain, "The log file, the command and speech still get the text.").toString(),
        this);
    stillText->setObjectName(QStringLiteral("stillGetText"));
    stillText->setWordWrap(true);
    // Someone who hears one switch at a time does not meet the notes beside them, so the notes are
    // repeated as descriptions. The privacy switch gets both notes, and is therefore left out of
    // the loop.
    for (QWidget *box : std::initializer_list<QWidget *> {
             m_doNotDisturb, m_schedule, m_allowCritical, m_whileFullscreen, m_allow, m_interrupt })
        box->setAccessibleDescription(atOnce->text());
    m_showText->setAccessibleDescription(atOnce->text() + QLatin1Char(' ') + stillText->text());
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
    // Enabled by slotChanged() once the event editor reports an unsaved edit. The switches do not
    // affect it, as they are written at once.
    m_buttons->button(QDialogButtonBox::Apply)->setEnabled(false);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_list, 1);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *switches = new QGridLayout;
    // Two in a row, the privacy switch with its note below them, so that
    // the longer languages fit a small screen.
    switches->addWidget(m_allow, 0, 0);
    switches->addWidget(m_interrupt, 0, 1);
    auto *privacy = new QHBoxLayout;
    privacy->addWidget(m_showText);
    privacy->addWidget(stillText, 1);
    switches->addLayout(privacy, 1, 0, 1, 3);
    switches->addWidget(atOnce, 2, 0, 1, 3);
    switches->setColumnStretch(2, 1);
    rightLayout->addLayout(switches);
    rightLayout->addWidget(m_config, 1);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    // A page each, so that both have the height of a small screen.
    auto *parts = new QTabWidget(this);
    parts->setObjectName(QStringLiteral("pages"));
    parts->addTab(splitter, lingod(TranslationDomain, "Applications").toString());
    parts->addTab(missedPage, lingod(TranslationDomain, "While Do not disturb was on").toString());

    // Scrolled on a screen too small for all of it, the buttons always in sight.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_doNotDisturbBox);
    contentLayout->addWidget(parts, 1);
    auto *scroll = new QScrollArea(this);
    // The scroll area takes ownership of the content, which was made without a parent for that
    // reason.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Focus moves through what it holds, which it scrolls into sight.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);
    setCentralWidget(central);

    // Within the events, the widget's own Ctrl+F goes to their search.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this, parts, splitter] {
        parts->setCurrentWidget(splitter);
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    // Focus moves while the window's children go one by one: the widget may be gone.
    const QPointer<BrellConfigWidget> events = m_config;
    // Two enabled shortcuts with the same keys are ambiguous to Qt, and then neither is activated,
    // so this one is switched off while the focus is inside the event editor. When no widget has
    // the focus, isAncestorOf() gives false and the shortcut is on. With find as its context, the
    // connection ends when the shortcut is destroyed.
    connect(qApp, &QApplication::focusChanged, find, [events, find](QWidget *, QWidget *now) {
        find->setEnabled(!events || !events->isAncestorOf(now));
    });

    connect(m_list, &QListWidget::currentItemChanged, this, &BrellSettingsWindow::slotCurrentItemChanged);
    connect(m_search, &QLineEdit::textChanged, this, &BrellSettingsWindow::slotSearch);
    connect(m_reorderTimer, &QTimer::timeout, this, &BrellSettingsWindow::slotReorderEvents);
    connect(m_doNotDisturb, &QCheckBox::toggled, this, &BrellSettingsWindow::slotDoNotDisturbToggled);
    // The activated signal comes from the user's choice and not from a change made in code, and it
    // also comes when the current entry is chosen again. Picking "for 1 hour" a second time thus
    // starts a new hour.
    connect(
        m_length, QOverload<int>::of(&QComboBox::activated), this, &BrellSettingsWindow::slotLengthChosen);
    connect(m_untilTime, &QTimeEdit::editingFinished, this, &BrellSettingsWindow::slotLengthChosen);
    connect(m_stateTimer, &QTimer::timeout, this, &BrellSettingsWindow::showDoNotDisturb);
    connect(m_schedule, &QCheckBox::toggled, this, &BrellSettingsWindow::slotScheduleEdited);
    // Taken when editing ends instead of at each change, so that a half-typed time is not written,
    // and so that setTime() in showDoNotDisturb() does not come back as an edit.
    connect(m_scheduleFrom, &QTimeEdit::editingFinished, this, &BrellSettingsWindow::slotScheduleEdited);
    connect(m_scheduleTo, &QTimeEdit::editingFinished, this, &BrellSettingsWindow::slotScheduleEdited);
    connect(m_allowCritical, &QCheckBox::toggled, this, &BrellSettingsWindow::slotAllowCriticalToggled);
    connect(m_whileFullscreen, &QCheckBox::toggled, this, &BrellSettingsWindow::slotWhileFullscreenToggled);
    connect(m_clearMissed, &QPushButton::clicked, this, &BrellSettingsWindow::slotClearMissed);
    connect(m_allow, &QCheckBox::toggled, this, &BrellSettingsWindow::slotAllowToggled);
    connect(m_interrupt, &QCheckBox::toggled, this, &BrellSettingsWindow::slotInterruptToggled);
    connect(m_showText, &QCheckBox::toggled, this, &BrellSettingsWindow::slotShowTextToggled);
    connect(m_config, &BrellConfigWidget::changed, this, &BrellSettingsWindow::slotChanged);
    connect(m_config, &BrellConfigWidget::saveFailed, this, &BrellSettingsWindow::slotSaveFailed);
    connect(
        m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &BrellSettingsWindow::apply);
    connect(
        m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &BrellSettingsWindow::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &BrellSettingsWindow::reject);
    using namespace NotificationNotices;
    SessionBus *bus = SessionBus::instance();
    // SLOT() is matched by text at run time: the names and argument types here must agree with the
    // declared slots. After renaming one, this would still compile, but the notice would no longer
    // arrive.
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface),
        QLatin1String(ApplicationNotice), this, SLOT(slotReparseConfiguration(QString)));
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(DesktopNotice),
        this, SLOT(slotReparseDesktopConfiguration()));

    showDoNotDisturb();
    // The missed list, on the page behind, once the applications are painted.
    m_list->viewport()->installEventFilter(this);
    // With an empty list these stay disabled. Otherwise selecting the first row below runs
    // slotCurrentItemChanged(), and showApplication() enables them again, so the selection has to
    // follow both these lines and the connections.
    m_allow->setEnabled(false);
    m_interrupt->setEnabled(false);
    m_showText->setEnabled(false);
    m_config->setEnabled(false);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Comes last because the default size starts from sizeHint(), which needs the finished layout.
    restoreSize();
}

// This can run inside one of the window's own waits, since events are handled there. The waiting
// call then returns, finds its QPointer null and leaves without touching a member. The cache
// writer gets a limited time to finish; after that its object is given up with release(), because
// destroying a QThread that still runs either aborts the program or blocks until it ends.
BrellSettingsWindow::~BrellSettingsWindow()
{
    // A switch's write waiting further down the stack ends its wait and
    // writes nothing; the widget ends its save's wait itself.
    for (PrefstoreLock *lock : qAsConst(m_waits)) {
        // A null entry stands for a save by the event editor, for which the window has no lock of
        // its own to cancel.
        if (lock)
            lock->cancelWait();
    }
    // A writer still busy (a slow disk) is left to finish, or to end with
    // the process.
    if (m_cacheWriter && !m_cacheWriter->wait(CacheWriteWaitMs))
        static_cast<void>(m_cacheWriter.release());
}

QString BrellSettingsWindow::currentApplication() const
{
    return m_current;
}

// Selecting the item runs slotCurrentItemChanged() before setCurrentItem() returns, and that may
// refuse the change, for instance when the user answers Cancel about unsaved edits. The result is
// therefore taken from m_current and not from having found the row. A name that is not in the list
// gives false and changes nothing.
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

// A pending write refuses the close without a question, as it still needs the window. Otherwise
// unsaved edits are settled first, and the size is stored once it is certain that the window
// closes.
void BrellSettingsWindow::closeEvent(QCloseEvent *event)
{
    if (m_waits.isEmpty() && settleUnsaved()) {
        saveSize();
        event->accept();
    } else
        event->ignore();
}

// The filter takes itself off at the first paint, so the two calls are posted once. They are
// queued to let the list appear before the missed notifications are read and the cache is written.
bool BrellSettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // After the paint, which this call is within.
        QMetaObject::invokeMethod(this, &BrellSettingsWindow::showMissed, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &BrellSettingsWindow::keepApplications, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void BrellSettingsWindow::changeEvent(QEvent *event)
{
    // What delivery recorded, or a clock that jumped, while the user was elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        showDoNotDisturb();
        showMissed();
    }
    QMainWindow::changeEvent(event);
}

void BrellSettingsWindow::slotCurrentItemChanged(QListWidgetItem *current)
{
    const QString name = current ? current->data(Qt::UserRole).toString() : QString();
    // Also covers a move to no item while no application is shown, as both names are then empty.
    if (name == m_current)
        return;
    // The list is disabled while a write waits, but openApplication() still
    // comes here.
    QPointer<BrellSettingsWindow> self(this);
    // The pending write is looked at first, so that no question appears on top of it. The question
    // and a save both run events in which the window can be deleted, so self is checked before a
    // member is used. On refusal the list has already moved on and has to be put back to
    // m_current.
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
    // Names are found at once; the events' texts are read once a search
    // first needs them, and what they match shows as they come.
    if (!m_searchTexts && !text.trimmed().isEmpty()) {
        // The reader is created once, and its existence marks that reading has begun. What it
        // delivers is stored in m_applications, so later keystrokes search those texts without
        // starting another pass.
        m_searchTexts = new BrellSearchTextReader(m_applications, this);
        connect(m_searchTexts, &BrellSearchTextReader::textsRead, this,
            &BrellSettingsWindow::slotSearchTextsRead);
    }
    for (int row = 0; row < m_list->count(); ++row)
        showIfMatching(row, text);
    // Starting a running timer begins its pause anew: keys pressed 100 ms apart cause one
    // reordering, 200 ms after the last of them.
    m_reorderTimer->start();
}

// The search line may have changed since the reading began, so the row is matched against its
// present text and not the one that started the reader.
void BrellSettingsWindow::slotSearchTextsRead(int index, const BrellSearchTexts &texts)
{
    m_applications[index].searchTexts = texts;
    showIfMatching(index, m_search->text());
}

void BrellSettingsWindow::showIfMatching(int row, const QString &text)
{
    // Setting a row, even to the state it has, lays the whole list out again.
    QListWidgetItem *item = m_list->item(row);
    const bool hidden = !m_applications.at(row).matches(text);
    if (item->isHidden() != hidden)
        item->setHidden(hidden);
}

void BrellSettingsWindow::slotReorderEvents()
{
    m_config->showMatchingEventsFirst(m_search->text().trimmed());
}

// The end is fixed at the moment of the click. Switched on at 10:00 for 15 minutes, it ends at
// 10:15, even if the write then waits a minute for another program.
void BrellSettingsWindow::slotDoNotDisturbToggled(bool on)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime until = chosenEnd(now);
    changeDoNotDisturb([on, now, until](PrefstoreBase *desktop, const DoNotDisturb::Settings &settings) {
        if (on)
            DoNotDisturb::switchOn(desktop, until);
        else
            DoNotDisturb::switchOff(desktop, settings, now);
    });
}

void BrellSettingsWindow::slotLengthChosen()
{
    // The time field follows the choice even while Do not disturb is off, so that the end can be
    // prepared before the box is ticked.
    m_untilTime->setEnabled(m_length->currentData().toInt() == UntilTime);
    if (!m_doNotDisturb->isChecked())
        return;
    // On by the schedule alone, it stays so until the box is ticked.
    const QDateTime now = QDateTime::currentDateTime();
    // The box cannot tell whether it was ticked by the user or by the schedule, so the file is
    // asked. Without this check, choosing a length during the scheduled hours would switch Do not
    // disturb on beyond the schedule.
    const std::unique_ptr<Prefstore> current = NotificationSwitches::openDesktopSettings();
    if (!DoNotDisturb::read(current.get()).enabled)
        return;
    // The new length counts from now and not from when it was switched on: "for 1 hour" chosen at
    // 10:30 ends at 11:30, whatever end was set before.
    const QDateTime until = chosenEnd(now);
    changeDoNotDisturb([until](PrefstoreBase *desktop, const DoNotDisturb::Settings &) {
        DoNotDisturb::switchOn(desktop, until);
    });
}

// Serves the box, both times and the days, and writes them together. An unticked box is written as
// a schedule that ends when it starts: with 22:00 to 07:00 on screen, 22:00 goes in for both ends.
// The chosen days are written in either case.
void BrellSettingsWindow::slotScheduleEdited()
{
    const bool on = m_schedule->isChecked();
    const QTime from = m_scheduleFrom->time();
    const QTime to = m_scheduleTo->time();
    const unsigned char days = chosenDays();
    changeDoNotDisturb([on, from, to, days](PrefstoreBase *desktop, const DoNotDisturb::Settings &) {
        DoNotDisturb::setSchedule(desktop, from, on ? to : from, days);
    });
}

void BrellSettingsWindow::slotAllowCriticalToggled(bool allow)
{
    changeDoNotDisturb([allow](PrefstoreBase *desktop, const DoNotDisturb::Settings &) {
        DoNotDisturb::setAllowCritical(desktop, allow);
    });
}

void BrellSettingsWindow::slotWhileFullscreenToggled(bool on)
{
    changeDoNotDisturb([on](PrefstoreBase *desktop, const DoNotDisturb::Settings &) {
        DoNotDisturb::setWhileFullscreen(desktop, on);
    });
}

// The list is read again after a failure as well, so that it shows what is still recorded. The
// failure message stays up unless that reading brings an error of its own.
void BrellSettingsWindow::slotClearMissed()
{
    QString error;
    if (!TidingMissed::clear(&error)) {
        m_message->setText(
            lingod(TranslationDomain, "The list could not be cleared: %1").subs(error).toString());
        m_message->show();
    }
    showMissed();
}

void BrellSettingsWindow::slotAllowToggled(bool allowed)
{
    writeApplicationSwitch(m_allow, &NotificationSwitches::setApplicationEnabled, allowed);
}

void BrellSettingsWindow::slotInterruptToggled(bool interrupts)
{
    writeApplicationSwitch(m_interrupt, &NotificationSwitches::setInterruptsDoNotDisturb, interrupts);
}

void BrellSettingsWindow::slotShowTextToggled(bool shows)
{
    writeApplicationSwitch(m_showText, &NotificationSwitches::setShowsMessageText, shows);
}

// m_unsaved decides whether settleUnsaved() asks, and it is changed here along with the Apply
// button so that the two agree.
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

// The list row is refreshed for whichever application the notice names, the switches just for the
// one shown. The event editor is not reloaded, so edits not yet saved in it stay.
void BrellSettingsWindow::slotReparseConfiguration(const QString &application)
{
    showSwitchesInList(application);
    if (application.isEmpty() || application != m_current)
        return;
    showApplicationSwitches(openNotificationSettings(application).get());
}

void BrellSettingsWindow::slotReparseDesktopConfiguration()
{
    showDoNotDisturb();
}

void BrellSettingsWindow::apply()
{
    saveEvents();
}

// After a failed save the window stays open, so that the reason can be read and the edits are not
// lost.
void BrellSettingsWindow::accept()
{
    if (saveEvents())
        close();
}

// Clearing the unsaved mark first keeps closeEvent() from asking about edits the user has just
// cancelled.
void BrellSettingsWindow::reject()
{
    slotChanged(false);
    close();
}

// True means the caller may leave the present application or close: there was nothing to save, the
// save succeeded, or the edits were discarded. Cancel and a failed save give false. The dialog
// runs its own event loop, so other slots can run before this returns.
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

// Switches over without asking, so unsaved edits must have been settled before. An empty name
// means that no application is chosen: the controls are disabled and the switches unticked,
// without a write.
void BrellSettingsWindow::showApplication(const QString &name)
{
    m_current = name;
    m_message->hide();
    m_allow->setEnabled(!name.isEmpty());
    m_interrupt->setEnabled(!name.isEmpty());
    m_showText->setEnabled(!name.isEmpty());
    m_config->setEnabled(!name.isEmpty());
    if (name.isEmpty()) {
        setCheckedQuietly(m_allow, false);
        setCheckedQuietly(m_interrupt, false);
        setCheckedQuietly(m_showText, false);
        return;
    }
    showApplicationSwitches(openNotificationSettings(name).get());
    m_config->setApplication(name);
    // The newly shown events are ordered by the search right away. A pause still running from the
    // typing is stopped, as it would repeat the same pass.
    m_reorderTimer->stop();
    slotReorderEvents();
    // Comes after the loading, so that a change reported during it does not leave a freshly shown
    // application marked as unsaved.
    slotChanged(false);
}

bool BrellSettingsWindow::saveEvents()
{
    QPointer<BrellSettingsWindow> self(this);
    // The null lock enters the save in m_waits. This disables the list and the buttons, and makes
    // closeEvent() and slotCurrentItemChanged() refuse, for as long as save() runs.
    beginWait(nullptr, nullptr);
    // Events run within save() only while it waits for another program's lock.
    QTimer::singleShot(0, this, [this] {
        // If the save did not have to wait, endWait() has taken the null entry out before this
        // runs, and nothing is shown. The lock built here is not acquired; it is asked for its
        // holder's name.
        if (m_waits.contains(nullptr))
            showWaiting(
                PrefstoreLock(Prefstore(userFileOf(m_current), Prefstore::SimpleConfig).lockPath()).holder());
    });
    const bool saved = m_config->save();
    // The window can be deleted while save() waits, so its members are off limits until this check
    // has passed.
    if (!self)
        return false;
    endWait(nullptr, nullptr);
    if (saved)
        m_message->hide();
    return saved;
}

// A true result means the window still exists, as writeSettings() gives false once it is gone. A
// false one has two causes, a failed write or a deleted window, so self is checked before the box
// is used.
bool BrellSettingsWindow::writeSwitch(QCheckBox *box, Prefstore *settings, bool on)
{
    QPointer<BrellSettingsWindow> self(this);
    if (writeSettings(box, settings)) {
        // The application stayed while the write waited.
        showSwitchesInList(m_current);
        return true;
    }
    // The user's click has already changed the box, so a failed write turns it back: a box just
    // ticked, with on being true, is unticked again. Done quietly, as the toggle would otherwise
    // start another write.
    if (self)
        setCheckedQuietly(box, !on);
    return false;
}

// The three application switches share this path and differ in the box and in the setter passed
// in. The name is copied for the notice, which goes out after a successful write and not after a
// failed one.
void BrellSettingsWindow::writeApplicationSwitch(QCheckBox *box, void (*set)(PrefstoreBase *, bool), bool on)
{
    if (m_current.isEmpty())
        return;
    // The application stays while the write waits.
    const QString application = m_current;
    Prefstore settings(userFileOf(application), Prefstore::SimpleConfig);
    set(&settings, on);
    if (writeSwitch(box, &settings, on))
        announce(NotificationNotices::ApplicationNotice, { application });
}

void BrellSettingsWindow::showApplicationSwitches(PrefstoreBase *settings)
{
    setCheckedQuietly(m_allow, NotificationSwitches::applicationEnabled(settings));
    setCheckedQuietly(m_interrupt, NotificationSwitches::interruptsDoNotDisturb(settings));
    setCheckedQuietly(m_showText, NotificationSwitches::showsMessageText(settings));
}

// Tries the lock without waiting first, so an uncontended write disables nothing and shows no
// waiting line. If another program holds it, the writer's control is disabled and events run until
// the wait ends. The caller keeps settings alive meanwhile. False means a failed write, which has
// been shown to the user, or a deleted window, so callers that go on to use members must tell
// these apart.
bool BrellSettingsWindow::writeSettings(QWidget *writer, Prefstore *settings)
{
    PrefstoreLock lock(settings->lockPath());
    if (!lock.acquire(0) && lock.isHeldElsewhere()) {
        QPointer<BrellSettingsWindow> self(this);
        beginWait(writer, &lock);
        prefstoreWaitForLock(&lock);
        // After the window is gone, neither endWait() nor the flush may run: the first would use
        // its members, and the pending change is dropped.
        if (!self)
            return false;
        endWait(writer, &lock);
    }
    if (settings->flush(&lock))
        return true;
    showFailure(settings->errorString());
    return false;
}

// The common path of the Do not disturb slots. It opens the desktop settings anew, lets the given
// function change them knowing what they held, writes them and announces the change. The function
// runs once, before the wait for the lock, and should confine itself to the store and the settings
// passed to it.
void BrellSettingsWindow::changeDoNotDisturb(
    const std::function<void(PrefstoreBase *, const DoNotDisturb::Settings &)> &change)
{
    QPointer<BrellSettingsWindow> self(this);
    const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
    change(desktop.get(), DoNotDisturb::read(desktop.get()));
    // The whole box waits: each of its parts writes the same file.
    const bool written = writeSettings(m_doNotDisturbBox, desktop.get());
    if (!self)
        return;
    if (written)
        announce(NotificationNotices::DesktopNotice, {});
    // What holds now, also after a failure.
    showDoNotDisturb();
}

// Brings the whole box in line with the file and the clock. It runs after a change here, on a
// notice, on activation and from its own timer, which it sets again for the next change of state.
void BrellSettingsWindow::showDoNotDisturb()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
    const DoNotDisturb::Settings settings = DoNotDisturb::read(desktop.get());
    const DoNotDisturb::State state = DoNotDisturb::evaluate(settings, now);
    // Ticked whenever Do not disturb holds at this moment, be it switched on by the user or by the
    // schedule.
    setCheckedQuietly(m_doNotDisturb, state.on);
    m_state->setText(doNotDisturbStateText(state, now));
    setCheckedQuietly(m_schedule, settings.hasSchedule);
    // Without a stored schedule the times and days keep what is on screen, so that unticking the
    // box and ticking it again brings back the same hours.
    if (settings.hasSchedule) {
        m_scheduleFrom->setTime(settings.scheduleFrom);
        m_scheduleTo->setTime(settings.scheduleTo);
        for (int day = 1; day <= 7; ++day)
            setCheckedQuietly(m_scheduleDays.at(day - 1), settings.scheduleDay(day));
    }
    setCheckedQuietly(m_allowCritical, settings.allowCritical);
    setCheckedQuietly(m_whileFullscreen, settings.whileFullscreen);

    m_stateTimer->stop();
    if (state.until.isValid()) {
        // The wait is kept between zero and a day. For a change 30 hours off the timer first runs
        // out after 24 hours, this method evaluates again, and the second wait is the remaining 6
        // hours. The upper limit, 86400000 ms, also makes the conversion to int lossless.
        const qint64 wait = qBound<qint64>(0, now.msecsTo(state.until), LongestStateWaitMs);
        m_stateTimer->start(int(wait));
    }
}

// Gives the end of Do not disturb if it starts at now. An invalid date and time stands for no end,
// the choice "until switched off".
QDateTime BrellSettingsWindow::chosenEnd(const QDateTime &now) const
{
    const int minutes = m_length->currentData().toInt();
    if (minutes == UntilSwitchedOff)
        return QDateTime();
    if (minutes != UntilTime)
        return now.addSecs(qint64(minutes) * 60);
    // When that time next comes.
    const QTime time = m_untilTime->time();
    // Built from hour and minute alone, so it falls on the full minute. With 08:00 chosen, 07:59
    // gives today at 08:00, while 22:30 gives tomorrow at 08:00. Exactly 08:00 gives tomorrow too,
    // since an end equal to now would be over at once.
    QDateTime end(now.date(), QTime(time.hour(), time.minute()));
    if (end <= now)
        end = QDateTime(now.date().addDays(1), end.time());
    return end;
}

// Packs the days into bits, Monday in bit 0 to Sunday in bit 6. Monday to Friday give 1 + 2 + 4 +
// 8 + 16 = 31, the weekend gives 32 + 64 = 96, and no day ticked gives 0.
unsigned char BrellSettingsWindow::chosenDays() const
{
    unsigned char days = 0;
    for (int day = 1; day <= 7; ++day) {
        if (m_scheduleDays.at(day - 1)->isChecked())
            days |= 1 << (day - 1);
    }
    return days;
}

// Rebuilds the list from what is recorded, so it can be called as often as needed. An application
// that is not among the known ones appears under its recorded name. The four texts must keep the
// order of the header labels set in the constructor.
void BrellSettingsWindow::showMissed()
{
    QString error;
    const QList<TidingMissed::Event> events = TidingMissed::read(&error);
    m_missed->clear();
    // The latest first.
    for (auto event = events.crbegin(); event != events.crend(); ++event) {
        const BrellApplication *known = application(event->application);
        // Text from other programs: on one line, and a tree item never renders markup.
        new QTreeWidgetItem(m_missed,
            { QLocale().toString(event->time.toLocalTime(), QLocale::ShortFormat),
                known ? known->shownName : brellOneLine(event->application), brellOneLine(event->title),
                brellOneLine(event->text) });
    }
    // The last column is left out because it stretches over the remaining width.
    for (int column = 0; column < m_missed->columnCount() - 1; ++column)
        m_missed->resizeColumnToContents(column);
    m_clearMissed->setEnabled(!events.isEmpty());
    if (!error.isEmpty()) {
        m_message->setText(error);
        m_message->show();
    }
}

// Called once, after the first paint. The thread works on its own copy and uses nothing of the
// window, so the destructor can leave it running. An unchanged cache is not written again.
void BrellSettingsWindow::keepApplications()
{
    if (!m_cache->isChanged())
        return;
    // A copy, which shares the data: the window may go first.
    const BrellApplicationCache kept = *m_cache;
    m_cacheWriter.reset(QThread::create([kept] { kept.save(); }));
    // Below the window's thread, which it never holds up.
    m_cacheWriter->start(QThread::IdlePriority);
}

// Pairs with endWait(), called with the same arguments. Of the switches just the writer is
// disabled, so a second one can be clicked and begin its own wait inside the first; m_waits is a
// list for that reason.
void BrellSettingsWindow::beginWait(QWidget *writer, PrefstoreLock *lock)
{
    m_waits.append(lock);
    if (writer)
        writer->setEnabled(false);
    m_list->setEnabled(false);
    m_buttons->setEnabled(false);
    // A save passes no lock, and whether it has to wait is not yet known here. saveEvents() shows
    // its line later, if needed.
    if (lock)
        showWaiting(lock->holder());
}

// The holder's name comes from another program, so it is put on one line and isolated from the
// sentence around it. If it is empty, a text without a name is used.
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

// Must not be called once the window is deleted; callers check their QPointer first. Waits can be
// nested, so the list and the buttons come back with the last one, while the writer's own control
// is enabled as soon as its wait is over.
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

// Puts the selection back on m_current after a refused change. If that name is not in the list, as
// when no application is shown, nothing is left current.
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

// Reads the settings from their file again instead of taking values from a caller, so it serves
// notices from other programs as well as the window's own writes. A name without a row is ignored.
void BrellSettingsWindow::showSwitchesInList(const QString &name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(Qt::UserRole).toString() == name) {
            const std::unique_ptr<Prefstore> settings = openNotificationSettings(name);
            BrellApplicationDelegate::setSwitches(item,
                NotificationSwitches::applicationEnabled(settings.get()),
                NotificationSwitches::interruptsDoNotDisturb(settings.get()));
            return;
        }
    }
}

void BrellSettingsWindow::restoreSize()
{
    Prefstore state(QLatin1String(StateFile), Prefstore::SimpleConfig);
    const PrefstoreGroup window(&state, QLatin1String(WindowGroup));
    // An entry that cannot be read as a number becomes 0, and a size with either side below 1
    // counts as empty, which leads to the default below.
    QSize size(window.readEntry(WidthKey, "").toInt(), window.readEntry(HeightKey, "").toInt());
    const QRect available = screen()->availableGeometry();
    if (size.isEmpty()) {
        // Wide enough for the events' columns, and as high as the screen
        // lets it be, for as many events as it can show.
        size = sizeHint().expandedTo(QSize(available.width() * 4 / 5, available.height()));
    }
    // The stored size may come from a larger screen: 3000 by 900 on an available area of 1920 by
    // 1080 becomes 1920 by 900.
    resize(size.boundedTo(available.size()));
}

void BrellSettingsWindow::saveSize()
{
    Prefstore state(QLatin1String(StateFile), Prefstore::SimpleConfig);
    PrefstoreGroup window(&state, QLatin1String(WindowGroup));
    window.writeEntry(QLatin1String(WidthKey), QString::number(width()));
    window.writeEntry(QLatin1String(HeightKey), QString::number(height()));
    // Closing never waits for another writer: the size is kept next time.
    PrefstoreLock lock(state.lockPath());
    // Zero means no waiting for the lock. The result is not looked at here, as flush() is given
    // the same lock and its failure is logged.
    lock.acquire(0);
    if (!state.flush(&lock))
        qCWarning(BRELLSETTINGS_LOG, "The window's size cannot be kept in %s: %s",
            qUtf8Printable(state.filePath()), qUtf8Printable(state.errorString()));
}

void BrellSettingsWindow::showFailure(const QString &reason)
{
    m_message->setText(
        lingod(TranslationDomain, "The switch could not be saved: %1").subs(reason).toString());
    m_message->show();
}

// Returns null for a name that is not known, which callers must expect. The pointer leads into
// m_applications and should be used at once, not kept while events run: slotSearchTextsRead()
// writes to that list and may move its elements.
const BrellApplication *BrellSettingsWindow::application(const QString &name) const
{
    for (const BrellApplication &application : m_applications) {
        if (application.name == name)
            return &application;
    }
    return nullptr;
}

// Used wherever the code and not the user sets a box. With its signals on, toggled would run the
// slot that writes the setting, so merely showing a state would write it and announce it to other
// programs. The blocker restores the former signal state when the method ends.
void BrellSettingsWindow::setCheckedQuietly(QAbstractButton *box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}
