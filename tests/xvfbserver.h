#pragma once

#include "childprocess.h"

#include <QString>

// An X server of one test's own: Xvfb on a display that it picks itself, so
// that parallel tests never race for one. Ends with the object.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Returns once the server accepts clients, or with false and errorString().
    bool start();
    QString errorString() const;
    // ":<number>", for DISPLAY.
    QString display() const;

private:
    ChildProcess m_xvfb;
    QString m_display;
    QString m_error;
};

// Ends a daemon a test started: politely first.
void stopChildProcess(QProcess &process);
