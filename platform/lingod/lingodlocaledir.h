#pragma once

#include <QString>

// The catalogue folder of the installed tree that holds this code: found
// from where the library or program is loaded from, so that a tree installed
// or moved to another prefix finds its own catalogues. The configured folder
// when that tree has none, or the code is not installed (a build tree).
QString lingodInstalledLocaleDir();

// The folder localeDir of the tree that objectDir belongs to: objectDir must
// end in libDir or binDir, and all three are relative to the tree's prefix.
// Empty when objectDir ends in neither.
QString lingodLocaleDirOfTree(
    const QString &objectDir, const QString &libDir, const QString &binDir, const QString &localeDir);
