/*
 * Runs findBrellApplications() and its companions over description files written into an
 * XdgSandbox, and checks names, icons, order, warnings and the enabled state. Where messages are
 * counted, the files are written first and the CategoryMessages collector is made just before the
 * listing, so that it holds only what the listing reports. initTestCase() selects the icon theme
 * that the icon checks rely on. The tests that change the theme or the default locale, which
 * belong to the whole process, put them back before comparing, since a failed QCOMPARE returns at
 * once.
 */
#include "categorymessages.h"
#include "localeenvironment.h"
#include "xdgsandbox.h"

#include <brellapplicationcache.h>
#include <brellapplications.h>
#include <brellsearchtextreader.h>
#include <brellsettingsicons.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The settings program's list of applications, over description files in
// temporary data folders.
class TestBrellApplications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the private slots by itself, initTestCase() first. A slot whose name ends in
    // _data fills the table for the slot it is named after, which then runs once for each row.
    void initTestCase();
    void listing_data();
    void listing();
    void firstFileWins();
    void brokenFileListedByName();
    void manyApplications_data();
    void manyApplications();
    void globalGroupAsTheSettingsReadIt_data();
    void globalGroupAsTheSettingsReadIt();
    void search_data();
    void search();
    void searchTextsInAnyCase_data();
    void searchTextsInAnyCase();
    void searchTextsReadOnAThread();
    void shownNames_data();
    void shownNames();
    void numbersInTheirOrder_data();
    void numbersInTheirOrder();
    void iconFiles_data();
    void iconFiles();
    void iconsWithoutTheme_data();
    void iconsWithoutTheme();
    void cache_data();
    void cache();
    void settledStamps_data();
    void settledStamps();

private:
    static QString tidings(const QString &folder, const QString &application);
};

namespace {

// The context group has a Name of its own so that search() can show that it is not searched as an
// event. The [de] keys serve the German rows, and the icon is one that the test theme has.
const char Chat[] = "[Global]\n"
                    "Name=Chatter\n"
                    "Name[de]=Plauderer\n"
                    "IconName=dialog-information\n"
                    "[Event/message]\n"
                    "Name=Message received\n"
                    "Name[de]=Nachricht empfangen\n"
                    "Comment=A new message has arrived\n"
                    "Action=Popup\n"
                    "[Event/message/group/family]\n"
                    "Name=Context only\n";

// Without a Global group there is neither a name nor an icon: the entry is shown under its file's
// name, with the generic icon.
const char Plain[] = "[Event/done]\n"
                     "Name=Build finished\n"
                     "Comment=Compiling is over\n"
                     "Action=Popup\n";

// Its icon name is in no theme, so the entry has to fall back to the generic icon although it asks
// for one.
const char UnknownIcon[] = "[Global]\n"
                           "Name=Alarm clock\n"
                           "IconName=no-such-icon-anywhere\n"
                           "[Event/ring]\n"
                           "Name=Ring\n";

// "a|b" as {"a", "b"}.
QStringList names(const char *list)
{
    // split() keeps empty parts, so an empty list text would give one empty string and not an
    // empty list. Rows that expect nothing therefore use QStringList() instead.
    return QString::fromUtf8(list).split(QLatin1Char('|'));
}

// listed() fills it by position. All three fields are strings, so a changed order here would still
// compile and quietly swap their values.
struct Listed
{
    QString name;
    QString displayName;
    QString iconName;
};

// Takes separate literals, where names() splits one at its bars, so that a text may hold a bar
// itself, as the "file|Name" entries of the shownNames() rows do.
QStringList texts(std::initializer_list<const char *> utf8)
{
    QStringList result;
    for (const char *text : utf8)
        result.append(QString::fromUtf8(text));
    return result;
}

// Gives shownName, in which applications of the same name are told apart; listed() gives
// displayName instead.
QStringList listedNames()
{
    QStringList shown;
    for (const BrellApplication &application : findBrellApplications())
        shown.append(application.shownName);
    return shown;
}

// Each "file|Name" as a description file tidings5/<file>.brellrc with that
// Name (none when empty) and one event.
void writeDescriptions(const XdgSandbox &sandbox, const QStringList &files)
{
    for (const QString &file : files) {
        // Takes all that follows the first bar, so a name may hold further bars. "tab\tname|"
        // gives an empty name, hence no Global group, and the file's name is what gets shown.
        const QString name = file.section(QLatin1Char('|'), 1);
        const QByteArray global = name.isEmpty() ? QByteArray() : "[Global]\nName=" + name.toUtf8() + "\n";
        XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
                + NotificationFiles::descriptionFileName(file.section(QLatin1Char('|'), 0, 0)),
            global + "[Event/done]\nName=Done\n");
    }
}

// Frees a reader that a FIFO holds up in its open(), if after a long while
// one still is: a writer's open without blocking succeeds only then.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { watch(); })
    {
    }
    // The flag is set under the lock, so watch() cannot miss it between testing the predicate and
    // going to sleep. The notification then ends its wait early, and join() keeps the members
    // alive until the thread has left them.
    ~FifoWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_doneChanged.notify_all();
        m_thread.join();
    }
    // Whether a reader was held up.
    bool freed() const
    {
        return m_freed;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With a predicate, wait_for() returns the predicate's value: true when the destructor
        // came first, false when ten seconds passed without it. A flag set before the wait begins
        // returns at once, so a notification that comes too early does no harm.
        if (m_doneChanged.wait_for(lock, std::chrono::seconds(10), [this] { return m_done; }))
            return;
        // A FIFO opened this way fails with ENXIO while nobody has it open for reading. A reader
        // stuck in open() counts as one: the open succeeds, the reader goes on, and it meets the
        // end of the file once this descriptor is closed.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_freed = true;
            ::close(fd);
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    // Atomic because freed() reads it from the test's thread without taking m_mutex.
    std::atomic<bool> m_freed { false };
    // Has to stay the last member: members are built in the order they are declared, and the
    // thread starts using the path, the mutex, the condition and both flags as soon as it is
    // built.
    std::thread m_thread;
};

QList<Listed> listed()
{
    QList<Listed> result;
    for (const BrellApplication &application : findBrellApplications())
        result.append({ application.name, application.displayName, application.iconName });
    return result;
}

} // namespace

void TestBrellApplications::initTestCase()
{
    // With a theme of the tests' own, which icon names are found does not depend on the desktop:
    // "dialog-information" is, "no-such-icon-anywhere" is not.
    QIcon::setThemeSearchPaths({ QStringLiteral(BRELL_TEST_ICONTHEME_DIR) });
    QIcon::setThemeName(QStringLiteral("brelltest"));
}

// The folder is the root of a data folder. descriptionFileName() adds the subfolder of the
// descriptions as well as the file's name, so callers must not add it themselves.
QString TestBrellApplications::tidings(const QString &folder, const QString &application)
{
    return folder + QLatin1Char('/') + NotificationFiles::descriptionFileName(application);
}

void TestBrellApplications::listing_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("displayNames");

    // Sorted by what is shown, not by the files' names.
    QTest::newRow("English") << QByteArray() << names("Alarm clock|build|Chatter");
    // Only the chat file has a German name, so the other two entries stay as they are.
    QTest::newRow("German") << QByteArray("de") << names("Alarm clock|build|Plauderer");
}

void TestBrellApplications::listing()
{
    QFETCH(QByteArray, language);
    QFETCH(QStringList, displayNames);
    // The language comes from the third argument alone; LC_ALL is C.UTF-8 in both rows.
    LocaleEnvironment locale("C.UTF-8", QByteArray(), language);
    XdgSandbox sandbox;
    // One file in each of three data folders, so the list has to join them. By file name they
    // would run build, chat, clock; by what is shown, clock comes first as "Alarm clock" and
    // "build" stands before "Chatter" whatever their case.
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(1), QStringLiteral("build")), Plain);
    XdgSandbox::writeFile(tidings(sandbox.dataHome(), QStringLiteral("clock")), UnknownIcon);
    // Not a description file.
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/') + QLatin1String(NotificationFiles::DescriptionFolder) + QStringLiteral("/notes.txt"), Plain);

    const QList<Listed> applications = listed();
    QStringList shown;
    for (const Listed &application : applications)
        shown.append(application.displayName);
    QCOMPARE(shown, displayNames);
    QCOMPARE(applications.at(0).name, QStringLiteral("clock"));
    QCOMPARE(applications.at(1).name, QStringLiteral("build"));
    QCOMPARE(applications.at(2).name, QStringLiteral("chat"));
    // An icon the theme lacks, and none, give the generic one.
    QCOMPARE(applications.at(0).iconName, genericApplicationIcon());
    QCOMPARE(applications.at(1).iconName, genericApplicationIcon());
    QCOMPARE(applications.at(2).iconName, QStringLiteral("dialog-information"));
}

// One entry per name; the file found first decides, key by key beneath it
// as the settings service layers them.
void TestBrellApplications::firstFileWins()
{
    // The user's data folder comes before dataDir(0), and that before dataDir(1). The name is
    // therefore "My chat" from the first file, while the icon, which that file does not set, comes
    // from the second. "Old chat" must not show, nor may the three files make three entries.
    XdgSandbox sandbox;
    XdgSandbox::writeFile(tidings(sandbox.dataHome(), QStringLiteral("chat")),
        "[Global]\nName=My chat\n[Event/message]\nName=Mine\n");
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(1), QStringLiteral("chat")), "[Global]\nName=Old chat\n");

    const QList<Listed> applications = listed();
    QCOMPARE(applications.size(), 1);
    QCOMPARE(applications.at(0).displayName, QStringLiteral("My chat"));
    QCOMPARE(applications.at(0).iconName, QStringLiteral("dialog-information"));
}

void TestBrellApplications::brokenFileListedByName()
{
    XdgSandbox sandbox;
    const QString broken = tidings(sandbox.dataDir(0), QStringLiteral("broken"));
    // The length is given because the bytes hold NULs, at which a plain C string would end. The 24
    // bytes stop inside the last header, after "[unclo". The literal is split behind \x7f because
    // the E of "ELF" would otherwise be read as another digit of the escape.
    XdgSandbox::writeFile(broken,
        QByteArray("\x7f"
                   "ELF\x02\x01\x01\0\0\0garbage\n[unclosed\n",
            24));
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);

    CategoryMessages messages("brell.settings");
    const QList<Listed> applications = listed();
    // The unreadable file costs the list nothing: it still has an entry of its own, under its
    // file's name, and its neighbour is listed as usual.
    QCOMPARE(applications.size(), 2);
    QCOMPARE(applications.at(0).displayName, QStringLiteral("broken"));
    QCOMPARE(applications.at(0).iconName, genericApplicationIcon());
    // The count is compared first because it returns on failure; constFirst() must not be called
    // on an empty list.
    QCOMPARE(messages.warnings().size(), 1);
    QVERIFY2(messages.warnings().constFirst().contains(broken), qPrintable(messages.warnings().constFirst()));
}

void TestBrellApplications::manyApplications_data()
{
    QTest::addColumn<bool>("cached");

    QTest::newRow("read from the files") << false;
    // Which keeps them in the list's order, not in the order they are found.
    QTest::newRow("from the cache") << true;
}

// Enough applications to be read on several threads: each one's own keys,
// the user's file over its description, and the warnings in the order the
// files are found, as one thread gives them.
void TestBrellApplications::manyApplications()
{
    QFETCH(bool, cached);

    XdgSandbox sandbox;
    const int count = 1200;
    // Two periods mark the files. Each 97th (0, 97 and so on to 1164, 13 in all) declares no event
    // and brings a warning; each 7th (0 to 1197, 172 in all) gets a user's file that switches it
    // off. Numbers 0 and 679 are both, so the two cases also meet.
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("app%1").arg(i);
        const QByteArray n = QByteArray::number(i);
        const QByteArray events = i % 97 == 0 ? QByteArray() : QByteArray("[Event/done]\nName=Done\n");
        XdgSandbox::writeFile(tidings(sandbox.dataDir(0), name),
            "[Global]\nName=Application " + n + "\nIconName=dialog-information\n" + events);
        if (i % 7 == 0)
            XdgSandbox::writeFile(
                sandbox.configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(name),
                "[Global]\nEnabled=false\n");
    }
    QStringList expectedWarnings;
    // QDirIterator does not sort: it hands out the names as the file system does. The warnings are
    // expected in that same order, which is why the paths are gathered from the folder and not
    // counted up from 0.
    QDirIterator found(
        sandbox.dataDir(0) + QLatin1Char('/') + QLatin1String(NotificationFiles::DescriptionFolder));
    while (found.hasNext()) {
        const QString path = found.next();
        // "app97.brellrc" gives "97" once the prefix and all from the first dot on are cut off.
        // The prefix has to be tested first: text that is no number, as in "..", turns into 0 and
        // would pass for a multiple of 97.
        if (found.fileName().startsWith(QLatin1String("app"))
            && found.fileName().mid(3).section(QLatin1Char('.'), 0, 0).toInt() % 97 == 0)
            expectedWarnings.append(path);
    }

    BrellApplicationCache cache;
    if (cached) {
        // app1199 has no user's file, since 1199 % 7 is 2, so its description is the last file
        // written. The listing must wait until that stamp has settled, or the file would not be
        // kept and the later count of "0 of 1200" could not be met.
        BrellFileStamp last;
        QVERIFY(BrellApplicationCache::stamp(
            tidings(sandbox.dataDir(0), QStringLiteral("app%1").arg(count - 1)), &last));
        QTRY_VERIFY(BrellApplicationCache::isSettled(last, BrellApplicationCache::fence()));
        // Its warnings are the same.
        const CategoryMessages first("brell.settings");
        // Fills the cache. The collector of this run takes its warnings and is gone at the end of
        // the block, which it must be: the one made for the second run asserts that no other is
        // alive.
        QCOMPARE(findBrellApplications(&cache).size(), count);
        QVERIFY(cache.save());
    }

    // The number of files read is reported at debug level, so that level is switched on around
    // this one listing. The collector keeps messages of each level, and warnings() picks the
    // warnings out of them again.
    QLoggingCategory::setFilterRules(QStringLiteral("brell.settings.debug=true"));
    CategoryMessages messages("brell.settings");
    const QList<BrellApplication> applications = findBrellApplications(cached ? &cache : nullptr);
    QLoggingCategory::setFilterRules(QString());
    if (cached)
        QCOMPARE(
            messages.messages().filter(QStringLiteral("0 of 1200 applications read from their files")).size(),
            1);
    QCOMPARE(applications.size(), count);
    for (int i = 0; i < count; ++i) {
        const BrellApplication &application = applications.at(i);
        // Place and number agree only if numbers are compared by value. As plain text,
        // "Application 10" would stand before "Application 2".
        QCOMPARE(application.name, QStringLiteral("app%1").arg(i));
        QCOMPARE(application.displayName, QStringLiteral("Application %1").arg(i));
        QCOMPARE(application.iconName, QStringLiteral("dialog-information"));
        // The user's file holds nothing but Enabled=false; name and icon still come from the
        // description beneath it.
        QCOMPARE(application.enabled, i % 7 != 0);
    }
    // With the sizes equal, at(i) below stays within both lists. Comparing place by place also
    // checks the order, which readers on several threads could mix up.
    QCOMPARE(messages.warnings().size(), expectedWarnings.size());
    for (int i = 0; i < expectedWarnings.size(); ++i)
        QVERIFY2(messages.warnings().at(i).contains(expectedWarnings.at(i)),
            qPrintable(messages.warnings().at(i)));
}

void TestBrellApplications::globalGroupAsTheSettingsReadIt_data()
{
    QTest::addColumn<QByteArray>("description");
    // The user's file of the same name, when not empty.
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<QByteArray>("language");
    // The only result a row spells out. The expected icon and whether a warning is due are worked
    // out in the test from what the settings read.
    QTest::addColumn<QString>("shown");

    // Beneath each description lies another, which names "Lower" and no event.
    QTest::newRow("first group") << QByteArray(
        "[Global]\nName=Chatter\nIconName=dialog-information\n[Event/a]\n")
                                 << QByteArray() << QByteArray() << QStringLiteral("Chatter");
    QTest::newRow("after the events") << QByteArray("[Event/a]\nName=Event\n[Global]\nName=Late\n")
                                      << QByteArray() << QByteArray() << QStringLiteral("Late");
    QTest::newRow("two groups, the later line wins")
        << QByteArray("[Global]\nName=First\nIconName=dialog-information\n[Event/a]\n[Global]\nName=Second\n")
        << QByteArray() << QByteArray() << QStringLiteral("Second");
    QTest::newRow("a key twice") << QByteArray("[Global]\nName=One\nName=Two\n[Event/a]\n") << QByteArray()
                                 << QByteArray() << QStringLiteral("Two");
    QTest::newRow("translated, in German")
        << QByteArray("[Global]\nName=Chatter\nName[de]=Plauderer\n[Event/a]\n") << QByteArray()
        << QByteArray("de") << QStringLiteral("Plauderer");
    QTest::newRow("translated, in English")
        << QByteArray("[Global]\nName=Chatter\nName[de]=Plauderer\n[Event/a]\n") << QByteArray()
        << QByteArray() << QStringLiteral("Chatter");
    // In German neither Name[de] nor a plain Name is there, and the French one must not stand in,
    // so the next file down supplies the name.
    QTest::newRow("only in another language: the file beneath")
        << QByteArray("[Global]\nName[fr]=Bavard\n[Event/a]\n") << QByteArray() << QByteArray("de")
        << QStringLiteral("Lower");
    QTest::newRow("none: the file beneath")
        << QByteArray("[Event/a]\n") << QByteArray() << QByteArray() << QStringLiteral("Lower");
    QTest::newRow("the user's file first")
        << QByteArray("[Global]\nName=Chatter\n[Event/a]\n") << QByteArray("[Global]\nName=Mine\n")
        << QByteArray() << QStringLiteral("Mine");
    QTest::newRow("blanks around the lines, CRLF")
        << QByteArray(" \t[Global] \r\nName = Spaced \r\nIconName= dialog-information\r\n [Event/a]\r\n")
        << QByteArray() << QByteArray() << QStringLiteral("Spaced");
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[Global]\nName=Marked\n[Event/a]\n")
                                     << QByteArray() << QByteArray() << QStringLiteral("Marked");
    // In these files \s stands for a blank, so the header reads "Glob al" and its Name belongs to
    // another group.
    QTest::newRow("an escape makes another group") << QByteArray("[Glob\\sal]\nName=Other\n[Event/a]\n")
                                                   << QByteArray() << QByteArray() << QStringLiteral("Lower");
    QTest::newRow("text after the header") << QByteArray("[Global] x\nName=Trailing\n[Event/a]\n")
                                           << QByteArray() << QByteArray() << QStringLiteral("Trailing");
    // Brackets in a value and a header behind a comment sign look like event groups to a careless
    // scan. Neither is one, so no event is declared and a warning is due.
    QTest::newRow("a comment is no header, nor brackets in a key")
        << QByteArray("[Global]\nName=Real\nName[fr]=[Event/b]\n#[Event/a]\n") << QByteArray() << QByteArray()
        << QStringLiteral("Real");
    // The tab and the line break come out as their visible symbols, U+2409 and U+240A; the blank
    // stays a blank.
    QTest::newRow("escapes in the value")
        << QByteArray("[Global]\nName=Two\\sWords\\tand\\na break\n[Event/a]\n") << QByteArray()
        << QByteArray() << QString::fromUtf8("Two Words\u2409and\u240Aa break");
    QTest::newRow("beyond ASCII") << QByteArray("[Global]\nName=\u00dcber\n[Event/\u00e4]\n") << QByteArray()
                                  << QByteArray() << QString::fromUtf8("\u00dcber");
    QTest::newRow("a context's group is no event")
        << QByteArray("[Global]\nName=Context\n[Event/a/group/family]\n") << QByteArray() << QByteArray()
        << QStringLiteral("Context");
    // A Name above the first header belongs to no Global group and must not be taken for the
    // application's.
    QTest::newRow("entries before any group")
        << QByteArray("Name=Top\n[Event/a]\n") << QByteArray() << QByteArray() << QStringLiteral("Lower");
}

// The list reads only the Global groups, and must read them as the settings
// read the whole cascade of files.
void TestBrellApplications::globalGroupAsTheSettingsReadIt()
{
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, userFile);
    QFETCH(QByteArray, language);
    QFETCH(QString, shown);
    LocaleEnvironment locale("C.UTF-8", QByteArray(), language);
    XdgSandbox sandbox;
    const QString chat = QStringLiteral("chat");
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), chat), description);
    // Shows through wherever the description above gives no usable name. It declares no event
    // itself, so it cannot hide that the description has none.
    XdgSandbox::writeFile(tidings(sandbox.dataDir(1), chat), "[Global]\nName=Lower\nIconName=no-such-icon\n");
    if (!userFile.isEmpty())
        XdgSandbox::writeFile(sandbox.configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(QStringLiteral("chat")), userFile);

    // Opens the same files through the settings to have a measure for the list. Both are compared
    // with the expected name, so the test also fails if the two agree on a wrong one.
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(chat);
    const PrefstoreGroup global(settings.get(), NotificationGroups::globalGroupName());
    const QString iconName = global.readEntry(QStringLiteral("IconName"), QString()).trimmed();
    const QStringList groups = settings->groupNames();
    // Exactly one slash makes an event: "Event/a" counts, while "Event/a/group/family" has three
    // and is a context's group.
    const bool declaresEvents = std::any_of(groups.cbegin(), groups.cend(), [](const QString &group) {
        return group.startsWith(QLatin1String("Event/")) && group.count(QLatin1Char('/')) == 1;
    });

    CategoryMessages messages("brell.settings");
    const QList<BrellApplication> applications = findBrellApplications();
    QCOMPARE(applications.size(), 1);
    // The first trimmed() takes blanks off the ends before brellOneLine() turns tabs and line
    // breaks into visible symbols, which no trimming would remove any more.
    QCOMPARE(brellOneLine(global.readEntry(QStringLiteral("Name"), QString()).trimmed()).trimmed(), shown);
    QCOMPARE(applications.at(0).displayName, shown);
    QCOMPARE(
        applications.at(0).iconName, QIcon::hasThemeIcon(iconName) ? iconName : genericApplicationIcon());
    // One application is listed, so there is at most one warning to expect: the one for a cascade
    // of files without any event.
    QCOMPARE(messages.warnings().size(), declaresEvents ? 0 : 1);
}

void TestBrellApplications::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("empty finds all") << QString() << names("build|chat");
    QTest::newRow("blank finds all") << QStringLiteral("  ") << names("build|chat");
    QTest::newRow("display name, other case") << QStringLiteral("CHATT") << names("chat");
    QTest::newRow("file name") << QStringLiteral("buil") << names("build");
    QTest::newRow("event title") << QStringLiteral("received") << names("chat");
    QTest::newRow("event description") << QStringLiteral("compiling") << names("build");
    QTest::newRow("in both") << QStringLiteral("e") << names("build|chat");
    // The text stands only in the Name of the chat file's context group, so a hit would mean that
    // context groups are searched like events.
    QTest::newRow("context group's text is not an event's")
        << QStringLiteral("context only") << QStringList();
    QTest::newRow("nowhere") << QStringLiteral("zebra") << QStringList();
}

void TestBrellApplications::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    XdgSandbox sandbox;
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("build")), Plain);

    QStringList matching;
    // The entries are taken by reference because their search texts are filled in here, before
    // matches() looks at them. Hits are gathered in the order of the list, which is why the rows
    // name build before chat.
    for (BrellApplication &application : findBrellApplications()) {
        application.searchTexts = readBrellSearchTexts(application.name, application.displayName);
        if (application.matches(text))
            matching.append(application.name);
    }
    QCOMPARE(matching, found);
}

void TestBrellApplications::searchTextsInAnyCase_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    const QStringList message { QStringLiteral("Message received"), QStringLiteral("Comes with a sound") };
    QTest::newRow("same case") << message << QStringLiteral("received") << true;
    QTest::newRow("other case") << message << QStringLiteral("SOUND") << true;
    QTest::newRow("a whole text") << message << QStringLiteral("message RECEIVED") << true;
    QTest::newRow("nowhere") << message << QStringLiteral("zebra") << false;
    QTest::newRow("longer than any text") << message << QStringLiteral("Message received and more") << false;
    QTest::newRow("empty finds") << QStringList() << QString() << true;
    QTest::newRow("beyond ASCII") << texts({ "Gr\u00f6\u00dfe ge\u00e4ndert" })
                                  << QString::fromUtf8("GR\u00d6\u00df") << true;
    QTest::newRow("final sigma") << texts({ "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3" })
                                 << QString::fromUtf8("\u03c3\u03b5\u03c5\u03c2") << true;
    // Each of these letters takes two QChars, and U+10400 is the capital of U+10428. Comparing
    // case one QChar at a time would miss the pair.
    QTest::newRow("beyond the BMP") << texts({ "\U00010428\U00010429" }) << QString::fromUtf8("\U00010400")
                                    << true;
    // This row and the three after it tell a line break within a text from whatever divides one
    // text from the next: the first is found, the second never counts as part of a text.
    QTest::newRow("a line break of a text's own")
        << texts({ "two\nlines" }) << QStringLiteral("O\nL") << true;
    QTest::newRow("a line break alone") << texts({ "one", "two\nlines" }) << QStringLiteral("\n") << true;
    QTest::newRow("no text holds a line break") << texts({ "one", "two" }) << QStringLiteral("\n") << false;
    QTest::newRow("not from one text into the next")
        << texts({ "first end", "start second" }) << QStringLiteral("end\nstart") << false;
    // The match begins only at place 5000, so a search that looked at just the beginning of a text
    // would miss it.
    QTest::newRow("a long text, found late")
        << QStringList { QString(5000, QLatin1Char('a')) + QStringLiteral("needle") }
        << QStringLiteral("NEEDLE") << true;
}

// As QString::contains() finds it in any case, text by text.
void TestBrellApplications::searchTextsInAnyCase()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // An empty text is asked for separately because any_of() is false for an empty list, while an
    // empty search has to find even there.
    const bool eachText = text.isEmpty()
        || std::any_of(texts.cbegin(), texts.cend(),
            [&text](const QString &searched) { return searched.contains(text, Qt::CaseInsensitive); });
    // Checks the row itself against QString first, so that a wrong expectation fails here and is
    // not blamed on BrellSearchTexts.
    QCOMPARE(eachText, found);
    BrellSearchTexts searchTexts;
    searchTexts.append(texts);
    QCOMPARE(searchTexts.contains(text), found);
}

void TestBrellApplications::searchTextsReadOnAThread()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("build")), Plain);
    const QList<BrellApplication> applications = findBrellApplications();
    QCOMPARE(applications.size(), 2);
    {
        // Gone at once, it leaves the rest unread.
        const BrellSearchTextReader early(applications);
    }
    BrellSearchTextReader reader(applications);
    // Sized beforehand because results are stored by index, in whatever order they arrive.
    QVector<BrellSearchTexts> read(applications.size());
    QVector<QThread *> threads;
    // Connected only after the reader has been made, so the test counts on no result being
    // delivered before wait() below runs the event loop.
    connect(&reader, &BrellSearchTextReader::textsRead, this, [&](int index, const BrellSearchTexts &texts) {
        read[index] = texts;
        threads.append(QThread::currentThread());
    });
    QSignalSpy finished(&reader, &BrellSearchTextReader::finished);
    QVERIFY(finished.wait());
    QVERIFY(reader.isFinished());
    // Compares number and thread at once: one delivery for each application, each on the thread
    // the test object lives on, wherever the reading was done.
    QCOMPARE(threads, QVector<QThread *>(applications.size(), thread()));
    for (int i = 0; i < applications.size(); ++i) {
        // The two files share none of the three words, so texts delivered under the wrong index
        // are noticed.
        const bool chat = applications.at(i).name == QLatin1String("chat");
        QCOMPARE(read.at(i).contains(QStringLiteral("Chatter")), chat);
        QCOMPARE(read.at(i).contains(QStringLiteral("arrived")), chat);
        QCOMPARE(read.at(i).contains(QStringLiteral("compiling")), !chat);
        QVERIFY(read.at(i).contains(applications.at(i).name));
    }
}

void TestBrellApplications::shownNames_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("markup stays text")
        << texts({ "chat|<b>Chat</b> &amp;" }) << texts({ "<b>Chat</b> &amp;" });
    // The file holds a backslash and an n, which the settings read as a line break; the list shows
    // it as the symbol U+240A.
    QTest::newRow("a line break shown, on one line")
        << texts({ "chat|Two\\nLines" }) << texts({ "Two\u240ALines" });
    // Escape, delete and tab have symbols of their own (U+241B, U+2421, U+2409). U+0085 has none
    // and becomes the replacement character U+FFFD.
    QTest::newRow("control characters shown")
        << texts({ "chat|\x1b[31mRed\x7f\t\u0085end" }) << texts({ "\u241B[31mRed\u2421\u2409\uFFFDend" });
    // Left in, U+202E would have "fdp.exe" drawn from right to left, so that the name read
    // "Invoiceexe.pdf". These characters go without a symbol in their place.
    QTest::newRow("direction overrides and isolates left out")
        << texts({ "chat|Invoice\u202Efdp.exe \u2066x\u2069" }) << texts({ "Invoicefdp.exe x" });
    QTest::newRow("nothing left but overrides: the file's name")
        << texts({ "chat|\u202E\u202C" }) << texts({ "chat" });
    QTest::newRow("a file's name shown the same way")
        << texts({ "tab\tname|" }) << texts({ "tab\u2409name" });
    // Names that differ only in case count as the same. Both then carry their file's name, which
    // also decides their order: "chat" before "talk". Mail, alone with its name, stays plain.
    QTest::newRow("the same name told apart by the files' names")
        << texts({ "talk|Chatter", "mail|Mail", "chat|chatter" })
        << texts({ "chatter (chat)", "Chatter (talk)", "Mail" });
}

void TestBrellApplications::shownNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    XdgSandbox sandbox;
    writeDescriptions(sandbox, files);
    QCOMPARE(listedNames(), shown);
}

void TestBrellApplications::numbersInTheirOrder_data()
{
    QTest::addColumn<QLocale>("locale");

    // Qt's collator counts in neither Qt 5 nor Qt 6 in the C locale.
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
}

void TestBrellApplications::numbersInTheirOrder()
{
    QFETCH(QLocale, locale);
    // A QLocale made without arguments is a copy of the default one, so this keeps what has to be
    // put back.
    const QLocale before;
    QLocale::setDefault(locale);
    XdgSandbox sandbox;
    // Written out of order on purpose. By value 09 is 9 and belongs between 2 and 10; as plain
    // text it would come first. The small letter of "application 11" must not move it behind
    // Zebra, as comparing by character code would.
    writeDescriptions(sandbox,
        { QStringLiteral("z|Zebra"), QStringLiteral("a10|Application 10"), QStringLiteral("a2|Application 2"),
            QStringLiteral("a11|application 11"), QStringLiteral("a1b|Application 1b"),
            QStringLiteral("a09|Application 09") });
    const QStringList shown = listedNames();
    QLocale::setDefault(before);
    QCOMPARE(shown,
        (QStringList { QStringLiteral("Application 1b"), QStringLiteral("Application 2"),
            QStringLiteral("Application 09"), QStringLiteral("Application 10"),
            QStringLiteral("application 11"), QStringLiteral("Zebra") }));
}

void TestBrellApplications::iconFiles_data()
{
    QTest::addColumn<QString>("kind");
    // Invalid for the generic icon.
    QTest::addColumn<QSize>("shown");

    QTest::newRow("an image") << QStringLiteral("image 48x48") << QSize(48, 48);
    // The longer side is brought down to 256 and the other in proportion: 300 * 256 / 600 is 128.
    QTest::newRow("a larger image, kept smaller") << QStringLiteral("image 600x300") << QSize(256, 128);
    // 400 million pixels take 50 MB at one bit each, and 1.6 GB at four bytes each.
    QTest::newRow("an image too large to unpack") << QStringLiteral("image 20000x20000") << QSize();
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QSize();
    QTest::newRow("a folder") << QStringLiteral("folder") << QSize();
    QTest::newRow("a file too large") << QStringLiteral("large file") << QSize();
    QTest::newRow("not an image") << QStringLiteral("text") << QSize();
}

// IconName as the absolute path of a file that any program may have put there.
void TestBrellApplications::iconFiles()
{
    QFETCH(QString, kind);
    QFETCH(QSize, shown);
    XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/icon.png");
    if (kind.startsWith(QLatin1String("image ")) || kind == QLatin1String("large file")) {
        // "image " is six characters long, so mid(6) leaves "600x300", which splits into width and
        // height.
        const QStringList sides
            = (kind == QLatin1String("large file") ? QStringLiteral("48x48") : kind.mid(6))
                  .split(QLatin1Char('x'));
        // One bit a pixel: the large one is a small file all the same.
        QImage image(sides.at(0).toInt(), sides.at(1).toInt(), QImage::Format_Mono);
        image.fill(1);
        QVERIFY(image.save(path, "PNG"));
        // Keeps the cases apart: were the 20000x20000 image over the limit for files, it would be
        // refused for its bytes and not for its measurements.
        QVERIFY(QFileInfo(path).size() < MaxIconFileBytes);
        // Readers skip what follows the image.
        if (kind == QLatin1String("large file"))
            QVERIFY(QFile::resize(path, MaxIconFileBytes + 1));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks until a writer comes, and here none does.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        XdgSandbox::writeFile(path, "not an image\n");
    }
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")),
        "[Global]\nIconName=" + QFile::encodeName(path) + "\n[Event/done]\nName=Done\n");

    CategoryMessages messages("brell.settings");
    QList<BrellApplication> applications;
    {
        // Lives just around the listing and is asked before it goes. If the listing blocks on the
        // FIFO, it is released after ten seconds and the check below fails, instead of the test
        // hanging.
        const FifoWatchdog watchdog(path);
        applications = findBrellApplications();
        QVERIFY(!watchdog.freed());
    }
    QCOMPARE(applications.size(), 1);
    const BrellApplication &application = applications.constFirst();
    if (shown.isValid()) {
        QCOMPARE(application.iconName, path);
        // Just one size is expected, so an icon that also kept the 600x300 original beside the
        // smaller one would fail here.
        QCOMPARE(application.icon.availableSizes(), QList<QSize> { shown });
        QVERIFY(messages.warnings().isEmpty());
    } else {
        QCOMPARE(application.iconName, genericApplicationIcon());
        // An icon that is refused brings exactly one warning, and that names the icon's path, so
        // the user can tell which file was meant.
        QCOMPARE(messages.warnings().size(), 1);
        QVERIFY2(
            messages.warnings().constFirst().contains(path), qPrintable(messages.warnings().constFirst()));
    }
}

void TestBrellApplications::iconsWithoutTheme_data()
{
    QTest::addColumn<QByteArray>("iconName");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one of our programs") << QByteArray("brelltest") << QStringLiteral("brelltest");
    QTest::newRow("one that only a theme has")
        << QByteArray("dialog-information") << genericApplicationIcon();
    QTest::newRow("none") << QByteArray() << genericApplicationIcon();
    // Ends in the same name as the first row, but the step out of the folder must not be followed.
    QTest::newRow("a path into our own") << QByteArray("../brelltest") << genericApplicationIcon();
}

// A desktop without an icon theme (a plain Qt program's): every row still
// has an icon, our programs their own, and the window its own.
void TestBrellApplications::iconsWithoutTheme()
{
    QFETCH(QByteArray, iconName);
    QFETCH(QString, shown);

    XdgSandbox sandbox;
    // Kept to be put back below; the sandbox's folder, which holds no theme, takes the place of
    // the search paths meanwhile.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({ sandbox.root() });
    QIcon::setThemeName(QString());
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")),
        "[Global]\nName=Chatter\nIconName=" + iconName + "\n[Event/message]\nName=Message\n");
    const QList<BrellApplication> applications = findBrellApplications();
    // Both icons are drawn while no theme is set, because a theme could supply others. The
    // application's icon is drawn further down, from the one its entry already holds.
    const QImage windowIcon = brellSettingsIcon(QStringLiteral("brellsettings")).pixmap(32, 32).toImage();
    const QImage generic = brellSettingsIcon(genericApplicationIcon()).pixmap(32, 32).toImage();
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(theme);

    QCOMPARE(applications.size(), 1);
    QCOMPARE(applications.at(0).iconName, shown);
    const QImage drawn = applications.at(0).icon.pixmap(32, 32).toImage();
    QVERIFY(!drawn.isNull());
    // Compares pixels in both directions: a row that expects the generic name must also draw the
    // generic icon, and a program's own icon must differ from it.
    QCOMPARE(drawn == generic, shown == genericApplicationIcon());
    QVERIFY(!windowIcon.isNull());
    QVERIFY(windowIcon != generic);
}

void TestBrellApplications::cache_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("displayNames");
    // How many applications are read from their files; -1: the cache is
    // ignored with a warning.
    QTest::addColumn<int>("readAgain");

    QTest::newRow("nothing") << QString() << names("Alpha|Beta|Gamma") << 0;
    // The stamp's time of change alone tells this one.
    QTest::newRow("rewritten, same size and time")
        << QStringLiteral("rewrite") << names("Alpha|Beth|Gamma") << 1;
    // Nothing needs reading again, yet Beta has to go: the folders are still searched, and an
    // entry in the cache alone does not put an application on the list.
    QTest::newRow("removed") << QStringLiteral("remove") << names("Alpha|Gamma") << 0;
    QTest::newRow("added") << QStringLiteral("add") << names("Alpha|Beta|Delta|Gamma") << 1;
    // The description is untouched and the name stays the same, but the user's file changes what
    // holds for beta, so that one application is read again.
    QTest::newRow("a user's file added") << QStringLiteral("switch") << names("Alpha|Beta|Gamma") << 1;
    // Names are translated, so a list kept under one language serves no other and all three files
    // are read.
    QTest::newRow("another language") << QStringLiteral("language") << names("Alpha|Beta|Gamma") << 3;
    QTest::newRow("damaged") << QStringLiteral("damage") << names("Alpha|Beta|Gamma") << -1;
    QTest::newRow("cut short") << QStringLiteral("truncate") << names("Alpha|Beta|Gamma") << -1;
    QTest::newRow("another program's file") << QStringLiteral("foreign") << names("Alpha|Beta|Gamma") << -1;
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << names("Alpha|Beta|Gamma") << -1;
}

// A second start reads only what changed since the first kept the list,
// and shows what the files hold now.
void TestBrellApplications::cache()
{
    QFETCH(QString, change);
    QFETCH(QStringList, displayNames);
    QFETCH(int, readAgain);

    XdgSandbox sandbox;
    const QString beta = tidings(sandbox.dataDir(0), QStringLiteral("beta"));
    XdgSandbox::writeFile(
        tidings(sandbox.dataDir(0), QStringLiteral("alpha")), "[Global]\nName=Alpha\n[Event/a]\n");
    XdgSandbox::writeFile(beta, "[Global]\nName=Beta\n[Event/b]\n");
    XdgSandbox::writeFile(
        tidings(sandbox.dataDir(1), QStringLiteral("gamma")), "[Global]\nName=Gamma\n[Event/c]\n");
    // A file is kept once the clock has moved past its last change.
    struct stat written;
    // Keeps beta's access and modification times, which the "rewrite" case sets back after
    // changing the file.
    QCOMPARE(::stat(QFile::encodeName(beta).constData(), &written), 0);
    BrellFileStamp stamp;
    QVERIFY(BrellApplicationCache::stamp(beta, &stamp));
    QTRY_VERIFY(BrellApplicationCache::isSettled(stamp, BrellApplicationCache::fence()));
    {
        // In a block of its own, so that only the saved file, and no object in memory, carries the
        // list over to the second listing.
        BrellApplicationCache first;
        QCOMPARE(findBrellApplications(&first).size(), 3);
        QVERIFY(first.isChanged());
        QVERIFY(first.save());
    }

    const QString cacheFile = BrellApplicationCache::defaultPath();
    // Declared out here so that the language set in one of the branches below still holds during
    // the second listing.
    std::unique_ptr<LocaleEnvironment> locale;
    if (change == QLatin1String("rewrite")) {
        // "Beth" is as long as "Beta", so the file keeps its size.
        XdgSandbox::writeFile(beta, "[Global]\nName=Beth\n[Event/b]\n");
        // utimensat() sets access and modification times back, but the call itself moves the time
        // of change on, and that cannot be set this way.
        const struct timespec times[2] = { written.st_atim, written.st_mtim };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(beta).constData(), times, 0), 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(beta));
    } else if (change == QLatin1String("add")) {
        XdgSandbox::writeFile(
            tidings(sandbox.dataHome(), QStringLiteral("delta")), "[Global]\nName=Delta\n[Event/d]\n");
    } else if (change == QLatin1String("switch")) {
        XdgSandbox::writeFile(sandbox.configHome() + QLatin1Char('/')
                + NotificationFiles::settingsFileName(QStringLiteral("beta")),
            "[Global]\nEnabled=false\n");
    } else if (change == QLatin1String("language")) {
        locale = std::make_unique<LocaleEnvironment>("C.UTF-8", QByteArray(), "de");
    } else if (change == QLatin1String("damage")) {
        // Its kind and version, then counts beyond the file's length.
        XdgSandbox::writeFile(cacheFile, XdgSandbox::readFile(cacheFile).left(8) + QByteArray(64, '\xff'));
    } else if (change == QLatin1String("truncate")) {
        const QByteArray bytes = XdgSandbox::readFile(cacheFile);
        XdgSandbox::writeFile(cacheFile, bytes.left(bytes.size() - 3));
    } else if (change == QLatin1String("foreign")) {
        XdgSandbox::writeFile(cacheFile, "[Global]\nName=Not a cache\n");
    } else if (change == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(cacheFile));
        // A listing that opened this and waited for a writer would never return. It has to notice
        // that it is no ordinary file, warn, and read the descriptions instead.
        QCOMPARE(::mkfifo(QFile::encodeName(cacheFile).constData(), 0600), 0);
    }

    QLoggingCategory::setFilterRules(QStringLiteral("brell.settings.debug=true"));
    CategoryMessages messages("brell.settings");
    // A new object, which knows only what the file at defaultPath() holds.
    BrellApplicationCache second;
    const QList<BrellApplication> applications = findBrellApplications(&second);
    QLoggingCategory::setFilterRules(QString());
    QStringList shown;
    for (const BrellApplication &application : applications)
        shown.append(application.displayName);
    QCOMPARE(shown, displayNames);
    // The condition is false for beta in the "switch" row alone: there the user's file switches it
    // off, everywhere else all applications stay enabled.
    for (const BrellApplication &application : applications)
        QCOMPARE(application.enabled,
            application.name != QLatin1String("beta") || change != QLatin1String("switch"));
    QCOMPARE(messages.warnings().size(), readAgain < 0 ? 1 : 0);
    if (readAgain < 0)
        QVERIFY2(messages.warnings().constFirst().contains(cacheFile),
            qPrintable(messages.warnings().constFirst()));
    // The "rewrite" row expects "1 of 3", "remove" expects "0 of 2". With -1 the cache is of no
    // use, so all are read: "3 of 3".
    const QString counted = QStringLiteral("%1 of %2 applications read from their files")
                                .arg(readAgain < 0 ? displayNames.size() : readAgain)
                                .arg(displayNames.size());
    QVERIFY2(messages.messages().filter(counted).size() == 1,
        qPrintable(messages.messages().join(QLatin1Char('\n'))));
    // Nothing to write when nothing changed.
    if (change.isEmpty())
        QVERIFY(!second.isChanged());
}

void TestBrellApplications::settledStamps_data()
{
    QTest::addColumn<qint64>("changedAgo");
    QTest::addColumn<bool>("wholeSeconds");
    QTest::addColumn<bool>("settled");

    // Stamps count in nanoseconds, of which this is one millisecond; 50 * ms is 50,000,000.
    const qint64 ms = 1000 * 1000;
    QTest::newRow("this tick") << qint64(0) << false << false;
    QTest::newRow("a few ticks ago") << 50 * ms << false << true;
    // A file system of whole (or two) seconds may stamp a later change alike.
    QTest::newRow("a second ago, whole seconds") << 1000 * ms << true << false;
    QTest::newRow("seconds ago, whole seconds") << 3000 * ms << true << true;
}

// A stamp is kept only when any later change is sure to give another one.
void TestBrellApplications::settledStamps()
{
    QFETCH(qint64, changedAgo);
    QFETCH(bool, wholeSeconds);
    QFETCH(bool, settled);

    const qint64 second = 1000 * 1000 * 1000;
    // A fence that lies 0.25 s into its second.
    const qint64 fence = qint64(1700000000) * second + second / 4;
    BrellFileStamp stamp;
    stamp.changedNs = fence - changedAgo;
    // Cuts the stamp as a file system of whole seconds would. With the fence at 1700000000.25 s, a
    // change 1 s ago becomes 1699999999 s, 1.25 s before the fence and not settled; one 3 s ago
    // becomes 1699999997 s, 3.25 s before it and settled.
    if (wholeSeconds)
        stamp.changedNs -= stamp.changedNs % second;
    QCOMPARE(BrellApplicationCache::isSettled(stamp, fence), settled);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output is
// included after it.
QTEST_MAIN(TestBrellApplications)
#include "tst_brellapplications.moc"
