#pragma once

#include <QIcon>
#include <QString>

// The action icons and the play button's icon by their names in the
// desktop's icon theme. Where the theme has no such icon, or no theme is set
// at all (a plain Qt program), the library's own drawing of it stands in.
class BrellConfigIcons
{
public:
    BrellConfigIcons();

    // Asks the theme each time, so that a change of theme shows at once.
    QIcon icon(const QString &themeName) const;
};
