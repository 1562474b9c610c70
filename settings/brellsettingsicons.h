#pragma once

#include <QIcon>
#include <QString>

// The icon of that name from the desktop's theme; where the theme has none,
// or no theme is set at all, the program's own drawing of it (the programs'
// own icons, the generic application icon and the list's marks); null when
// neither has it. The name must not be a path.
QIcon brellSettingsIcon(const QString &name);
