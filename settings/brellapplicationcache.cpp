#include "brellapplicationcache.h"
#include "brellapplications.h"

#include <prefstorelayer.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const quint32 Magic = 0x42524c43; // "BRLC"
const quint32 FormatVersion = 1;
// Both Qt flavours read and write the same file.
const QDataStream::Version StreamVersion = QDataStream::Qt_5_15;
// Far more than thousands of applications take.
const qint64 MaxCacheBytes = 64 * 1024 * 1024;
// How far back a file's last change must lie: beyond the clock's tick, by
// which most file systems stamp a change, and beyond the two seconds of
// those that keep whole seconds or less.
const qint64 FineSettleNs = 10 * 1000 * 1000;
const qint64 CoarseSettleNs = 2000 * 1000 * 1000;

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A count read from the file, at most what the bytes left could hold (each
// item takes at least one), so that damage cannot make it allocate much.
bool readCount(QDataStream &stream, qint64 left, quint32 *count)
{
    stream >> *count;
    if (stream.status() == QDataStream::Ok && *count <= left)
        return true;
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

qint64 left(const QDataStream &stream)
{
    return stream.device()->bytesAvailable();
}

void writeEntry(QDataStream &stream, const QString &name, const BrellApplicationCache::Entry &entry)
{
    stream << name << quint32(entry.paths.size());
    for (int i = 0; i < entry.paths.size(); ++i) {
        const BrellFileStamp &stamp = entry.stamps.at(i);
        stream << entry.paths.at(i) << stamp.device << stamp.inode << stamp.size << stamp.modifiedNs
               << stamp.changedNs;
    }
    const BrellGlobalValues &values = entry.values;
    stream << values.name << values.iconName << values.enabled << values.interrupts << values.declaresEvents;
}

bool readEntry(QDataStream &stream, QString *name, BrellApplicationCache::Entry *entry)
{
    quint32 files = 0;
    stream >> *name;
    if (!readCount(stream, left(stream), &files))
        return false;
    for (quint32 i = 0; i < files && stream.status() == QDataStream::Ok; ++i) {
        QString path;
        BrellFileStamp stamp;
        stream >> path >> stamp.device >> stamp.inode >> stamp.size >> stamp.modifiedNs >> stamp.changedNs;
        entry->paths.append(path);
        entry->stamps.append(stamp);
    }
    BrellGlobalValues &values = entry->values;
    stream >> values.name >> values.iconName >> values.enabled >> values.interrupts >> values.declaresEvents;
    return stream.status() == QDataStream::Ok;
}

// The bytes of the cache file, when it is a regular file of ours of a
// sensible size; empty otherwise, with a reason unless it is missing. It is
// read as a settings file is: never blocking on a FIFO, bounded in size.
QByteArray readCacheFile(const QString &path, QString *problem)
{
    QByteArray bytes;
    struct stat status;
    if (!PrefstoreLayer::readFile(path, &bytes, problem, &status))
        return QByteArray();
    // Missing: nothing kept.
    if (status.st_mode == 0)
        return QByteArray();
    if (status.st_uid != ::geteuid())
        *problem = QStringLiteral("not a file of this user");
    else if (bytes.size() > MaxCacheBytes)
        *problem = QStringLiteral("too large");
    else
        return bytes;
    return QByteArray();
}

} // namespace

BrellApplicationCache::BrellApplicationCache(const QString &path)
    : m_path(path)
{
}

QString BrellApplicationCache::defaultPath()
{
    // None without a home: never a path from the root.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/brellsettings/applications");
}

void BrellApplicationCache::load(const QStringList &locales)
{
    m_locales = locales;
    m_order.clear();
    m_entries.clear();
    m_changed = false;
    if (m_path.isEmpty())
        return;
    QString problem;
    const QByteArray bytes = readCacheFile(m_path, &problem);
    if (bytes.isEmpty()) {
        if (!problem.isEmpty())
            qCWarning(BRELLSETTINGS_LOG, "Ignoring the cache %s: %s", qUtf8Printable(m_path),
                qUtf8Printable(problem));
        return;
    }
    QDataStream stream(bytes);
    stream.setVersion(StreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    QStringList keptLocales;
    quint32 count = 0;
    stream >> magic >> version;
    if (magic != Magic || version != FormatVersion) {
        qCWarning(
            BRELLSETTINGS_LOG, "Ignoring the cache %s: not one this program wrote", qUtf8Printable(m_path));
        return;
    }
    quint32 localeCount = 0;
    readCount(stream, left(stream), &localeCount);
    for (quint32 i = 0; i < localeCount && stream.status() == QDataStream::Ok; ++i) {
        QString locale;
        stream >> locale;
        keptLocales.append(locale);
    }
    if (stream.status() == QDataStream::Ok && keptLocales != locales) {
        // Read again for the user's locales, and written anew.
        qCDebug(BRELLSETTINGS_LOG, "The cache %s was kept for other locales", qUtf8Printable(m_path));
        return;
    }
    QStringList order;
    QHash<QString, Entry> entries;
    if (readCount(stream, left(stream), &count)) {
        for (quint32 i = 0; i < count; ++i) {
            QString name;
            Entry entry;
            if (!readEntry(stream, &name, &entry))
                break;
            order.append(name);
            entries.insert(name, entry);
        }
    }
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || entries.size() != order.size()) {
        qCWarning(BRELLSETTINGS_LOG, "Ignoring the cache %s: it is damaged", qUtf8Printable(m_path));
        return;
    }
    m_order = order;
    m_entries = entries;
}

const BrellGlobalValues *BrellApplicationCache::find(
    const QString &application, const QStringList &paths, const QVector<BrellFileStamp> &stamps) const
{
    const auto found = m_entries.constFind(application);
    if (found == m_entries.constEnd() || found->paths != paths || found->stamps != stamps)
        return nullptr;
    return &found->values;
}

bool BrellApplicationCache::knows(const QString &application) const
{
    return m_entries.contains(application);
}

const QStringList &BrellApplicationCache::loadedOrder() const
{
    return m_order;
}

void BrellApplicationCache::replace(const QStringList &order, const QHash<QString, Entry> &entries)
{
    bool same = order == m_order && entries.size() == m_entries.size();
    for (auto entry = entries.cbegin(); same && entry != entries.cend(); ++entry) {
        const auto kept = m_entries.constFind(entry.key());
        const BrellGlobalValues &values = entry->values;
        same = kept != m_entries.constEnd() && kept->paths == entry->paths && kept->stamps == entry->stamps
            && kept->values.name == values.name && kept->values.iconName == values.iconName
            && kept->values.enabled == values.enabled && kept->values.interrupts == values.interrupts
            && kept->values.declaresEvents == values.declaresEvents;
    }
    m_order = order;
    m_entries = entries;
    m_changed = m_changed || !same;
}

bool BrellApplicationCache::isChanged() const
{
    return m_changed;
}

bool BrellApplicationCache::save() const
{
    if (m_path.isEmpty())
        return false;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(StreamVersion);
        stream << Magic << FormatVersion << quint32(m_locales.size());
        for (const QString &locale : m_locales)
            stream << locale;
        stream << quint32(m_order.size());
        for (const QString &name : m_order)
            writeEntry(stream, name, m_entries.value(name));
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    qCWarning(BRELLSETTINGS_LOG, "The cache %s cannot be written: %s", qUtf8Printable(m_path),
        qUtf8Printable(file.errorString()));
    return false;
}

bool BrellApplicationCache::stamp(const QString &path, BrellFileStamp *stamp)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *stamp = stampOf(status);
    return true;
}

BrellFileStamp BrellApplicationCache::stampOf(const struct stat &status)
{
    BrellFileStamp stamp;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    return stamp;
}

bool BrellApplicationCache::isSettled(const BrellFileStamp &stamp, qint64 fence)
{
    // Whole seconds tell a file system that keeps no finer time.
    const bool coarse = stamp.changedNs % 1000000000 == 0;
    return stamp.changedNs < fence - (coarse ? CoarseSettleNs : FineSettleNs);
}

qint64 BrellApplicationCache::fence()
{
    // The clock that file systems stamp their changes by, at its coarsest.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}
