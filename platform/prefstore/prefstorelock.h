#pragma once

#include <QLockFile>
#include <QString>

// The lock file beside a settings file that serialises its writers, across
// processes. Waits while the holder lives and its lock is fresh; takes over
// at once a lock whose holder has died, and a lock file that is empty or
// unreadable (its writer died before it wrote its id) once it is older than
// any flush takes.
class PrefstoreLock
{
public:
    explicit PrefstoreLock(const QString &path);
    PrefstoreLock(const PrefstoreLock &) = delete;
    PrefstoreLock &operator=(const PrefstoreLock &) = delete;

    // False, with errorString() telling why, when the lock cannot be made
    // or stays held longer than timeoutMs.
    bool acquire(int timeoutMs);
    QString errorString() const;

private:
    bool takeOverUnreadable();

    QString m_path;
    QLockFile m_lock;
    QString m_error;
};
