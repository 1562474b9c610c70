#include "brellconfigicons.h"

// The resource lives in a static library: naming it here links it in.
static void registerIconResource()
{
    Q_INIT_RESOURCE(brellconfigicons);
}

BrellConfigIcons::BrellConfigIcons()
{
    registerIconResource();
    const char *const names[] = { "media-playback-start", "dialog-information", "text-x-generic", "services",
        "system-run", "text-speak" };
    for (const char *name : names) {
        const QString themeName = QLatin1String(name);
        m_ownIcons.insert(
            themeName, QIcon(QStringLiteral(":/brellconfig/icons/") + themeName + QStringLiteral(".svg")));
    }
}

QIcon BrellConfigIcons::icon(const QString &themeName) const
{
    return QIcon::fromTheme(themeName, m_ownIcons.value(themeName));
}
