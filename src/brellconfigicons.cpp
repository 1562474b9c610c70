#include "brellconfigicons.h"

// The resource lives in a static library: naming it here links it in.
static void registerIconResource()
{
    Q_INIT_RESOURCE(brellconfigicons);
}

BrellConfigIcons::BrellConfigIcons()
{
    registerIconResource();
}

QIcon BrellConfigIcons::icon(const QString &themeName) const
{
    // As QIcon::fromTheme(name, fallback) decides, without building the
    // fallback each time.
    const QIcon themed = QIcon::fromTheme(themeName);
    if (!themed.isNull() && !themed.availableSizes().isEmpty())
        return themed;
    auto own = m_ownIcons.find(themeName);
    if (own == m_ownIcons.end())
        own = m_ownIcons.insert(
            themeName, QIcon(QStringLiteral(":/brellconfig/icons/") + themeName + QStringLiteral(".svg")));
    return *own;
}
