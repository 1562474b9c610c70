#pragma once

// The reload notices: session bus signals that whoever writes notification
// settings sends, and that delivery, the configuration widget and the
// settings program follow to read them again. Anyone may send them.
namespace NotificationNotices {

inline constexpr char NoticePath[] = "/Config";
inline constexpr char NoticeInterface[] = "org.orvo.tiding";
// An application's settings changed; one argument, the application's name.
inline constexpr char ApplicationNotice[] = "reparseConfiguration";
// The desktop-wide settings (openDesktopSettings()) changed; no arguments.
inline constexpr char DesktopNotice[] = "reparseDesktopConfiguration";

} // namespace NotificationNotices
