#include "brellconfigicons.h"

#include <QCoreApplication>
#include <QHash>

// The resource lives in a static library: naming it here links it in.
static void registerIconResource()
{
    Q_INIT_RESOURCE(brellconfigicons);
}

namespace {

// The library's own drawings, loaded once per application and kept with
// it: reading and drawing them anew made up half of each dialog's first
// paint.
class BrellOwnIcons : public QObject
{
    Q_OBJECT

public:
    explicit BrellOwnIcons(QObject *application)
        : QObject(application)
    {
    }

    static BrellOwnIcons *instance()
    {
        QCoreApplication *application = QCoreApplication::instance();
        auto *icons = application->findChild<BrellOwnIcons *>(QString(), Qt::FindDirectChildrenOnly);
        return icons ? icons : new BrellOwnIcons(application);
    }

    QIcon icon(const QString &name)
    {
        auto own = m_icons.find(name);
        if (own == m_icons.end())
            own = m_icons.insert(
                name, QIcon(QStringLiteral(":/brellconfig/icons/") + name + QStringLiteral(".svg")));
        return *own;
    }

private:
    QHash<QString, QIcon> m_icons;
};

} // namespace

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
    return BrellOwnIcons::instance()->icon(themeName);
}

#include "brellconfigicons.moc"
