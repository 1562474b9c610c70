#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(BRELLSETTINGS_LOG)

// One application that has a notification description file.
struct BrellApplication
{
    // The name its files carry: tidings5/<name>.brellrc.
    QString name;
    // "Name" of its "Global" group in the user's language, else name.
    QString displayName;
    // "IconName" of its "Global" group, else the generic application icon.
    QString iconName;
    // What a search looks through: the display name, the name, and every
    // event's title and description.
    QStringList searchTexts;

    // Whether any search text contains text, in any case; the empty text matches.
    bool matches(const QString &text) const;
};

// Every application with a description file in the generic data folders'
// "tidings5" folders, once per name, read as the settings service layers the
// files (the first found wins), sorted by display name. A file that yields
// no events is listed by its name, with one warning naming it.
QList<BrellApplication> findBrellApplications();

// The icon of applications whose description file names none (or one the
// icon theme lacks).
QString genericApplicationIcon();
