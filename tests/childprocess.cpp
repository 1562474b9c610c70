/*
 * Ties a child process to its parent by having the child request a SIGTERM for itself before exec,
 * through whichever hook the Qt version offers.
 */
#include "childprocess.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess(QObject *parent)
    : QProcess(parent)
    , m_parentPid(QCoreApplication::applicationPid())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    setChildProcessModifier([this] { endWithParent(); });
#endif
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void ChildProcess::setupChildProcess()
{
    endWithParent();
}
#endif

void ChildProcess::endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request above was made.
    if (::getppid() != m_parentPid)
        ::raise(SIGTERM);
}

void ChildProcess::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    terminate();
    // SIGTERM can be ignored but SIGKILL cannot; the second wait lets QProcess collect the ended
    // process.
    if (!waitForFinished()) {
        kill();
        waitForFinished();
    }
}
