#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the XDG folders at fresh temporary ones for as long as it lives, so
// that no test reads or writes the real user's files. Restores the previous
// environment when destroyed.
class XdgSandbox
{
public:
    explicit XdgSandbox(int systemDataDirs = 2);
    ~XdgSandbox();
    XdgSandbox(const XdgSandbox &) = delete;
    XdgSandbox &operator=(const XdgSandbox &) = delete;

    QString root() const;
    QString configHome() const;
    QString dataHome() const;
    // The i-th entry of XDG_DATA_DIRS (0 is the highest priority).
    QString dataDir(int i = 0) const;
    QString configDir() const;

    // Writes content to an absolute path, creating folders; returns the path.
    static QString writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir m_dir;
    int m_systemDataDirs;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};
