/*
 * Resolves what an event should do from cached settings stores. A lookup reads the event's group,
 * lets at most one context group override it key by key, and finally strips the disturbing actions
 * if Do not disturb is on. Bus notices drop the cached stores, so the next lookup opens them
 * afresh.
 */
#include "tidingsettings.h"

#include "tidinglog.h"
#include "tidingserver.h"

#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

#include <algorithm>

namespace {
const char ReloadPath[] = "/Config";
const char ReloadInterface[] = "org.orvo.tiding";
const char ReloadMember[] = "reparseConfiguration";

QString eventGroup(const QString &eventId)
{
    return QStringLiteral("Event/") + eventId;
}
} // namespace

bool TidingEventSettings::hasAction(const QString &action) const
{
    return actions.contains(action);
}

TidingSettings *TidingSettings::instance()
{
    // The application object owns the instance and deletes it; the QPointer then turns null
    // instead of dangling, and a later call would create a new one.
    static QPointer<TidingSettings> s_instance;
    if (!s_instance)
        s_instance = new TidingSettings;
    return s_instance;
}

TidingSettings::TidingSettings()
    : QObject(QCoreApplication::instance())
{
    // No service named: Qt would look up its owner with a blocking call, and
    // the notice comes from whichever program saved the settings.
    TidingServer::instance()->whenBusReached(this, [this](QDBusConnection bus) {
        bus.connect(QString(), QLatin1String(ReloadPath), QLatin1String(ReloadInterface),
            QLatin1String(ReloadMember), this, SLOT(slotReparseConfiguration(QString)));
        bus.connect(QString(), QLatin1String(ReloadPath), QLatin1String(ReloadInterface),
            QLatin1String(NotificationSwitches::DesktopNotice), this, SLOT(slotReparseDesktopConfiguration()));
    });
}

TidingSettings::~TidingSettings() = default;

TidingEventSettings TidingSettings::event(const QString &application, const QString &eventId,
                                          const Tiding::ContextList &contexts)
{
    // m_stores keeps ownership; the pointer is good only until a reload notice erases the entry,
    // so it must not be kept beyond the call.
    Prefstore *settings = store(application);
    const PrefstoreGroup plain(settings, eventGroup(eventId));
    TidingEventSettings result;
    // An event whose own group has no keys counts as undeclared: its contexts are not looked at,
    // and the title stays empty.
    if (plain.keyList().isEmpty()) {
        warnUndeclared(application, eventId);
        result.actions = QStringList{QStringLiteral("Popup")};
        holdBackDuringDoNotDisturb(&result);
        return result;
    }
    result.title = plain.readEntry(QStringLiteral("Name"), QString());

    // The first context with settings of its own decides, key by key over
    // the event's own settings, as the configuration dialog shows it.
    const QStringList keys { QStringLiteral("Action"), QStringLiteral("Sound"), QStringLiteral("Logfile"),
        QStringLiteral("Execute"), QStringLiteral("TTS") };
    std::unique_ptr<PrefstoreGroup> context;
    for (const Tiding::Context &context_ : contexts) {
        const QString qualified
            = plain.name() + QLatin1Char('/') + context_.first + QLatin1Char('/') + context_.second;
        // Event "mail" with the context pair ("folder", "inbox") looks in
        // "Event/mail/folder/inbox".
        auto candidate = std::make_unique<PrefstoreGroup>(settings, qualified);
        // A group that sets none of these five keys is passed over, and contexts after the first
        // match are never merged in.
        const bool ownSettings = std::any_of(keys.begin(), keys.end(),
            [&candidate](const QString &key) { return !candidate->readEntry(key, QString()).isNull(); });
        if (ownSettings) {
            context = std::move(candidate);
            break;
        }
    }
    const auto value = [&](const QString &key) {
        const QString own = context ? context->readEntry(key, QString()) : QString();
        // The test is for null, not empty: an empty, non-null value in the context still overrides
        // the event's own.
        return own.isNull() ? plain.readEntry(key, QString()) : own;
    };
    // The indexes follow the order of keys above. "Sound|Popup" gives two actions; an empty value
    // gives a list holding one empty string, not an empty list.
    result.actions = value(keys.at(0)).split(QLatin1Char('|'));
    result.sound = value(keys.at(1));
    result.logfile = value(keys.at(2));
    result.execute = value(keys.at(3));
    result.tts = value(keys.at(4));
    holdBackDuringDoNotDisturb(&result);
    return result;
}

bool TidingSettings::isApplicationEnabled(const QString &application)
{
    return NotificationSwitches::applicationEnabled(store(application));
}

void TidingSettings::slotReparseConfiguration(const QString &application)
{
    // The store goes before the signal, so a listener that asks for settings at once gets newly
    // opened ones.
    m_stores.erase(application);
    Q_EMIT reloadNoticed(application);
}

void TidingSettings::slotReparseDesktopConfiguration()
{
    m_desktop.reset();
    Q_EMIT desktopReloadNoticed();
}

// Removes names from the action list only: "Popup|Logfile|Sound" becomes "Logfile", while the
// sound and tts values stay filled in. Callers must therefore go by hasAction().
void TidingSettings::holdBackDuringDoNotDisturb(TidingEventSettings *settings)
{
    if (!m_desktop)
        m_desktop = NotificationSwitches::openDesktopSettings();
    if (!NotificationSwitches::doNotDisturb(m_desktop.get()))
        return;
    static const char *const disturbing[] = { "Sound", "Popup", "Taskbar", "TTS" };
    for (const char *action : disturbing)
        settings->actions.removeAll(QLatin1String(action));
}

Prefstore *TidingSettings::store(const QString &application)
{
    auto found = m_stores.find(application);
    if (found != m_stores.end())
        return found->second.get();
    // Adding an entry to a std::map moves no other, and the stores are held by pointer, so those
    // handed out for other applications stay valid.
    return m_stores.emplace(application, openNotificationSettings(application)).first->second.get();
}

void TidingSettings::warnUndeclared(const QString &application, const QString &eventId)
{
    // The newline keeps pairs apart that would otherwise join alike, such as "ab" with "c" and "a"
    // with "bc".
    const QString key = application + QLatin1Char('\n') + eventId;
    if (m_undeclaredWarned.contains(key))
        return;
    // Reload notices leave this set alone, so an event warns once however often the settings are
    // read again.
    m_undeclaredWarned.insert(key);
    qCWarning(TIDING_LOG, "No description file of \"%s\" declares the event \"%s\": showing it as a popup",
              qPrintable(application), qPrintable(eventId));
}
