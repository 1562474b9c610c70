#pragma once

#include <QString>

class QWidget;

// The taskbar mark that docks and task managers follow on X11 and Wayland
// alike, where the window system has none (Wayland): the launcher-entry
// signal on the session bus, for the application's desktop entry.
namespace TidingLauncherEntry {

// The application's desktop entry without ".desktop", or its name for want
// of one: what its notifications and its launcher entry are named by.
QString desktopEntry();

// Marks the application's entry as urgent, and clears the mark once window
// is active again.
void markUrgent(QWidget *window);

} // namespace TidingLauncherEntry
