/*
 * Pins down the names and meanings that other programs depend on: file names, group names, the
 * notices on the bus, and how a log file setting turns into a path. The names are compared with
 * literal strings, so a change of a constant fails here even where the rest of the code stays
 * consistent with itself. One test runs through real files in a sandbox to show how two installed
 * descriptions and the user's file combine; the others call plain functions with the values of
 * their data rows.
 */
#include "xdgsandbox.h"

#include <donotdisturbkeys.h>
#include <notificationgroups.h>
#include <notificationnotices.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>

#include <QDir>
#include <QtTest>

// What the notification files mean, as applications that install
// description files and programs that send the notices rely on it: every
// other test takes these names from the same place, so that only here a
// renamed file, group or notice shows.
class TestNotificationFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesOthersRelyOn_data();
    void namesOthersRelyOn();
    void descriptionBeneathUserFile();
    void eventGroups_data();
    void eventGroups();
    void logFile_data();
    void logFile();
};

void TestNotificationFiles::namesOthersRelyOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The description file's name carries a folder, since it is looked up below each data folder.
    // The user's file of the same application has none.
    QTest::newRow("description file") << NotificationFiles::descriptionFileName(QStringLiteral("chat"))
                                      << QStringLiteral("tidings5/chat.brellrc");
    QTest::newRow("user's file") << NotificationFiles::settingsFileName(QStringLiteral("chat"))
                                 << QStringLiteral("chat.brellrc");
    QTest::newRow("desktop file") << NotificationFiles::desktopFileName() << QStringLiteral("brellrc");
    QTest::newRow("global group") << NotificationGroups::globalGroupName() << QStringLiteral("Global");
    QTest::newRow("event group") << NotificationGroups::eventGroupName(QStringLiteral("message"))
                                 << QStringLiteral("Event/message");
    // The constants from here on are Latin-1 strings and are converted to fit the QString column.
    // The names in the rows above come from functions.
    QTest::newRow("Do not disturb group") << QString::fromLatin1(DoNotDisturbKeys::Group)
                                          << QStringLiteral("DoNotDisturb");
    QTest::newRow("notice path") << QString::fromLatin1(NotificationNotices::NoticePath) << QStringLiteral("/Config");
    QTest::newRow("notice interface") << QString::fromLatin1(NotificationNotices::NoticeInterface)
                                      << QStringLiteral("org.orvo.tiding");
    QTest::newRow("application notice") << QString::fromLatin1(NotificationNotices::ApplicationNotice)
                                        << QStringLiteral("reparseConfiguration");
    QTest::newRow("desktop notice") << QString::fromLatin1(NotificationNotices::DesktopNotice)
                                    << QStringLiteral("reparseDesktopConfiguration");
}

void TestNotificationFiles::namesOthersRelyOn()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(name, expected);
}

// Found in every data folder, the first one first, with the user's file over
// them all; and switched on or off in the global group.
void TestNotificationFiles::descriptionBeneathUserFile()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/tidings5/chat.brellrc"),
        "[Global]\nName=First\n[Event/message]\nName=Message\n");
    XdgSandbox::writeFile(sandbox.dataDir(1) + QStringLiteral("/tidings5/chat.brellrc"),
        "[Global]\nName=Second\nEnabled=false\n[Event/call]\nName=Call\n");
    XdgSandbox::writeFile(sandbox.configHome() + QStringLiteral("/chat.brellrc"), "[Event/message]\nName=Mine\n");

    const std::unique_ptr<Prefstore> settings = openNotificationSettings(QStringLiteral("chat"));
    // Both data folders give a name; that of the first one counts.
    QCOMPARE(PrefstoreGroup(settings.get(), QStringLiteral("Global")).readEntry("Name", nullptr),
        QStringLiteral("First"));
    // The user's file replaces this one key. It says nothing about the global group or the other
    // event, which still come from the descriptions.
    QCOMPARE(PrefstoreGroup(settings.get(), QStringLiteral("Event/message")).readEntry("Name", nullptr),
        QStringLiteral("Mine"));
    // The event exists in the second folder only, so the files are merged key by key instead of
    // the first one hiding the rest.
    QCOMPARE(PrefstoreGroup(settings.get(), QStringLiteral("Event/call")).readEntry("Name", nullptr),
        QStringLiteral("Call"));
    // "Enabled=false" comes from the second folder. The first file has no such key and therefore
    // does not stand in its way.
    QVERIFY(!NotificationSwitches::applicationEnabled(settings.get()));

    // Replaces the user's file as a whole. The check below goes by the application's name instead
    // of the store opened above, and finds the switch turned on over the description's "false".
    XdgSandbox::writeFile(sandbox.configHome() + QStringLiteral("/chat.brellrc"), "[Global]\nEnabled=true\n");
    QVERIFY(NotificationSwitches::applicationEnabled(QStringLiteral("chat")));
}

void TestNotificationFiles::eventGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("isEvent");
    QTest::addColumn<QString>("eventId");

    QTest::newRow("event") << QStringLiteral("Event/message") << true << QStringLiteral("message");
    // Nothing after the slash still makes an event group, with an empty id. The caller gets true
    // and an empty string, not a refusal.
    QTest::newRow("empty id") << QStringLiteral("Event/") << true << QString();
    // A further slash marks a context below the event, which is not an event group itself.
    QTest::newRow("context of an event") << QStringLiteral("Event/message/account/work") << false << QString();
    QTest::newRow("global") << QStringLiteral("Global") << false << QString();
    QTest::newRow("no slash") << QStringLiteral("Eventmessage") << false << QString();
    QTest::newRow("other letter case") << QStringLiteral("event/message") << false << QString();
}

void TestNotificationFiles::eventGroups()
{
    QFETCH(QString, group);
    QFETCH(bool, isEvent);
    QFETCH(QString, eventId);

    QCOMPARE(NotificationGroups::isEventGroup(group), isEvent);
    // A filled string shows whether the function writes to it. For a group that is no event it
    // must return false and leave the string as it was.
    QString id = QStringLiteral("untouched");
    QCOMPARE(NotificationGroups::eventIdOfGroup(group, &id), isEvent);
    QCOMPARE(id, isEvent ? eventId : QStringLiteral("untouched"));
    // For events the two functions are each other's inverse, the empty id included: "Event/" gives
    // "", and "" gives "Event/" again.
    if (isEvent)
        QCOMPARE(NotificationGroups::eventGroupName(id), group);
}

void TestNotificationFiles::logFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("atHome");

    const QString home = QDir::homePath();
    QTest::newRow("path") << QStringLiteral("/var/log/chat.log") << QStringLiteral("/var/log/chat.log") << false;
    // Percent escapes are decoded in a URL only. The next row gives the same characters as a plain
    // path, where "%20" is part of the file's name.
    QTest::newRow("file URL") << QStringLiteral("file:///var/log/a%20b.log") << QStringLiteral("/var/log/a b.log")
                              << false;
    QTest::newRow("path keeps %20") << QStringLiteral("/var/log/a%20b.log") << QStringLiteral("/var/log/a%20b.log")
                                    << false;
    QTest::newRow("home") << QStringLiteral("~/chat.log") << home + QStringLiteral("/chat.log") << true;
    QTest::newRow("home alone") << QStringLiteral("~") << home << true;
    // The tilde is recognised behind the "file:" scheme too, although such a text is no regular
    // file URL.
    QTest::newRow("file URL from home") << QStringLiteral("file:~/chat.log") << home + QStringLiteral("/chat.log")
                                        << true;
    // Only a tilde that stands alone or before a slash means the home folder. With a user's name
    // behind it the text stays as it is and does not count as starting at home.
    QTest::newRow("another user's home") << QStringLiteral("~other/chat.log") << QStringLiteral("~other/chat.log")
                                         << false;
    // A URL of another scheme names no local file, so the result is empty.
    QTest::newRow("other scheme") << QStringLiteral("https://example.org/chat.log") << QString() << false;
}

void TestNotificationFiles::logFile()
{
    QFETCH(QString, value);
    QFETCH(QString, file);
    QFETCH(bool, atHome);

    QCOMPARE(notificationLogFile(value), file);
    QCOMPARE(notificationLogFileStartsAtHome(value), atHome);
}

QTEST_GUILESS_MAIN(TestNotificationFiles)
#include "tst_notificationfiles.moc"
