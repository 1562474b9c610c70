#pragma once

#include <QStringList>

// Without a desktop environment Qt names no icon theme (or only the bare
// "hicolor"), and the action icons would not show. Then pick the first of
// `preferred` installed in the standard icon folders: by default one that has
// every action icon, then one that has most. Returns the theme in use.
QString ensureIconTheme(const QStringList &preferred = {QStringLiteral("oxygen"), QStringLiteral("Adwaita")});
