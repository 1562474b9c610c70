#include "brellapplications.h"
#include "brellsettingsicons.h"

#include <lingod.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(BRELLSETTINGS_LOG, "brell.settings", QtWarningMsg)

namespace {

// The application names in the order their first file is found.
QStringList applicationNames(QStringList *firstFiles)
{
    QStringList names;
    QSet<QString> seen;
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : folders) {
        const QDir tidings(folder + QLatin1Char('/') + QLatin1String(NotificationFiles::DescriptionFolder));
        const QStringList files = tidings.entryList(
            { QStringLiteral("*") + QLatin1String(NotificationFiles::Suffix) }, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QString name = file.left(file.size() - int(qstrlen(NotificationFiles::Suffix)));
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            names.append(name);
            firstFiles->append(tidings.filePath(file));
        }
    }
    return names;
}

// The bytes of a regular file of at most MaxIconFileBytes; empty otherwise,
// with a warning.
QByteArray readIconFile(const QString &path)
{
    // Not blocking: a FIFO would hold up the open until someone writes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        qCWarning(BRELLSETTINGS_LOG, "Icon %s cannot be opened: %s", qUtf8Printable(path), strerror(errno));
        return QByteArray();
    }
    QByteArray bytes;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        qCWarning(BRELLSETTINGS_LOG, "Icon %s is not a regular file", qUtf8Printable(path));
    } else if (status.st_size > MaxIconFileBytes) {
        qCWarning(
            BRELLSETTINGS_LOG, "Icon %s is larger than %lld bytes", qUtf8Printable(path), MaxIconFileBytes);
    } else {
        // One byte more than fstat() said tells a file that grows meanwhile.
        bytes.resize(int(status.st_size) + 1);
        int got = 0;
        while (got < bytes.size()) {
            const ssize_t read = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += int(read);
        }
        bytes.truncate(got > status.st_size ? 0 : got);
    }
    ::close(fd);
    return bytes;
}

// The icon in an image file, or a null icon. Its size is checked before it
// is decoded, since a small file can unpack into gigabytes.
QIcon iconFromFile(const QString &path)
{
    QByteArray bytes = readIconFile(path);
    if (bytes.isEmpty())
        return QIcon();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // In MiB: a second bound beside the size check, for formats whose
    // frames are larger than they say.
    reader.setAllocationLimit(16);
#endif
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxIconSide || size.height() > MaxIconSide) {
        qCWarning(BRELLSETTINGS_LOG, "Icon %s is not an image of at most %d pixels a side",
            qUtf8Printable(path), MaxIconSide);
        return QIcon();
    }
    if (size.width() > ShownIconSide || size.height() > ShownIconSide)
        reader.setScaledSize(size.scaled(ShownIconSide, ShownIconSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(BRELLSETTINGS_LOG, "Icon %s cannot be read: %s", qUtf8Printable(path),
            qUtf8Printable(reader.errorString()));
        return QIcon();
    }
    return QIcon(QPixmap::fromImage(image));
}

void setIcon(BrellApplication *application, const QString &iconName)
{
    // The theme's lookup would read any path, and Qt opens a file blocking.
    if (QDir::isAbsolutePath(iconName)) {
        application->icon = iconFromFile(iconName);
        if (!application->icon.isNull()) {
            application->iconName = iconName;
            return;
        }
    } else if (!iconName.isEmpty() && !iconName.contains(QLatin1Char('/'))) {
        application->icon = brellSettingsIcon(iconName);
        if (!application->icon.isNull()) {
            application->iconName = iconName;
            return;
        }
    }
    application->iconName = genericApplicationIcon();
    application->icon = brellSettingsIcon(genericApplicationIcon());
}

BrellApplication readApplication(const QString &name, const QString &firstFile)
{
    BrellApplication application;
    application.name = name;
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(name);
    const PrefstoreGroup global(settings.get(), NotificationGroups::globalGroupName());
    application.displayName
        = brellOneLine(global.readEntry(QStringLiteral("Name"), QString()).trimmed()).trimmed();
    if (application.displayName.isEmpty())
        application.displayName = brellOneLine(name);
    application.shownName = application.displayName;
    setIcon(&application, global.readEntry(QStringLiteral("IconName"), QString()).trimmed());

    application.searchTexts << application.displayName << name;
    bool hasEvents = false;
    const QStringList groups = settings->groupNames();
    for (const QString &group : groups) {
        // Context-specific groups repeat their event's texts.
        if (!NotificationGroups::isEventGroup(group))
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

// Orders names as people count, "Application 2" before "Application 10",
// in every locale. The collator's numeric mode does so where it can: it
// needs ICU, and Qt compares the C locale's texts by their code points
// whatever the mode. Elsewhere runs of digits are compared here by their
// value, the text between them by the collator.
class NaturalOrder
{
public:
    NaturalOrder()
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_collator.setNumericMode(true);
        m_collatorCounts = m_collator.compare(QStringLiteral("2"), QStringLiteral("10")) < 0;
    }

    int compare(const QString &a, const QString &b) const
    {
        return m_collatorCounts ? m_collator.compare(a, b) : compareRuns(a, b);
    }

private:
    int compareRuns(QStringView a, QStringView b) const
    {
        int i = 0;
        int j = 0;
        while (i < a.size() && j < b.size()) {
            const bool number = a.at(i).isDigit();
            if (number != b.at(j).isDigit())
                return m_collator.compare(a.mid(i), b.mid(j));
            const int endA = runEnd(a, i);
            const int endB = runEnd(b, j);
            const QStringView runA = a.mid(i, endA - i);
            const QStringView runB = b.mid(j, endB - j);
            const int order = number ? compareNumbers(runA, runB) : m_collator.compare(runA, runB);
            if (order != 0)
                return order;
            i = endA;
            j = endB;
        }
        return (i < a.size()) - (j < b.size());
    }

    static int runEnd(QStringView text, int start)
    {
        const bool number = text.at(start).isDigit();
        int end = start + 1;
        while (end < text.size() && text.at(end).isDigit() == number)
            ++end;
        return end;
    }

    static int compareNumbers(QStringView a, QStringView b)
    {
        const auto significant = [](QStringView digits) {
            int zeros = 0;
            while (zeros < digits.size() - 1 && digits.at(zeros).digitValue() == 0)
                ++zeros;
            return digits.mid(zeros);
        };
        a = significant(a);
        b = significant(b);
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        for (int k = 0; k < a.size(); ++k) {
            const int difference = a.at(k).digitValue() - b.at(k).digitValue();
            if (difference != 0)
                return difference;
        }
        return 0;
    }

    QCollator m_collator;
    bool m_collatorCounts = false;
};

} // namespace

bool BrellApplication::matches(const QString &text) const
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return true;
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

    const NaturalOrder order;
    std::stable_sort(applications.begin(), applications.end(),
        [&order](const BrellApplication &a, const BrellApplication &b) {
            const int compared = order.compare(a.displayName, b.displayName);
            return compared != 0 ? compared < 0 : a.name < b.name;
        });
    // Names alike sort next to each other.
    for (int i = 1; i < applications.size(); ++i) {
        BrellApplication &previous = applications[i - 1];
        BrellApplication &application = applications[i];
        if (order.compare(previous.displayName, application.displayName) != 0)
            continue;
        for (BrellApplication *alike : { &previous, &application }) {
            alike->shownName
                = lingodc("brellconfig5", "an application's name, and the name of its files", "%1 (%2)")
                      .subs(alike->displayName)
                      .subs(brellOneLine(alike->name))
                      .toString();
        }
    }
    return applications;
}

QString genericApplicationIcon()
{
    return QStringLiteral("application-x-executable");
}

QString brellOneLine(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            shown += QChar(0x2400 + code); // the control pictures: U+240A for a line feed
        else if (code == 0x7f)
            shown += QChar(0x2421);
        else if ((code >= 0x80 && code <= 0x9f) || code == 0x2028 || code == 0x2029)
            shown += QChar(QChar::ReplacementCharacter);
        else if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
            continue;
        else
            shown += c;
    }
    return shown;
}
