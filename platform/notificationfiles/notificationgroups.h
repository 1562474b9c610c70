#pragma once

#include <QString>

// The names of the groups in an application's notification settings (the
// files themselves are opened by openNotificationSettings()).
namespace NotificationGroups {

// What concerns the application as a whole: its name and icon, and the
// switches (notificationswitches.h).
inline QString globalGroupName()
{
    return QStringLiteral("Global");
}

inline QString eventGroupName(const QString &eventId)
{
    return QStringLiteral("Event/") + eventId;
}

// A group is an event exactly when its name is "Event/" and an id without
// "/" (the pattern ^Event/([^/]*)$, checked without a regular expression,
// since it runs once per group).
inline bool isEventGroup(const QString &groupName)
{
    const QLatin1String prefix("Event/");
    return groupName.startsWith(prefix) && groupName.indexOf(QLatin1Char('/'), prefix.size()) < 0;
}

inline bool eventIdOfGroup(const QString &groupName, QString *eventId)
{
    if (!isEventGroup(groupName))
        return false;
    *eventId = groupName.mid(int(qstrlen("Event/")));
    return true;
}

inline QString contextQualifiedId(const QString &eventId, const QString &contextName,
                                  const QString &contextValue)
{
    return eventId + QLatin1Char('/') + contextName + QLatin1Char('/') + contextValue;
}

} // namespace NotificationGroups
