#include "prefstorelock.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace {

// A flush holds the lock for milliseconds; a lock file without a readable
// id that is older than this belongs to a writer that died.
constexpr qint64 UnreadableLockAgeMs = 1000;

// Pauses between attempts start short, since flushes are short, and stay
// short, so that a waiting writer follows soon after the holder is done.
constexpr int LongestPauseMs = 20;

bool olderThan(const QString &path, qint64 ms)
{
    const QFileInfo info(path);
    return info.exists() && qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) > ms;
}

} // namespace

PrefstoreLock::PrefstoreLock(const QString &path)
    : m_path(path)
    , m_lock(path)
{
}

bool PrefstoreLock::acquire(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    int pause = 1;
    m_heldElsewhere = false;
    for (;;) {
        // QLockFile takes over a lock whose holder has died, and one older
        // than its stale time, on its own.
        if (m_lock.tryLock(0))
            return true;
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("its lock file %1 cannot be made").arg(m_path);
            return false;
        }
        if (takeOverUnreadable())
            continue;
        if (waited.elapsed() >= timeoutMs || m_cancelled) {
            m_heldElsewhere = true;
            const QString who = holder();
            m_error = who.isEmpty()
                ? QStringLiteral("another program holds its lock file %1").arg(m_path)
                : QStringLiteral("another program (%1) holds its lock file %2").arg(who, m_path);
            return false;
        }
        // Jitter keeps two waiting writers from retrying in step.
        QThread::msleep(ulong(pause + QRandomGenerator::global()->bounded(pause + 1)));
        pause = qMin(pause * 2, LongestPauseMs);
    }
}

bool PrefstoreLock::isLocked() const
{
    return m_lock.isLocked();
}

bool PrefstoreLock::isHeldElsewhere() const
{
    return m_heldElsewhere;
}

QString PrefstoreLock::path() const
{
    return m_path;
}

void PrefstoreLock::cancelWait()
{
    m_cancelled = true;
}

QString PrefstoreLock::errorString() const
{
    return m_error;
}

QString PrefstoreLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application))
        return QString();
    return QStringLiteral("%1, process %2")
        .arg(application.isEmpty() ? QStringLiteral("?") : application)
        .arg(pid);
}

bool PrefstoreLock::takeOverUnreadable()
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application) || !olderThan(m_path, UnreadableLockAgeMs))
        return false;
    // The removal lock that QLockFile itself takes for stale locks, so that
    // two writers never both remove (one of them the other's new lock).
    QLockFile removal(m_path + QStringLiteral(".rmlock"));
    if (!removal.tryLock(0))
        return false;
    if (m_lock.getLockInfo(&pid, &host, &application) || !olderThan(m_path, UnreadableLockAgeMs))
        return false;
    return m_lock.removeStaleLockFile();
}
