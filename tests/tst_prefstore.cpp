#include <prefstore.h>

#include "categorymessages.h"
#include "xdgsandbox.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

namespace {

const char Category[] = "brell.prefstore";

QString fixture(const char *name)
{
    return QStringLiteral(PREFSTORE_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

// Keeps the NUL bytes that QByteArray(const char *) would stop at.
template<int N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QByteArray fixtureContent(const char *name)
{
    return XdgSandbox::readFile(fixture(name));
}

// Sets the locale variables for as long as it lives.
class LocaleEnvironment
{
public:
    LocaleEnvironment(const QByteArray &lcAll, const QByteArray &language)
    {
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            m_saved.append({name, qgetenv(name)});
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", QByteArray());
        set("LANG", QByteArray());
        set("LANGUAGE", language);
    }
    ~LocaleEnvironment()
    {
        for (const auto &saved : qAsConst(m_saved))
            set(saved.first, saved.second);
    }
    LocaleEnvironment(const LocaleEnvironment &) = delete;
    LocaleEnvironment &operator=(const LocaleEnvironment &) = delete;

private:
    static void set(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QVector<QPair<const char *, QByteArray>> m_saved;
};

const QString UserFile = QStringLiteral("app.brellrc");

QString userPath(const XdgSandbox &sandbox)
{
    return sandbox.configHome() + QLatin1Char('/') + UserFile;
}

// The user's own file and the system-wide one beneath it.
void writeUserAndSystemFiles(const XdgSandbox &sandbox)
{
    XdgSandbox::writeFile(userPath(sandbox), fixtureContent("user.brellrc"));
    XdgSandbox::writeFile(sandbox.configDir() + QLatin1Char('/') + UserFile, fixtureContent("system.brellrc"));
}

} // namespace

class TestPrefstore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void layering_data();
    void layering();
    void groupOrder_data();
    void groupOrder();
    void keyList();
    void revert();
    void stringLists_data();
    void stringLists();
    void stringListFileForm();
    void translatedVariants_data();
    void translatedVariants();
    void writeOverTranslatedVariant();
    void otherWriterInBetween();
    void otherProcessFlushing();
    void failedFlush_data();
    void failedFlush();
    void deletedStoreWritesNothing();
    void flushWithNothingPending();
    void flushWithoutEffect();
    void malformedFiles_data();
    void malformedFiles();
    void crlfFile();
};

void TestPrefstore::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("Action");
    QTest::newRow("newlines") << QStringLiteral("one\ntwo\r\nthree\n");
    QTest::newRow("tab") << QStringLiteral("\tx\ty\t");
    QTest::newRow("brackets") << QStringLiteral("[a]b[c");
    QTest::newRow("looks like a variant") << QStringLiteral("Name[de]");
    QTest::newRow("equals") << QStringLiteral("a=b==");
    QTest::newRow("leading hash") << QStringLiteral("#not a comment");
    QTest::newRow("comma and bar") << QStringLiteral("Sound|Popup,x,");
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  both  ");
    QTest::newRow("only blanks") << QStringLiteral("   ");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße, Ελλάδα, 日本 \u00a0");
    QTest::newRow("lone backslash") << QStringLiteral("\\");
    QTest::newRow("trailing backslash") << QStringLiteral("a\\");
    QTest::newRow("escape look-alikes") << QStringLiteral("\\n\\t\\s\\\\\\,\\e\\[");
    QTest::newRow("backslash before blank") << QStringLiteral("a\\ ");
    QTest::newRow("slashes") << QStringLiteral("Event/a/account/home");
    QTest::newRow("header look-alike") << QStringLiteral("[Event/x]\nKey=Value");
}

void TestPrefstore::roundTrip()
{
    QFETCH(QString, text);
    XdgSandbox sandbox;
    CategoryMessages warnings(Category);
    {
        Prefstore store(UserFile);
        PrefstoreGroup group(&store, text);
        group.writeEntry(text, text);
        // A second key beside it shows the line ends where it should.
        group.writeEntry(QStringLiteral("after"), QStringLiteral("x"));
        QVERIFY(store.flush());
    }
    Prefstore fresh(UserFile);
    PrefstoreGroup group(&fresh, text);
    QCOMPARE(fresh.groupNames(), QStringList{text});
    QCOMPARE(group.keyList(), (QStringList{text, QStringLiteral("after")}));
    QCOMPARE(group.readEntry(text, QStringLiteral("missing")), text);
    QCOMPARE(group.readPathEntry(text, QStringLiteral("missing")), text);
    QCOMPARE(group.readEntry(QStringLiteral("after"), QString()), QStringLiteral("x"));
    QCOMPARE(warnings.warnings(), QStringList());
}

void TestPrefstore::layering_data()
{
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString missing = QStringLiteral("(default)");
    QTest::newRow("user's file wins over sources") << true << QStringLiteral("Event/message")
                                                 << QStringLiteral("Action") << QStringLiteral("Sound|Popup");
    QTest::newRow("first source wins over later") << true << QStringLiteral("Event/message")
                                                  << QStringLiteral("Name") << QStringLiteral("Message");
    QTest::newRow("later source fills in") << true << QStringLiteral("Event/message")
                                           << QStringLiteral("Comment") << QStringLiteral("Only here");
    QTest::newRow("group only in later source") << true << QStringLiteral("Event/extra") << QStringLiteral("Name")
                                                << QStringLiteral("Extra");
    QTest::newRow("group only in user's file") << true << QStringLiteral("Event/own")
                                               << QStringLiteral("Action") << QStringLiteral("Taskbar");
    QTest::newRow("system file over sources") << true << QStringLiteral("Event/online")
                                              << QStringLiteral("Action") << QStringLiteral("Logfile");
    QTest::newRow("sources beneath system file") << true << QStringLiteral("Event/online")
                                                 << QStringLiteral("Name") << QStringLiteral("Online");
    QTest::newRow("without cascade no system file") << false << QStringLiteral("Event/online")
                                                    << QStringLiteral("Action") << QStringLiteral("Sound");
    QTest::newRow("missing key") << true << QStringLiteral("Event/message") << QStringLiteral("Sound") << missing;
    QTest::newRow("missing group") << true << QStringLiteral("Event/none") << QStringLiteral("Name") << missing;
    QTest::newRow("group name is not a path") << true << QStringLiteral("Event") << QStringLiteral("message")
                                              << missing;
}

void TestPrefstore::layering()
{
    QFETCH(bool, cascade);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    writeUserAndSystemFiles(sandbox);
    Prefstore store(UserFile, cascade ? Prefstore::CascadeConfig : Prefstore::SimpleConfig);
    store.addConfigSources({fixture("first.brellrc"), fixture("second.brellrc")});
    QCOMPARE(store.filePath(), userPath(sandbox));
    QCOMPARE(PrefstoreGroup(&store, group).readEntry(key, QStringLiteral("(default)")), expected);
}

void TestPrefstore::groupOrder_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QStringList>("expected");

    const QString first = fixture("first.brellrc");
    const QString second = fixture("second.brellrc");
    QTest::newRow("sources in order, then system, then user's own")
        << QStringList{first, second} << true
        << QStringList{QStringLiteral("Global"), QStringLiteral("Event/online"), QStringLiteral("Event/message"),
                       QStringLiteral("Event/empty"), QStringLiteral("Event/extra"), QStringLiteral("System"),
                       QStringLiteral("Event/own")};
    QTest::newRow("sources swapped") << QStringList{second, first} << false
                                     << QStringList{QStringLiteral("Event/message"), QStringLiteral("Event/extra"),
                                                    QStringLiteral("Global"), QStringLiteral("Event/online"),
                                                    QStringLiteral("Event/empty"), QStringLiteral("Event/own")};
    QTest::newRow("no sources: the user's order")
        << QStringList() << false << QStringList{QStringLiteral("Event/own"), QStringLiteral("Event/message")};
}

void TestPrefstore::groupOrder()
{
    QFETCH(QStringList, sources);
    QFETCH(bool, cascade);
    QFETCH(QStringList, expected);

    XdgSandbox sandbox;
    writeUserAndSystemFiles(sandbox);
    Prefstore store(UserFile, cascade ? Prefstore::CascadeConfig : Prefstore::SimpleConfig);
    store.addConfigSources(sources);
    QCOMPARE(store.groupNames(), expected);

    // A group the user's file gains later goes last, whatever its name.
    PrefstoreGroup(&store, QStringLiteral("A first name")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(store.groupNames(), expected + QStringList{QStringLiteral("A first name")});
}

void TestPrefstore::keyList()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), "[Event/message]\nAction=Sound\nOwn=1\nName[de]=Nachricht\n");
    Prefstore store(UserFile);
    store.addConfigSources({fixture("first.brellrc"), fixture("second.brellrc")});
    PrefstoreGroup group(&store, QStringLiteral("Event/message"));
    QCOMPARE(group.keyList(), (QStringList{QStringLiteral("Name"), QStringLiteral("Action"),
                                           QStringLiteral("Comment"), QStringLiteral("Own")}));
    group.revertToDefault(QStringLiteral("Own"));
    group.writeEntry(QStringLiteral("New"), QString());
    QCOMPARE(group.keyList(), (QStringList{QStringLiteral("Name"), QStringLiteral("Action"),
                                           QStringLiteral("Comment"), QStringLiteral("New")}));
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/none")).keyList(), QStringList());
}

void TestPrefstore::revert()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox),
                          "[Event/message]\nAction=Sound\nName=Mine\n\n[Event/own]\nAction=Taskbar\n\n"
                          "[Untouched]\nKey=Value\n");
    {
        Prefstore store(UserFile);
        store.addConfigSources({fixture("first.brellrc")});
        PrefstoreGroup message(&store, QStringLiteral("Event/message"));
        PrefstoreGroup own(&store, QStringLiteral("Event/own"));
        message.revertToDefault(QStringLiteral("Action"));
        own.revertToDefault(QStringLiteral("Action"));
        QCOMPARE(message.readEntry("Action", nullptr), QStringLiteral("Popup"));
        QCOMPARE(message.readEntry("Name", nullptr), QStringLiteral("Mine"));
        QCOMPARE(own.readEntry(QStringLiteral("Action"), QStringLiteral("none")), QStringLiteral("none"));
        // A group left without keys is gone.
        QVERIFY(!store.groupNames().contains(QStringLiteral("Event/own")));
        QVERIFY(store.flush());
        QCOMPARE(message.readEntry("Action", nullptr), QStringLiteral("Popup"));
    }
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)),
             QByteArray("[Event/message]\nName=Mine\n\n[Untouched]\nKey=Value\n"));

    // A write after a revert, both pending, ends as the write.
    Prefstore store(UserFile);
    PrefstoreGroup message(&store, QStringLiteral("Event/message"));
    message.revertToDefault(QStringLiteral("Name"));
    message.writeEntry(QStringLiteral("Name"), QStringLiteral("Again"));
    QVERIFY(store.flush());
    Prefstore fresh(UserFile);
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Event/message")).readEntry("Name", nullptr),
             QStringLiteral("Again"));
}

void TestPrefstore::stringLists_data()
{
    QTest::addColumn<QStringList>("list");

    QTest::newRow("empty list") << QStringList();
    QTest::newRow("one empty item") << QStringList{QString()};
    QTest::newRow("two empty items") << QStringList{QString(), QString()};
    QTest::newRow("trailing empty item") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("one item") << QStringList{QStringLiteral("account")};
    QTest::newRow("commas inside") << QStringList{QStringLiteral("a,b"), QStringLiteral(","), QStringLiteral("c")};
    QTest::newRow("backslashes") << QStringList{QStringLiteral("\\"), QStringLiteral("a\\,"), QStringLiteral("\\\\")};
    QTest::newRow("marker look-alike") << QStringList{QStringLiteral("\\e")};
    QTest::newRow("blanks and lines") << QStringList{QStringLiteral(" a "), QStringLiteral("b\nc"), QStringLiteral(" ")};
}

void TestPrefstore::stringLists()
{
    QFETCH(QStringList, list);
    XdgSandbox sandbox;
    {
        Prefstore store(UserFile);
        PrefstoreGroup group(&store, QStringLiteral("Lists"));
        group.writeEntry(QStringLiteral("List"), list);
        QCOMPARE(group.readEntry("List", QStringList{QStringLiteral("default")}), list);
        QVERIFY(store.flush());
    }
    Prefstore fresh(UserFile);
    PrefstoreGroup group(&fresh, QStringLiteral("Lists"));
    QCOMPARE(group.readEntry("List", QStringList{QStringLiteral("default")}), list);
    QCOMPARE(prefstoreSplitList(prefstoreJoinList(list)), list);
}

void TestPrefstore::stringListFileForm()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), "[G]\nContexts=group,account\nEscaped=a\\,b,c\nEmpty=\n");
    {
        Prefstore store(UserFile);
        PrefstoreGroup group(&store, QStringLiteral("G"));
        const QStringList fallback{QStringLiteral("default")};
        QCOMPARE(group.readEntry("Contexts", fallback), (QStringList{QStringLiteral("group"), QStringLiteral("account")}));
        QCOMPARE(group.readEntry("Escaped", fallback), (QStringList{QStringLiteral("a,b"), QStringLiteral("c")}));
        QCOMPARE(group.readEntry("Empty", fallback), QStringList());
        QCOMPARE(group.readEntry("Missing", fallback), fallback);
        group.writeEntry(QStringLiteral("Written"), QStringList{QStringLiteral("x,y"), QStringLiteral("z")});
        QVERIFY(store.flush());
    }
    QVERIFY(XdgSandbox::readFile(userPath(sandbox)).contains("\nWritten=x\\,y,z\n"));
}

void TestPrefstore::translatedVariants_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray utf8 = "C.UTF-8";
    const QString name = QStringLiteral("Name");
    QTest::newRow("no language: plain key") << utf8 << QByteArray() << name << QStringLiteral("Hello");
    QTest::newRow("C ignores LANGUAGE") << QByteArray("C") << QByteArray("de") << name << QStringLiteral("Hello");
    QTest::newRow("lang") << utf8 << QByteArray("de") << name << QStringLiteral("Hallo");
    QTest::newRow("lang_COUNTRY") << utf8 << QByteArray("de_AT") << name << QStringLiteral("Servus");
    QTest::newRow("other country falls back to lang") << utf8 << QByteArray("de_CH") << name << QStringLiteral("Hallo");
    QTest::newRow("lang@MODIFIER") << utf8 << QByteArray("sr_RS@latin") << name << QStringLiteral("Zdravo");
    QTest::newRow("lang_COUNTRY before lang@MODIFIER") << utf8 << QByteArray("pt_BR@x") << name
                                                       << QStringLiteral("Ola Brasil");
    QTest::newRow("next language when first has none") << utf8 << QByteArray("fr:de_AT") << name
                                                       << QStringLiteral("Servus");
    QTest::newRow("first language wins") << utf8 << QByteArray("de:de_AT") << name << QStringLiteral("Hallo");
    QTest::newRow("untranslated language") << utf8 << QByteArray("en_GB") << name << QStringLiteral("Hello");
    QTest::newRow("language from LC_ALL") << QByteArray("de_AT.UTF-8") << QByteArray() << name
                                          << QStringLiteral("Servus");
    QTest::newRow("variant without plain key") << utf8 << QByteArray("fr") << QStringLiteral("Comment")
                                               << QStringLiteral("Bonjour seulement");
    QTest::newRow("no variant, no plain key") << utf8 << QByteArray("de") << QStringLiteral("Comment")
                                              << QStringLiteral("(default)");
}

void TestPrefstore::translatedVariants()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    LocaleEnvironment locale(lcAll, language);
    Prefstore store(UserFile);
    store.addConfigSources({fixture("translated.brellrc")});
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/greet")).readEntry(key, QStringLiteral("(default)")),
             expected);
}

void TestPrefstore::writeOverTranslatedVariant()
{
    XdgSandbox sandbox;
    LocaleEnvironment locale("C.UTF-8", "de");
    XdgSandbox::writeFile(userPath(sandbox), "[Event/greet]\nName=Old\nName[de]=Alt\n");
    {
        Prefstore store(UserFile);
        store.addConfigSources({fixture("translated.brellrc")});
        PrefstoreGroup group(&store, QStringLiteral("Event/greet"));
        QCOMPARE(group.readEntry("Name", nullptr), QStringLiteral("Alt"));
        group.writeEntry(QStringLiteral("Name"), QStringLiteral("Mine"));
        QCOMPARE(group.readEntry("Name", nullptr), QStringLiteral("Mine"));
        QVERIFY(store.flush());
    }
    // The plain key is written, and the user's file beats the source's variant.
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), QByteArray("[Event/greet]\nName=Mine\n"));
    Prefstore fresh(UserFile);
    fresh.addConfigSources({fixture("translated.brellrc")});
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Event/greet")).readEntry("Name", nullptr), QStringLiteral("Mine"));
}

void TestPrefstore::otherWriterInBetween()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), "[Event/a]\nAction=Sound\nSound=a.ogg\nGone=x\n\n[Untouched]\nKey=1\n");
    Prefstore mine(UserFile);
    Prefstore other(UserFile);
    PrefstoreGroup myGroup(&mine, QStringLiteral("Event/a"));
    PrefstoreGroup otherGroup(&other, QStringLiteral("Event/a"));

    myGroup.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    myGroup.revertToDefault(QStringLiteral("Gone"));
    otherGroup.writeEntry(QStringLiteral("Action"), QStringLiteral("Taskbar"));
    otherGroup.writeEntry(QStringLiteral("Logfile"), QStringLiteral("file:///tmp/log"));
    PrefstoreGroup(&other, QStringLiteral("Event/b")).writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));
    QVERIFY(other.flush());
    QVERIFY(mine.flush());

    // What this object wrote or reverted wins; all else the other one wrote survives.
    const QByteArray expected = "[Event/a]\nAction=Popup\nSound=a.ogg\nLogfile=file:///tmp/log\n\n"
                                "[Untouched]\nKey=1\n\n[Event/b]\nAction=TTS\n";
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), expected);
    // After its flush this object sees the other's keys too.
    QCOMPARE(myGroup.readEntry("Logfile", nullptr), QStringLiteral("file:///tmp/log"));
    QVERIFY(mine.groupNames().contains(QStringLiteral("Event/b")));
    // Nothing pending any more: a later flush of the other one keeps the file.
    QVERIFY(other.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), expected);
}

void TestPrefstore::otherProcessFlushing()
{
    XdgSandbox sandbox;
    const int count = 100;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(PREFSTORE_WRITER), {UserFile, QStringLiteral("Shared"), QStringLiteral("child"),
                                                    QString::number(count)});
    QVERIFY(writer.waitForStarted());
    // Start once the other process is writing, so that the flushes interleave.
    QTRY_VERIFY_WITH_TIMEOUT(XdgSandbox::readFile(userPath(sandbox)).contains("child0="), 20000);

    Prefstore store(UserFile);
    PrefstoreGroup group(&store, QStringLiteral("Shared"));
    for (int i = 0; i < count; ++i) {
        group.writeEntry(QStringLiteral("parent") + QString::number(i), QString::number(i));
        QVERIFY(store.flush());
    }
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

    Prefstore fresh(UserFile);
    PrefstoreGroup shared(&fresh, QStringLiteral("Shared"));
    QCOMPARE(shared.keyList().size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(shared.readEntry(QStringLiteral("child") + QString::number(i), QString()), QString::number(i));
        QCOMPARE(shared.readEntry(QStringLiteral("parent") + QString::number(i), QString()), QString::number(i));
    }
    QVERIFY(!QFile::exists(userPath(sandbox) + QStringLiteral(".lock")));
}

void TestPrefstore::failedFlush_data()
{
    QTest::addColumn<bool>("folderIsAFile");

    // Tests run as root, where a read-only mode does not stop writes. So the
    // write is made impossible in ways that hold for root too: another
    // writer holds the lock for the whole flush, or the configuration
    // "folder" is a regular file, so that neither it nor the lock can be made.
    QTest::newRow("lock held by another writer") << false;
    QTest::newRow("configuration folder is a file") << true;
}

void TestPrefstore::failedFlush()
{
    QFETCH(bool, folderIsAFile);
    XdgSandbox sandbox;
    const QByteArray before = "[Event/a]\nAction=Sound\n";
    const QString blocker = sandbox.root() + QStringLiteral("/blocker");
    QString path;
    QScopedPointer<QLockFile> lock;
    if (folderIsAFile) {
        XdgSandbox::writeFile(blocker, "not a folder");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + QStringLiteral("/config")));
        path = blocker + QStringLiteral("/config/") + UserFile;
    } else {
        path = XdgSandbox::writeFile(userPath(sandbox), before);
        lock.reset(new QLockFile(path + QStringLiteral(".lock")));
        QVERIFY(lock->tryLock(0));
    }

    Prefstore store(UserFile);
    QCOMPARE(store.filePath(), path);
    PrefstoreGroup group(&store, QStringLiteral("Event/a"));
    group.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    {
        CategoryMessages warnings(Category);
        QVERIFY(!store.flush());
        QCOMPARE(warnings.warnings().size(), 1);
        QVERIFY2(warnings.warnings().first().contains(path), qPrintable(warnings.warnings().first()));
    }
    QCOMPARE(XdgSandbox::readFile(path), folderIsAFile ? QByteArray() : before);
    QCOMPARE(group.readEntry("Action", nullptr), QStringLiteral("Popup"));

    // The change stayed pending: once the obstacle is gone it is written.
    if (folderIsAFile)
        QVERIFY(QFile::remove(blocker));
    else
        lock->unlock();
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(path), QByteArray("[Event/a]\nAction=Popup\n"));
}

void TestPrefstore::deletedStoreWritesNothing()
{
    XdgSandbox sandbox;
    // Junk that a rewrite would drop shows any rewrite.
    const QByteArray before = "# comment\n[Event/a]\nAction=Sound\njunk\n";
    XdgSandbox::writeFile(userPath(sandbox), before);
    CategoryMessages warnings(Category);
    auto *store = new Prefstore(UserFile);
    auto *group = new PrefstoreGroup(store, QStringLiteral("Event/a"));
    auto *fresh = new PrefstoreGroup(store, QStringLiteral("Event/new"));
    group->revertToDefault(QStringLiteral("Action"));
    fresh->writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    delete store;
    // Handles may outlive their store.
    delete group;
    delete fresh;
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), before);
    QCOMPARE(QDir(sandbox.configHome()).entryList(QDir::Files | QDir::Hidden), QStringList{UserFile});

    // Nor does a store over a missing file create it.
    delete new Prefstore(QStringLiteral("missing.brellrc"));
    {
        Prefstore missing(QStringLiteral("missing.brellrc"));
        PrefstoreGroup(&missing, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    }
    QVERIFY(!QFile::exists(sandbox.configHome() + QStringLiteral("/missing.brellrc")));
}

void TestPrefstore::flushWithNothingPending()
{
    XdgSandbox sandbox;
    const QByteArray before = "[Event/a]\nAction=Sound\njunk\n";
    XdgSandbox::writeFile(userPath(sandbox), before);
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    PrefstoreGroup group(&store, QStringLiteral("Event/a"));
    QCOMPARE(group.readEntry("Action", nullptr), QStringLiteral("Sound"));
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), before);

    // A missing folder stays missing too, until something is written.
    const QString nested = QStringLiteral("sub/folder/app.brellrc");
    Prefstore elsewhere(nested);
    QVERIFY(elsewhere.flush());
    QVERIFY(!QFileInfo::exists(sandbox.configHome() + QStringLiteral("/sub")));
    PrefstoreGroup(&elsewhere, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QVERIFY(elsewhere.flush());
    QCOMPARE(XdgSandbox::readFile(sandbox.configHome() + QLatin1Char('/') + nested), QByteArray("[G]\nk=v\n"));
}

void TestPrefstore::flushWithoutEffect()
{
    XdgSandbox sandbox;
    const QString source = XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/app.brellrc"),
                                                 "[Event/a]\nAction=Popup\n[Event/b]\nAction=Sound\n");
    // Junk that a rewrite would drop shows any rewrite.
    const QByteArray before = "[Event/a]\nAction=Sound\njunk\n";
    XdgSandbox::writeFile(userPath(sandbox), before);
    CategoryMessages warnings(Category);
    {
        Prefstore store(UserFile);
        store.addConfigSources({source});
        PrefstoreGroup a(&store, QStringLiteral("Event/a"));
        PrefstoreGroup b(&store, QStringLiteral("Event/b"));
        a.writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
        b.revertToDefault(QStringLiteral("Action"));
        QVERIFY(store.flush());
    }
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), before);

    // Reverting to the defaults with no user's file yet creates none.
    QFile::remove(userPath(sandbox));
    Prefstore store(UserFile);
    store.addConfigSources({source});
    PrefstoreGroup(&store, QStringLiteral("Event/a")).revertToDefault(QStringLiteral("Action"));
    QVERIFY(store.flush());
    QVERIFY(!QFileInfo::exists(userPath(sandbox)));
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/a")).readEntry("Action", nullptr), QStringLiteral("Popup"));
}

void TestPrefstore::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("warnedLines");
    // "group|key|value" of every entry that must still be read.
    QTest::addColumn<QStringList>("entries");

    const QStringList aAndB{QStringLiteral("G|A|1"), QStringLiteral("G|B|2")};
    QTest::newRow("key without '='") << QByteArray("[G]\nA=1\njust a key\nB=2\n") << QList<int>{3} << aAndB;
    QTest::newRow("unclosed '['") << QByteArray("[G\nA=1\nB=2\n") << QList<int>{1} << aAndB;
    QTest::newRow("text after the header") << QByteArray("[G] junk\nA=1\nB=2") << QList<int>{1} << aAndB;
    QTest::newRow("invalid UTF-8 in a value")
        << QByteArray("[G]\nA=1\nC=caf\xe9\nB=2\n") << QList<int>{3}
        << (aAndB + QStringList{QStringLiteral("G|C|caf\ufffd")});
    QTest::newRow("truncated UTF-8 sequence") << QByteArray("[G]\nA=1\nC=\xc3\nB=2\n") << QList<int>{3} << aAndB;
    QTest::newRow("binary junk") << bytes("\x7f" "ELF\x02\x01\x00\x00\xff\xfe\x80\n[G]\nA=1\n\x00\x01\x02\nB=2\n")
                                 << QList<int>{1, 4} << aAndB;
    QTest::newRow("line of megabytes")
        << (QByteArray("[G]\nA=1\nLong=") + QByteArray(3 * 1024 * 1024, 'x') + QByteArray("\nB=2\n"))
        << QList<int>{3} << (aAndB + QStringList{QStringLiteral("G|Long|") + QString(3 * 1024 * 1024, QLatin1Char('x'))});
    QTest::newRow("megabytes without a line break")
        << (QByteArray("[G]\nA=1\nB=2\n") + QByteArray(2 * 1024 * 1024, '\xff')) << QList<int>{4} << aAndB;
    QTest::newRow("several problems, one warning each")
        << QByteArray("[G\nA=1\nnothing\n\xff\xff\n[H]x\nB=2\n") << QList<int>{1, 3, 4, 5}
        << QStringList{QStringLiteral("G|A|1"), QStringLiteral("H|B|2")};
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[G]\nA=1\nB=2\n") << QList<int>() << aAndB;
    QTest::newRow("empty file") << QByteArray() << QList<int>() << QStringList();
    QTest::newRow("entries before any group") << QByteArray("A=1\n[G]\nB=2\n") << QList<int>()
                                              << QStringList{QStringLiteral("|A|1"), QStringLiteral("G|B|2")};
}

void TestPrefstore::malformedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, warnedLines);
    QFETCH(QStringList, entries);

    XdgSandbox sandbox;
    const QString path = XdgSandbox::writeFile(userPath(sandbox), content);
    auto checkEntries = [&entries](Prefstore *store) {
        for (const QString &entry : qAsConst(entries)) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            if (PrefstoreGroup(store, parts.at(0)).readEntry(parts.at(1), QStringLiteral("(missing)")) != parts.at(2))
                return false;
        }
        return true;
    };
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    QStringList expected;
    for (int line : qAsConst(warnedLines))
        expected.append(path + QLatin1Char(':') + QString::number(line) + QLatin1Char(':'));
    QStringList seen;
    for (const QString &message : warnings.warnings())
        seen.append(message.left(message.indexOf(QLatin1Char(':'), path.size() + 1) + 1));
    QCOMPARE(seen, expected);
    QVERIFY(checkEntries(&store));

    // Writing keeps every group and key that could be read.
    PrefstoreGroup(&store, QStringLiteral("Written")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QVERIFY(store.flush());
    Prefstore fresh(UserFile);
    QVERIFY(checkEntries(&fresh));
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Written")).readEntry("k", nullptr), QStringLiteral("v"));
}

void TestPrefstore::crlfFile()
{
    XdgSandbox sandbox;
    LocaleEnvironment locale("C.UTF-8", "de");
    XdgSandbox::writeFile(userPath(sandbox),
                          "# Written elsewhere.\r\n[Event/online]\r\nName = Online \r\nName[de]=Verbunden\r\n\r\n"
                          "Action=Sound|Popup\r\n[Event/message]\r\nContexts=group,account\r\nLast=\r\n");
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    QCOMPARE(store.groupNames(), (QStringList{QStringLiteral("Event/online"), QStringLiteral("Event/message")}));
    PrefstoreGroup online(&store, QStringLiteral("Event/online"));
    PrefstoreGroup message(&store, QStringLiteral("Event/message"));
    QCOMPARE(online.readEntry("Name", nullptr), QStringLiteral("Verbunden"));
    QCOMPARE(online.readEntry("Action", nullptr), QStringLiteral("Sound|Popup"));
    QCOMPARE(message.readEntry("Contexts", QStringList()), (QStringList{QStringLiteral("group"), QStringLiteral("account")}));
    QCOMPARE(message.readEntry(QStringLiteral("Last"), QStringLiteral("(missing)")), QString());
    QCOMPARE(warnings.warnings(), QStringList());

    {
        LocaleEnvironment untranslated("C.UTF-8", QByteArray());
        Prefstore plain(UserFile);
        QCOMPARE(PrefstoreGroup(&plain, QStringLiteral("Event/online")).readEntry("Name", nullptr),
                 QStringLiteral("Online"));
    }
    message.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)),
             QByteArray("[Event/online]\nName=Online\nName[de]=Verbunden\nAction=Sound|Popup\n\n"
                        "[Event/message]\nContexts=group,account\nLast=\nAction=Popup\n"));
}

QTEST_GUILESS_MAIN(TestPrefstore)
#include "tst_prefstore.moc"
