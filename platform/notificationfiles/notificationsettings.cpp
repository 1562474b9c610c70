/*
 * Opens an application's settings as one layered store and turns a log file value into a local
 * path. The file name helpers supply the names for the store. Both log file functions take their
 * path from logFileValuePath(), so they agree on which values start at home.
 */
#include "notificationsettings.h"

#include "prefstore.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

std::unique_ptr<Prefstore> openNotificationSettings(const QString &application, const Prefstore *earlier)
{
    auto settings = std::make_unique<Prefstore>(NotificationFiles::settingsFileName(application),
        Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation, earlier);
    // Sources added after construction rank beneath the user's file and the system-wide ones of
    // the same name.
    settings->addConfigSources(
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
            NotificationFiles::descriptionFileName(application), QStandardPaths::LocateFile),
        earlier);
    return settings;
}

namespace NotificationFiles {

QString settingsFileName(const QString &application)
{
    return application + QLatin1String(Suffix);
}

QString descriptionFileName(const QString &application)
{
    return QLatin1String(DescriptionFolder) + QLatin1Char('/') + settingsFileName(application);
}

QString desktopFileName()
{
    return QStringLiteral("brellrc");
}

} // namespace NotificationFiles

namespace {
// The path a value names, before the home folder stands in for "~".
QString logFileValuePath(const QString &value)
{
    const QUrl url(value, QUrl::TolerantMode);
    if (!url.scheme().isEmpty() && !url.isLocalFile())
        return QString();
    // The raw value is returned because a parsed URL would cut "/tmp/a#1.log" at the "#".
    return url.scheme().isEmpty() ? value : url.toLocalFile();
}

bool startsAtHome(const QString &path)
{
    // "~other/x.log" does not match and stays as written.
    return path == QLatin1String("~") || path.startsWith(QLatin1String("~/"));
}
} // namespace

QString notificationLogFile(const QString &value)
{
    const QString path = logFileValuePath(value);
    // Dropping only the "~" keeps the slash: with home "/home/u", "~/a.log" gives "/home/u/a.log".
    if (startsAtHome(path))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool notificationLogFileStartsAtHome(const QString &value)
{
    return startsAtHome(logFileValuePath(value));
}
