/*
 * Finds the applications to list and gathers what the settings window shows and searches. File
 * names in the data folders give the application names; each name is then opened through the
 * notification settings to get its title, icon and event texts, and the result is sorted for
 * display. Names and their first files travel as two lists matched by index, so both must grow
 * together.
 */
#include "brellapplications.h"

#include <notificationsettings.h>
#include <prefstore.h>

#include <QCollator>
#include <QDir>
#include <QIcon>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

Q_LOGGING_CATEGORY(BRELLSETTINGS_LOG, "brell.settings", QtWarningMsg)

namespace {

const char Suffix[] = ".brellrc";

// The application names in the order their first file is found.
QStringList applicationNames(QStringList *firstFiles)
{
    // standardLocations() puts the user's own folder first, so the first file found for a name is
    // the one of highest priority. Later files of that name add no entry.
    QStringList names;
    QSet<QString> seen;
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : folders) {
        const QDir tidings(folder + QStringLiteral("/tidings5"));
        const QStringList files
            = tidings.entryList({ QStringLiteral("*") + QLatin1String(Suffix) }, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            // "mail.brellrc" has 12 characters and the suffix 8, which leaves "mail".
            const QString name = file.left(file.size() - int(qstrlen(Suffix)));
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            names.append(name);
            firstFiles->append(tidings.filePath(file));
        }
    }
    return names;
}

BrellApplication readApplication(const QString &name, const QString &firstFile)
{
    BrellApplication application;
    application.name = name;
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(name);
    const PrefstoreGroup global(settings.get(), QStringLiteral("Global"));
    application.displayName = global.readEntry(QStringLiteral("Name"), QString()).trimmed();
    // The title was trimmed before this test, so one made of blanks also falls back to the name.
    if (application.displayName.isEmpty())
        application.displayName = name;
    const QString iconName = global.readEntry(QStringLiteral("IconName"), QString()).trimmed();
    application.iconName
        = !iconName.isEmpty() && QIcon::hasThemeIcon(iconName) ? iconName : genericApplicationIcon();

    application.searchTexts << application.displayName << name;
    bool hasEvents = false;
    const QStringList groups = settings->groupNames();
    const QLatin1String eventPrefix("Event/");
    // "Event/newMail" has no slash from index 6 on and is read; "Event/newMail/work" has one and
    // is skipped.
    for (const QString &group : groups) {
        // Context-specific groups repeat their event's texts.
        if (!group.startsWith(eventPrefix) || group.indexOf(QLatin1Char('/'), eventPrefix.size()) >= 0)
            continue;
        hasEvents = true;
        const PrefstoreGroup event(settings.get(), group);
        application.searchTexts << event.readEntry(QStringLiteral("Name"), QString())
                                << event.readEntry(QStringLiteral("Comment"), QString());
    }
    if (!hasEvents)
        qCWarning(BRELLSETTINGS_LOG, "%s declares no events", qUtf8Printable(firstFile));
    return application;
}

} // namespace

bool BrellApplication::matches(const QString &text) const
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return true;
    // Each text is searched on its own, so a phrase that spans a title and a description does not
    // match.
    return std::any_of(searchTexts.cbegin(), searchTexts.cend(),
        [&wanted](const QString &searched) { return searched.contains(wanted, Qt::CaseInsensitive); });
}

QList<BrellApplication> findBrellApplications()
{
    QStringList firstFiles;
    const QStringList names = applicationNames(&firstFiles);
    QList<BrellApplication> applications;
    for (int i = 0; i < names.size(); ++i)
        applications.append(readApplication(names.at(i), firstFiles.at(i)));

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value: "App 2" comes before "App 10".
    collator.setNumericMode(true);
    std::stable_sort(applications.begin(), applications.end(),
        [&collator](const BrellApplication &a, const BrellApplication &b) {
            const int order = collator.compare(a.displayName, b.displayName);
            // Names are unique here, so equal titles still get a fixed order.
            return order != 0 ? order < 0 : a.name < b.name;
        });
    return applications;
}

QString genericApplicationIcon()
{
    return QStringLiteral("application-x-executable");
}
