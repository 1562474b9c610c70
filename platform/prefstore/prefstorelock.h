#pragma once

#include <QLockFile>
#include <QString>

#include <atomic>

// The lock file beside a settings file that serialises its writers, across
// processes. Waits while the holder lives and its lock is fresh; takes over
// at once a lock whose holder has died, and a lock file that is empty or
// unreadable (its writer died before it wrote its id) once it is older than
// any flush takes. Makes the lock file's folder when it is missing. A lock
// path that holds something other than a regular file (a folder, a FIFO)
// fails at once, since no writer can ever take it; so does an empty path.
//
// acquire() may run on another thread than the one that made the lock, so
// that a GUI thread can wait for it without blocking; cancelWait() may be
// called from any thread meanwhile.
class PrefstoreLock
{
public:
    // How long a writer waits for another's lock: reached only when the
    // other hangs while it holds it, since flushes take milliseconds.
    static constexpr int WriterTimeoutMs = 30000;

    explicit PrefstoreLock(const QString &path);
    PrefstoreLock(const PrefstoreLock &) = delete;
    PrefstoreLock &operator=(const PrefstoreLock &) = delete;

    // False, with errorString() telling why in the user's language, when the
    // lock cannot be made or stays held longer than timeoutMs. A timeout of
    // 0 tries once.
    bool acquire(int timeoutMs);
    bool isLocked() const;
    // After a failed acquire(): whether another writer holds the lock, so
    // that waiting longer may help.
    bool isHeldElsewhere() const;
    QString path() const;
    // Ends a wait in acquire() soon, unsuccessfully.
    void cancelWait();
    QString errorString() const;
    // Who holds the lock, as "application, process N"; empty when unknown.
    QString holder() const;

private:
    bool takeOverUnreadable();

    QString m_path;
    QLockFile m_lock;
    QString m_error;
    bool m_heldElsewhere = false;
    std::atomic<bool> m_cancelled { false };
};
