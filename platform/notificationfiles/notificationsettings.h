#pragma once

#include <QString>

#include <memory>

class Prefstore;

// An application's notification settings: the user's <application>.brellrc in
// the generic configuration folder, over the description files installed as
// tidings5/<application>.brellrc in the generic data folders. The
// configuration dialog and delivery both read them this one way. Description
// files that earlier settings read, and that hold the same bytes now, are
// taken from them.
std::unique_ptr<Prefstore> openNotificationSettings(
    const QString &application, const Prefstore *earlier = nullptr);

// The names of the files that openNotificationSettings() and
// openDesktopSettings() read.
namespace NotificationFiles {
// The folder, in each generic data folder, that holds the description files.
inline constexpr char DescriptionFolder[] = "tidings5";
// The end of an application's description and settings file names.
inline constexpr char Suffix[] = ".brellrc";
// The user's settings for the application, in the generic configuration folder.
QString settingsFileName(const QString &application);
// The application's description file, relative to a generic data folder.
QString descriptionFileName(const QString &application);
// What concerns every application, in the generic configuration folder.
QString desktopFileName();
} // namespace NotificationFiles

// The local file that a "Logfile" value names, read the way the editor writes
// it, for the editor and delivery alike: a file URL's path, or a value
// without a scheme taken as a path, character for character (a "%20" stays
// three characters). A leading "~/" (or "~" alone) is the home folder. Empty
// for a URL of any other kind.
QString notificationLogFile(const QString &value);
// Whether notificationLogFile() takes the value's path from the home folder.
bool notificationLogFileStartsAtHome(const QString &value);

// Keys of an event's group ("Event/<id>") that the description file may set
// to tell the notification server what kind of event it is; the user does
// not choose them.
namespace NotificationKeys {
// "Low", "Normal" (the default) or "Critical", in any letter case.
inline constexpr char Urgency[] = "Urgency";
// A category name such as "im.received", passed on as written.
inline constexpr char Category[] = "Category";
} // namespace NotificationKeys
