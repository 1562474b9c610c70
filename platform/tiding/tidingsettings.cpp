/*
 * Works out what one event of an application does when it is sent, from settings files kept in
 * memory. eventSettings() reads the event's group in the application's store, lays the first
 * context with settings of its own and then the caller's choices over it, and last takes out what
 * Do not disturb holds back. The stores, the event kinds and the desktop-wide settings are filled
 * on first use and shared by later calls. Reload notices from the session bus empty them, so that
 * the next call that needs them reads the files again.
 */
#include "tidingsettings.h"

#include "tidingfullscreen.h"
#include "tidinglog.h"

#include <notificationgroups.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <sessionbus.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {
// Ignores case, so "critical" gives Critical. A word outside the table gives no value, which lets
// eventKind() warn and keep Normal.
std::optional<TidingEventSettings::Urgency> urgencyNamed(const QString &name)
{
    using Urgency = TidingEventSettings::Urgency;
    const std::pair<const char *, Urgency> names[]
        = { { "Low", Urgency::Low }, { "Normal", Urgency::Normal }, { "Critical", Urgency::Critical } };
    for (const auto &entry : names) {
        if (name.compare(QLatin1String(entry.first), Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

// The category names that notification servers know: "class" or
// "class.specific" ("im.received", a vendor's "x-vendor.class"), each part
// made of ASCII letters, digits, '-' and '_', at most 64 characters in all.
bool isCategoryName(const QString &name)
{
    const int maxLength = 64;
    if (name.size() > maxLength)
        return false;
    int parts = 1;
    int partLength = 0;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '.') {
            // A dot must close a part that has characters: ".im" and "im..received" end here.
            if (partLength == 0)
                return false;
            ++parts;
            partLength = 0;
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_') {
            ++partLength;
        } else {
            return false;
        }
    }
    // The loop cannot see that the last part is empty, so "im." fails here with partLength 0, as
    // does an empty name. "a.b.c" fails with parts at 3.
    return partLength > 0 && parts <= 2;
}
} // namespace

bool TidingEventSettings::hasAction(const QString &action) const
{
    return actions.contains(action);
}

TidingSettings *TidingSettings::instance()
{
    // The application object owns the instance and deletes it with its other children; the
    // QPointer then turns null instead of dangling.
    static QPointer<TidingSettings> s_instance;
    if (!s_instance)
        s_instance = new TidingSettings;
    return s_instance;
}

TidingSettings::TidingSettings()
    : QObject(QCoreApplication::instance())
{
    // From whichever program saved the settings.
    using namespace NotificationNotices;
    // SLOT() names the slots as text, which the compiler does not check: a change to a slot's name
    // or parameters must be repeated here.
    SessionBus *bus = SessionBus::instance();
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface),
        QLatin1String(ApplicationNotice), this, SLOT(slotReparseConfiguration(QString)));
    bus->subscribe(QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(DesktopNotice),
        this, SLOT(slotReparseDesktopConfiguration()));
}

TidingSettings::~TidingSettings() = default;

TidingEventSettings TidingSettings::eventSettings(const QString &application, const QString &eventId,
    const Tiding::ContextList &contexts, const TidingChoices *choices)
{
    Prefstore *settings = store(application);
    const PrefstoreGroup plain(settings, NotificationGroups::eventGroupName(eventId));
    TidingEventSettings result;
    // An event group without keys counts as undeclared. This returns before contexts and choices
    // are looked at, so neither can change the lone popup; Do not disturb still can, leaving no
    // action and heldBack set.
    if (plain.keyList().isEmpty()) {
        warnUndeclared(application, eventId);
        result.actions = QStringList{QStringLiteral("Popup")};
        holdBackDuringDoNotDisturb(application, &result);
        return result;
    }
    result.title = plain.readEntry(QStringLiteral("Name"), QString());
    const EventKind kind = eventKind(application, eventId, plain);
    result.urgency = kind.urgency;
    result.category = kind.category;

    // The first context with settings of its own decides, key by key over
    // the event's own settings, as the configuration dialog shows it.
    const QStringList keys { QStringLiteral("Action"), QStringLiteral("Sound"), QStringLiteral("Logfile"),
        QStringLiteral("Execute"), QStringLiteral("TTS") };
    std::unique_ptr<PrefstoreGroup> context;
    for (const Tiding::Context &context_ : contexts) {
        const QString qualified = NotificationGroups::eventGroupName(
            NotificationGroups::contextQualifiedId(eventId, context_.first, context_.second));
        auto candidate = std::make_unique<PrefstoreGroup>(settings, qualified);
        // The test is for null, not for empty: a value that reads as empty but not null still
        // makes this context the deciding one, and value() below then keeps the empty text.
        const bool ownSettings = std::any_of(keys.begin(), keys.end(),
            [&candidate](const QString &key) { return !candidate->readEntry(key, QString()).isNull(); });
        if (ownSettings) {
            context = std::move(candidate);
            break;
        }
    }
    // With a context that sets only "Sound", the sound comes from the context and the other four
    // values from the event's own group.
    const auto value = [&](const QString &key) {
        const QString own = context ? context->readEntry(key, QString()) : QString();
        return own.isNull() ? plain.readEntry(key, QString()) : own;
    };
    // The indexes follow the order of keys above, so the two must change together. "Sound|Popup"
    // gives two actions.
    result.actions = value(keys.at(0)).split(QLatin1Char('|'));
    result.sound = value(keys.at(1));
    result.logfile = value(keys.at(2));
    result.execute = value(keys.at(3));
    result.tts = value(keys.at(4));
    // Choices replace all five values, even with empty ones, while title, urgency and category
    // stay as read. They go in before the Do not disturb step, which therefore applies to them
    // too.
    if (choices) {
        result.actions = choices->actions;
        result.sound = choices->sound;
        result.logfile = choices->logfile;
        result.execute = choices->execute;
        result.tts = choices->tts;
    }
    holdBackDuringDoNotDisturb(application, &result);
    return result;
}

bool TidingSettings::isApplicationEnabled(const QString &application)
{
    return NotificationSwitches::applicationEnabled(store(application));
}

bool TidingSettings::showsMessageText(const QString &application)
{
    return NotificationSwitches::showsMessageText(store(application));
}

// Both caches go before the signal, so a receiver that asks for settings at once gets newly read
// ones. Pointers obtained from store() for this application are invalid from here on.
void TidingSettings::slotReparseConfiguration(const QString &application)
{
    m_stores.erase(application);
    m_eventKinds.erase(application);
    Q_EMIT reloadNoticed(application);
}

void TidingSettings::slotReparseDesktopConfiguration()
{
    // m_doNotDisturb keeps its old values until the next event: an empty m_desktop is what makes
    // holdBackDuringDoNotDisturb() read both again.
    m_desktop.reset();
    Q_EMIT desktopReloadNoticed();
}

void TidingSettings::holdBackDuringDoNotDisturb(const QString &application, TidingEventSettings *settings)
{
    if (!m_desktop) {
        m_desktop = NotificationSwitches::openDesktopSettings();
        m_doNotDisturb = DoNotDisturb::read(m_desktop.get());
    }
    if (NotificationSwitches::interruptsDoNotDisturb(store(application)))
        return;
    if (settings->urgency == TidingEventSettings::Urgency::Critical && m_doNotDisturb.allowCritical)
        return;
    // The clock may have jumped since the last event: judged afresh.
    const bool fullScreen = m_doNotDisturb.whileFullscreen && tidingActiveWindowIsFullScreen();
    if (!DoNotDisturb::evaluate(m_doNotDisturb, QDateTime::currentDateTime(), fullScreen).on)
        return;
    static const char *const disturbing[] = { "Sound", "Popup", "Taskbar", "TTS" };
    // removeAll() returns how many entries it took out, and |= keeps an earlier hit.
    // "Sound|Logfile" leaves "Logfile" and sets heldBack; "Logfile" alone leaves heldBack false,
    // as nothing was missed.
    for (const char *action : disturbing)
        settings->heldBack |= settings->actions.removeAll(QLatin1String(action)) > 0;
}

// Opens the application's settings on first use. The map keeps ownership, so callers must not
// delete the pointer or hold it past a reload notice.
Prefstore *TidingSettings::store(const QString &application)
{
    auto found = m_stores.find(application);
    if (found != m_stores.end())
        return found->second.get();
    return m_stores.emplace(application, openNotificationSettings(application)).first->second.get();
}

TidingSettings::EventKind TidingSettings::eventKind(
    const QString &application, const QString &eventId, const PrefstoreGroup &group)
{
    // Creates an empty table for an application not seen before; slotReparseConfiguration() drops
    // it together with the store, so a kind never outlives the files it was read from.
    QHash<QString, EventKind> &kinds = m_eventKinds[application];
    const auto found = kinds.constFind(eventId);
    if (found != kinds.constEnd())
        return *found;

    // QDebug quotes the values in the warnings, escaping what a terminal would act on.
    EventKind kind;
    const QString urgency = group.readEntry(QLatin1String(NotificationKeys::Urgency), QString());
    if (!urgency.isEmpty()) {
        if (const auto named = urgencyNamed(urgency))
            kind.urgency = *named;
        else
            qCWarning(TIDING_LOG).nospace()
                << "The event " << eventId << " of " << application << " has the urgency " << urgency
                << ", none of Low, Normal and Critical: sending it as Normal";
    }
    const QString category = group.readEntry(QLatin1String(NotificationKeys::Category), QString());
    if (!category.isEmpty()) {
        if (isCategoryName(category))
            kind.category = category;
        else
            qCWarning(TIDING_LOG).nospace()
                << "The event " << eventId << " of " << application << " has the category " << category
                << ", which is not a category name: sending it without one";
    }
    // Kept even when a value was refused or absent, so the next event of this kind returns above
    // without reading or warning again.
    kinds.insert(eventId, kind);
    return kind;
}

void TidingSettings::warnUndeclared(const QString &application, const QString &eventId)
{
    // The line break keeps the two parts distinct: without it, "ab" with "c" and "a" with "bc"
    // would share one key. Reload notices leave this set alone, so the warning does not come back
    // after one.
    const QString key = application + QLatin1Char('\n') + eventId;
    if (m_undeclaredWarned.contains(key))
        return;
    m_undeclaredWarned.insert(key);
    qCWarning(TIDING_LOG, "No description file of \"%s\" declares the event \"%s\": showing it as a popup",
              qPrintable(application), qPrintable(eventId));
}
