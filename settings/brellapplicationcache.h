#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

struct stat;

// A file as stat() sees it: a write, a file renamed over it or a change of
// its owner or mode changes one of these.
struct BrellFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const BrellFileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!=(const BrellFileStamp &other) const
    {
        return !(*this == other);
    }
};

// What the list of applications takes from an application's "Global"
// groups, as the user's locales read them: the values as the files give
// them (null when no file has the key).
struct BrellGlobalValues
{
    QString name;
    QString iconName;
    QString enabled;
    QString interrupts;
    bool declaresEvents = false;
};

// What the list of applications read from each application's files when
// it last started, kept in the user's cache folder, so that a file that has
// not changed since is not opened again. An application's values are taken
// only when the same files are found in the same order, each with the same
// stamp; any difference reads its files again. A stamp is kept only once
// the clock has moved past the file's last change (isSettled()), so that a
// later write, of the same size in the same second, gives another stamp.
class BrellApplicationCache
{
public:
    struct Entry
    {
        QStringList paths;
        QVector<BrellFileStamp> stamps;
        BrellGlobalValues values;
    };

    explicit BrellApplicationCache(const QString &path = defaultPath());

    // brellsettings/applications in the user's cache folder; empty when
    // there is none, which keeps nothing.
    static QString defaultPath();

    // Reads the file as it is now, kept for the given locales. A missing
    // file keeps nothing; one that cannot be read, is not a cache of this
    // kind or was written for other locales keeps nothing either, with a
    // log line.
    void load(const QStringList &locales);

    // The values kept for the application when its files are exactly
    // these, with these stamps; null otherwise.
    const BrellGlobalValues *find(
        const QString &application, const QStringList &paths, const QVector<BrellFileStamp> &stamps) const;
    // Whether anything is kept for the application, whatever its files.
    bool knows(const QString &application) const;
    // The applications loaded, in the order they were kept.
    const QStringList &loadedOrder() const;

    // What to keep now, in the list's order, instead of what was loaded.
    void replace(const QStringList &order, const QHash<QString, Entry> &entries);
    // Whether replace() changed anything that load() read.
    bool isChanged() const;

    // Writes the file whole (through a temporary file renamed over it);
    // false, with a warning, when it cannot.
    bool save() const;

    // The stamp of a file as it is now; false when it cannot be had.
    static bool stamp(const QString &path, BrellFileStamp *stamp);
    // The stamp of what stat() or fstat() gave.
    static BrellFileStamp stampOf(const struct stat &status);
    // A time, in nanoseconds, that no change made from now on can be
    // stamped before.
    static qint64 fence();
    // Whether any change made after fence gives the file another stamp,
    // so that the stamp can be kept: its last change lies further back
    // than its file system's times can tell apart.
    static bool isSettled(const BrellFileStamp &stamp, qint64 fence);

private:
    QString m_path;
    QStringList m_locales;
    QStringList m_order;
    QHash<QString, Entry> m_entries;
    bool m_changed = false;
};
