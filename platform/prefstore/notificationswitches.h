#pragma once

#include <QString>

#include <memory>

class Prefstore;
class PrefstoreBase;

// The user's two switches over notifications, read and written the one way
// that delivery, the configuration widget and the settings program share:
//
// - whether an application may notify at all: "Enabled" in the group
//   "Global" of its settings (openNotificationSettings());
// - Do not disturb: "Enabled" in the group "DoNotDisturb" of the user's
//   brellrc in the generic configuration folder, which holds what concerns
//   every application.
//
// Both are bools, read leniently ("false", "no", "off" and "0" in any case
// are false); a missing or empty key keeps the default. Writers flush the
// store themselves, so that the change is written atomically and merged
// with other writers', and then broadcast the matching reload notice.
namespace NotificationSwitches {

// Default true.
bool applicationEnabled(PrefstoreBase *applicationSettings);
// The same from the user's file of settings that hold more beneath it.
bool applicationEnabledByUser(const Prefstore &applicationSettings);
void setApplicationEnabled(PrefstoreBase *applicationSettings, bool enabled);

// The user's brellrc, over the same file in the system-wide configuration folders.
std::unique_ptr<Prefstore> openDesktopSettings();
// Default false.
bool doNotDisturb(PrefstoreBase *desktopSettings);
void setDoNotDisturb(PrefstoreBase *desktopSettings, bool on);

// The reload notice for an application's settings, and the one for the
// desktop-wide brellrc: signals on this path and interface.
inline constexpr char NoticePath[] = "/Config";
inline constexpr char NoticeInterface[] = "org.orvo.tiding";
// One argument, the application's name.
inline constexpr char ApplicationNotice[] = "reparseConfiguration";
// No arguments.
inline constexpr char DesktopNotice[] = "reparseDesktopConfiguration";

} // namespace NotificationSwitches
