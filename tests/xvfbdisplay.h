#pragma once

#include "childprocess.h"

#include <QString>

// An Xvfb server on a free display of its own, ended with the object.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Returns once the server accepts clients, or with false and errorString().
    bool start();
    // The display's name for DISPLAY, such as ":3".
    QString display() const;
    QString errorString() const;

private:
    ChildProcess m_xvfb;
    QString m_display;
    QString m_error;
};
