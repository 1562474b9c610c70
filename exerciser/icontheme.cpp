/*
 * Keeps a theme that is already set, and otherwise widens Qt's icon search paths and switches to
 * the first preferred theme found there.
 */
#include "icontheme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

QString ensureIconTheme(const QStringList &preferred)
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return current;

    QStringList searchPaths = QIcon::themeSearchPaths();
    QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                    QStandardPaths::LocateDirectory);
    folders.prepend(QDir::homePath() + QStringLiteral("/.icons"));
    for (const QString &folder : qAsConst(folders)) {
        if (!searchPaths.contains(folder) && QFileInfo(folder).isDir())
            searchPaths.append(folder);
    }
    // Set even if no preferred theme turns up below.
    QIcon::setThemeSearchPaths(searchPaths);

    // Theme order outranks folder order: "oxygen" in the last folder still beats "Adwaita" in the
    // first.
    for (const QString &theme : preferred) {
        for (const QString &folder : qAsConst(searchPaths)) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return theme;
            }
        }
    }
    // May be empty or "hicolor".
    return current;
}
