#include "lingodlocaledir.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The file of the loaded object (shared library or program) that holds this code.
QString holdingObject()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&holdingObject), &info) && info.dli_fname) {
        const QString file = QFile::decodeName(info.dli_fname);
        if (QDir::isAbsolutePath(file))
            return file;
    }
    // The program itself may be named by the bare or relative name it was started with.
    return QStringLiteral("/proc/self/exe");
}

} // namespace

QString lingodLocaleDirOfTree(
    const QString &objectDir, const QString &libDir, const QString &binDir, const QString &localeDir)
{
    if (QDir::isAbsolutePath(localeDir))
        return QString();
    const QString dir = QDir::cleanPath(objectDir);
    for (const QString &installDir : { libDir, binDir }) {
        if (installDir.isEmpty() || QDir::isAbsolutePath(installDir))
            continue;
        const QString suffix = QLatin1Char('/') + QDir::cleanPath(installDir);
        if (dir.endsWith(suffix))
            return dir.left(dir.size() - suffix.size()) + QLatin1Char('/') + QDir::cleanPath(localeDir);
    }
    return QString();
}

QString lingodInstalledLocaleDir()
{
    // Where the code was loaded from does not change while the process runs.
    static const QString dir = [] {
        const QString objectDir = QFileInfo(QFileInfo(holdingObject()).canonicalFilePath()).path();
        const QString treeDir = lingodLocaleDirOfTree(objectDir, QStringLiteral(LINGOD_LIBDIR),
            QStringLiteral(LINGOD_BINDIR), QStringLiteral(LINGOD_TREE_LOCALEDIR));
        return !treeDir.isEmpty() && QFileInfo(treeDir).isDir() ? treeDir : QStringLiteral(LINGOD_LOCALEDIR);
    }();
    return dir;
}
