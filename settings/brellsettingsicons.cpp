#include "brellsettingsicons.h"

#include <QFileInfo>

// The resource lives in a static library: naming it here links it in.
static void registerIconResource()
{
    Q_INIT_RESOURCE(brellsettings);
}

QIcon brellSettingsIcon(const QString &name)
{
    registerIconResource();
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    const QString own = QStringLiteral(":/brellsettings/icons/") + name + QStringLiteral(".svg");
    return QFileInfo::exists(own) ? QIcon(own) : QIcon();
}
