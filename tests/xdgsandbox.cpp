/*
 * Builds a temporary folder tree and points the XDG variables into it until the object ends. The
 * constructor saves the old values before it sets new ones; the destructor restores them, and
 * m_dir removes the tree after that. The environment belongs to the whole process, so sandboxes
 * that overlap have to end in reverse order of creation.
 */
#include "xdgsandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
// A variable that the constructor sets has to be listed here, or its old value is not restored.
const char *const Variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS", "XDG_CACHE_HOME"};
}

XdgSandbox::XdgSandbox(int systemDataDirs)
    : m_systemDataDirs(systemDataDirs)
{
    Q_ASSERT(m_dir.isValid());
    for (const char *variable : Variables)
        m_saved.append({variable, qgetenv(variable)});

    QDir root(m_dir.path());
    for (const char *sub : {"config", "data", "configdir", "cache"})
        root.mkpath(QString::fromLatin1(sub));
    QStringList dataDirs;
    // Appended in index order, so two folders give share0 before share1 in XDG_DATA_DIRS.
    for (int i = 0; i < systemDataDirs; ++i) {
        root.mkpath(QStringLiteral("share%1").arg(i));
        dataDirs.append(dataDir(i));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(configDir()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    // An empty XDG_DATA_DIRS would bring back /usr/share: keep at least one folder.
    if (dataDirs.isEmpty()) {
        root.mkpath(QStringLiteral("empty"));
        dataDirs.append(root.filePath(QStringLiteral("empty")));
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs.join(QLatin1Char(':'))));
}

XdgSandbox::~XdgSandbox()
{
    for (const auto &saved : qAsConst(m_saved)) {
        // Null means that the variable was not set, so it is removed rather than left behind
        // empty.
        if (saved.second.isNull())
            qunsetenv(saved.first.constData());
        else
            qputenv(saved.first.constData(), saved.second);
    }
}

QString XdgSandbox::root() const
{
    return m_dir.path();
}

QString XdgSandbox::configHome() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString XdgSandbox::dataHome() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString XdgSandbox::dataDir(int i) const
{
    Q_ASSERT(i >= 0 && i < m_systemDataDirs);
    return m_dir.filePath(QStringLiteral("share%1").arg(i));
}

QString XdgSandbox::configDir() const
{
    return m_dir.filePath(QStringLiteral("configdir"));
}

QString XdgSandbox::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. qFatal() ends the program, so no test goes on with a
    // broken fixture.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write test fixture %s", qPrintable(path));
    return path;
}

QByteArray XdgSandbox::readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads like an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
