#include "prefstorelockwait.h"

#include "prefstorelock.h"

#include <QEventLoop>
#include <QThread>

namespace {

class LockWaiter : public QThread
{
public:
    explicit LockWaiter(PrefstoreLock *lock)
        : m_lock(lock)
    {
    }

protected:
    void run() override
    {
        m_lock->acquire(PrefstoreLock::WriterTimeoutMs);
    }

private:
    PrefstoreLock *m_lock;
};

} // namespace

void prefstoreWaitForLock(PrefstoreLock *lock)
{
    LockWaiter waiter(lock);
    QEventLoop loop;
    QObject::connect(&waiter, &QThread::finished, &loop, &QEventLoop::quit);
    waiter.start();
    loop.exec();
    // The loop also ends when the application quits: then the wait does too.
    if (waiter.isRunning())
        lock->cancelWait();
    waiter.wait();
}
