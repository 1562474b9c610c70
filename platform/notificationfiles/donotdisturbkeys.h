#pragma once

// Where the desktop-wide settings (openDesktopSettings()) hold Do not
// disturb: the group and its keys. What they mean, and how they are judged,
// is donotdisturb.h's.
namespace DoNotDisturbKeys {

inline constexpr char Group[] = "DoNotDisturb";
inline constexpr char Enabled[] = "Enabled";
inline constexpr char Until[] = "Until";
inline constexpr char Schedule[] = "Schedule";
inline constexpr char ScheduleDays[] = "ScheduleDays";
inline constexpr char ScheduleOffUntil[] = "ScheduleOffUntil";
inline constexpr char AllowCritical[] = "AllowCritical";
inline constexpr char WhileFullscreen[] = "WhileFullscreen";

} // namespace DoNotDisturbKeys
