/*
 * Checks BrellConfigElement, which holds edits to one event group over a Prefstore and hands them
 * to that store on save(). Data flows from files written into an XdgSandbox, through a Prefstore,
 * into the element, and back to disk when the store is flushed. The sandbox comes first in each
 * test, before any store, and goes last, so stores never outlive their directory. Rows give edits
 * as "key=value" strings that splitAssignment() takes apart, and RecordingPrefstore logs what
 * save() really passes on. Fresh stores or raw file reads then confirm the result on disk.
 */
#include "xdgsandbox.h"

#include <brellconfigelement.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>

#include <QtTest>

namespace {

const QString UserFileName = NotificationFiles::settingsFileName(QStringLiteral("brellapp"));

// A real settings object that also records every write reaching it, in the
// order of the calls, as "group: key=value".
class RecordingPrefstore : public Prefstore
{
public:
    RecordingPrefstore()
        : Prefstore(UserFileName)
    {
    }

    // Grows over the whole life of the store and is never cleared, so comparisons after a second
    // save see the writes of both.
    QStringList writes;

protected:
    // Logs the write, then forwards it, so the store still behaves like a plain Prefstore and a
    // later flush() has the value to put on disk.
    void putEntry(const QString &group, const QString &key, const QString &value) override
    {
        writes.append(group + QStringLiteral(": ") + key + QLatin1Char('=') + value);
        Prefstore::putEntry(group, key, value);
    }
};

QString userFile(const XdgSandbox &sandbox)
{
    return sandbox.configHome() + QLatin1Char('/') + UserFileName;
}

// "key=value" into its two halves.
QPair<QString, QString> splitAssignment(const QString &assignment)
{
    // Only the first '=' splits, so a value may itself contain one. "Sound=" gives "Sound" and an
    // empty value. Without any '=' the index is -1 and both halves become the whole string, so
    // each row must supply the sign.
    const int equals = assignment.indexOf(QLatin1Char('='));
    return {assignment.left(equals), assignment.mid(equals + 1)};
}

} // namespace

class TestBrellConfigElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readEntry_data();
    void readEntry();
    void readIsNotCached();
    void save_data();
    void save();
    void twoEditorsOfOneEvent_data();
    void twoEditorsOfOneEvent();
    void groupOfQualifiedId_data();
    void groupOfQualifiedId();
    void outlivesItsSettings();
};

// An empty userFile means that no file is created. The edits are applied in list order before the
// read, and path is passed on as the second argument of readEntry().
void TestBrellConfigElement::readEntry_data()
{
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("path");
    QTest::addColumn<QString>("expected");

    const QByteArray withSound = "[Event/a]\nSound=/sounds/bell.wav\nLogfile=file:///var/log/a.log\n";

    // QString's comparison treats null and empty as equal, so the rows expecting QString() accept
    // either.
    QTest::newRow("fresh element, plain read") << QByteArray() << QStringList() << QStringLiteral("Sound")
                                               << false << QString();
    QTest::newRow("fresh element, path read") << QByteArray() << QStringList() << QStringLiteral("Sound")
                                              << true << QString();
    QTest::newRow("settings value, plain read") << withSound << QStringList() << QStringLiteral("Sound")
                                                << false << QStringLiteral("/sounds/bell.wav");
    QTest::newRow("settings value, path read") << withSound << QStringList() << QStringLiteral("Sound")
                                               << true << QStringLiteral("/sounds/bell.wav");
    // An edit to an empty value is still an edit: it must hide /sounds/bell.wav rather than fall
    // through to the settings.
    QTest::newRow("cached empty value wins, path read")
        << withSound << QStringList{QStringLiteral("Sound=")} << QStringLiteral("Sound") << true << QString();
    QTest::newRow("cached empty value wins, plain read")
        << withSound << QStringList{QStringLiteral("Sound=")} << QStringLiteral("Sound") << false << QString();
    // The value holds "$HOME", "~" and "%20", each of which would change if a path read expanded
    // or decoded what the element has cached.
    QTest::newRow("cached value read as a path comes back unchanged")
        << withSound << QStringList{QStringLiteral("Logfile=$HOME/~me/log%20file.txt")}
        << QStringLiteral("Logfile") << true << QStringLiteral("$HOME/~me/log%20file.txt");
    QTest::newRow("later edit replaces an earlier one")
        << withSound << QStringList{QStringLiteral("Sound=/a.wav"), QStringLiteral("Sound=/b.wav")}
        << QStringLiteral("Sound") << true << QStringLiteral("/b.wav");
    // The edit's value is the text "Sound", the same as the key being read, so the lookup has to
    // go by key and not by value.
    QTest::newRow("edit of another key leaves this one to the settings")
        << withSound << QStringList{QStringLiteral("Action=Sound")} << QStringLiteral("Sound") << false
        << QStringLiteral("/sounds/bell.wav");
}

void TestBrellConfigElement::readEntry()
{
    QFETCH(QByteArray, userFile);
    QFETCH(QStringList, edits);
    QFETCH(QString, key);
    QFETCH(bool, path);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    // The fetched variable hides the helper of the same name, hence the leading "::" on the call.
    if (!userFile.isEmpty())
        XdgSandbox::writeFile(::userFile(sandbox), userFile);
    Prefstore settings(UserFileName);
    BrellConfigElement element(NotificationGroups::eventGroupName(QStringLiteral("a")), &settings);
    for (const QString &edit : qAsConst(edits)) {
        const auto assignment = splitAssignment(edit);
        element.writeEntry(assignment.first, assignment.second);
    }

    // save() is never called here, so an edited value can only come from the element itself.
    QCOMPARE(element.readEntry(key, path), expected);
}

void TestBrellConfigElement::readIsNotCached()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(userFile(sandbox), "[Event/a]\nAction=Sound\n");
    Prefstore settings(UserFileName);
    BrellConfigElement element(NotificationGroups::eventGroupName(QStringLiteral("a")), &settings);
    QCOMPARE(element.readEntry(QStringLiteral("Action")), QStringLiteral("Sound"));

    // Changes the shared store behind the element's back, with no flush. The second read must give
    // "Popup"; an element that kept the "Sound" of its first read would fail.
    PrefstoreGroup(&settings, NotificationGroups::eventGroupName(QStringLiteral("a")))
        .writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));

    QCOMPARE(element.readEntry(QStringLiteral("Action")), QStringLiteral("Popup"));
}

// save() always installs Action=Popup and Sound=/installed.wav, and no TTS; the rows rely on these
// values. userContent is the user's own file on top, absent when empty, and expectedWrites covers
// all the saves together, in order.
void TestBrellConfigElement::save_data()
{
    QTest::addColumn<QByteArray>("userContent");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QStringList>("expectedWrites");

    const QByteArray none;
    QTest::newRow("only read: nothing written") << none << QStringList() << 1 << QStringList();
    QTest::newRow("ascending key order")
        << none << QStringList{QStringLiteral("TTS=%s"), QStringLiteral("Action=Sound"), QStringLiteral("Sound=/a.wav")}
        << 1
        << QStringList{QStringLiteral("Event/a: Action=Sound"), QStringLiteral("Event/a: Sound=/a.wav"),
                       QStringLiteral("Event/a: TTS=%s")};
    // 'E' (0x45) sorts before 'T' (0x54) and 'T' before 'e' (0x65). An order that ignored case
    // would put both spellings of the key ahead of TTS; they must also stay two separate keys.
    QTest::newRow("code-unit order puts upper case first")
        << none << QStringList{QStringLiteral("execute=/x"), QStringLiteral("TTS=%e"), QStringLiteral("Execute=/y")}
        << 1
        << QStringList{QStringLiteral("Event/a: Execute=/y"), QStringLiteral("Event/a: TTS=%e"),
                       QStringLiteral("Event/a: execute=/x")};
    // What counts is the last value against the current one, not whether the key was ever touched:
    // Popup to Sound and back to Popup leaves nothing to write.
    QTest::newRow("edited and back to the installed value: nothing written")
        << none << QStringList { QStringLiteral("Action=Sound"), QStringLiteral("Action=Popup") } << 1
        << QStringList();
    QTest::newRow("edited twice: written once, with the last value")
        << none << QStringList { QStringLiteral("Action=Sound"), QStringLiteral("Action=TTS") } << 1
        << QStringList { QStringLiteral("Event/a: Action=TTS") };
    QTest::newRow("empty value written") << none << QStringList{QStringLiteral("Sound=")} << 1
                                         << QStringList{QStringLiteral("Event/a: Sound=")};
    QTest::newRow("values equal to the installed ones: nothing written")
        << none << QStringList{QStringLiteral("Action=Popup"), QStringLiteral("Sound=/installed.wav")} << 1
        << QStringList();
    // TTS is in neither file, so it reads as empty and an empty edit changes nothing. The "Sound="
    // row above differs because there an installed value has to be overridden.
    QTest::newRow("missing key written as empty: nothing written") << none << QStringList{QStringLiteral("TTS=")}
                                                                   << 1 << QStringList();
    QTest::newRow("value equal to the user's: nothing written")
        << QByteArray("[Event/a]\nAction=Taskbar\n") << QStringList{QStringLiteral("Action=Taskbar")} << 1
        << QStringList();
    // The edit equals the installed value but not the effective one, Taskbar. Skipping the write
    // would leave Taskbar in force.
    QTest::newRow("installed value while the user's file holds another: written")
        << QByteArray("[Event/a]\nAction=Taskbar\n") << QStringList{QStringLiteral("Action=Popup")} << 1
        << QStringList{QStringLiteral("Event/a: Action=Popup")};
    // Two edits and two saves give four writes, so the element has to keep its edits after the
    // first save.
    QTest::newRow("saved twice writes the same again")
        << none << QStringList{QStringLiteral("TTS=%s"), QStringLiteral("Action=Sound")} << 2
        << QStringList{QStringLiteral("Event/a: Action=Sound"), QStringLiteral("Event/a: TTS=%s"),
                       QStringLiteral("Event/a: Action=Sound"), QStringLiteral("Event/a: TTS=%s")};
}

void TestBrellConfigElement::save()
{
    QFETCH(QByteArray, userContent);
    QFETCH(QStringList, edits);
    QFETCH(int, saves);
    QFETCH(QStringList, expectedWrites);

    XdgSandbox sandbox;
    const QByteArray installed = "[Event/a]\nAction=Popup\nSound=/installed.wav\n";
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brellapp")),
        installed);
    if (!userContent.isEmpty())
        XdgSandbox::writeFile(userFile(sandbox), userContent);
    RecordingPrefstore settings;
    // Must name the same path the installed file was just written to, and come before the element
    // reads, or the rows would have no installed values to compare with.
    settings.addConfigSources({ sandbox.dataDir(0) + QLatin1Char('/')
        + NotificationFiles::descriptionFileName(QStringLiteral("brellapp")) });
    BrellConfigElement element(NotificationGroups::eventGroupName(QStringLiteral("a")), &settings);
    // The results are dropped on purpose: these reads run ahead of the edits in each row, so a
    // read that caused a write would show up in the recorded list.
    element.readEntry(QStringLiteral("Action"));
    element.readEntry(QStringLiteral("Sound"), true);
    for (const QString &edit : qAsConst(edits)) {
        const auto assignment = splitAssignment(edit);
        element.writeEntry(assignment.first, assignment.second);
    }

    // Taken before any save, so that keys the user already had can be told from keys the saves
    // add. The inner scope ends this extra store before the element starts writing.
    QStringList userKeys;
    {
        Prefstore user(UserFileName, Prefstore::SimpleConfig);
        userKeys = PrefstoreGroup(&user, NotificationGroups::eventGroupName(QStringLiteral("a"))).keyList();
    }
    QByteArray afterFirstSave;
    for (int i = 0; i < saves; ++i) {
        // Gone before each save, so that a later save must write everything
        // again. A user's file stays: the save merges the actions with it.
        if (userContent.isEmpty())
            QFile::remove(userFile(sandbox));
        const QByteArray before = XdgSandbox::readFile(userFile(sandbox));
        element.save();
        // The element hands its edits to the group only; the disk is the list's business.
        QCOMPARE(XdgSandbox::readFile(userFile(sandbox)), before);
        // Only this step brings the recorded writes to disk. The first pass sets the reference
        // content, and each later pass must reproduce it byte for byte.
        settings.flush();
        if (i == 0)
            afterFirstSave = XdgSandbox::readFile(userFile(sandbox));
        QCOMPARE(XdgSandbox::readFile(userFile(sandbox)), afterFirstSave);
    }
    QCOMPARE(settings.writes, expectedWrites);

    // A new store reads what really reached the file, not what the first store still holds in
    // memory.
    Prefstore reread(UserFileName, Prefstore::SimpleConfig);
    const PrefstoreGroup group(&reread, NotificationGroups::eventGroupName(QStringLiteral("a")));
    // A set, because a key can be both in the user's file and written, or written twice: the row
    // with two saves lists four writes but only two keys.
    QSet<QString> keys(userKeys.begin(), userKeys.end());
    for (const QString &write : qAsConst(expectedWrites)) {
        // Drops the group prefix that putEntry() recorded, so "Event/a: TTS=%s" becomes "TTS=%s"
        // before it is split.
        const auto assignment = splitAssignment(write.mid(QStringLiteral("Event/a: ").size()));
        keys.insert(assignment.first);
        // The default "missing" tells an absent key from one stored as empty, which the "Sound="
        // row needs.
        QCOMPARE(group.readEntry(assignment.first, QStringLiteral("missing")), assignment.second);
    }
    // The loop above proves that the written keys are there; the count proves that the saves left
    // no extra ones.
    QCOMPARE(group.keyList().size(), keys.size());
}

void TestBrellConfigElement::twoEditorsOfOneEvent_data()
{
    QTest::addColumn<QString>("firstGroup");
    QTest::addColumn<QString>("firstActions");
    QTest::addColumn<QString>("secondGroup");
    QTest::addColumn<QString>("secondActions");
    QTest::addColumn<QByteArray>("expected");

    // Both read the installed "Popup|Beep" first; an editor knows no "Beep".
    const QString event = NotificationGroups::eventGroupName(QStringLiteral("a"));
    const QString context = NotificationGroups::eventGroupName(QStringLiteral("a/account/home"));
    // Starting from Popup, the first editor adds Logfile and the second adds Sound. The second
    // never saw Logfile, yet its save must keep it, and Beep survives although neither editor
    // names it.
    QTest::newRow("both ticks count")
        << event << QStringLiteral("Popup|Logfile") << event << QStringLiteral("Sound|Popup")
        << QByteArray("[Event/a]\nAction=Sound|Popup|Logfile|Beep\nSound=/mine.wav\n");
    // The second editor's empty list means that it unticked Popup. Only that action goes; the
    // Taskbar ticked by the first editor stays.
    QTest::newRow("a tick and an untick")
        << event << QStringLiteral("Popup|Taskbar") << event << QStringLiteral("")
        << QByteArray("[Event/a]\nAction=Taskbar|Beep\nSound=/mine.wav\n");
    // The second editor writes to its own group, so the event's line lacks Sound, while the
    // context's line takes in the Logfile that the first editor saved to the event.
    QTest::newRow("a context merges with the event's actions it inherits")
        << event << QStringLiteral("Popup|Logfile") << context << QStringLiteral("Sound|Popup")
        << QByteArray("[Event/a]\nAction=Popup|Logfile|Beep\n\n[Event/a/account/"
                      "home]\nAction=Sound|Popup|Logfile|Beep\n"
                      "Sound=/mine.wav\n");
}

void TestBrellConfigElement::twoEditorsOfOneEvent()
{
    QFETCH(QString, firstGroup);
    QFETCH(QString, firstActions);
    QFETCH(QString, secondGroup);
    QFETCH(QString, secondActions);
    QFETCH(QByteArray, expected);

    XdgSandbox sandbox;
    const QString installed = XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brellapp")),
        "[Event/a]\nAction=Popup|Beep\n");
    Prefstore firstSettings(UserFileName);
    firstSettings.addConfigSources({ installed });
    // Both stores and both elements are built before the first save. Built after it, the second
    // would start from the first one's result and there would be no stale view to merge.
    Prefstore secondSettings(UserFileName);
    secondSettings.addConfigSources({ installed });
    BrellConfigElement first(firstGroup, &firstSettings);
    BrellConfigElement second(secondGroup, &secondSettings);

    first.writeEntry(QStringLiteral("Action"), firstActions);
    first.save();
    // The first editor's change has to be on disk before the second one saves, since the two
    // stores share nothing but the file.
    QVERIFY(firstSettings.flush());
    // Keys other than the actions go as written.
    second.writeEntry(QStringLiteral("Action"), secondActions);
    second.writeEntry(QStringLiteral("Sound"), QStringLiteral("/mine.wav"));
    second.save();
    QVERIFY(secondSettings.flush());

    // Compares the raw bytes, so the order of actions, keys and groups counts too.
    QCOMPARE(XdgSandbox::readFile(userFile(sandbox)), expected);
}

void TestBrellConfigElement::groupOfQualifiedId_data()
{
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("group");

    QTest::newRow("context-qualified id") << QStringLiteral("a/account/home")
                                          << QStringLiteral("Event/a/account/home");
    // The trailing slash belongs to the id and must survive the way from group name to eventId().
    QTest::newRow("qualified id with an empty context value") << QStringLiteral("a/account/")
                                                              << QStringLiteral("Event/a/account/");
    QTest::newRow("empty id") << QString() << QStringLiteral("Event/");
}

void TestBrellConfigElement::groupOfQualifiedId()
{
    QFETCH(QString, eventId);
    QFETCH(QString, group);

    XdgSandbox sandbox;
    // TTS is set only in the tested group and Action only in the event's own, so each later read
    // shows which group answered it.
    XdgSandbox::writeFile(userFile(sandbox), "[Event/a]\nAction=Popup\n\n[" + group.toUtf8() + "]\nTTS=%e\n");
    RecordingPrefstore settings;
    BrellConfigElement element(group, &settings);

    QCOMPARE(element.eventId(), eventId);
    QCOMPARE(element.readEntry(QStringLiteral("TTS")), QStringLiteral("%e"));
    // A qualified group inherits what it does not set from the event's own.
    const bool qualified = eventId.contains(QLatin1Char('/'));
    // The empty id has no slash and therefore no parent event, so its Action reads as empty
    // instead of Popup.
    QCOMPARE(element.readEntry(QStringLiteral("Action")), qualified ? QStringLiteral("Popup") : QString());

    // Its value again is no edit; the edits go into the group itself.
    element.writeEntry(QStringLiteral("Action"), element.readEntry(QStringLiteral("Action")));
    element.writeEntry(QStringLiteral("TTS"), QStringLiteral("%e"));
    element.save();
    QCOMPARE(settings.writes, QStringList());
    element.writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    element.save();
    // Exactly one write, to the qualified group itself, even though the old value came from the
    // parent. TTS was set to the value it already had and stays out of the list.
    QCOMPARE(settings.writes, QStringList{group + QStringLiteral(": Action=Sound")});
    settings.flush();

    Prefstore reread(UserFileName, Prefstore::SimpleConfig);
    QCOMPARE(PrefstoreGroup(&reread, group).readEntry(QStringLiteral("Action"), QString()), QStringLiteral("Sound"));
    // The event's own entry must still be Popup: overriding an inherited value may not change its
    // source.
    QCOMPARE(PrefstoreGroup(&reread, NotificationGroups::eventGroupName(QStringLiteral("a")))
                 .readEntry(QStringLiteral("Action"), QString()),
        QStringLiteral("Popup"));
}

void TestBrellConfigElement::outlivesItsSettings()
{
    // The event list deletes its settings object before its rows; under
    // AddressSanitizer any touch of the deleted object here is an error.
    XdgSandbox sandbox;
    // Both objects are on the heap so that the settings can go first; as locals they would be
    // destroyed in reverse order, the element before its settings.
    auto *settings = new Prefstore(UserFileName);
    auto *element = new BrellConfigElement(NotificationGroups::eventGroupName(QStringLiteral("a")), settings);
    element->writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    element->save();
    delete settings;
    delete element;
    // Nothing called flush(), so neither save() nor deleting the store may have created the user's
    // file.
    QVERIFY(!QFile::exists(userFile(sandbox)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestBrellConfigElement)
#include "tst_brellconfigelement.moc"
