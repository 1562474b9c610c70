#pragma once

// Whether the active window is full screen, as the X11 window manager says
// it (_NET_ACTIVE_WINDOW, then that window's _NET_WM_STATE_FULLSCREEN), for
// Do not disturb. The connection to the display is made off the calling
// thread, once per process; each question waits for the display at most
// TidingFullScreenLimitMs, then counts as "no". Without an X11 display
// (none set, or Wayland, which tells no client of other clients' windows)
// the answer is "no".
inline constexpr int TidingFullScreenLimitMs = 250;

bool tidingActiveWindowIsFullScreen();
