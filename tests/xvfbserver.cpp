/*
 * Runs an Xvfb process and learns its display number from its standard output. display() stays
 * empty until start() has succeeded.
 */
#include "xvfbserver.h"

namespace {
// Limits each wait for output, not the start as a whole.
const int StartTimeoutMs = 30000;
}

void stopChildProcess(QProcess &process)
{
    // Makes the call harmless for a process that never started or has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    // The process may ignore terminate(); after waitForFinished()'s default 30 seconds, kill()
    // forces the end.
    process.terminate();
    if (!process.waitForFinished()) {
        process.kill();
        process.waitForFinished();
    }
}

XvfbServer::~XvfbServer()
{
    stopChildProcess(m_xvfb);
}

bool XvfbServer::start()
{
    // -displayfd picks a free display itself and prints its number once the
    // server accepts clients.
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("640x480x24")});
    bool ready = m_xvfb.waitForStarted();
    // Output can arrive in pieces, so this waits for a whole line: "3" and its newline become ":3"
    // below.
    while (ready && !m_xvfb.canReadLine())
        ready = m_xvfb.waitForReadyRead(StartTimeoutMs);
    if (!ready) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_xvfb.errorString();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());
    return true;
}

QString XvfbServer::errorString() const
{
    return m_error;
}

QString XvfbServer::display() const
{
    return m_display;
}
