#include "childprocess.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess(QObject *parent)
    : QProcess(parent)
    , m_parentPid(QCoreApplication::applicationPid())
{
}

void ChildProcess::setupChildProcess()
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
    if (!waitForFinished()) {
        kill();
        waitForFinished();
    }
}
