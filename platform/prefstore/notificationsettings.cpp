/*
 * Opens a store of the user's settings file and adds the installed description files of the same
 * name beneath it, so they answer only for keys nothing above holds.
 */
#include "notificationsettings.h"

#include "prefstore.h"

#include <QStandardPaths>

std::unique_ptr<Prefstore> openNotificationSettings(const QString &application)
{
    const QString fileName = application + QStringLiteral(".brellrc");
    auto settings = std::make_unique<Prefstore>(
        fileName, Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation);
    settings->addConfigSources(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
        QStringLiteral("tidings5/") + fileName, QStandardPaths::LocateFile));
    return settings;
}
