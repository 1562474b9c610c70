/*
 * Writes settings files into a sandbox, opens stores over them, and compares both what the stores
 * read and the exact bytes their flushes leave behind. A typical test goes from file contents to a
 * Prefstore, edits it through PrefstoreGroup handles, calls flush(), and then looks at the raw
 * file or at a second store opened afresh. Other tests go beneath the store, to the line parser,
 * the layer and the lock, or use a helper program as a second writer. Sandbox and locale objects
 * are created before the store, because the store takes its paths and languages from the
 * environment they set up.
 */
#include <prefstore.h>
#include <prefstorefile.h>
#include <prefstoreformat.h>
#include <prefstorelayer.h>
#include <prefstorelock.h>

#include "categorymessages.h"
#include "localeenvironment.h"
#include "xdgsandbox.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The logging category whose warnings the tests collect and count.
const char Category[] = "brell.prefstore";

QString fixture(const char *name)
{
    return QStringLiteral(PREFSTORE_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

// Keeps the NUL bytes that QByteArray(const char *) would stop at.
template<int N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's closing NUL as well, so it is left out of the copy. A literal of
    // three characters has N = 4 and gives three bytes.
    return QByteArray(text, N - 1);
}

QByteArray fixtureContent(const char *name)
{
    return XdgSandbox::readFile(fixture(name));
}

// A bare name, so the store places it below the user's configuration folder. Tests also put a file
// of this name into the system-wide folder to get the layer beneath.
const QString UserFile = QStringLiteral("app.brellrc");

QString userPath(const XdgSandbox &sandbox)
{
    return sandbox.configHome() + QLatin1Char('/') + UserFile;
}

// Whether the store reads every "group|key|value" of entries.
bool holdsEntries(Prefstore *store, const QStringList &entries)
{
    // The parts are split at every bar, so an entry's value must not hold one: only the part up to
    // the next bar would be compared. An empty first part, as in "|A|1", means the entries before
    // any group header.
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        // The fallback differs from every expected value, so a missing key is told apart from one
        // that is present and empty.
        if (PrefstoreGroup(store, parts.at(0)).readEntry(parts.at(1), QStringLiteral("(missing)")) != parts.at(2))
            return false;
    }
    return true;
}

// The user's own file and the system-wide one beneath it.
void writeUserAndSystemFiles(const XdgSandbox &sandbox)
{
    XdgSandbox::writeFile(userPath(sandbox), fixtureContent("user.brellrc"));
    XdgSandbox::writeFile(sandbox.configDir() + QLatin1Char('/') + UserFile, fixtureContent("system.brellrc"));
}

// Every line as the parser hands it on, in a form a test compares.
class LineRecorder : public PrefstoreParser
{
public:
    // The mode decides whether lines of plain ASCII reach asciiEntry() or go to entry() as decoded
    // text.
    explicit LineRecorder(AsciiEntries asciiEntries)
        : PrefstoreParser(asciiEntries)
    {
    }

    QStringList lines;
    // Counts the calls of asciiEntry(). The recorded lines alone cannot show which way a line
    // took, since they are meant to be equal.
    int asciiEntries = 0;

protected:
    void header(const PrefstoreLine &line, const QString &name) override
    {
        lines << place(line) + QStringLiteral("header <%1>").arg(name);
    }
    void entry(const PrefstoreLine &line, QStringView key, QStringView locale, QStringView value) override
    {
        // A null locale means a key without brackets and an empty one means "Name[]". They print
        // as "none" and "<>", so that a mix-up of the two shows in the comparison.
        const QString shownLocale
            = locale.isNull() ? QStringLiteral("none") : QLatin1Char('<') + locale.toString() + QLatin1Char('>');
        lines << place(line) + QStringLiteral("entry <%1> %2 <%3>").arg(key.toString(), shownLocale, value.toString());
    }
    void asciiEntry(const PrefstoreLine &line, QLatin1String key, QLatin1String locale, QLatin1String value) override
    {
        // Counts, then leaves the work to the base class. Nothing is appended to the lines here,
        // so the recorder relies on the base class calling entry() in turn.
        ++asciiEntries;
        PrefstoreParser::asciiEntry(line, key, locale, value);
    }
    void other(const PrefstoreLine &line) override
    {
        lines << place(line) + QStringLiteral("other");
    }

private:
    static QString place(const PrefstoreLine &line)
    {
        // Puts the line's kind and its three offsets into the text, so that two runs are equal
        // only if they agree on where each line begins, where its text ends and where the next one
        // starts.
        return QStringLiteral("%1 %2-%3-%4: ").arg(line.kind).arg(line.rawBegin).arg(line.rawTextEnd).arg(line.rawNext);
    }
};

// Each of the groups, in the order given: its keys, values and variants.
QStringList dumpGroups(const PrefstoreLayer &layer, const QStringList &groups)
{
    // Every name must be one of the layer's groups, since the result of group() is dereferenced
    // unchecked. Callers therefore pass names that groupNames() returned.
    QStringList out;
    for (const QString &name : groups) {
        out << QStringLiteral("[%1]").arg(name);
        for (const PrefstoreLayer::Key &key : layer.keys(*layer.group(name))) {
            // An entry that is not present is skipped together with its variants, so the two
            // layers compared are judged by present keys alone.
            if (!key.isPresent())
                continue;
            // A null value and an empty one would print alike, so the null one is marked.
            out << layer.name(key) + QLatin1Char('=') + layer.text(key.value)
                    + (key.value.isNull() ? QStringLiteral(" (null)") : QString());
            // The variants form a chain per key that is followed to its end, which puts their
            // order into the comparison as well as their text.
            for (const PrefstoreLayer::Variant *variant = layer.firstVariant(key); variant;
                 variant = layer.nextVariant(*variant))
                out << layer.name(key) + QLatin1Char('[') + layer.locale(*variant) + QStringLiteral("]=")
                        + layer.text(variant->value);
        }
    }
    return out;
}

} // namespace

// The class has no fields: every test builds its own sandbox, stores and files, so tests can run
// alone or in any order. A slot with a partner ending in _data runs once for each of that
// partner's rows.
class TestPrefstore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repeatedValues_data();
    void repeatedValues();
    void roundTrip_data();
    void roundTrip();
    void layering_data();
    void layering();
    void groupOrder_data();
    void groupOrder();
    void keyList();
    void keyListOfLongGroups();
    void groupsOfChangingSizes();
    void revert();
    void revertGroup_data();
    void revertGroup();
    void stringLists_data();
    void stringLists();
    void stringListFileForm();
    void translatedVariants_data();
    void translatedVariants();
    void writeOverTranslatedVariant();
    void variantNamedAgain_data();
    void variantNamedAgain();
    void otherWriterInBetween();
    void otherProcessFlushing();
    void nameSetMerge_data();
    void nameSetMerge();
    void failedFlush_data();
    void failedFlush();
    void fullDisk_data();
    void fullDisk();
    void fileSizeLimit();
    void otherKindsOfFile_data();
    void otherKindsOfFile();
    void lockNotAFile_data();
    void lockNotAFile();
    void lockHolderName();
    void userFolder_data();
    void userFolder();
    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void otherUsersFile();
    void handEditedFile();
    void rewrite_data();
    void rewrite();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void staleLock_data();
    void staleLock();
    void freshEmptyLock();
    void staleTemporaries();
    void deletedStoreWritesNothing();
    void flushWithNothingPending();
    void flushWithoutEffect();
    void malformedFiles_data();
    void malformedFiles();
    void crlfFile();
    void asciiEntryLines_data();
    void asciiEntryLines();
    void earlierStore_data();
    void earlierStore();
    void earlierStoreUnread();
    void parsedOnDemand_data();
    void parsedOnDemand();
    void printableAscii_data();
    void printableAscii();
    void pieceBoundaries_data();
    void pieceBoundaries();
};

void TestPrefstore::repeatedValues_data()
{
    // The same line in two groups in a row, then what each group reads.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("firstValue");
    QTest::addColumn<QString>("secondValue");

    // Where the two lines are byte for byte the same, the second group may take over the first
    // one's value, escapes already resolved.
    QTest::newRow("same text") << QByteArray("Popup|Sound") << QByteArray("Popup|Sound")
                               << QStringLiteral("Popup|Sound") << QStringLiteral("Popup|Sound");
    QTest::newRow("same text with an escape") << QByteArray("a\\sb") << QByteArray("a\\sb")
                                              << QStringLiteral("a b") << QStringLiteral("a b");
    // Different bytes with the same result: the first value holds a real blank, the second one the
    // escape for it. Neither may be taken for the other by its raw text, yet both read "a b".
    QTest::newRow("escape after its own result") << QByteArray("a b") << QByteArray("a\\sb")
                                                 << QStringLiteral("a b") << QStringLiteral("a b");
    // The first value, once decoded, is a, backslash, s, b, which is exactly the raw text of the
    // second. Comparing decoded text with raw text would wrongly share it; the second must read "a
    // b".
    QTest::newRow("text equal to the escape's result") << QByteArray("a\\\\sb") << QByteArray("a\\sb")
                                                       << QStringLiteral("a\\sb") << QStringLiteral("a b");
    // An empty value next to a filled one, in both orders, shows that a value of length zero does
    // not pick up the text of its neighbour.
    QTest::newRow("empty after text") << QByteArray("x") << QByteArray("") << QStringLiteral("x") << QString();
    QTest::newRow("text after empty") << QByteArray("") << QByteArray("x") << QString() << QStringLiteral("x");
}

// The reader shares a value with the same line of the group before; each
// group must still read exactly its own.
void TestPrefstore::repeatedValues()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, firstValue);
    QFETCH(QString, secondValue);

    XdgSandbox sandbox;
    // Name and Action stand at the same place in both groups, which is the arrangement in which a
    // value can be shared with the group before.
    XdgSandbox::writeFile(userPath(sandbox), "[a]\nName=A\nAction=" + first + "\n[b]\nName=B\nAction=" + second + "\n");
    Prefstore store(UserFile);
    const QString action = QStringLiteral("Action");
    const QString firstRead = PrefstoreGroup(&store, QStringLiteral("a")).readEntry(action, QStringLiteral("(missing)"));
    const QString secondRead = PrefstoreGroup(&store, QStringLiteral("b")).readEntry(action, QStringLiteral("(missing)"));
    QCOMPARE(firstRead, firstValue.isNull() ? QStringLiteral("") : firstValue);
    QCOMPARE(secondRead, secondValue.isNull() ? QStringLiteral("") : secondValue);
    // QCOMPARE takes a null string and an empty one as equal, so this is checked apart: a key that
    // is present with an empty value must read as empty, never as null.
    QVERIFY(!firstRead.isNull() && !secondRead.isNull());
}

void TestPrefstore::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    // Each text serves as group name, key and value at once, so it must survive the escaping rules
    // of all three places. The empty text thus means the nameless group with an empty key and an
    // empty value.
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("Action");
    QTest::newRow("newlines") << QStringLiteral("one\ntwo\r\nthree\n");
    QTest::newRow("tab") << QStringLiteral("\tx\ty\t");
    QTest::newRow("brackets") << QStringLiteral("[a]b[c");
    // As a key this must not be read back as the German variant of "Name", so its bracket has to
    // be escaped in the file.
    QTest::newRow("looks like a variant") << QStringLiteral("Name[de]");
    QTest::newRow("equals") << QStringLiteral("a=b==");
    QTest::newRow("leading hash") << QStringLiteral("#not a comment");
    QTest::newRow("comma and bar") << QStringLiteral("Sound|Popup,x,");
    // Blanks around keys and values are trimmed on reading, so those that belong to the text have
    // to be written as escapes.
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  both  ");
    QTest::newRow("only blanks") << QStringLiteral("   ");
    // Mixes characters inside Latin-1 with others beyond it, and ends in a no-break space, which
    // must not be trimmed like a plain blank.
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße, Ελλάδα, 日本 \u00a0");
    QTest::newRow("lone backslash") << QStringLiteral("\\");
    QTest::newRow("trailing backslash") << QStringLiteral("a\\");
    // Each backslash here is ordinary text. If it were not escaped itself, the pair \n would come
    // back as a line break and \s as a blank.
    QTest::newRow("escape look-alikes") << QStringLiteral("\\n\\t\\s\\\\\\,\\e\\[");
    QTest::newRow("backslash before blank") << QStringLiteral("a\\ ");
    QTest::newRow("slashes") << QStringLiteral("Event/a/account/home");
    // Written raw, this would open a new group and add an entry to it. The check that only one
    // group exists afterwards would notice.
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
    // A second store reads the file from the start, so nothing the first one held in memory can
    // hide a mistake in what was written.
    Prefstore fresh(UserFile);
    PrefstoreGroup group(&fresh, text);
    // Exactly one group, under the name given: a badly escaped name would come back changed, or as
    // two groups.
    QCOMPARE(fresh.groupNames(), QStringList{text});
    QCOMPARE(group.keyList(), (QStringList{text, QStringLiteral("after")}));
    QCOMPARE(group.readEntry(text, QStringLiteral("missing")), text);
    QCOMPARE(group.readPathEntry(text, QStringLiteral("missing")), text);
    // Read where it lies, as Latin-1 or UTF-16.
    const PrefstoreTextView view = fresh.entryView(text, text);
    QVERIFY(!view.isNull());
    // Compares length and text separately, since a view may lie over one-byte or two-byte
    // characters and both have to count characters, not bytes.
    QCOMPARE(view.size(), text.size());
    QCOMPARE(view.toString(), text);
    QVERIFY(!view.toString().isNull());
    QCOMPARE(group.readEntry(QStringLiteral("after"), QString()), QStringLiteral("x"));
    // The writer's own output must never look malformed to the reader, whatever the text was.
    QCOMPARE(warnings.warnings(), QStringList());
}

void TestPrefstore::layering_data()
{
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The marker for "not found" in the expected column; layering() passes the same text as the
    // fallback.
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
    // With the cascade, the system-wide file lies between the user's file and the sources: it
    // overrides the source's action, while the name it does not give comes through from beneath.
    QTest::newRow("system file over sources") << true << QStringLiteral("Event/online")
                                              << QStringLiteral("Action") << QStringLiteral("Logfile");
    QTest::newRow("sources beneath system file") << true << QStringLiteral("Event/online")
                                                 << QStringLiteral("Name") << QStringLiteral("Online");
    // The same key without the cascade: now the source's value shows, which proves the system-wide
    // file was the one that changed it above.
    QTest::newRow("without cascade no system file") << false << QStringLiteral("Event/online")
                                                    << QStringLiteral("Action") << QStringLiteral("Sound");
    QTest::newRow("missing key") << true << QStringLiteral("Event/message") << QStringLiteral("Sound") << missing;
    QTest::newRow("missing group") << true << QStringLiteral("Event/none") << QStringLiteral("Name") << missing;
    // The slash in "Event/message" is just a character. Group "Event" with key "message" finds
    // nothing, although a group of the joined name exists.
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
    // Sources are given in order of precedence: a key found in the first list entry hides the same
    // key in later ones.
    store.addConfigSources({fixture("first.brellrc"), fixture("second.brellrc")});
    QCOMPARE(store.filePath(), userPath(sandbox));
    QCOMPARE(PrefstoreGroup(&store, group).readEntry(key, QStringLiteral("(default)")), expected);
    // The second way to read an entry has to agree with the first. A null view means missing,
    // where readEntry() returns the fallback.
    const PrefstoreTextView view = store.entryView(group, key);
    QCOMPARE(view.isNull() ? QStringLiteral("(default)") : view.toString(), expected);
}

void TestPrefstore::groupOrder_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QStringList>("expected");

    const QString first = fixture("first.brellrc");
    const QString second = fixture("second.brellrc");
    // Groups are listed from the bottom up, so that installed ones keep their place whatever the
    // user's file holds. A group appears at its first mention, and only new names are added by the
    // layers above.
    QTest::newRow("sources in order, then system, then user's own")
        << QStringList{first, second} << true
        << QStringList{QStringLiteral("Global"), QStringLiteral("Event/online"), QStringLiteral("Event/message"),
                       QStringLiteral("Event/empty"), QStringLiteral("Event/extra"), QStringLiteral("System"),
                       QStringLiteral("Event/own")};
    // Swapping the sources changes the order of the groups, as the first source in the list is
    // walked first. "System" is absent because the cascade is off.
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
    // The name would come first in the alphabet, so its place at the end shows that groups are not
    // sorted. The write is seen without a flush.
    QCOMPARE(store.groupNames(), expected + QStringList{QStringLiteral("A first name")});
}

// Two layers that share most of a long group's keys: each key listed once.
void TestPrefstore::keyListOfLongGroups()
{
    XdgSandbox sandbox;
    QByteArray shared;
    for (int i = 0; i < 40; ++i)
        shared += 'k' + QByteArray::number(i) + "=v\n";
    // The user's file holds the 40 shared keys and one of its own, the source the same 40 and
    // another one: 40 + 1 + 1 = 42 names.
    XdgSandbox::writeFile(userPath(sandbox), "[G]\n" + shared + "own=1\n");
    const QString source = XdgSandbox::writeFile(
        sandbox.configHome() + QStringLiteral("/source.brellrc"), "[G]\ninstalled=1\n" + shared);
    Prefstore store(UserFile);
    store.addConfigSources({ source });
    const QStringList keys = PrefstoreGroup(&store, QStringLiteral("G")).keyList();
    QCOMPARE(keys.size(), 42);
    // The set drops repeated names, so an equal size proves that no key is listed twice. The count
    // alone would miss one key doubled and another one lost.
    QCOMPARE(QSet<QString>(keys.constBegin(), keys.constEnd()).size(), 42);
}

void TestPrefstore::keyList()
{
    XdgSandbox sandbox;
    // "Name[de]" adds no key of its own to the list. A variant belongs to "Name", which the
    // sources bring anyway.
    XdgSandbox::writeFile(userPath(sandbox), "[Event/message]\nAction=Sound\nOwn=1\nName[de]=Nachricht\n");
    Prefstore store(UserFile);
    store.addConfigSources({fixture("first.brellrc"), fixture("second.brellrc")});
    PrefstoreGroup group(&store, QStringLiteral("Event/message"));
    // Keys follow the same order as groups: the sources' first, then those only the user's file
    // has, which puts "Own" last.
    QCOMPARE(group.keyList(), (QStringList{QStringLiteral("Name"), QStringLiteral("Action"),
                                           QStringLiteral("Comment"), QStringLiteral("Own")}));
    group.revertToDefault(QStringLiteral("Own"));
    // Writing a null string still makes the key exist, so "New" must be listed. "Own" leaves the
    // list at once, before any flush.
    group.writeEntry(QStringLiteral("New"), QString());
    QCOMPARE(group.keyList(), (QStringList{QStringLiteral("Name"), QStringLiteral("Action"),
                                           QStringLiteral("Comment"), QStringLiteral("New")}));
    // Asking for the keys of an unknown group gives an empty list and is no error.
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/none")).keyList(), QStringList());
}

// Groups of different sizes in turn, one of them beyond the size that is
// searched through and one that the file names twice: each keeps exactly
// its own keys, in order, with their values.
void TestPrefstore::groupsOfChangingSizes()
{
    // Makes count lines from the number given on, each value naming its group and number:
    // keys('d', 0, 3) gives k0=d0, k1=d1 and k2=d2. A value that ends up in the wrong group is
    // then recognisable.
    const auto keys = [](char group, int from, int count) {
        QByteArray lines;
        for (int i = from; i < from + count; ++i)
            lines += 'k' + QByteArray::number(i) + '=' + group + QByteArray::number(i) + '\n';
        return lines;
    };
    XdgSandbox sandbox;
    // Sizes go up and down on purpose: 12, 1, 0, 3, then back to group a, then 9. Whatever the
    // reader keeps from one group to the next has to be reset, and the second [a] has to find the
    // keys of the first.
    XdgSandbox::writeFile(userPath(sandbox),
                          "[a]\n" + keys('a', 0, 12) + "[b]\n" + keys('b', 0, 1) + "[c]\n[d]\n" + keys('d', 0, 3)
                              + "[a]\nk0=again\n" + keys('a', 12, 1) + "[e]\n" + keys('e', 0, 9));
    Prefstore store(UserFile);
    // Group a has 13 keys: 12 from its first section and k12 from its second. The k0 of the second
    // section replaces a value and adds no key.
    const QVector<QPair<QString, int>> expected = {
        {QStringLiteral("a"), 13}, {QStringLiteral("b"), 1}, {QStringLiteral("c"), 0},
        {QStringLiteral("d"), 3}, {QStringLiteral("e"), 9}};
    QCOMPARE(store.groupNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("d"), QStringLiteral("e")}));
    for (const auto &group : expected) {
        const PrefstoreGroup read(&store, group.first);
        QStringList names;
        for (int i = 0; i < group.second; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            names << key;
            // The later line wins, so k0 of group a reads "again"; all other keys hold the group's
            // letter and their number.
            const QString value = group.first == QLatin1String("a") && i == 0 ? QStringLiteral("again")
                                                                                : group.first + QString::number(i);
            QCOMPARE(read.readEntry(key, QString()), value);
        }
        // A key that is given again keeps the place of its first line, so k0 still comes first.
        QCOMPARE(read.keyList(), names);
    }
}

void TestPrefstore::revert()
{
    XdgSandbox sandbox;
    // The three groups show three outcomes: one that loses a key and keeps another, one that loses
    // its only key, and one that no change touches.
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
        // With the user's entry gone the source's value shows again, before any flush. "Name" was
        // not reverted and remains the user's.
        QCOMPARE(message.readEntry("Action", nullptr), QStringLiteral("Popup"));
        QCOMPARE(message.readEntry("Name", nullptr), QStringLiteral("Mine"));
        // Neither the user's file nor the source has this key now, so the caller's fallback is
        // returned.
        QCOMPARE(own.readEntry(QStringLiteral("Action"), QStringLiteral("none")), QStringLiteral("none"));
        // A group left without keys is gone.
        QVERIFY(!store.groupNames().contains(QStringLiteral("Event/own")));
        QVERIFY(store.flush());
        // Read once more after the flush, when the answer can no longer come from a pending
        // revert.
        QCOMPARE(message.readEntry("Action", nullptr), QStringLiteral("Popup"));
    }
    // The emptied group goes with its header and the blank line below it, so no gap is left
    // between the other two.
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)),
             QByteArray("[Event/message]\nName=Mine\n\n[Untouched]\nKey=Value\n"));

    // A write after a revert, both pending, ends as the write.
    Prefstore store(UserFile);
    PrefstoreGroup message(&store, QStringLiteral("Event/message"));
    // Two changes of one key before a single flush: the later one has to replace the earlier, or
    // the write would be lost to the revert.
    message.revertToDefault(QStringLiteral("Name"));
    message.writeEntry(QStringLiteral("Name"), QStringLiteral("Again"));
    QVERIFY(store.flush());
    Prefstore fresh(UserFile);
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Event/message")).readEntry("Name", nullptr),
             QStringLiteral("Again"));
}

void TestPrefstore::revertGroup_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("actionBeforeFlush");
    QTest::addColumn<QByteArray>("expectedFile");

    // "revert" reverts the group, "Key=Value" writes, "other:Key=Value" is
    // another program's write, flushed at once.
    const QString gone = QStringLiteral("<none>");
    // No source lies beneath, so a reverted key reads as the fallback, and the file loses the
    // whole group.
    QTest::newRow("revert") << QStringList { QStringLiteral("revert") } << gone
                            << QByteArray("[Other]\nKey=1\n");
    QTest::newRow("write, revert") << QStringList { QStringLiteral("Action=Popup"), QStringLiteral("revert") }
                                   << gone << QByteArray("[Other]\nKey=1\n");
    // The revert takes "Name" away as well, and the write after it brings back "Action" alone. The
    // group keeps its place before [Other] instead of moving to the end.
    QTest::newRow("revert, write") << QStringList { QStringLiteral("revert"), QStringLiteral("Action=Popup") }
                                   << QStringLiteral("Popup")
                                   << QByteArray("[Event/a]\nAction=Popup\n\n[Other]\nKey=1\n");
    // The second revert has to cancel the write in between, although that key came after the first
    // revert.
    QTest::newRow("revert, write, revert")
        << QStringList { QStringLiteral("revert"), QStringLiteral("Action=Popup"), QStringLiteral("revert") }
        << gone << QByteArray("[Other]\nKey=1\n");
    QTest::newRow("write, revert, write again") << QStringList {
        QStringLiteral("Action=Popup"), QStringLiteral("revert"), QStringLiteral("Action=Taskbar")
    } << QStringLiteral("Taskbar") << QByteArray("[Event/a]\nAction=Taskbar\n\n[Other]\nKey=1\n");
    // A key the file did not hold when the group was reverted is another
    // program's newer data and survives; a key it held is reverted.
    QTest::newRow("key another program added meanwhile")
        << QStringList { QStringLiteral("revert"), QStringLiteral("other:Logfile=x") } << gone
        << QByteArray("[Event/a]\nLogfile=x\n\n[Other]\nKey=1\n");
    // "Name" was in the file when the group was reverted, so it is removed in spite of its newer
    // value. With it gone the group is empty and its header goes too.
    QTest::newRow("key another program changed meanwhile")
        << QStringList { QStringLiteral("revert"), QStringLiteral("other:Name=Theirs") } << gone
        << QByteArray("[Other]\nKey=1\n");
}

void TestPrefstore::revertGroup()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, actionBeforeFlush);
    QFETCH(QByteArray, expectedFile);
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), "[Event/a]\nAction=Sound\nName=Mine\n\n[Other]\nKey=1\n");
    Prefstore store(UserFile);
    PrefstoreGroup group(&store, QStringLiteral("Event/a"));
    for (const QString &step : qAsConst(steps)) {
        if (step == QStringLiteral("revert")) {
            group.revertToDefaults();
            continue;
        }
        const bool other = step.startsWith(QStringLiteral("other:"));
        // Cuts off the six characters of "other:" where present and splits the rest into key and
        // value. The steps' values hold no equals sign.
        const QStringList keyValue = step.mid(other ? 6 : 0).split(QLatin1Char('='));
        if (other) {
            // A separate store over the same file plays the other program. It flushes while the
            // changes of the first store are still pending, so the first one has to merge at its
            // own flush.
            Prefstore otherStore(UserFile);
            PrefstoreGroup(&otherStore, QStringLiteral("Event/a")).writeEntry(keyValue.at(0), keyValue.at(1));
            QVERIFY(otherStore.flush());
        } else {
            group.writeEntry(keyValue.at(0), keyValue.at(1));
        }
    }
    QCOMPARE(group.readEntry(QStringLiteral("Action"), QStringLiteral("<none>")), actionBeforeFlush);
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), expectedFile);
    // The same answer as before the flush. The pending changes are now in the file, and reading it
    // must not bring back what was reverted.
    QCOMPARE(group.readEntry(QStringLiteral("Action"), QStringLiteral("<none>")), actionBeforeFlush);
}

void TestPrefstore::stringLists_data()
{
    QTest::addColumn<QStringList>("list");

    // An empty list and a list of one empty string would both join to an empty text, so the joined
    // form needs a way to tell them apart. These rows and the one named "marker look-alike" guard
    // that distinction.
    QTest::newRow("empty list") << QStringList();
    QTest::newRow("one empty item") << QStringList{QString()};
    QTest::newRow("two empty items") << QStringList{QString(), QString()};
    QTest::newRow("trailing empty item") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("one item") << QStringList{QStringLiteral("account")};
    // A comma inside an item must be escaped, or "a,b" would come back as two items.
    QTest::newRow("commas inside") << QStringList{QStringLiteral("a,b"), QStringLiteral(","), QStringLiteral("c")};
    // Items of backslashes pass through two layers of escaping: one for the list and one for the
    // line in the file. Each layer has to undo exactly what it added.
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
        // Read before the flush, when the value comes from memory; the second store below reads it
        // from the file.
        QCOMPARE(group.readEntry("List", QStringList{QStringLiteral("default")}), list);
        QVERIFY(store.flush());
    }
    Prefstore fresh(UserFile);
    PrefstoreGroup group(&fresh, QStringLiteral("Lists"));
    QCOMPARE(group.readEntry("List", QStringList{QStringLiteral("default")}), list);
    // The same without a store, so a failure shows whether the list form or the file form is to
    // blame.
    QCOMPARE(prefstoreSplitList(prefstoreJoinList(list)), list);
}

void TestPrefstore::stringListFileForm()
{
    XdgSandbox sandbox;
    // Written by hand as a person or another program would: in "a\,b,c" only the second comma
    // separates, which gives the items "a,b" and "c".
    XdgSandbox::writeFile(userPath(sandbox), "[G]\nContexts=group,account\nEscaped=a\\,b,c\nEmpty=\n");
    {
        Prefstore store(UserFile);
        PrefstoreGroup group(&store, QStringLiteral("G"));
        const QStringList fallback{QStringLiteral("default")};
        QCOMPARE(group.readEntry("Contexts", fallback), (QStringList{QStringLiteral("group"), QStringLiteral("account")}));
        QCOMPARE(group.readEntry("Escaped", fallback), (QStringList{QStringLiteral("a,b"), QStringLiteral("c")}));
        // A key that is present but empty means an empty list. The fallback is kept for a missing
        // key, as the next line shows.
        QCOMPARE(group.readEntry("Empty", fallback), QStringList());
        QCOMPARE(group.readEntry("Missing", fallback), fallback);
        group.writeEntry(QStringLiteral("Written"), QStringList{QStringLiteral("x,y"), QStringLiteral("z")});
        QVERIFY(store.flush());
    }
    // Looks at the raw line, line breaks included, so the list's form in the file is fixed for
    // other readers too.
    QVERIFY(XdgSandbox::readFile(userPath(sandbox)).contains("\nWritten=x\\,y,z\n"));
}

void TestPrefstore::translatedVariants_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("installed");

    const QByteArray utf8 = "C.UTF-8";
    const QString name = QStringLiteral("Name");
    QTest::newRow("no language: plain key") << utf8 << QByteArray() << name << QStringLiteral("Hello") << true;
    // In the plain "C" locale gettext ignores LANGUAGE, and the settings follow it, so that names
    // and interface are in the same language.
    QTest::newRow("C ignores LANGUAGE") << QByteArray("C") << QByteArray("de") << name << QStringLiteral("Hello") << true;
    QTest::newRow("lang") << utf8 << QByteArray("de") << name << QStringLiteral("Hallo") << true;
    QTest::newRow("lang_COUNTRY") << utf8 << QByteArray("de_AT") << name << QStringLiteral("Servus") << true;
    // No variant exists for this country, so the one for the language alone is taken.
    QTest::newRow("other country falls back to lang") << utf8 << QByteArray("de_CH") << name << QStringLiteral("Hallo") << true;
    QTest::newRow("lang@MODIFIER") << utf8 << QByteArray("sr_RS@latin") << name << QStringLiteral("Zdravo") << true;
    // Country and modifier could each match a different variant. The one with the country is tried
    // first.
    QTest::newRow("lang_COUNTRY before lang@MODIFIER") << utf8 << QByteArray("pt_BR@x") << name
                                                       << QStringLiteral("Ola Brasil") << true;
    // French has no variant of this key, so the next language in the list is tried before the
    // plain key.
    QTest::newRow("next language when first has none") << utf8 << QByteArray("fr:de_AT") << name
                                                       << QStringLiteral("Servus") << true;
    // The order of the list counts, not how exact a match is: "de" comes first and wins over the
    // more specific "de_AT".
    QTest::newRow("first language wins") << utf8 << QByteArray("de:de_AT") << name << QStringLiteral("Hallo") << true;
    QTest::newRow("untranslated language") << utf8 << QByteArray("en_GB") << name << QStringLiteral("Hello") << true;
    QTest::newRow("language from LC_ALL") << QByteArray("de_DE.UTF-8") << QByteArray() << name
                                          << QStringLiteral("Hallo") << true;
    // A variant can stand alone. "Comment" has no plain line and is still found in French, while
    // in the next row, in German, it counts as missing.
    QTest::newRow("variant without plain key") << utf8 << QByteArray("fr") << QStringLiteral("Comment")
                                               << QStringLiteral("Bonjour seulement") << true;
    QTest::newRow("no variant, no plain key") << utf8 << QByteArray("de") << QStringLiteral("Comment")
                                              << QStringLiteral("(default)") << true;
    // gettext then shows the interface in English: so must the settings.
    QTest::newRow("locale not installed") << QByteArray("de_DE.UTF-8") << QByteArray() << name
                                          << QStringLiteral("Hello") << false;
    QTest::newRow("locale not installed ignores LANGUAGE") << QByteArray("de_DE.UTF-8") << QByteArray("de") << name
                                                           << QStringLiteral("Hello") << false;
}

void TestPrefstore::translatedVariants()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, installed);

    XdgSandbox sandbox;
    // Created before the store, so that the store finds these languages when it reads. The last
    // argument says whether the locale is to count as installed on the machine.
    LocaleEnvironment locale(lcAll, QByteArray(), language, installed);
    Prefstore store(UserFile);
    store.addConfigSources({fixture("translated.brellrc")});
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/greet")).readEntry(key, QStringLiteral("(default)")),
             expected);
    // The view has to choose the same variant as readEntry() does.
    const PrefstoreTextView view = store.entryView(QStringLiteral("Event/greet"), key);
    QCOMPARE(view.isNull() ? QStringLiteral("(default)") : view.toString(), expected);
}

void TestPrefstore::writeOverTranslatedVariant()
{
    XdgSandbox sandbox;
    LocaleEnvironment locale("C.UTF-8", QByteArray(), "de");
    XdgSandbox::writeFile(userPath(sandbox), "[Event/greet]\nName=Old\nName[de]=Alt\n");
    {
        Prefstore store(UserFile);
        store.addConfigSources({fixture("translated.brellrc")});
        PrefstoreGroup group(&store, QStringLiteral("Event/greet"));
        // The user's file has both a plain line and a German one, and the German one is read.
        QCOMPARE(group.readEntry("Name", nullptr), QStringLiteral("Alt"));
        group.writeEntry(QStringLiteral("Name"), QStringLiteral("Mine"));
        // After the write the old variant must not show any more, or the user would not see what
        // was just saved.
        QCOMPARE(group.readEntry("Name", nullptr), QStringLiteral("Mine"));
        QVERIFY(store.flush());
    }
    // The plain key is written, and the user's file beats the source's variant.
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), QByteArray("[Event/greet]\nName=Mine\n"));
    // The source still has a German variant, yet the user's plain key wins: the layer is chosen
    // first, and the language only within it.
    Prefstore fresh(UserFile);
    fresh.addConfigSources({fixture("translated.brellrc")});
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Event/greet")).readEntry("Name", nullptr), QStringLiteral("Mine"));
}

// A variant's later line replaces the first, as a plain key's does: after
// so many other names that the reader no longer shares the locale's, or in
// the group that the file names again.
void TestPrefstore::variantNamedAgain_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // Twenty lines with twenty different locales, l0 to l19, to put distance and other names
    // between the two German lines.
    QByteArray others;
    for (int i = 0; i < 20; ++i)
        others += 'k' + QByteArray::number(i) + "[l" + QByteArray::number(i) + "]=x\n";
    QTest::newRow("far below") << "[G]\nName=Hello\nName[de]=Alt\n" + others + "Name[de]=Neu\n"
                               << QStringLiteral("Neu");
    // Group H has a line of the same key and locale in between. It belongs to H and must neither
    // replace the value in G nor be replaced by it.
    QTest::newRow("group named again")
        << QByteArray("[G]\nName=Hello\nName[de]=Alt\n[H]\nName[de]=x\n[G]\nName[de]=Neu\n")
        << QStringLiteral("Neu");
    QTest::newRow("first variant in the group named again")
        << QByteArray("[G]\nName=Hello\n[H]\nName[de]=x\n[G]\nName[de]=Neu\n") << QStringLiteral("Neu");
}

void TestPrefstore::variantNamedAgain()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    LocaleEnvironment locale("C.UTF-8", QByteArray(), "de");
    XdgSandbox::writeFile(userPath(sandbox), content);
    Prefstore store(UserFile);
    // The later line's text is expected in each case, just as with a plain key given twice.
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("G")).readEntry("Name", nullptr), expected);
}

void TestPrefstore::otherWriterInBetween()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), "[Event/a]\nAction=Sound\nSound=a.ogg\nGone=x\n\n[Untouched]\nKey=1\n");
    // Both stores read the file before either writes, so each one's idea of it is out of date once
    // the other has flushed.
    Prefstore mine(UserFile);
    Prefstore other(UserFile);
    PrefstoreGroup myGroup(&mine, QStringLiteral("Event/a"));
    PrefstoreGroup otherGroup(&other, QStringLiteral("Event/a"));

    // Both change "Action"; "Gone" is reverted by one only, and "Logfile" and a new group are
    // written by the other only. This covers a conflict and changes that must simply add up.
    myGroup.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    myGroup.revertToDefault(QStringLiteral("Gone"));
    otherGroup.writeEntry(QStringLiteral("Action"), QStringLiteral("Taskbar"));
    otherGroup.writeEntry(QStringLiteral("Logfile"), QStringLiteral("file:///tmp/log"));
    PrefstoreGroup(&other, QStringLiteral("Event/b")).writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));
    QVERIFY(other.flush());
    // The second flush has to read the file again and apply only its own changes. Writing out what
    // this store read at the start would drop "Logfile" and the group Event/b.
    QVERIFY(mine.flush());

    // What this object wrote or reverted wins; all else the other one wrote survives.
    const QByteArray expected = "[Event/a]\nAction=Popup\nSound=a.ogg\nLogfile=file:///tmp/log\n\n"
                                "[Untouched]\nKey=1\n\n[Event/b]\nAction=TTS\n";
    // "Logfile" stays where the other store put it, after "Sound", and the new group stays at the
    // end.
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
    // The child writes to the same file and group, with keys that begin with "child" and a count
    // of 100, so the two processes compete for one section.
    writer.start(QStringLiteral(PREFSTORE_WRITER), {UserFile, QStringLiteral("Shared"), QStringLiteral("child"),
                                                    QString::number(count)});
    QVERIFY(writer.waitForStarted());
    // Start once the other process is writing, so that the flushes interleave.
    QTRY_VERIFY_WITH_TIMEOUT(XdgSandbox::readFile(userPath(sandbox)).contains("child0="), 20000);

    Prefstore store(UserFile);
    PrefstoreGroup group(&store, QStringLiteral("Shared"));
    for (int i = 0; i < count; ++i) {
        group.writeEntry(QStringLiteral("parent") + QString::number(i), QString::number(i));
        // Flushing after each key makes a hundred rounds of lock, read, merge and write, and so
        // many chances for an update to be lost.
        QVERIFY(store.flush());
    }
    // A fast file system lets the writer end, and be reaped, while the wait
    // for its first key ran the event loop.
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

    Prefstore fresh(UserFile);
    PrefstoreGroup shared(&fresh, QStringLiteral("Shared"));
    // 100 keys of each writer make 200. One round that overwrote the other's work would leave
    // fewer.
    QCOMPARE(shared.keyList().size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(shared.readEntry(QStringLiteral("child") + QString::number(i), QString()), QString::number(i));
        QCOMPARE(shared.readEntry(QStringLiteral("parent") + QString::number(i), QString()), QString::number(i));
    }
    // The lock file must be gone after the last flush, or the next writer would have to deal with
    // it.
    QVERIFY(!QFile::exists(userPath(sandbox) + QStringLiteral(".lock")));
}

namespace {

// The separator and the names an editor offers. The order here is the order in which merged names
// are written, and names that are not listed count as unknown and are kept.
const PrefstoreNameSet Actions { QLatin1Char('|'),
    { QStringLiteral("Sound"), QStringLiteral("Popup"), QStringLiteral("Logfile"), QStringLiteral("Execute"),
        QStringLiteral("Taskbar"), QStringLiteral("TTS") } };

} // namespace

void TestPrefstore::nameSetMerge_data()
{
    // The rows describe a merge of three versions: what was shown when editing began, what the
    // user wrote, and what the file holds at the flush. Only the difference between the first two
    // is applied to the third.
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("userAtLoad");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("revertFirst");
    QTest::addColumn<QString>("written");
    // What another program left in the user's file by the time of the flush.
    QTest::addColumn<QByteArray>("userAtFlush");
    QTest::addColumn<QByteArray>("expected");

    const QString event = QStringLiteral("Event/a");
    const QString context = QStringLiteral("Event/a/account/work");
    // Shown was Popup and written was Sound|Popup, so the change is "add Sound". Applied to the
    // Popup|Logfile found in the file, it gives all three, in the order of the name set.
    QTest::newRow("the other's tick and ours both count")
        << QByteArray("[Event/a]\nAction=Popup\n") << QByteArray() << event << false
        << QStringLiteral("Sound|Popup") << QByteArray("[Event/a]\nAction=Popup|Logfile\n")
        << QByteArray("[Event/a]\nAction=Sound|Popup|Logfile\n");
    // The change is "remove Popup". The other program's Taskbar is not part of it and stays.
    QTest::newRow("our untick and the other's tick")
        << QByteArray("[Event/a]\nAction=Sound|Popup\n") << QByteArray() << event << false
        << QStringLiteral("Sound") << QByteArray("[Event/a]\nAction=Sound|Popup|Taskbar\n")
        << QByteArray("[Event/a]\nAction=Sound|Taskbar\n");
    // The change is "add TTS". Sound was in the written text only because it had been there
    // before, so the other program's removal of it stands.
    QTest::newRow("the other's untick and our tick")
        << QByteArray() << QByteArray("[Event/a]\nAction=Sound|Popup\n") << event << false
        << QStringLiteral("Sound|Popup|TTS") << QByteArray("[Event/a]\nAction=Popup\n")
        << QByteArray("[Event/a]\nAction=Popup|TTS\n");
    // Beep is missing from the written text but is no name of the set, so that is not taken as a
    // removal. Flash, added meanwhile, is kept too, and both go behind the known names.
    QTest::newRow("names no editor offers stay, after the others")
        << QByteArray() << QByteArray("[Event/a]\nAction=Beep|Popup\n") << event << false
        << QStringLiteral("Sound|Popup") << QByteArray("[Event/a]\nAction=Beep|Popup|Flash\n")
        << QByteArray("[Event/a]\nAction=Sound|Popup|Beep|Flash\n");
    // The file already has Logfile, so nothing is left to do. The line keeps its own order of
    // names, and the junk line shows that the file was not rewritten.
    QTest::newRow("the file holds the change already: left as it is")
        << QByteArray() << QByteArray("[Event/a]\nAction=Popup\n") << event << false
        << QStringLiteral("Popup|Logfile") << QByteArray("[Event/a]\nAction=Logfile|Popup\njunk\n")
        << QByteArray("[Event/a]\nAction=Logfile|Popup\njunk\n");
    // An empty result is written as an empty value. Removing the line instead would bring back
    // whatever lies beneath.
    QTest::newRow("every action unticked")
        << QByteArray() << QByteArray("[Event/a]\nAction=Sound|Popup\n") << event << false
        << QStringLiteral("") << QByteArray() << QByteArray("[Event/a]\nAction=\n");
    // The file no longer has the event, so the change "add Logfile" is applied to what is now in
    // effect: the installed Popup|Taskbar.
    QTest::newRow("the other reverted the event: merged with the installed actions")
        << QByteArray("[Event/a]\nAction=Popup|Taskbar\n") << QByteArray("[Event/a]\nAction=Sound\n") << event
        << false << QStringLiteral("Sound|Logfile") << QByteArray("[Other]\nk=v\n")
        << QByteArray("[Other]\nk=v\n\n[Event/a]\nAction=Popup|Logfile|Taskbar\n");
    // After the revert the shown value is the installed Popup, and the change is "add TTS". The
    // Sound|Taskbar still in the file belongs to what was reverted and is not merged in.
    QTest::newRow("after our revert to the defaults the user's actions no longer count")
        << QByteArray("[Event/a]\nAction=Popup\n") << QByteArray("[Event/a]\nAction=Sound|Taskbar\n") << event
        << true << QStringLiteral("Popup|TTS") << QByteArray() << QByteArray("[Event/a]\nAction=Popup|TTS\n");
    // The context has no line of its own at load or at flush. So the change "add Sound" is applied
    // to the event's value as it is in the file by then, Popup|Taskbar, and the result is stored
    // in the context alone.
    QTest::newRow("a context without actions of its own inherits the event's, as the file holds them")
        << QByteArray("[Event/a]\nAction=Popup\n") << QByteArray() << context << false
        << QStringLiteral("Sound|Popup") << QByteArray("[Event/a]\nAction=Popup|Taskbar\n")
        << QByteArray(
               "[Event/a]\nAction=Popup|Taskbar\n\n[Event/a/account/work]\nAction=Sound|Popup|Taskbar\n");
}

void TestPrefstore::nameSetMerge()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, userAtLoad);
    QFETCH(QString, group);
    QFETCH(bool, revertFirst);
    QFETCH(QString, written);
    QFETCH(QByteArray, userAtFlush);
    QFETCH(QByteArray, expected);

    XdgSandbox sandbox;
    const QString source
        = XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/app.brellrc"), installed);
    // A null value means that the file is not there, which differs from an empty file.
    if (!userAtLoad.isNull())
        XdgSandbox::writeFile(userPath(sandbox), userAtLoad);
    Prefstore store(UserFile);
    store.addConfigSources({ source });
    PrefstoreGroup edited(&store, group);
    // Comes before the value is read below, so that the edit starts from what shows after the
    // revert.
    if (revertFirst)
        edited.revertToDefaults();
    // The group whose value counts where the edited one has none. The event itself has no such
    // group, hence the null string.
    const QString inherited = group == QLatin1String("Event/a") ? QString() : QStringLiteral("Event/a");
    QString loaded = edited.readEntry("Action", nullptr);
    if (loaded.isNull())
        loaded = PrefstoreGroup(&store, inherited).readEntry("Action", nullptr);
    // The loaded value is passed along because the merge needs to know what the edit started from.
    // Without it, a name already there could not be told from one just added.
    edited.writeNameSetEntry(QStringLiteral("Action"), written, loaded, Actions, inherited);
    // Until the flush the edit reads as written.
    QCOMPARE(edited.readEntry("Action", nullptr), written);
    // Takes the place of another program's save between the edit and the flush. A null value
    // leaves the file as it was.
    if (!userAtFlush.isNull())
        XdgSandbox::writeFile(userPath(sandbox), userAtFlush);

    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), expected);
    // Then as the file holds it.
    Prefstore fresh(UserFile);
    fresh.addConfigSources({ source });
    // After the flush the edited store has to give up its written text for the merged one, and so
    // agrees with a store that never saw the edit.
    QCOMPARE(edited.readEntry("Action", nullptr), PrefstoreGroup(&fresh, group).readEntry("Action", nullptr));
}

void TestPrefstore::failedFlush_data()
{
    QTest::addColumn<bool>("folderIsAFile");

    // Tests run as root, where a read-only mode does not stop writes. So the
    // write is made impossible in ways that hold for root too: the
    // configuration "folder" is a regular file, or the user's "file" is a
    // folder. (A lock held by a live writer fails only after 30 s.)
    QTest::newRow("configuration folder is a file") << true;
    QTest::newRow("user's file is a folder") << false;
}

void TestPrefstore::failedFlush()
{
    QFETCH(bool, folderIsAFile);
    XdgSandbox sandbox;
    const QString blocker = sandbox.root() + QStringLiteral("/blocker");
    QString path;
    if (folderIsAFile) {
        XdgSandbox::writeFile(blocker, "not a folder");
        // Points the configuration folder below a regular file. No folder can be created there,
        // not even by root.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + QStringLiteral("/config")));
        path = blocker + QStringLiteral("/config/") + UserFile;
    } else {
        path = userPath(sandbox);
        // Makes a folder with another one inside it where the settings file should be.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    }

    Prefstore store(UserFile);
    // The path is worked out although nothing can be written there; the messages below have to
    // name it.
    QCOMPARE(store.filePath(), path);
    PrefstoreGroup group(&store, QStringLiteral("Event/a"));
    group.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    {
        CategoryMessages warnings(Category);
        QVERIFY(!store.flush());
        // One warning for each failed flush, and it names the file, as the error string does.
        QCOMPARE(warnings.warnings().size(), 1);
        QVERIFY2(warnings.warnings().first().contains(path), qPrintable(warnings.warnings().first()));
        QVERIFY2(store.errorString().contains(path), qPrintable(store.errorString()));
    }
    // A failed save must not lose the edit: the store goes on reading the new value.
    QCOMPARE(group.readEntry("Action", nullptr), QStringLiteral("Popup"));

    // The change stayed pending: once the obstacle is gone it is written.
    if (folderIsAFile)
        QVERIFY(QFile::remove(blocker));
    else
        QVERIFY(QDir(path).removeRecursively());
    // No new edit is made before this flush, so the file can only get its content from the change
    // that was kept.
    QVERIFY(store.flush());
    // A flush that succeeds clears the error of the one before.
    QCOMPARE(store.errorString(), QString());
    QCOMPARE(XdgSandbox::readFile(path), QByteArray("[Event/a]\nAction=Popup\n"));
}

namespace {

// A small tmpfs of the test's own, for as long as it lives.
class SmallFileSystem
{
public:
    // A failure to mount is recorded instead of reported, so the test can skip where mounting is
    // not allowed. Callers check isMounted() before they use the path.
    explicit SmallFileSystem(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
            == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        // The destructor's body runs before the members are destroyed, so the file system is
        // detached before QTemporaryDir removes its folder. MNT_DETACH works even while a file
        // there is still open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const
    {
        return m_mounted;
    }
    QString error() const
    {
        return m_error;
    }
    QString path() const
    {
        return m_dir.path();
    }
    // Fills it up to that many free pages with a file at path; false when it cannot.
    bool fillUpTo(fsblkcnt_t pages, const QString &path) const
    {
        // Refuses when no more than the wanted number of blocks is free, as there would be nothing
        // to fill.
        struct statvfs info;
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0 || info.f_bavail <= pages)
            return false;
        QFile filler(path);
        const QByteArray page(int(info.f_bsize), 'f');
        // Unbuffered, so that every write reaches the file system at once and a failure shows in
        // the call that caused it.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        // The free count was taken once, before the loop. With 30 blocks free and 1 to leave, i
        // runs from 0 to 28 and 29 blocks are written.
        for (fsblkcnt_t i = 0; i + pages < info.f_bavail; ++i) {
            if (filler.write(page) != page.size())
                return false;
        }
        // Counts again afterwards, since the file system may use blocks for its own records. Only
        // an exact match counts as success, because the test depends on the number of blocks left.
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) == 0 && info.f_bavail == pages;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// The three properties that a rewritten file has to keep. ownerOf() fills them in and the tests
// compare them one by one.
struct FileOwner
{
    uint mode;
    uint user;
    uint group;
};

FileOwner ownerOf(const QString &path)
{
    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file's type. If the file cannot be examined all three fields are 0, which the tests' modes
    // never are.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return { 0, 0, 0 };
    return { uint(info.st_mode & 07777), uint(info.st_uid), uint(info.st_gid) };
}

} // namespace

void TestPrefstore::fullDisk_data()
{
    QTest::addColumn<int>("pagesBefore");
    QTest::addColumn<int>("pagesAfter");
    QTest::addColumn<int>("pagesLeft");

    // The lock file takes a page of those left. Where one is still free, the
    // new file's first write goes through in part, and the next one fails.
    QTest::newRow("a file of the same size, no room left") << 3 << 3 << 1;
    // Of the two free blocks the lock takes one, so the new file of four blocks gets a single one
    // before it fails. In the row above the lock takes the only free block, and the new file gets
    // none.
    QTest::newRow("a larger file, room for part of it") << 1 << 4 << 2;
}

void TestPrefstore::fullDisk()
{
    QFETCH(int, pagesBefore);
    QFETCH(int, pagesAfter);
    QFETCH(int, pagesLeft);
    // Mounting needs root, and a container may refuse it even then. Both cases skip the test
    // instead of failing it.
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root (the suite runs as root in CI)");
    SmallFileSystem disk("128k");
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(disk.error())));
    XdgSandbox sandbox;
    // Set after the sandbox, whose own configuration folder it has to replace, and before the
    // store works out its path.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
    // Hand-written lines that a rewrite keeps.
    QByteArray before = "# My notes.\n[Event/a]\nAction=Popup\n";
    // Each added line has 63 bytes, so the size ends just below a whole number of pages. For three
    // pages the loop stops once 12224 bytes are reached and cannot pass 12286, below the 12288 of
    // three full pages.
    while (before.size() < pagesBefore * 4096 - 64)
        before += "# " + QByteArray(60, 'n') + "\n";
    const QString path = XdgSandbox::writeFile(disk.path() + QLatin1Char('/') + UserFile, before);

    Prefstore store(UserFile);
    QCOMPARE(store.filePath(), path);
    PrefstoreGroup group(&store, QStringLiteral("Event/a"));
    group.writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    // Makes the new file larger by the wanted number of pages: (4 - 1) * 4096 = 12288 characters
    // in one row, none in the other, where the key is written with an empty value.
    const QString padding(qMax(0, (pagesAfter - pagesBefore) * 4096), QLatin1Char('p'));
    group.writeEntry(QStringLiteral("Padding"), padding);
    const QString filler = disk.path() + QStringLiteral("/filler");
    // The disk is filled only now, when the settings file is in place, so that the space left is
    // meant for the flush alone.
    QVERIFY(disk.fillUpTo(fsblkcnt_t(pagesLeft), filler));
    {
        CategoryMessages warnings(Category);
        QVERIFY(!store.flush());
        QCOMPARE(warnings.warnings().size(), 1);
        QCOMPARE(store.errorString(),
            QStringLiteral("cannot write %1: writing it failed: the disk is full").arg(path));
    }
    // The old content must be complete: the new one is prepared beside it and takes its place only
    // when fully written.
    QCOMPARE(XdgSandbox::readFile(path), before);
    // No half-written temporary file is left, nor the lock.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // As after any failed save, the change is still there to be read and to be written later.
    QCOMPARE(group.readEntry("Action", nullptr), QStringLiteral("Sound"));

    // With room again, the same change is written.
    QVERIFY(QFile::remove(filler));
    QVERIFY(store.flush());
    const QByteArray written = "Action=Sound\nPadding=" + padding.toLatin1();
    QByteArray after = before;
    // The new key goes directly below the group's last entry, ahead of the comment lines that fill
    // the file, so one replacement gives the whole expected text.
    after.replace("Action=Popup", written);
    QCOMPARE(XdgSandbox::readFile(path), after);
}

void TestPrefstore::fileSizeLimit()
{
    // The limit on the size of files a process writes (a shell's ulimit -f)
    // fails the write with EFBIG, in another process since it holds for all
    // of it; reported in the user's language.
    XdgSandbox sandbox;
    const QByteArray before = "[Event/a]\nAction=Popup\n";
    const QString path = XdgSandbox::writeFile(userPath(sandbox), before);
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The message is checked in German below, which shows that the reason of the failure is
    // translated along with the sentence around it.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--file-size-limit"), QStringLiteral("4096"), UserFile, QStringLiteral("Event/a"),
            QStringLiteral("Sound"), QStringLiteral("10000") });
    QVERIFY(writer.waitForFinished(20000));
    // By default the signal sent for a write beyond the limit ends a process. A normal exit with
    // code 1 means that the write failed as an error and was reported.
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()).trimmed(),
        QStringLiteral("die Datei %1 kann nicht geschrieben werden: das Schreiben ist fehlgeschlagen: "
                       "die Datei würde größer als erlaubt")
            .arg(path));
    QCOMPARE(XdgSandbox::readFile(path), before);
    // Only the settings file remains: the partly written temporary file and the lock are gone.
    QCOMPARE(QDir(sandbox.configHome()).entryList(QDir::Files | QDir::Hidden), QStringList { UserFile });
}

namespace {

// Puts something that is no settings file at path: false when it cannot.
bool makeOtherKindOfFile(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // The parent folder may not exist yet, for instance that of a description file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path + QStringLiteral("/inside"));
    if (kind == QLatin1String("link to /dev/zero"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address has a fixed size and needs room for a closing NUL, so a name that fills it
        // completely is refused. The structure starts out zeroed, which provides that NUL after
        // the copy.
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding creates the file. It stays in the folder after the descriptor is closed, so a
        // socket that nobody listens on is left behind.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    // Too large: sparse, so it costs no room.
    QFile file(path);
    // One byte over the limit, the smallest size that has to be refused.
    return file.open(QIODevice::WriteOnly) && file.resize(PrefstoreLargestFile + 1);
}

} // namespace

void TestPrefstore::otherKindsOfFile_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    const QStringList places { QStringLiteral("user's file"), QStringLiteral("system-wide file"),
        QStringLiteral("description file") };
    const QList<QPair<QString, QString>> kinds {
        { QStringLiteral("FIFO"), QStringLiteral("it is a FIFO (a named pipe), not a file") },
        { QStringLiteral("folder"), QStringLiteral("it is a folder") },
        { QStringLiteral("link to /dev/zero"), QStringLiteral("it is a device, not a file") },
        { QStringLiteral("socket"), QStringLiteral("it is a socket, not a file") },
        { QStringLiteral("file over 256 MiB"), QStringLiteral("it is larger than 256 MiB") },
    };
    // Combines each of the three places with each of the five kinds, which makes 15 rows.
    for (const QString &where : places) {
        for (const auto &kind : kinds)
            QTest::addRow("%s, %s", qPrintable(where), qPrintable(kind.first))
                << where << kind.first << kind.second;
    }
}

void TestPrefstore::otherKindsOfFile()
{
    QFETCH(QString, where);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    XdgSandbox sandbox;
    const QMap<QString, QString> paths {
        { QStringLiteral("user's file"), userPath(sandbox) },
        { QStringLiteral("system-wide file"), sandbox.configDir() + QLatin1Char('/') + UserFile },
        { QStringLiteral("description file"), sandbox.dataDir(0) + QStringLiteral("/tidings5/") + UserFile },
    };
    // The other two places get ordinary files, each with a key named after its place, such as
    // "description-file=1". A key that reads "1" later proves that its file was read.
    for (auto path = paths.constBegin(); path != paths.constEnd(); ++path) {
        if (path.key() == where)
            QVERIFY(makeOtherKindOfFile(kind, path.value()));
        else
            XdgSandbox::writeFile(path.value(), "[G]\n" + path.key().toUtf8().replace(' ', '-') + "=1\n");
    }
    const QString odd = paths.value(where);

    // Starts to collect before the store exists, because the files are read, and complained about,
    // while it is set up.
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    store.addConfigSources({ paths.value(QStringLiteral("description file")) });
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().first().contains(odd) && warnings.warnings().first().contains(reason),
        qPrintable(warnings.warnings().first()));
    // It reads as empty, the others as they are.
    PrefstoreGroup group(&store, QStringLiteral("G"));
    // The odd file has to count as empty without keeping the other two from being read.
    for (const QString &place : paths.keys()) {
        const QString key = QString(place).replace(QLatin1Char(' '), QLatin1Char('-'));
        QCOMPARE(group.readEntry(key, QStringLiteral("none")),
            place == where ? QStringLiteral("none") : QStringLiteral("1"));
    }

    // Saves go on beside it, but never replace it: such a save fails and
    // keeps the change.
    warnings.clear();
    group.writeEntry(QStringLiteral("new"), QStringLiteral("1"));
    const QFileInfo before(odd);
    // When the odd file is only read from, saving works as usual, since the user's own file is an
    // ordinary one.
    if (where != QLatin1String("user's file")) {
        QVERIFY(store.flush());
        QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), QByteArray("[G]\nuser's-file=1\nnew=1\n"));
        return;
    }
    QVERIFY(!store.flush());
    QCOMPARE(warnings.warnings().size(), 1);
    // The error names the file and the same reason as the warning given when it was read.
    QVERIFY2(store.errorString().startsWith(QStringLiteral("cannot write %1: %2").arg(odd, reason)),
        qPrintable(store.errorString()));
    QVERIFY(store.hasPendingChanges());
    QCOMPARE(group.readEntry("new", nullptr), QStringLiteral("1"));
    const QFileInfo after(odd);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
}

void TestPrefstore::lockNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("it is a folder");
    QTest::newRow("FIFO") << QStringLiteral("FIFO")
                          << QStringLiteral("it is a FIFO (a named pipe), not a file");
}

void TestPrefstore::lockNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    XdgSandbox sandbox;
    const QString lockPath = userPath(sandbox) + QStringLiteral(".lock");
    // A folder or a pipe has the lock's name, so a lock file can neither be created there nor be
    // judged by its content.
    QVERIFY(makeOtherKindOfFile(kind, lockPath));
    Prefstore store(UserFile);
    PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));

    // No writer can ever take it: no wait for one.
    CategoryMessages warnings(Category);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!store.flush());
    // A wait for another writer would last up to the full timeout. Staying below a third of it
    // shows that the flush gave up early, with some room for a slow machine.
    QVERIFY2(
        timer.elapsed() < PrefstoreLock::WriterTimeoutMs / 3, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(warnings.warnings().size(), 1);
    QCOMPARE(store.errorString(),
        QStringLiteral("cannot write %1: its lock file %2 cannot be used: %3")
            .arg(userPath(sandbox), lockPath, reason));
    // Without the lock nothing may be written, not even a file that did not exist before.
    QVERIFY(!QFile::exists(userPath(sandbox)));

    // Once it is gone, the change is written.
    QVERIFY(kind == QLatin1String("folder") ? QDir(lockPath).removeRecursively() : QFile::remove(lockPath));
    // The store is the same one, and its change was kept through the failure.
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), QByteArray("[G]\nk=v\n"));
}

void TestPrefstore::lockHolderName()
{
    // A program's name goes into the reason as it is, also with a "%1" in
    // it. A lock names the program by the file it runs.
    XdgSandbox sandbox;
    // A copy under this name is needed because the lock names a program by its executable.
    const QString program = sandbox.root() + QStringLiteral("/w%1x");
    QVERIFY(QFile::copy(QStringLiteral(PREFSTORE_WRITER), program));
    QProcess holder;
    holder.start(program, { QStringLiteral("--hold"), UserFile });
    // The helper prints a line once it holds the lock. Without waiting for it the check below
    // could come too early and find the lock free.
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    const QString lockPath = userPath(sandbox) + QStringLiteral(".lock");
    PrefstoreLock lock(lockPath);
    // With a wait of 0 the attempt fails at once while the helper is alive.
    QVERIFY(!lock.acquire(0));
    QVERIFY(lock.isHeldElsewhere());
    const QString who = QStringLiteral("w%1x, process ") + QString::number(holder.processId());
    QCOMPARE(lock.holder(), who);
    // Both values go in with one call of arg(). Two calls in a row would take the "%1" inside the
    // program's name for a placeholder.
    QCOMPARE(
        lock.errorString(), QStringLiteral("another program (%1) holds its lock file %2").arg(who, lockPath));
    holder.kill();
    QVERIFY(holder.waitForFinished());
}

namespace {

// Sets an environment variable (null: unsets it) for as long as it lives.
class EnvironmentVariable
{
public:
    // The old value is saved by the initialisers, which run before the body changes the variable.
    EnvironmentVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        set(value, !value.isNull());
    }
    ~EnvironmentVariable()
    {
        set(m_saved, m_wasSet);
    }
    // A copy would restore the variable a second time, perhaps after someone else has set it.
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    void set(const QByteArray &value, bool isSet)
    {
        // Set to an empty value and not set at all are different states, and a program can tell
        // them apart, so both have to be restored exactly.
        if (isSet)
            qputenv(m_name, value);
        else
            qunsetenv(m_name);
    }

    // Only the pointer is kept, so the name has to outlive the object. The callers pass string
    // literals.
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

void TestPrefstore::userFolder_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    // Below the sandbox's root; null for none.
    QTest::addColumn<QString>("folder");

    // Null unsets a variable, while QByteArray("") sets it to an empty value. The first two rows
    // differ only in that and expect the same result.
    const QByteArray unset;
    QTest::newRow("neither set") << unset << unset << QString();
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << QString();
    // A relative folder is ignored, as the XDG base directory rules demand; otherwise the place of
    // the file would depend on the folder the program was started in.
    QTest::newRow("relative XDG_CONFIG_HOME, no HOME") << QByteArray("config") << unset << QString();
    QTest::newRow("relative HOME") << unset << QByteArray("home") << QString();
    QTest::newRow("absolute XDG_CONFIG_HOME, no HOME")
        << QByteArray("<root>/config") << unset << QStringLiteral("/config");
    // With HOME alone the settings go to .config below it, the default of the same rules. The text
    // "<root>" stands in until the sandbox exists and its path is known.
    QTest::newRow("absolute HOME") << unset << QByteArray("<root>/home") << QStringLiteral("/home/.config");
    QTest::newRow("relative XDG_CONFIG_HOME, absolute HOME")
        << QByteArray("config") << QByteArray("<root>/home") << QStringLiteral("/home/.config");
}

void TestPrefstore::userFolder()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, folder);
    XdgSandbox sandbox;
    const QByteArray root = QFile::encodeName(sandbox.root());
    // Both variables are set after the sandbox has set its own and before the store looks at them.
    // A null value must stay null, as it decides between setting and unsetting.
    const EnvironmentVariable configHomeVariable(
        "XDG_CONFIG_HOME", configHome.isNull() ? configHome : QByteArray(configHome).replace("<root>", root));
    const EnvironmentVariable homeVariable(
        "HOME", home.isNull() ? home : QByteArray(home).replace("<root>", root));
    // A name of its own, in case it lands where it must not.
    const QString file = QStringLiteral("tst_prefstore-%1.brellrc").arg(QCoreApplication::applicationPid());
    // A null path means that no folder can be found, and then the store must report exactly that
    // instead of making up a place.
    const QString path = folder.isNull() ? QString() : sandbox.root() + folder + QLatin1Char('/') + file;

    Prefstore store(file);
    QCOMPARE(store.filePath(), path);
    PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    CategoryMessages warnings(Category);
    if (!path.isNull()) {
        QVERIFY(store.flush());
        QCOMPARE(XdgSandbox::readFile(path), QByteArray("[G]\nk=v\n"));
        return;
    }
    // Without a folder the edit is accepted, but the flush fails, gives a single warning and keeps
    // the change.
    QVERIFY(!store.flush());
    QCOMPARE(warnings.warnings().size(), 1);
    QCOMPARE(store.errorString(),
        QStringLiteral(
            "cannot write %1: neither XDG_CONFIG_HOME nor HOME names an absolute folder for the settings")
            .arg(file));
    QVERIFY(store.hasPendingChanges());
    // Without a path there is no lock path either; a lock made from the bare ending would land in
    // the current folder.
    QCOMPARE(store.lockPath(), QString());
    // The places a careless join of an empty folder and the name would lead to: the root of the
    // file system and the current folder.
    for (const QString &wrong :
        QStringList { QStringLiteral("/.config/") + file, file, file + QStringLiteral(".lock"),
            QStringLiteral("config/") + file, QStringLiteral("/.config/") + file + QStringLiteral(".lock") })
        QVERIFY2(!QFile::exists(wrong), qPrintable(wrong));
}

void TestPrefstore::keepsModeAndOwner_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("otherOwner");

    QTest::newRow("0640") << 0640u << false;
    // Replacing a file by renaming another over it needs write permission on the folder, not on
    // the file, so a read-only file can be saved and has to come out read-only again.
    QTest::newRow("read-only 0444") << 0444u << false;
    QTest::newRow("group-writable 0664") << 0664u << false;
    // Only root can give a file away, so this case skips for other users.
    QTest::newRow("0600 of another user and group, written by root") << 0600u << true;
}

void TestPrefstore::keepsModeAndOwner()
{
    QFETCH(uint, mode);
    QFETCH(bool, otherOwner);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("giving a file another owner needs root");
    XdgSandbox sandbox;
    const QString path = XdgSandbox::writeFile(userPath(sandbox), "[Event/a]\nAction=Popup\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
    // Any numbers will do: the ids need not belong to an existing user or group.
    if (otherOwner)
        QVERIFY(::chown(QFile::encodeName(path).constData(), 12345, 12346) == 0);
    const FileOwner before = ownerOf(path);

    Prefstore store(UserFile);
    PrefstoreGroup(&store, QStringLiteral("Event/a"))
        .writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    CategoryMessages warnings(Category);
    QVERIFY(store.flush());
    // Keeping mode and owner is the normal case and gives no warning, unlike the rewrite in place
    // in otherUsersFile().
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(XdgSandbox::readFile(path), QByteArray("[Event/a]\nAction=Sound\n"));
    const FileOwner after = ownerOf(path);
    // Compared with what the file had before, not with the row's mode, so the comparison covers
    // the owner and group too.
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(after.user, before.user);
    QCOMPARE(after.group, before.group);
}

void TestPrefstore::otherUsersFile()
{
    // Someone else's file that we may write: a new file could not get its
    // owner, so it is rewritten where it is.
    if (::geteuid() != 0)
        QSKIP("writing as another user needs root");
    XdgSandbox sandbox;
    // The helper runs as another user. It has to pass through the sandbox's root and to create its
    // lock in the configuration folder, so both are opened up for it.
    QVERIFY(::chmod(QFile::encodeName(sandbox.root()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(sandbox.configHome()).constData(), 0777) == 0);
    const QString path = XdgSandbox::writeFile(userPath(sandbox), "# Shared.\n[Shared]\nold=1\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

    QProcess writer;
    // The arguments ask for two keys with the beginning "new" in the group "Shared", which become
    // new0=0 and new1=1 below.
    writer.start(QStringLiteral(PREFSTORE_WRITER),
        { QStringLiteral("--as-nobody"), UserFile, QStringLiteral("Shared"), QStringLiteral("new"),
            QStringLiteral("2") });
    QVERIFY(writer.waitForFinished(20000));
    const QByteArray errors = writer.readAllStandardError();
    QCOMPARE(writer.exitCode(), 0);
    // The helper has to say that it took this way, since rewriting in place gives up the
    // protection that a rename offers against a half-written file.
    QVERIFY2(errors.contains("rewriting it in place"), errors.constData());
    QCOMPARE(XdgSandbox::readFile(path), QByteArray("# Shared.\n[Shared]\nold=1\nnew0=0\nnew1=1\n"));
    const FileOwner after = ownerOf(path);
    // Mode and owner are still those of root's file. A file that had been replaced would belong to
    // the helper's user instead.
    QCOMPARE(after.mode, 0666u);
    QCOMPARE(after.user, 0u);
    QCOMPARE(after.group, 0u);
}

void TestPrefstore::handEditedFile()
{
    XdgSandbox sandbox;
    // Entries before any group, comments of both kinds, a line that is no
    // entry, Latin-1 bytes, a byte-order mark, CRLF line breaks, odd spacing,
    // and a last line without a line break.
    const QByteArray before = "\xef\xbb\xbf# my notes\n"
                              "Global=1\n"
                              "\n"
                              "; a comment of another kind\n"
                              "[Event/online]\r\n"
                              "Action = Sound \r\n"
                              "Name=Online\r\n"
                              "Name[de]=Verbunden\r\n"
                              "this line has no equals sign\r\n"
                              "Sound=caf\xe9.oga\r\n"
                              "\r\n"
                              "# about the next group\n"
                              "[Event/message]\n"
                              "Comment=Gr\xfc\xdf Gott\n"
                              "Execute=notify-send";
    XdgSandbox::writeFile(userPath(sandbox), before);
    {
        CategoryMessages warnings(Category);
        Prefstore store(UserFile);
        PrefstoreGroup online(&store, QStringLiteral("Event/online"));
        PrefstoreGroup message(&store, QStringLiteral("Event/message"));
        online.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
        // Takes the German variant away as well, although only the plain key is named: "Name[de]"
        // is missing from the expected lines.
        online.revertToDefault(QStringLiteral("Name"));
        online.writeEntry(QStringLiteral("Logfile"), QStringLiteral("/tmp/log"));
        message.writeEntry(QStringLiteral("Action"), QStringLiteral("Taskbar"));
        // The null name stands for the entries before any header. The new one goes directly below
        // "Global=1", ahead of the blank line and the comment.
        PrefstoreGroup(&store, QString()).writeEntry(QStringLiteral("Second"), QStringLiteral("2"));
        PrefstoreGroup(&store, QStringLiteral("Event/new")).writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));
        QVERIFY(store.flush());
    }
    // A changed line keeps its own line break but loses its odd spacing. New lines end in "\n",
    // like the file's first line, even between CRLF neighbours, and the last line gains a break
    // because another follows it. Bytes that are not valid UTF-8 stay as they were.
    const QList<QByteArray> expected{
        "\xef\xbb\xbf# my notes\n",
        "Global=1\n",
        "Second=2\n",
        "\n",
        "; a comment of another kind\n",
        "[Event/online]\r\n",
        "Action=Popup\r\n",
        "this line has no equals sign\r\n",
        "Sound=caf\xe9.oga\r\n",
        "Logfile=/tmp/log\n",
        "\r\n",
        "# about the next group\n",
        "[Event/message]\n",
        "Comment=Gr\xfc\xdf Gott\n",
        "Execute=notify-send\n",
        "Action=Taskbar\n",
        "\n",
        "[Event/new]\n",
        "Action=TTS\n",
    };
    QList<QByteArray> lines;
    const QByteArray after = XdgSandbox::readFile(userPath(sandbox));
    // Splits after each line break and keeps it with its line, so that a wrong break shows in the
    // list; a last line without one is taken up to the end.
    for (int start = 0; start < after.size();) {
        const int end = after.indexOf('\n', start);
        const int next = end < 0 ? after.size() : end + 1;
        lines.append(after.mid(start, next - start));
        start = next;
    }
    QCOMPARE(lines, expected);
}

void TestPrefstore::rewrite_data()
{
    QTest::addColumn<QByteArray>("before");
    // "group|key|value" writes, "group|key" reverts.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QByteArray>("after");

    // The changes most rows share: set b to X, add a new key n, or revert b.
    const QStringList writeB{QStringLiteral("G|b|X")};
    const QStringList newKey{QStringLiteral("G|n|v")};
    const QStringList revertB{QStringLiteral("G|b")};
    QTest::newRow("changed key in place") << QByteArray("[G]\na=1\nb=2\nc=3\n") << writeB
                                          << QByteArray("[G]\na=1\nb=X\nc=3\n");
    QTest::newRow("changed key keeps its line break") << QByteArray("[G]\r\nb=2\r\nc=3") << writeB
                                                      << QByteArray("[G]\r\nb=X\r\nc=3");
    // The variants of the old value would hide the new one in their language, so they go. The key
    // is written once, at the first line that belonged to it.
    QTest::newRow("changed key drops its variants where they stand")
        << QByteArray("[G]\nb[de]=zwei\na=1\nb=2\n") << writeB << QByteArray("[G]\nb=X\na=1\n");
    // The same key stands in both sections of the group. The first line takes the new value and
    // the second goes, and its emptied section header with it.
    QTest::newRow("changed key written twice in the file") << QByteArray("[G]\nb=1\n[H]\nb=0\n[G]\nb=2\n")
                                                           << writeB << QByteArray("[G]\nb=X\n[H]\nb=0\n");
    // The line already says "X" once its blanks are trimmed, so it stays as it was, spacing
    // included.
    QTest::newRow("value it already holds leaves the line")
        << QByteArray("[G]\nb = X \n") << writeB << QByteArray("[G]\nb = X \n");
    // The blank line and the comment belong to what follows, so the new key goes above them,
    // straight after the last entry.
    QTest::newRow("new key after the group's last entry")
        << QByteArray("[G]\na=1\n\n# about H\n[H]\nx=1\n") << newKey
        << QByteArray("[G]\na=1\nn=v\n\n# about H\n[H]\nx=1\n");
    // A group with two sections grows in the later one.
    QTest::newRow("new key in the group's last section")
        << QByteArray("[G]\na=1\n[H]\nx=1\n[G]\nb=2\n") << newKey << QByteArray("[G]\na=1\n[H]\nx=1\n[G]\nb=2\nn=v\n");
    QTest::newRow("new key after a last line without line break") << QByteArray("[G]\na=1") << newKey
                                                                   << QByteArray("[G]\na=1\nn=v\n");
    // A carriage return alone is no complete line break. The missing "\n" is added behind it,
    // which turns it into CRLF before the new line begins.
    QTest::newRow("new key after a last line ending in CR") << QByteArray("[G]\na=1\r") << newKey
                                                            << QByteArray("[G]\na=1\r\nn=v\n");
    QTest::newRow("new key in the file's line breaks") << QByteArray("[G]\r\na=1\r\n") << newKey
                                                       << QByteArray("[G]\r\na=1\r\nn=v\r\n");
    // Without any entry to follow, the key goes directly below the header.
    QTest::newRow("new key in an empty group") << QByteArray("[G]\n\n[H]\n") << newKey
                                               << QByteArray("[G]\nn=v\n\n[H]\n");
    // A blank line sets the new group apart. The next row shows that one already there is used and
    // not doubled, and the one after it that an empty file gets none.
    QTest::newRow("new group at the end") << QByteArray("[G]\na=1\n") << QStringList{QStringLiteral("N|k|v")}
                                          << QByteArray("[G]\na=1\n\n[N]\nk=v\n");
    QTest::newRow("new group after a blank last line") << QByteArray("[G]\na=1\n\n")
                                                       << QStringList{QStringLiteral("N|k|v")}
                                                       << QByteArray("[G]\na=1\n\n[N]\nk=v\n");
    QTest::newRow("new group in an empty file") << QByteArray() << QStringList{QStringLiteral("N|k|v")}
                                                << QByteArray("[N]\nk=v\n");
    QTest::newRow("reverted key with its variants") << QByteArray("[G]\na=1\nb=2\nb[de]=zwei\nc=3\n") << revertB
                                                    << QByteArray("[G]\na=1\nc=3\n");
    // The header and one blank line go with the group's last key, so that its neighbours are
    // parted by a single blank line as before.
    QTest::newRow("group emptied by a revert goes") << QByteArray("[A]\na=1\n\n[G]\nb=2\n\n[C]\nc=3\n") << revertB
                                                    << QByteArray("[A]\na=1\n\n[C]\nc=3\n");
    // The first section is now empty, yet its header stays: the group still has entries further
    // down, and without the header it would be listed after H.
    QTest::newRow("emptied first section keeps the group's place")
        << QByteArray("[G]\nb=2\n[H]\nx=1\n[G]\nc=3\n") << revertB << QByteArray("[G]\n[H]\nx=1\n[G]\nc=3\n");
    // The same where H also appears before and after. Only the entry disappears, and each header
    // stays, empty ones too.
    QTest::newRow("emptied first section among an untouched group's sections")
        << QByteArray("[H]\nx=1\n[G]\nb=2\n[H]\ny=1\n[G]\nc=3\n[H]\n") << revertB
        << QByteArray("[H]\nx=1\n[G]\n[H]\ny=1\n[G]\nc=3\n[H]\n");
    // A comment inside the group is the user's own text, so the group stays although it has no
    // entry left.
    QTest::newRow("emptied group with a comment stays") << QByteArray("[G]\n# mine\nb=2\n") << revertB
                                                        << QByteArray("[G]\n# mine\n");
    QTest::newRow("entries before any group stay there")
        << QByteArray("a=1\n[G]\nb=2\n") << QStringList{QStringLiteral("|a|X"), QStringLiteral("|n|v")}
        << QByteArray("a=X\nn=v\n[G]\nb=2\n");
    // The new entry goes to the very beginning, but behind the byte-order mark, which counts as
    // such only as the first bytes of the file.
    QTest::newRow("first entry before any group") << QByteArray("\xef\xbb\xbf# top\n[G]\nb=2\n")
                                                  << QStringList{QStringLiteral("|n|v")}
                                                  << QByteArray("\xef\xbb\xbfn=v\n# top\n[G]\nb=2\n");
    // Removing the first line moves a key that begins with these three bytes to the start of the
    // file, where they would be read as a byte-order mark and be lost from the key. A real mark
    // written in front prevents that.
    QTest::newRow("U+FEFF of a line that comes to begin the file")
        << QByteArray("a=1\n\xef\xbb\xbf=2\n") << QStringList{QStringLiteral("|a")}
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf=2\n");
    // The lines that are no entries, and the byte that is no valid UTF-8, are copied as they are.
    QTest::newRow("untouched keys, odd lines and foreign bytes")
        << QByteArray("[G]\njunk\nv=caf\xe9\nb=2\n;x\n[H\nk=1\n") << writeB
        << QByteArray("[G]\njunk\nv=caf\xe9\nb=X\n;x\n[H\nk=1\n");
    // Blanks at the ends become \s, a leading "#" and an equals sign in a key get a backslash, and
    // a line break in a value becomes \n.
    QTest::newRow("new and changed names escaped")
        << QByteArray("[G]\nb=2\n") << QStringList{QStringLiteral("G|b| x "), QStringLiteral("G|#k=|a\nb")}
        << QByteArray("[G]\nb=\\sx\\s\n\\#k\\==a\\nb\n");
    // Keys are compared by their decoded names, so the escaped line is found and changed in place.
    // The names stay as they were spelled, and only the values are new.
    QTest::newRow("changed names escaped or beyond ASCII in the file")
        << QByteArray("[G]\n\\#k\\==1\nk\xc3\xbc=2\n")
        << QStringList{QStringLiteral("G|#k=|X"), QStringLiteral("G|k\u00fc|Y \u00fc\t")}
        << QByteArray("[G]\n\\#k\\==X\nk\xc3\xbc=Y \xc3\xbc\\t\n");
    // More changes than a group's lines are compared with one by one.
    QByteArray manyBefore = "[G]\n";
    QByteArray manyAfter = "[G]\n";
    QStringList manyChanges;
    for (int i = 0; i < 12; ++i) {
        manyBefore += "k" + QByteArray::number(i) + "=old\n";
        // Leaves out every fourth key, so k3, k7 and k11 keep "old" and the other nine change.
        // This checks that the lookup for many changes does not touch keys in between.
        if (i % 4 != 3) {
            manyChanges << QStringLiteral("G|k%1|new").arg(i);
            manyAfter += "k" + QByteArray::number(i) + "=new\n";
        } else {
            manyAfter += "k" + QByteArray::number(i) + "=old\n";
        }
    }
    QTest::newRow("many changes in one group") << manyBefore << manyChanges << manyAfter;
}

void TestPrefstore::rewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, after);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), before);
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    for (const QString &change : qAsConst(changes)) {
        const QStringList parts = change.split(QLatin1Char('|'));
        // Each change gets a handle of its own, but all go to one store and stay pending until the
        // single flush.
        PrefstoreGroup group(&store, parts.at(0));
        if (parts.size() == 3)
            group.writeEntry(parts.at(1), parts.at(2));
        else
            group.revertToDefault(parts.at(1));
    }
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), after);
}

void TestPrefstore::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("before");
    // "group|key|value" of every entry that must be read, before and after.
    QTest::addColumn<QStringList>("entries");

    // Behind a blank the bytes are no byte-order mark but a character of the key. Trimming must
    // not remove it, so two different keys result.
    QTest::newRow("key beginning with U+FEFF beside the plain key")
        << QByteArray("[G]\n \xef\xbb\xbfkey=v\nkey=w\n")
        << QStringList{QStringLiteral("G|\ufeffkey|v"), QStringLiteral("G|key|w")};
    QTest::newRow("variant of a key that is U+FEFF alone")
        << QByteArray("[G]\n \xef\xbb\xbf[de]=v\nafter=1\n") << QStringList{QStringLiteral("G|after|1")};
    QTest::newRow("group name beginning with U+FEFF") << QByteArray("[\xef\xbb\xbfG]\nk=v\n")
                                                      << QStringList{QStringLiteral("\ufeffG|k|v")};
    // The filler of 70000 bytes puts the line far into the file. Reading in pieces must not treat
    // the beginning of a later piece like the beginning of the file.
    QTest::newRow("U+FEFF beginning a line of a later stretch of the file")
        << (QByteArray("[G]\nfill=") + QByteArray(70000, 'x') + QByteArray("\n\xef\xbb\xbfkey=v\n"))
        << QStringList{QStringLiteral("G|\ufeffkey|v"), QStringLiteral("G|fill|") + QString(70000, QLatin1Char('x'))};
    // Only the first three bytes are the mark. The second set belongs to the key, in the entries
    // before any group.
    QTest::newRow("U+FEFF after the file's byte-order mark")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbfk=v\n[G]\nk=w\n")
        << QStringList{QStringLiteral("|\ufeffk|v"), QStringLiteral("G|k|w")};
}

void TestPrefstore::byteOrderMarks()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, entries);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), before);
    // Opens a store afresh for each call, so that it always reads the file as it is then.
    auto readsAll = [&entries]() {
        Prefstore store(UserFile);
        return holdsEntries(&store, entries);
    };
    QVERIFY(readsAll());
    {
        Prefstore store(UserFile);
        // Writes to an unrelated group, so the original bytes must all still be there, with the
        // new group behind them.
        PrefstoreGroup(&store, QStringLiteral("Other")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
        QVERIFY(store.flush());
    }
    QVERIFY(readsAll());
    QVERIFY(XdgSandbox::readFile(userPath(sandbox)).startsWith(before));

    // Written anew, such keys come back too, even as the file's first line.
    QVERIFY(QFile::remove(userPath(sandbox)));
    {
        // Builds the file from nothing. The last row's key then begins the first line, and its own
        // U+FEFF must not be taken for the file's mark.
        Prefstore store(UserFile);
        for (const QString &entry : qAsConst(entries)) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            PrefstoreGroup(&store, parts.at(0)).writeEntry(parts.at(1), parts.at(2));
        }
        QVERIFY(store.flush());
    }
    QVERIFY(readsAll());
}

void TestPrefstore::staleLock_data()
{
    QTest::addColumn<QByteArray>("content");

    // A null content asks for a real process that takes the lock and is killed. The other rows
    // write the lock file by hand.
    QTest::newRow("holder killed") << QByteArray();
    QTest::newRow("empty lock file") << QByteArray("");
    // The length is given because the bytes include a NUL, at which the plain constructor would
    // stop.
    QTest::newRow("unreadable lock file") << QByteArray("\xff\x00garbage", 9);
}

void TestPrefstore::staleLock()
{
    QFETCH(QByteArray, content);
    XdgSandbox sandbox;
    const QString lockPath = userPath(sandbox) + QStringLiteral(".lock");
    QProcess holder;
    if (content.isNull()) {
        // Killed while it holds the lock: the lock names a process that is gone.
        holder.start(QStringLiteral(PREFSTORE_WRITER), {QStringLiteral("--hold"), UserFile});
        // The line shows that the helper holds the lock, so killing it now is sure to leave the
        // lock file behind.
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFile::exists(lockPath));
    } else {
        // Killed after it made the lock file and before it wrote its id into it.
        XdgSandbox::writeFile(lockPath, content);
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        // Two seconds of age are more than the second that freshEmptyLock() shows being granted to
        // a new lock without an id.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-2), QFileDevice::FileModificationTime));
    }

    Prefstore store(UserFile);
    PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(store.flush());
    const qint64 elapsed = timer.elapsed();
    qInfo("stale lock taken over after %lld ms", elapsed);
    // The lock has to be recognised as left behind straight away; waiting out its grace time or
    // the writer timeout would take a second or more.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), QByteArray("[G]\nk=v\n"));
    // The flush removes the lock it took over, like one it made itself.
    QVERIFY(!QFile::exists(lockPath));
}

void TestPrefstore::freshEmptyLock()
{
    // A writer may be between making its lock and writing its id: such a
    // lock is left alone until no flush could take that long.
    XdgSandbox sandbox;
    const QString lockPath = XdgSandbox::writeFile(userPath(sandbox) + QStringLiteral(".lock"), QByteArray());
    // The time of creation is noted now, because the flush will remove the file.
    const QDateTime made = QFileInfo(lockPath).lastModified();
    Prefstore store(UserFile);
    PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QVERIFY(store.flush());
    // File times come from the kernel's coarse clock, up to a tick (10 ms
    // at most) behind the clock that the lock's age is taken by.
    const qint64 waited = made.msecsTo(QFileInfo(userPath(sandbox)).lastModified());
    // The settings file is written only after the wait, so the difference between the two file
    // times shows how long the lock was respected: a second, less 20 ms for the coarse clock.
    QVERIFY2(waited >= 1000 - 20, qPrintable(QString::number(waited)));
    QVERIFY(!QFile::exists(lockPath));
}

void TestPrefstore::staleTemporaries()
{
    XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QLatin1Char('/');
    XdgSandbox::writeFile(userPath(sandbox), "[G]\nk=0\n");
    // The name a save gives its temporary file, seen as it is made.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(notify >= 0);
    // Creation alone is watched. The rename that puts the new file in place is another kind of
    // event, so each save reports its lock and its temporary file.
    QVERIFY(::inotify_add_watch(notify, QFile::encodeName(sandbox.configHome()).constData(), IN_CREATE) >= 0);
    {
        Prefstore store(UserFile);
        PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("1"));
        QVERIFY(store.flush());
    }
    QByteArray events(64 * 1024, Qt::Uninitialized);
    // The save is over, so its events are already queued and one read gets them. Should there be
    // none, the non-blocking read fails at once and the count below shows it.
    const ssize_t got = ::read(notify, events.data(), size_t(events.size()));
    ::close(notify);
    QStringList made;
    for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events.constData() + at);
        made.append(QFile::decodeName(event->name));
        // The records differ in length: each one is a fixed head followed by a name of event->len
        // bytes, padding included.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    made.removeAll(UserFile + QStringLiteral(".lock"));
    QCOMPARE(made.size(), 1);
    const QString temporary = made.first();
    // The last six characters change from one save to the next. The rest is what the clean-up has
    // to recognise.
    const QString pattern = temporary.left(temporary.size() - 6);

    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // Makes a half-written file under the given name. When aged, its time is set an hour back,
    // since the clean-up must not take a file that another writer may still be filling.
    auto make = [&](const QString &name, bool aged) {
        const QString path = XdgSandbox::writeFile(folder + name, "[G]\nhalf");
        QFile file(path);
        return file.open(QIODevice::ReadWrite)
            && (!aged || file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    // Left by writers that died between writing and renaming.
    const QStringList stale { temporary, pattern + QStringLiteral("000000") };
    // Too young; of another length; another file's; and names the user may
    // have given files (one of them what the temporary files of other
    // programs are named like).
    const QStringList kept { pattern + QStringLiteral("111111"), pattern + QStringLiteral("00000"),
        temporary + QLatin1Char('0'), QStringLiteral("other.brellrc") + temporary.mid(UserFile.size()),
        UserFile + QStringLiteral(".BackUp"), UserFile + QStringLiteral(".aBcDeF"),
        UserFile + QStringLiteral(".bak"), UserFile + QLatin1Char('~') };
    for (const QString &name : stale)
        QVERIFY(make(name, true));
    // Only the first name is young, and it otherwise looks like a real temporary file. The others
    // are old, so only their names keep them from being removed.
    for (const QString &name : kept)
        QVERIFY(make(name, name != kept.first()));

    Prefstore store(UserFile);
    PrefstoreGroup(&store, QStringLiteral("G")).writeEntry(QStringLiteral("k"), QStringLiteral("2"));
    QVERIFY(store.flush());
    QStringList expected = kept + QStringList { UserFile };
    expected.sort();
    QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    present.sort();
    // The whole folder is compared, which also shows that this save left neither its lock nor a
    // temporary file of its own.
    QCOMPARE(present, expected);
}

void TestPrefstore::deletedStoreWritesNothing()
{
    XdgSandbox sandbox;
    // Junk that a rewrite would drop shows any rewrite.
    const QByteArray before = "# comment\n[Event/a]\nAction=Sound\njunk\n";
    XdgSandbox::writeFile(userPath(sandbox), before);
    CategoryMessages warnings(Category);
    // Allocated by hand so that the store can be deleted while its handles still exist.
    auto *store = new Prefstore(UserFile);
    auto *group = new PrefstoreGroup(store, QStringLiteral("Event/a"));
    auto *fresh = new PrefstoreGroup(store, QStringLiteral("Event/new"));
    // One change of each kind is left pending. Deleting the store drops them, since only flush()
    // writes.
    group->revertToDefault(QStringLiteral("Action"));
    fresh->writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    delete store;
    // Handles may outlive their store.
    delete group;
    delete fresh;
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), before);
    // No lock or temporary file either: the destructor does not even begin a save.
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
    // Succeeds without writing anything. The junk line would show a rewrite.
    QVERIFY(store.flush());
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)), before);

    // A missing folder stays missing too, until something is written.
    const QString nested = QStringLiteral("sub/folder/app.brellrc");
    // The name may hold folders. They are made when there is something to write, and not by
    // opening the store or by an empty flush.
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
        // The first change writes the value the file already has, and the second reverts a key the
        // user's file never had. Both are pending, yet the file would come out the same.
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
    // The revert has nothing to remove, so no empty file is made, and the source's value goes on
    // being read.
    QVERIFY(!QFileInfo::exists(userPath(sandbox)));
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("Event/a")).readEntry("Action", nullptr), QStringLiteral("Popup"));
}

void TestPrefstore::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // The first line with a problem, and how many have one.
    QTest::addColumn<QList<int>>("warnedLines");
    // "group|key|value" of every entry that must still be read.
    QTest::addColumn<QStringList>("entries");

    const QStringList aAndB{QStringLiteral("G|A|1"), QStringLiteral("G|B|2")};
    QTest::newRow("key without '='") << QByteArray("[G]\nA=1\njust a key\nB=2\n") << QList<int>{3} << aAndB;
    // A header without its closing bracket still opens group G, so the entries below it are not
    // lost.
    QTest::newRow("unclosed '['") << QByteArray("[G\nA=1\nB=2\n") << QList<int>{1} << aAndB;
    QTest::newRow("text after the header") << QByteArray("[G] junk\nA=1\nB=2") << QList<int>{1} << aAndB;
    // The byte that is no valid UTF-8 reads as U+FFFD and the rest of the value is kept. The line
    // counts as a problem, but not as unreadable.
    QTest::newRow("invalid UTF-8 in a value")
        << QByteArray("[G]\nA=1\nC=caf\xe9\nB=2\n") << QList<int>{3}
        << (aAndB + QStringList{QStringLiteral("G|C|caf\ufffd")});
    // The line break must not be swallowed as the missing second byte, or B would vanish with it.
    QTest::newRow("truncated UTF-8 sequence") << QByteArray("[G]\nA=1\nC=\xc3\nB=2\n") << QList<int>{3} << aAndB;
    // Built with bytes() because of the NUL bytes. The literal is split after \x7f, as the "E"
    // that follows would be read as one more hexadecimal digit.
    QTest::newRow("binary junk") << bytes("\x7f"
                                          "ELF\x02\x01\x00\x00\xff\xfe\x80\n[G]\nA=1\n\x00\x01\x02\nB=2\n")
                                 << QList<int> { 1, 2 } << aAndB;
    QTest::newRow("line of megabytes")
        << (QByteArray("[G]\nA=1\nLong=") + QByteArray(3 * 1024 * 1024, 'x') + QByteArray("\nB=2\n"))
        << QList<int>{3} << (aAndB + QStringList{QStringLiteral("G|Long|") + QString(3 * 1024 * 1024, QLatin1Char('x'))});
    QTest::newRow("megabytes without a line break")
        << (QByteArray("[G]\nA=1\nB=2\n") + QByteArray(2 * 1024 * 1024, '\xff')) << QList<int>{4} << aAndB;
    QTest::newRow("several problems, one warning with a count")
        << QByteArray("[G\nA=1\nnothing\n\xff\xff\n[H]x\nB=2\n") << QList<int> { 1, 4 }
        << QStringList { QStringLiteral("G|A|1"), QStringLiteral("H|B|2") };
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(17);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    // Thousands of bad lines: how many, the count says (-1: not known here).
    QTest::newRow("a megabyte of random bytes") << noise << QList<int> { 1, -1 } << QStringList();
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
    // Exists before the store, which reads the file and gives the warning while it is constructed.
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    // One warning at most, at the first bad line, with the count when there are more.
    QCOMPARE(warnings.warnings().size(), warnedLines.isEmpty() ? 0 : 1);
    if (!warnedLines.isEmpty()) {
        const QString message = warnings.warnings().constFirst();
        QVERIFY2(message.startsWith(
                     path + QLatin1Char(':') + QString::number(warnedLines.at(0)) + QLatin1Char(':')),
            qPrintable(message));
        // A row that lists only the line means a count of one, which value() supplies as the
        // default. In that case the message must not mention a number of lines.
        const int count = warnedLines.value(1, 1);
        if (count < 0)
            QVERIFY2(message.contains(QStringLiteral(" lines in all")), qPrintable(message));
        else
            QCOMPARE(message.contains(QStringLiteral("; %1 lines in all").arg(count)), count > 1);
    }
    QVERIFY(holdsEntries(&store, entries));

    // Writing keeps every group and key that could be read.
    PrefstoreGroup(&store, QStringLiteral("Written")).writeEntry(QStringLiteral("k"), QStringLiteral("v"));
    QVERIFY(store.flush());
    Prefstore fresh(UserFile);
    // Read again by another store after the rewrite, the entries rescued from the malformed file
    // must all still be there.
    QVERIFY(holdsEntries(&fresh, entries));
    QCOMPARE(PrefstoreGroup(&fresh, QStringLiteral("Written")).readEntry("k", nullptr), QStringLiteral("v"));
}

void TestPrefstore::crlfFile()
{
    XdgSandbox sandbox;
    LocaleEnvironment locale("C.UTF-8", QByteArray(), "de");
    XdgSandbox::writeFile(userPath(sandbox),
                          "# Written elsewhere.\r\n[Event/online]\r\nName = Online \r\nName[de]=Verbunden\r\n\r\n"
                          "Action=Sound|Popup\r\n[Event/message]\r\nContexts=group,account\r\nLast=\r\n");
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    QCOMPARE(store.groupNames(), (QStringList{QStringLiteral("Event/online"), QStringLiteral("Event/message")}));
    PrefstoreGroup online(&store, QStringLiteral("Event/online"));
    PrefstoreGroup message(&store, QStringLiteral("Event/message"));
    // The line break's carriage return is not part of the value, or "Verbunden" would not compare
    // equal.
    QCOMPARE(online.readEntry("Name", nullptr), QStringLiteral("Verbunden"));
    QCOMPARE(online.readEntry("Action", nullptr), QStringLiteral("Sound|Popup"));
    QCOMPARE(message.readEntry("Contexts", QStringList()), (QStringList{QStringLiteral("group"), QStringLiteral("account")}));
    // The value is nothing but the line's CR, so it has to read as empty. The fallback would show
    // if the key were taken as missing.
    QCOMPARE(message.readEntry(QStringLiteral("Last"), QStringLiteral("(missing)")), QString());
    QCOMPARE(warnings.warnings(), QStringList());

    {
        // Takes the language away within this block only, and the store opened here then reads the
        // plain "Name", without the blanks around it.
        LocaleEnvironment untranslated("C.UTF-8", QByteArray(), QByteArray());
        Prefstore plain(UserFile);
        QCOMPARE(PrefstoreGroup(&plain, QStringLiteral("Event/online")).readEntry("Name", nullptr),
                 QStringLiteral("Online"));
    }
    message.writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    QVERIFY(store.flush());
    // Every line but the new one stays as it was, line breaks included.
    QCOMPARE(XdgSandbox::readFile(userPath(sandbox)),
             QByteArray("# Written elsewhere.\r\n[Event/online]\r\nName = Online \r\nName[de]=Verbunden\r\n\r\n"
                        "Action=Sound|Popup\r\n[Event/message]\r\nContexts=group,account\r\nLast=\r\n"
                        "Action=Popup\r\n"));
}

void TestPrefstore::asciiEntryLines_data()
{
    QTest::addColumn<QByteArray>("line");
    // Whether the line takes the way for lines of ASCII without escapes.
    QTest::addColumn<bool>("asBytes");

    // True marks the entries that can be handled as bytes: ASCII throughout and without a
    // backslash. All other lines expect the count of the line after them alone.
    QTest::newRow("plain") << QByteArray("Key=Value") << true;
    QTest::newRow("blanks and tabs around") << QByteArray(" \tKey \t=\t Value \t") << true;
    QTest::newRow("empty value") << QByteArray("Key=") << true;
    QTest::newRow("empty key") << QByteArray("=Value") << true;
    QTest::newRow("equals signs in the value") << QByteArray("Key==a=b") << true;
    QTest::newRow("variant") << QByteArray("Name[de]=Hallo") << true;
    QTest::newRow("empty locale") << QByteArray("Name[]=x") << true;
    QTest::newRow("blanks around a variant") << QByteArray("Name [de_AT@x] = x") << true;
    // These odd bracket rows do not say what the right reading is. Both ways merely have to agree
    // on where the locale begins and ends, and on whether there is one.
    QTest::newRow("bracket closed early") << QByteArray("a[b]c]=v") << true;
    QTest::newRow("last bracket opens") << QByteArray("a[b[c]=v") << true;
    QTest::newRow("brackets the other way") << QByteArray("a]b[=v") << true;
    QTest::newRow("text after the locale") << QByteArray("Key[de]x=v") << true;
    QTest::newRow("CRLF") << QByteArray("Key=v\r") << true;
    // Longer than eight bytes, so a reader that looks at eight at a time has to go on to further
    // steps and a remainder.
    QTest::newRow("longer than a step") << QByteArray("SomewhatLongerKey=a value longer than eight bytes") << true;
    QTest::newRow("escape") << QByteArray("Key\\=x=v") << false;
    QTest::newRow("non-ASCII") << QByteArray("Key=caf\xc3\xa9") << false;
    // The first eight bytes of the value are plain digits and the other character follows them, so
    // a check that stops early would miss it.
    QTest::newRow("non-ASCII after eight bytes") << QByteArray("Key=12345678\xc3\xa9") << false;
    QTest::newRow("comment") << QByteArray("#Key=v") << false;
    // Begins with a bracket and has an equals sign too. It must not be counted as an entry of
    // plain ASCII.
    QTest::newRow("header look-alike") << QByteArray("[de]=x") << false;
    QTest::newRow("no equals sign") << QByteArray("just a key") << false;
    // Other lines make the same calls either way; only entries count.
    QTest::newRow("empty line") << QByteArray("") << false;
    QTest::newRow("blanks alone") << QByteArray(" \t \r") << false;
    QTest::newRow("comment with an escape") << QByteArray("  # a\\sb=c") << false;
    QTest::newRow("non-ASCII comment") << QByteArray("#caf\xc3\xa9") << false;
    QTest::newRow("header") << QByteArray("[Event/a b]") << false;
    QTest::newRow("header with blanks and CRLF") << QByteArray(" \t[H] \r") << false;
    QTest::newRow("empty header") << QByteArray("[]") << false;
    QTest::newRow("header without its end") << QByteArray("[Event/a") << false;
    QTest::newRow("text after the header") << QByteArray("[a]b") << false;
    QTest::newRow("bracket inside the header") << QByteArray("[a]]") << false;
    QTest::newRow("escape in the header") << QByteArray("[a\\]b]") << false;
}

void TestPrefstore::asciiEntryLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, asBytes);

    // Between other lines, so that the places of all three show.
    const QByteArray content = "[G]\n" + line + "\nAfter=1\n";
    // The run in which each entry is decoded as text serves as the reference for the other.
    LineRecorder asText(PrefstoreParser::AsciiEntries::AsText);
    asText.parse(content, QString());
    LineRecorder bytes(PrefstoreParser::AsciiEntries::AsBytes);
    bytes.parse(content, QString());
    QCOMPARE(bytes.lines, asText.lines);
    // Three recorded lines, for the header, the line in question and "After=1". Each input line
    // gives exactly one call, whatever it holds.
    QCOMPARE(bytes.lines.size(), 3);
    // The line of "After=1" always takes it.
    QCOMPARE(bytes.asciiEntries, asBytes ? 2 : 1);
    // In this mode the byte-wise way must not be taken at all, or the comparison would test it
    // against itself.
    QCOMPARE(asText.asciiEntries, 0);
}

void TestPrefstore::earlierStore_data()
{
    // How the source changes after the earlier store read it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unchanged") << QString() << QStringLiteral("Old");
    // Same name, same size and same file: only the times tell that the content is new.
    QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite") << QStringLiteral("New");
    // The name now leads to a different file of the same size, so the earlier store's copy must
    // not be used for it.
    QTest::newRow("replaced by another file") << QStringLiteral("replace") << QStringLiteral("New");
    QTest::newRow("removed") << QStringLiteral("remove") << QStringLiteral("(missing)");
    // The user's own file is read again whatever an earlier store holds.
    QTest::newRow("user's file rewritten") << QStringLiteral("user") << QStringLiteral("Mine");
}

void TestPrefstore::earlierStore()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    const QString source = XdgSandbox::writeFile(sandbox.root() + QStringLiteral("/source.brellrc"), "[G]\nName=Old\n");
    Prefstore earlier(UserFile);
    earlier.addConfigSources({source});
    // Makes the earlier store read the group before the source changes, so it holds a finished
    // result that the later one could wrongly take over.
    QCOMPARE(PrefstoreGroup(&earlier, QStringLiteral("G")).readEntry(QStringLiteral("Name"), QString()), QStringLiteral("Old"));

    if (change == QLatin1String("rewrite")) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Offset 9 is where the value begins: four bytes for "[G]" with its line break and five
        // for "Name=". "New" is as long as "Old", so the size stays the same.
        QVERIFY(file.seek(9));
        QCOMPARE(file.write("New"), 3);
    } else if (change == QLatin1String("replace")) {
        const QString other = XdgSandbox::writeFile(sandbox.root() + QStringLiteral("/other"), "[G]\nName=New\n");
        // Renaming over the source puts the other file in its place in one step, as programs that
        // save through a temporary file do.
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(source).constData()) == 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(source));
    } else if (change == QLatin1String("user")) {
        XdgSandbox::writeFile(userPath(sandbox), "[G]\nName=Mine\n");
    }

    // The earlier store is handed over for both the user's files and the sources. It is alive
    // throughout, and whatever is reused must still be current.
    Prefstore later(UserFile, Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation, &earlier);
    later.addConfigSources({source}, &earlier);
    QCOMPARE(PrefstoreGroup(&later, QStringLiteral("G")).readEntry(QStringLiteral("Name"), QStringLiteral("(missing)")), expected);
}

// A later store that takes a source from an earlier one, before either
// read its groups, parses them on its own: neither sees the other's.
void TestPrefstore::earlierStoreUnread()
{
    XdgSandbox sandbox;
    const QString source = XdgSandbox::writeFile(
        sandbox.root() + QStringLiteral("/source.brellrc"), "[G]\nName=g\n[H]\nName=h\n[G]\nMore=m\n");
    // No entry is read from the earlier store here, so its groups are still unparsed when the
    // later one takes the source over.
    Prefstore earlier(UserFile);
    earlier.addConfigSources({ source });
    Prefstore later(UserFile, Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation, &earlier);
    later.addConfigSources({ source }, &earlier);
    const QString name = QStringLiteral("Name");
    // The later store reads first. If the two shared the state of their parsing, the earlier one
    // would find its groups half done or already used up.
    for (Prefstore *store : { &later, &earlier }) {
        const PrefstoreGroup g(store, QStringLiteral("G"));
        const PrefstoreGroup h(store, QStringLiteral("H"));
        // H is read before G, against the order of the file, and G has a second section behind H
        // that must be found all the same.
        QCOMPARE(h.readEntry(name, QString()), QStringLiteral("h"));
        QCOMPARE(g.keyList(), (QStringList { name, QStringLiteral("More") }));
        QCOMPARE(g.readEntry(name, QString()), QStringLiteral("g"));
        QCOMPARE(h.keyList(), QStringList { name });
    }
}

void TestPrefstore::parsedOnDemand_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("group named again") << QByteArray("[A]\na=1\nb=2\n[B]\nx=1\n[A]\nb=3\nc=4\n");
    // The sections of A are spread over the file, one of them follows an empty group, and k is
    // given in the first, second and last.
    QTest::newRow("group named many times")
        << QByteArray("[A]\nk=1\n[B]\nk=2\n[A]\nk=3\nl=1\n[B]\n[A]\nm=1\n[A]\nk=4\n");
    QTest::newRow("empty group named again with lines") << QByteArray("[A]\n[B]\ny=1\n[A]\nx=1\n");
    QTest::newRow("variant in the group named again") << QByteArray("[A]\nName=x\n[A]\nName[de]=y\nName=z\n");
    // The entries before any header and those below the empty header "[]" belong to the same
    // nameless group, so they have to be brought together.
    QTest::newRow("entries before any header, empty header later")
        << QByteArray("# c\nk=1\n[A]\nx=1\n[]\nk=2\nm=3\n");
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbfk=1\n[A]\nx=1\n");
    // Bytes that are a mark at the start of the file belong to the key on a later line, also when
    // a group is parsed on its own from the middle of the content.
    QTest::newRow("byte-order mark's bytes beginning a later line")
        << QByteArray("[A]\n\xef\xbb\xbfk=1\nl=2\n");
    QTest::newRow("CRLF, escapes, beyond ASCII")
        << QByteArray("[A]\r\nName=caf\xc3\xa9\r\nName[de]=a\\sb\r\nk\\=e=v\r\n[B]\r\nName=caf\xc3\xa9\r\n");
    QTest::newRow("last header without a line break") << QByteArray("[A]\nx=1\n[B]");
    QTest::newRow("bad lines among the entries")
        << QByteArray("[A]\nnothing\nx=1\n\xff\n[B\ny=2\n[C] junk\nz=3");
    // When groups are read in reverse, the group before may not be parsed yet, so a value cannot
    // simply be taken over from it.
    QTest::newRow("values shared with the group before")
        << QByteArray("[A]\nAction=Popup\nSound=s\n[B]\nAction=Popup\nSound=t\n[C]\nAction=Popup\n");
}

// A layer that parses each group when it is first read holds what one that
// parses the whole file at once does, whatever the order groups are read in.
void TestPrefstore::parsedOnDemand()
{
    QFETCH(QByteArray, content);

    PrefstoreLayer whole;
    whole.parse(content, QString());
    QStringList groups = whole.groupNames();
    PrefstoreLayer onDemand;
    onDemand.parseOnDemand(content, QString());
    // The group names must be known before any group is parsed, in the same order.
    QCOMPARE(onDemand.groupNames(), groups);
    // Reverses the order in which the groups are first read from the layer that parses on demand.
    // The other one was complete before, so the order cannot affect it.
    std::reverse(groups.begin(), groups.end());
    QCOMPARE(dumpGroups(onDemand, groups), dumpGroups(whole, groups));
}

void TestPrefstore::printableAscii_data()
{
    // The lines of group G in the source, and in the user's file.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("printable");

    // Uses the blank and the tilde, the first and the last printable character of ASCII.
    QTest::newRow("printable") << QByteArray("Name=A name\nComment=~ all of it !\n") << QByteArray() << true;
    // A group without values has nothing that is not printable, so the answer is yes.
    QTest::newRow("no values") << QByteArray("# nothing\n") << QByteArray() << true;
    QTest::newRow("tab inside") << QByteArray("Name=a\tb\n") << QByteArray() << false;
    QTest::newRow("tab after eight bytes") << QByteArray("Name=12345678\tb\n") << QByteArray() << false;
    QTest::newRow("delete character") << QByteArray("Name=abc\x7f\n") << QByteArray() << false;
    // The literal is split because the "b" behind \x7f is a hexadecimal digit. The character
    // stands among others of the same eight bytes, where a check of eight at a time could overlook
    // it.
    QTest::newRow("delete character among eight bytes") << QByteArray("Name=a\x7f"
                                                                      "bcdefgh\n")
                                                        << QByteArray() << false;
    // The line in the file is printable throughout; its value, once the escape is resolved, holds
    // a line break. The answer is about the value.
    QTest::newRow("escaped line break") << QByteArray("Name=a\\nb\n") << QByteArray() << false;
    QTest::newRow("beyond ASCII") << QByteArray("Name=caf\xc3\xa9\n") << QByteArray() << false;
    // Variants count whatever language is set, since this one could be read under another.
    QTest::newRow("in a variant") << QByteArray("Name=a\nName[de]=\xc3\xa4\n") << QByteArray() << false;
    QTest::newRow("in the group named again")
        << QByteArray("Name=a\n[G]\nComment=a\\nb\n") << QByteArray() << false;
    QTest::newRow("in the user's file")
        << QByteArray("Name=a\n") << QByteArray("Comment=\xc3\xa4\n") << false;
    QTest::newRow("printable in both") << QByteArray("Name=a\n") << QByteArray("Comment=b\n") << true;
}

void TestPrefstore::printableAscii()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, user);
    QFETCH(bool, printable);

    XdgSandbox sandbox;
    // The second group holds a character beyond ASCII, so an answer that covered the whole file
    // instead of one group would be wrong for the first rows.
    const QString path = XdgSandbox::writeFile(
        sandbox.root() + QStringLiteral("/source.brellrc"), "[G]\n" + source + "[Other]\nName=\xc3\xa4\n");
    if (!user.isEmpty())
        XdgSandbox::writeFile(userPath(sandbox), "[G]\n" + user);
    Prefstore store(UserFile);
    store.addConfigSources({ path });
    const QString group = QStringLiteral("G");
    QCOMPARE(store.holdsOnlyPrintableAscii(group), printable);
    // Reading the group changes nothing, and neither does another group.
    PrefstoreGroup(&store, group).keyList();
    // Asked before and after the group was read, as the answer may come from the raw lines at
    // first and from the parsed ones later.
    QCOMPARE(store.holdsOnlyPrintableAscii(group), printable);
    QVERIFY(!store.holdsOnlyPrintableAscii(QStringLiteral("Other")));

    // A write may bring what the files do not hold, and stays known after the flush.
    PrefstoreGroup(&store, group).writeEntry(QStringLiteral("Written"), QStringLiteral("two\nlines"));
    QVERIFY(!store.holdsOnlyPrintableAscii(group));
    QVERIFY(store.flush());
    // The written value holds a line break, so the answer is no both while the change is pending
    // and once the store has it from the file.
    QVERIFY(!store.holdsOnlyPrintableAscii(group));
}

void TestPrefstore::pieceBoundaries_data()
{
    // Where the mebibyte at which files are read ends, from the start of the
    // line after the filler: inside its key, at its line break, at a CRLF's
    // two bytes, at the next header.
    QTest::addColumn<int>("shift");
    // The line's value: of ASCII alone, or with a character of two bytes
    // (as many bytes in all), which has the line decoded.
    QTest::addColumn<QByteArray>("value");

    // The shift says how many bytes of the line lie before the boundary. At -1 the boundary falls
    // before the filler's line break, at 0 before the line, at 4 behind "Key=", and at 19, with
    // the whole tail used up, the file is exactly one mebibyte long.
    for (const int shift : { -1, 0, 1, 4, 16, 17, 18, 19, 20 }) {
        QTest::addRow("boundary at %d", shift) << shift << QByteArray("Value");
        QTest::addRow("boundary at %d, non-ASCII", shift) << shift << QByteArray("V\xc3\xa4ue");
    }
}

void TestPrefstore::pieceBoundaries()
{
    QFETCH(int, shift);
    QFETCH(QByteArray, value);

    constexpr int Mebibyte = 1024 * 1024;
    const QByteArray head = "\xef\xbb\xbf[G]\nFiller=";
    // After the line come a blank line, another group and a last entry without a line break, so
    // that later shifts find something to cut as well.
    const QByteArray tail = "Key=" + value + "\r\n\n[H]\nA=1";
    // The line after the filler begins Mebibyte - shift bytes into the file.
    const int filler = Mebibyte - shift - head.size() - 1;
    const QByteArray content = head + QByteArray(filler, 'x') + "\n" + tail;
    // Makes sure the calculation puts the line where the row wants it. With shift 0 the head has
    // 14 bytes and the filler 1048561, and the line break completes the mebibyte.
    QCOMPARE(content.indexOf("Key="), Mebibyte - shift);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(userPath(sandbox), content);
    CategoryMessages warnings(Category);
    Prefstore store(UserFile);
    const PrefstoreGroup g(&store, QStringLiteral("G"));
    QCOMPARE(store.groupNames(), (QStringList { QStringLiteral("G"), QStringLiteral("H") }));
    // A line cut in two by mistake would show here as a key too many or one with a shortened name.
    QCOMPARE(g.keyList(), (QStringList { QStringLiteral("Filler"), QStringLiteral("Key") }));
    // The filler is nearly a mebibyte long, so the reader must keep hold of a line that fills
    // almost the whole first piece.
    QCOMPARE(g.readEntry(QStringLiteral("Filler"), QString()), QString(filler, QLatin1Char('x')));
    QCOMPARE(g.readEntry(QStringLiteral("Key"), QString()), QString::fromUtf8(value));
    QCOMPARE(PrefstoreGroup(&store, QStringLiteral("H")).readEntry(QStringLiteral("A"), QString()), QStringLiteral("1"));
    // Neither half of a line, nor half of a two-byte character at the boundary, may be reported as
    // malformed.
    QCOMPARE(warnings.warnings(), QStringList());
}

// Runs with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestPrefstore)
#include "tst_prefstore.moc"
