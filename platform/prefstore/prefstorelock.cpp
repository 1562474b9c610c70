#include "prefstorelock.h"

#include "prefstorefile.h"

#include <lingod.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>

namespace {

const char TranslationDomain[] = "brellconfig5";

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

// Makes the folder and the missing ones above it: 0, or why it cannot be.
int makeFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat info;
    if (::stat(name.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder) {
        if (const int above = makeFolder(parent))
            return above;
    }
    return ::mkdir(name.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// QLockFile reads what lies at its path to judge whether it is stale: a
// FIFO there would block it for ever, and a folder would look held until
// the wait runs out. Empty when the path is free or holds a regular file.
QString notALockFile(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    return lingod(TranslationDomain, "its lock file %1 cannot be used: %2")
        .subs(path)
        .subs(prefstoreNotRegularFile(info.st_mode))
        .toString();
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
    m_heldElsewhere = false;
    if (m_path.isEmpty()) {
        m_error = lingod(
            TranslationDomain, "neither XDG_CONFIG_HOME nor HOME names an absolute folder for the settings")
                      .toString();
        return false;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (const int reason = makeFolder(folder)) {
        m_error = lingod(TranslationDomain, "the folder %1 cannot be made: %2")
                      .subs(folder)
                      .subs(prefstoreSystemError(reason))
                      .toString();
        return false;
    }
    for (const QString &path : QStringList { m_path, m_path + QStringLiteral(".rmlock") }) {
        m_error = notALockFile(path);
        if (!m_error.isEmpty())
            return false;
    }
    int pause = 1;
    for (;;) {
        // QLockFile takes over a lock whose holder has died, and one older
        // than its stale time, on its own.
        errno = 0;
        if (m_lock.tryLock(0))
            return true;
        if (m_lock.error() != QLockFile::LockFailedError) {
            // The system's reason is what QLockFile's last call left.
            const int reason = errno != 0 ? errno : m_lock.error() == QLockFile::PermissionError ? EACCES : 0;
            m_error = reason != 0
                ? lingod(TranslationDomain, "its lock file %1 cannot be made: %2")
                      .subs(m_path)
                      .subs(prefstoreSystemError(reason))
                      .toString()
                : lingod(TranslationDomain, "its lock file %1 cannot be made").subs(m_path).toString();
            return false;
        }
        if (takeOverUnreadable())
            continue;
        if (waited.elapsed() >= timeoutMs || m_cancelled) {
            m_heldElsewhere = true;
            const QString who = holder();
            m_error = who.isEmpty()
                ? lingod(TranslationDomain, "another program holds its lock file %1").subs(m_path).toString()
                : lingod(TranslationDomain, "another program (%1) holds its lock file %2")
                      .subs(who)
                      .subs(m_path)
                      .toString();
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
    // In one pass: the application's name may hold a "%2" of its own.
    return lingod(TranslationDomain, "%1, process %2")
        .subs(application.isEmpty() ? QStringLiteral("?") : application)
        .subs(QString::number(pid))
        .toString();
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
