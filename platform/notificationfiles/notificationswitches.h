#pragma once

#include <QString>

#include <memory>

class Prefstore;
class PrefstoreBase;

// The user's switches over notifications, read and written the one way
// that delivery, the configuration widget and the settings program share:
//
// - whether an application may notify at all: "Enabled" in the group
//   "Global" of its settings (openNotificationSettings()), where the user's
//   file wins over the description files, which may switch it off for a
//   start; it is written into the user's file, as are the application's
//   other switches beside it;
// - Do not disturb: a group of the user's brellrc in the generic
//   configuration folder, which holds what concerns every application
//   (donotdisturbkeys.h names it; read and written through donotdisturb.h).
//
// All are bools, read leniently ("false", "no", "off" and "0" in any case
// are false); a missing or empty key keeps the default. Writers flush the
// store themselves, so that the change is written atomically and merged
// with other writers', and then broadcast the matching reload notice
// (notificationnotices.h).
namespace NotificationSwitches {

// Default true. Delivery, the widget and the settings program all read it
// from the whole of the application's settings, so that none of them shows
// the application allowed while another holds it back.
bool applicationEnabled(PrefstoreBase *applicationSettings);
// The same, reading the application's settings afresh.
bool applicationEnabled(const QString &application);
// Into the user's file alone (a store opened on it, or the whole settings).
void setApplicationEnabled(PrefstoreBase *applicationSettings, bool enabled);
// "InterruptDoNotDisturb" in the same group: the application's events get
// through Do not disturb. Default false; written into the user's file.
bool interruptsDoNotDisturb(PrefstoreBase *applicationSettings);
void setInterruptsDoNotDisturb(PrefstoreBase *applicationSettings, bool interrupts);
// "ShowMessageText" in the same group: popups show the message's text, not
// a word that a notification came. Default true; written into the user's file.
bool showsMessageText(PrefstoreBase *applicationSettings);
void setShowsMessageText(PrefstoreBase *applicationSettings, bool shows);

// The user's brellrc, over the same file in the system-wide configuration folders.
std::unique_ptr<Prefstore> openDesktopSettings();

// A switch's value read leniently, as above.
bool isOn(const QString &value, bool defaultValue);

// The switches' keys in the group "Global", for a reader that takes that
// group from the files itself.
inline constexpr char EnabledKey[] = "Enabled";
inline constexpr char InterruptKey[] = "InterruptDoNotDisturb";
inline constexpr char ShowTextKey[] = "ShowMessageText";

} // namespace NotificationSwitches
