#include "brellapplications.h"
#include "brellapplicationcache.h"
#include "brellglobalgroup.h"
#include "brellsettingsicons.h"

#include <lingod.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <prefstorelayer.h>

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>
#include <QStringMatcher>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(BRELLSETTINGS_LOG, "brell.settings", QtWarningMsg)

namespace {

// The names of the settings files in a folder, without the suffix; hidden
// ones left out. With filesOnly, only regular files (also through links).
QStringList settingsFileNames(const QString &folder, bool filesOnly)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const size_t suffixLength = qstrlen(NotificationFiles::Suffix);
    while (const dirent *entry = ::readdir(dir)) {
        const size_t length = strlen(entry->d_name);
        if (length <= suffixLength || entry->d_name[0] == '.'
            || memcmp(entry->d_name + length - suffixLength, NotificationFiles::Suffix, suffixLength) != 0)
            continue;
        if (filesOnly && entry->d_type != DT_REG) {
            struct stat status;
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode))
                continue;
        }
        names.append(QFile::decodeName(QByteArray(entry->d_name, int(length - suffixLength))));
    }
    ::closedir(dir);
    return names;
}

// The settings files of every application, found by listing each folder
// once rather than looking for each file: as openNotificationSettings()
// stacks them, best first, the user's file, the system's configuration
// files, then the description files.
class SettingsFiles
{
public:
    SettingsFiles()
    {
        const QString userFolder = prefstoreUserFolder(QStandardPaths::GenericConfigLocation);
        if (!userFolder.isEmpty())
            addFolder(userFolder, false);
        const QStringList systemFolders = prefstoreSystemFolders(QStandardPaths::GenericConfigLocation);
        for (const QString &folder : systemFolders)
            addFolder(folder, false);
        const QStringList dataFolders
            = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString &folder : dataFolders)
            addFolder(folder + QLatin1Char('/') + QLatin1String(NotificationFiles::DescriptionFolder), true);
    }

    // Those with a description file, in the order their first one is found.
    const QStringList &applications() const
    {
        return m_applications;
    }

    QStringList filesOf(const QString &application) const
    {
        QStringList files;
        for (const Folder &folder : m_folders) {
            if (folder.names.contains(application))
                files.append(folder.path + QLatin1Char('/') + application + QLatin1String(NotificationFiles::Suffix));
        }
        return files;
    }

    // The description file found first.
    QString firstDescriptionOf(const QString &application) const
    {
        for (const Folder &folder : m_folders) {
            if (folder.describes && folder.names.contains(application))
                return folder.path + QLatin1Char('/') + application + QLatin1String(NotificationFiles::Suffix);
        }
        return QString();
    }

private:
    struct Folder
    {
        QString path;
        QSet<QString> names;
        bool describes;
    };

    void addFolder(const QString &path, bool describes)
    {
        Folder folder { path, {}, describes };
        // The configuration files are read whatever they are, as the
        // settings read them; the description files only when they are files.
        const QStringList names = settingsFileNames(path, describes);
        for (const QString &name : names) {
            folder.names.insert(name);
            if (describes && !m_described.contains(name)) {
                m_described.insert(name);
                m_applications.append(name);
            }
        }
        if (!folder.names.isEmpty())
            m_folders.append(folder);
    }

    QVector<Folder> m_folders;
    QSet<QString> m_described;
    QStringList m_applications;
};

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

// The theme's icons by name, each looked up once: most applications name
// one of a few icons, and each lookup goes through the theme's folders and
// gives an icon of its own that renders its images anew.
class ThemeIcons
{
public:
    QIcon icon(const QString &name)
    {
        auto found = m_icons.constFind(name);
        if (found == m_icons.constEnd())
            found = m_icons.insert(name, brellSettingsIcon(name));
        return *found;
    }

private:
    QHash<QString, QIcon> m_icons;
};

void setIcon(BrellApplication *application, const QString &iconName, ThemeIcons *themeIcons)
{
    // The theme's lookup would read any path, and Qt opens a file blocking.
    if (QDir::isAbsolutePath(iconName)) {
        application->icon = iconFromFile(iconName);
        if (!application->icon.isNull()) {
            application->iconName = iconName;
            return;
        }
    } else if (!iconName.isEmpty() && !iconName.contains(QLatin1Char('/'))) {
        application->icon = themeIcons->icon(iconName);
        if (!application->icon.isNull()) {
            application->iconName = iconName;
            return;
        }
    }
    application->iconName = genericApplicationIcon();
    application->icon = themeIcons->icon(genericApplicationIcon());
}

// What an application's files hold for the list, read on any thread: the
// warnings wait for the window's thread, which gives them in the list's order.
struct ReadGlobals
{
    BrellGlobalValues values;
    // The path of each file that could not be read, and why.
    QVector<QPair<QString, QString>> failures;
    // Whether it came from the cache, and whether the cache can keep it.
    bool recalled = false;
    bool keepable = false;
    QVector<BrellFileStamp> stamps;
};

// With stamps, each file's stamp as it was opened, before it was read; a
// file that was not there has none.
ReadGlobals readGlobals(
    const QStringList &paths, const QHash<QString, int> &localeRanks, QVector<BrellFileStamp> *stamps)
{
    ReadGlobals read;
    BrellGlobalGroup global;
    for (const QString &path : paths) {
        QByteArray content;
        QString error;
        struct stat status;
        if (!PrefstoreLayer::readFile(path, &content, &error, stamps ? &status : nullptr)) {
            read.failures.append({ path, error });
            continue;
        }
        if (stamps && S_ISREG(status.st_mode))
            stamps->append(BrellApplicationCache::stampOf(status));
        BrellGlobalGroupReader reader;
        reader.read(content);
        global.add(reader.keys);
        read.values.declaresEvents = read.values.declaresEvents || reader.declaresEvents;
    }
    read.values.name = global.entry(QLatin1String("Name"), localeRanks);
    read.values.iconName = global.entry(QLatin1String("IconName"), localeRanks);
    read.values.enabled = global.entry(QLatin1String(NotificationSwitches::EnabledKey), localeRanks);
    read.values.interrupts = global.entry(QLatin1String(NotificationSwitches::InterruptKey), localeRanks);
    return read;
}

// An application's values from the cache when its files are as it keeps
// them, else read from the files. Only an application that the cache knows
// is stamped before: the others take their stamps as their files are
// opened, which costs no call of its own. Either way a stamp is taken
// before its file is read: a write after it changes the stamp, which the
// next start sees.
ReadGlobals readOrRecall(const QStringList &paths, const QHash<QString, int> &localeRanks,
    const QString &application, const BrellApplicationCache *cache, qint64 fence)
{
    if (cache && cache->knows(application)) {
        QVector<BrellFileStamp> stamps(paths.size());
        bool stamped = true;
        for (int i = 0; stamped && i < paths.size(); ++i)
            stamped = BrellApplicationCache::stamp(paths.at(i), &stamps[i]);
        if (const BrellGlobalValues *kept = stamped ? cache->find(application, paths, stamps) : nullptr) {
            ReadGlobals read;
            read.values = *kept;
            read.recalled = true;
            read.keepable = true;
            read.stamps = stamps;
            return read;
        }
    }
    QVector<BrellFileStamp> stamps;
    ReadGlobals read = readGlobals(paths, localeRanks, cache ? &stamps : nullptr);
    // Changed just now, a file could change again without another stamp:
    // it is read again next time.
    read.keepable = cache && stamps.size() == paths.size() && read.failures.isEmpty()
        && std::all_of(stamps.cbegin(), stamps.cend(),
            [fence](const BrellFileStamp &stamp) { return BrellApplicationCache::isSettled(stamp, fence); });
    if (read.keepable)
        read.stamps = stamps;
    return read;
}

// Below this many applications a thread costs more than it saves.
const int ApplicationsPerThread = 250;
const int MostReadingThreads = 4;

// The cores this process may run on, which QThread::idealThreadCount()
// leaves out in Qt 5: it counts every core of the machine.
int usableCores()
{
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return CPU_COUNT(&cores);
    return QThread::idealThreadCount();
}

// Each application's files read (pathsOf, in order) on a few threads at
// once: most of the time goes to opening and reading many small files.
std::vector<ReadGlobals> readAllGlobals(const QStringList &names, const std::vector<QStringList> &pathsOf,
    const QHash<QString, int> &localeRanks, const BrellApplicationCache *cache)
{
    const qint64 fence = BrellApplicationCache::fence();
    const int count = int(pathsOf.size());
    std::vector<ReadGlobals> read(pathsOf.size());
    const int threads = qBound(1, qMin(usableCores(), count / ApplicationsPerThread), MostReadingThreads);
    const auto readSlice = [&](int slice) {
        for (int i = count * slice / threads; i < count * (slice + 1) / threads; ++i)
            read[size_t(i)] = readOrRecall(pathsOf[size_t(i)], localeRanks, names.at(i), cache, fence);
    };
    std::vector<std::thread> helpers;
    for (int slice = 1; slice < threads; ++slice)
        helpers.emplace_back(readSlice, slice);
    readSlice(0);
    for (std::thread &helper : helpers)
        helper.join();
    return read;
}

BrellApplication readApplication(
    const QString &name, const ReadGlobals &read, const SettingsFiles &files, ThemeIcons *themeIcons)
{
    for (const auto &failure : read.failures)
        qCWarning(PREFSTORE_LOG, "cannot read %s: %s", qUtf8Printable(failure.first),
            qUtf8Printable(failure.second));
    const BrellGlobalValues &values = read.values;

    BrellApplication application;
    application.name = name;
    application.displayName = brellOneLine(values.name.trimmed()).trimmed();
    if (application.displayName.isEmpty())
        application.displayName = brellOneLine(name);
    application.shownName = application.displayName;
    setIcon(&application, values.iconName.trimmed(), themeIcons);
    application.enabled = NotificationSwitches::isOn(values.enabled, true);
    application.interruptsDoNotDisturb = NotificationSwitches::isOn(values.interrupts, false);
    application.searchTexts.append({ application.displayName, name });
    if (!values.declaresEvents)
        qCWarning(BRELLSETTINGS_LOG, "%s declares no events", qUtf8Printable(files.firstDescriptionOf(name)));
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

// The applications that order names in that order, the others after them
// as they came.
void arrangeAsKept(QList<BrellApplication> *applications, const QStringList &order)
{
    QHash<QString, int> places;
    places.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        places.insert(order.at(i), i);
    std::vector<std::pair<int, int>> arranged;
    arranged.reserve(size_t(applications->size()));
    for (int i = 0; i < applications->size(); ++i)
        arranged.emplace_back(places.value(applications->at(i).name, INT_MAX), i);
    std::stable_sort(arranged.begin(), arranged.end(),
        [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
    QList<BrellApplication> result;
    result.reserve(applications->size());
    for (const auto &place : arranged)
        result.append(std::move((*applications)[place.second]));
    *applications = std::move(result);
}

} // namespace

void BrellSearchTexts::append(const QString &text)
{
    if (text.isEmpty())
        return;
    m_folded += text.toCaseFolded();
    m_ends.append(int(m_folded.size()));
    m_folded += QLatin1Char('\n');
}

void BrellSearchTexts::append(const QStringList &texts)
{
    for (const QString &text : texts)
        append(text);
}

bool BrellSearchTexts::contains(const QString &text) const
{
    if (text.isEmpty())
        return true;
    // Qt's case-insensitive search compares the characters' simple case
    // foldings, which are the folded string's characters.
    const QString wanted = text.toCaseFolded();
    if (wanted.size() == 1)
        return m_folded.contains(wanted.at(0)) && (wanted.at(0) != QLatin1Char('\n') || spans(wanted));
    if (!wanted.contains(QLatin1Char('\n')))
        return QStringMatcher(wanted, Qt::CaseSensitive).indexIn(m_folded) >= 0;
    return spans(wanted);
}

bool BrellSearchTexts::spans(const QString &wanted) const
{
    // A line break matches one of a text's own, never one that ends a text.
    const QStringMatcher matcher(wanted, Qt::CaseSensitive);
    for (int at = int(matcher.indexIn(m_folded)); at >= 0; at = int(matcher.indexIn(m_folded, at + 1))) {
        const auto end = std::lower_bound(m_ends.cbegin(), m_ends.cend(), at);
        if (end == m_ends.cend() || *end >= at + wanted.size())
            return true;
    }
    return false;
}

bool BrellApplication::matches(const QString &text) const
{
    return searchTexts.contains(text.trimmed());
}

BrellSearchTexts readBrellSearchTexts(const QString &name, const QString &displayName)
{
    BrellSearchTexts texts;
    texts.append({ displayName, name });
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(name);
    const QStringList groups = settings->groupNames();
    for (const QString &group : groups) {
        // Context-specific groups repeat their event's texts.
        if (!NotificationGroups::isEventGroup(group))
            continue;
        const PrefstoreGroup event(settings.get(), group);
        texts.append(event.readEntry(QStringLiteral("Name"), QString()));
        texts.append(event.readEntry(QStringLiteral("Comment"), QString()));
    }
    return texts;
}

QList<BrellApplication> findBrellApplications(BrellApplicationCache *cache)
{
    const SettingsFiles files;
    QHash<QString, int> localeRanks;
    const QStringList locales = prefstoreLocales();
    for (const QString &locale : locales)
        localeRanks.insert(locale, int(localeRanks.size()));
    if (cache)
        cache->load(locales);
    const QStringList &names = files.applications();
    std::vector<QStringList> pathsOf;
    pathsOf.reserve(size_t(names.size()));
    for (const QString &name : qAsConst(names))
        pathsOf.push_back(files.filesOf(name));
    const std::vector<ReadGlobals> read = readAllGlobals(names, pathsOf, localeRanks, cache);
    // Icons are this thread's alone.
    ThemeIcons themeIcons;
    QList<BrellApplication> applications;
    applications.reserve(names.size());
    int recalled = 0;
    for (int i = 0; i < names.size(); ++i) {
        applications.append(readApplication(names.at(i), read[size_t(i)], files, &themeIcons));
        recalled += read[size_t(i)].recalled;
    }
    if (cache)
        qCDebug(BRELLSETTINGS_LOG, "%d of %d applications read from their files, the others from the cache",
            int(names.size()) - recalled, int(names.size()));

    // In the order the cache kept them, which the list had: then they are
    // sorted already, unless an application came or its name changed.
    if (cache && !cache->loadedOrder().isEmpty())
        arrangeAsKept(&applications, cache->loadedOrder());
    const NaturalOrder order;
    const auto before = [&order](const BrellApplication &a, const BrellApplication &b) {
        const int compared = order.compare(a.displayName, b.displayName);
        return compared != 0 ? compared < 0 : a.name < b.name;
    };
    // The names are unique: the order is the same whatever came first.
    if (!std::is_sorted(applications.cbegin(), applications.cend(), before))
        std::stable_sort(applications.begin(), applications.end(), before);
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
    // All of them as the cache kept them, in its order: nothing to keep anew.
    const bool unchanged = cache && recalled == names.size() && names.size() == cache->loadedOrder().size()
        && std::equal(applications.cbegin(), applications.cend(), cache->loadedOrder().cbegin(),
            [](const BrellApplication &application, const QString &name) {
                return application.name == name;
            });
    if (cache && !unchanged) {
        QHash<QString, int> indexOf;
        for (int i = 0; i < names.size(); ++i)
            indexOf.insert(names.at(i), i);
        QStringList keptOrder;
        QHash<QString, BrellApplicationCache::Entry> kept;
        for (const BrellApplication &application : qAsConst(applications)) {
            const int i = indexOf.value(application.name);
            const ReadGlobals &globals = read[size_t(i)];
            if (!globals.keepable)
                continue;
            keptOrder.append(application.name);
            kept.insert(application.name, { pathsOf[size_t(i)], globals.stamps, globals.values });
        }
        cache->replace(keptOrder, kept);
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
