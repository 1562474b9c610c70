/*
 * Reads and writes the application switch and Do not disturb, which share one key and differ in
 * group, default and store. The setters leave a pending change in the store they are given, and
 * the caller has to flush it.
 */
#include "notificationswitches.h"

#include "notificationsettings.h"
#include "prefstore.h"

namespace {

const char EnabledKey[] = "Enabled";

bool boolOf(const QString &text, bool defaultValue)
{
    const QString value = text.trimmed();
    // Missing, empty and blank values end here, so each switch's own default decides.
    if (value.isEmpty())
        return defaultValue;
    static const char *const falseWords[] = { "false", "no", "off", "0" };
    for (const char *word : falseWords) {
        // Only a whole word counts, in any case: "NO" is false, "none" is true.
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

bool readBool(PrefstoreBase *settings, const QString &group, bool defaultValue)
{
    const QString value = PrefstoreGroup(settings, group).readEntry(QLatin1String(EnabledKey), QString());
    return boolOf(value, defaultValue);
}

void writeBool(PrefstoreBase *settings, const QString &group, bool value)
{
    // Turning a switch back to its default still writes the word, so it keeps overriding lower
    // layers.
    PrefstoreGroup(settings, group)
        .writeEntry(QLatin1String(EnabledKey), value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString globalGroup()
{
    return QStringLiteral("Global");
}

QString doNotDisturbGroup()
{
    return QStringLiteral("DoNotDisturb");
}

} // namespace

namespace NotificationSwitches {

bool applicationEnabled(PrefstoreBase *applicationSettings)
{
    return readBool(applicationSettings, globalGroup(), true);
}

bool applicationEnabled(const QString &application)
{
    // The store is opened for this one read and destroyed once the result is known.
    return applicationEnabled(openNotificationSettings(application).get());
}

void setApplicationEnabled(PrefstoreBase *applicationSettings, bool enabled)
{
    writeBool(applicationSettings, globalGroup(), enabled);
}

std::unique_ptr<Prefstore> openDesktopSettings()
{
    return std::make_unique<Prefstore>(
        QStringLiteral("brellrc"), Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation);
}

bool doNotDisturb(PrefstoreBase *desktopSettings)
{
    // This takes the desktop-wide store; an application's settings would be searched for the group
    // in the wrong files.
    return readBool(desktopSettings, doNotDisturbGroup(), false);
}

void setDoNotDisturb(PrefstoreBase *desktopSettings, bool on)
{
    writeBool(desktopSettings, doNotDisturbGroup(), on);
}

} // namespace NotificationSwitches
