#pragma once

#include <QStringList>

#include <xcb/xcb.h>

#include <memory>

struct XcbDisconnect
{
    void operator()(xcb_connection_t *connection) const
    {
        xcb_disconnect(connection);
    }
};
// A client's connection to an X display, closed with the object.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

enum class TopLevelWindows {
    All,
    // Mapped ones only: a program can name a window before it shows it.
    Shown,
};

// The titles of the display's top-level windows, as a window manager reads them.
QStringList windowTitles(xcb_connection_t *connection, TopLevelWindows which);

// Whether the window manager on the process's display (DISPLAY) lists the
// windows it manages: openbox does once it has taken over those already
// there, and from then on handles every new one.
bool windowManagerReady();
