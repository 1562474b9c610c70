#include "xvfbdisplay.h"

namespace {
const int StartTimeoutMs = 30000;
}

XvfbDisplay::~XvfbDisplay()
{
    m_xvfb.stop();
}

bool XvfbDisplay::start()
{
    // -displayfd picks a free display itself and prints its number once the
    // server accepts clients, so parallel tests never race for one.
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("640x480x24") });
    bool ready = m_xvfb.waitForStarted();
    while (ready && !m_xvfb.canReadLine())
        ready = m_xvfb.waitForReadyRead(StartTimeoutMs);
    if (!ready) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_xvfb.errorString();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());
    return true;
}

QString XvfbDisplay::display() const
{
    return m_display;
}

QString XvfbDisplay::errorString() const
{
    return m_error;
}
