#include "tidingsettings.h"

#include "tidinglog.h"
#include "tidingserver.h"

#include <notificationsettings.h>
#include <prefstore.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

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
    });
}

TidingSettings::~TidingSettings() = default;

TidingEventSettings TidingSettings::event(const QString &application, const QString &eventId,
                                          const Tiding::ContextList &contexts)
{
    Prefstore *settings = store(application);
    const PrefstoreGroup plain(settings, eventGroup(eventId));
    TidingEventSettings result;
    if (plain.keyList().isEmpty()) {
        warnUndeclared(application, eventId);
        result.actions = QStringList{QStringLiteral("Popup")};
        return result;
    }
    result.title = plain.readEntry(QStringLiteral("Name"), QString());

    QString group = plain.name();
    for (const Tiding::Context &context : contexts) {
        const QString qualified = plain.name() + QLatin1Char('/') + context.first + QLatin1Char('/') + context.second;
        if (!PrefstoreGroup(settings, qualified).readEntry(QStringLiteral("Action"), QString()).isNull()) {
            group = qualified;
            break;
        }
    }
    const PrefstoreGroup chosen(settings, group);
    result.actions = chosen.readEntry(QStringLiteral("Action"), QString()).split(QLatin1Char('|'));
    result.sound = chosen.readPathEntry(QStringLiteral("Sound"), QString());
    result.logfile = chosen.readPathEntry(QStringLiteral("Logfile"), QString());
    result.execute = chosen.readEntry(QStringLiteral("Execute"), QString());
    result.tts = chosen.readEntry(QStringLiteral("TTS"), QString());
    return result;
}

void TidingSettings::slotReparseConfiguration(const QString &application)
{
    m_stores.erase(application);
    Q_EMIT reloadNoticed(application);
}

Prefstore *TidingSettings::store(const QString &application)
{
    auto found = m_stores.find(application);
    if (found != m_stores.end())
        return found->second.get();
    return m_stores.emplace(application, openNotificationSettings(application)).first->second.get();
}

void TidingSettings::warnUndeclared(const QString &application, const QString &eventId)
{
    const QString key = application + QLatin1Char('\n') + eventId;
    if (m_undeclaredWarned.contains(key))
        return;
    m_undeclaredWarned.insert(key);
    qCWarning(TIDING_LOG, "No description file of \"%s\" declares the event \"%s\": showing it as a popup",
              qPrintable(application), qPrintable(eventId));
}
