/*
 * Keeps an application's switches as text entries in one group of its settings, and opens the
 * desktop-wide store. Getters pass through readBool() to isOn(), which settles what the text
 * means; setters pass through writeBool(). A setter only hands the entry to the store: a Prefstore
 * drops it when destroyed unless flush() has succeeded.
 */
#include "notificationswitches.h"

#include "notificationgroups.h"
#include "notificationsettings.h"
#include "prefstore.h"

namespace {

using NotificationSwitches::EnabledKey;
using NotificationSwitches::InterruptKey;
using NotificationSwitches::ShowTextKey;

bool readBool(PrefstoreBase *settings, const QString &group, bool defaultValue, const char *key = EnabledKey)
{
    // A missing key comes back as a null string, which isOn() treats like an empty one, so both
    // give the default.
    const QString value = PrefstoreGroup(settings, group).readEntry(QLatin1String(key), QString());
    return NotificationSwitches::isOn(value, defaultValue);
}

void writeBool(PrefstoreBase *settings, const QString &group, bool value, const char *key = EnabledKey)
{
    // The word is written even when it equals the default: an explicit "true" is what overrides
    // "Enabled=false" in a description file.
    PrefstoreGroup(settings, group)
        .writeEntry(QLatin1String(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString globalGroup()
{
    return NotificationGroups::globalGroupName();
}

} // namespace

namespace NotificationSwitches {

bool applicationEnabled(PrefstoreBase *applicationSettings)
{
    return readBool(applicationSettings, globalGroup(), true);
}

bool applicationEnabled(const QString &application)
{
    // The temporary store lives until the call returns. Every call opens the files again, so hold
    // a store for repeated reads.
    return applicationEnabled(openNotificationSettings(application).get());
}

void setApplicationEnabled(PrefstoreBase *applicationSettings, bool enabled)
{
    writeBool(applicationSettings, globalGroup(), enabled);
}

bool interruptsDoNotDisturb(PrefstoreBase *applicationSettings)
{
    return readBool(applicationSettings, globalGroup(), false, InterruptKey);
}

void setInterruptsDoNotDisturb(PrefstoreBase *applicationSettings, bool interrupts)
{
    writeBool(applicationSettings, globalGroup(), interrupts, InterruptKey);
}

bool showsMessageText(PrefstoreBase *applicationSettings)
{
    return readBool(applicationSettings, globalGroup(), true, ShowTextKey);
}

void setShowsMessageText(PrefstoreBase *applicationSettings, bool shows)
{
    writeBool(applicationSettings, globalGroup(), shows, ShowTextKey);
}

bool isOn(const QString &text, bool defaultValue)
{
    const QString value = text.trimmed();
    // Text of blanks alone also counts as unset.
    if (value.isEmpty())
        return defaultValue;
    static const char *const falseWords[] = { "false", "no", "off", "0" };
    // The whole word must match: " Off " is false after trimming, while "00" or a misspelt "flase"
    // falls through to true.
    for (const char *word : falseWords) {
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

std::unique_ptr<Prefstore> openDesktopSettings()
{
    return std::make_unique<Prefstore>(NotificationFiles::desktopFileName(), Prefstore::CascadeConfig,
        QStandardPaths::GenericConfigLocation);
}

} // namespace NotificationSwitches
