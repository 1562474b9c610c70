#pragma once

#include <QString>

// Names and places of an application's notification description files and
// of the user's settings file layered over them.
namespace BrellDescriptionFiles {

// The user's settings file, in the generic configuration folder.
inline QString userFileName(const QString &appname)
{
    return appname + QStringLiteral(".brellrc");
}

// The installed description files, relative to each generic data folder.
inline QString descriptionFileName(const QString &appname)
{
    return QStringLiteral("tidings5/") + appname + QStringLiteral(".brellrc");
}

inline QString eventGroupName(const QString &eventId)
{
    return QStringLiteral("Event/") + eventId;
}

// A group is an event exactly when its name is "Event/" and an id without
// "/" (the pattern ^Event/([^/]*)$, checked without a regular expression,
// since it runs once per group).
inline bool eventIdOfGroup(const QString &groupName, QString *eventId)
{
    const QLatin1String prefix("Event/");
    if (!groupName.startsWith(prefix) || groupName.indexOf(QLatin1Char('/'), prefix.size()) >= 0)
        return false;
    *eventId = groupName.mid(prefix.size());
    return true;
}

inline QString contextQualifiedId(const QString &eventId, const QString &contextName,
                                  const QString &contextValue)
{
    return eventId + QLatin1Char('/') + contextName + QLatin1Char('/') + contextValue;
}

} // namespace BrellDescriptionFiles
