#pragma once

#include <QRegularExpression>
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

// A group is an event exactly when its whole name matches; capture 1 is the id.
inline QRegularExpression eventGroupPattern()
{
    return QRegularExpression(QStringLiteral("^Event/([^/]*)$"));
}

inline QString contextQualifiedId(const QString &eventId, const QString &contextName,
                                  const QString &contextValue)
{
    return eventId + QLatin1Char('/') + contextName + QLatin1Char('/') + contextValue;
}

} // namespace BrellDescriptionFiles
