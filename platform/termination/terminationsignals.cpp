#include "terminationsignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {
// What a signal handler can reach: the pipe's end to write to.
int s_signalled = -1;
} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(s_signalled < 0);
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s_signalled = m_pipe[1];
    auto *notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::closeWindows);

    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    // Once caught, the signal ends the program the next time.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    s_signalled = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::handle(int signal)
{
    const char byte = char(signal);
    // Nothing to do when the pipe is full: a byte is already on its way.
    const ssize_t written = ::write(s_signalled, &byte, 1);
    Q_UNUSED(written)
}

void TerminationSignals::closeWindows()
{
    char bytes[16];
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0)
        continue;
    QApplication::closeAllWindows();
}
