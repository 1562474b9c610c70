/*
 * Checks how findBrellApplications() gathers, names and orders applications, and what
 * BrellApplication::matches() finds. Each test writes description files into a fresh XdgSandbox,
 * with tidings() giving the path, and then compares the result by position, so the order is under
 * test too. Most files come from three shared texts that differ in what they leave out or get
 * wrong: a name, an icon or a translation.
 */
#include "categorymessages.h"
#include "localeenvironment.h"
#include "xdgsandbox.h"

#include <brellapplications.h>

#include <QGuiApplication>
#include <QIcon>
#include <QtTest>

// The settings program's list of applications, over description files in
// temporary data folders.
class TestBrellApplications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listing_data();
    void listing();
    void firstFileWins();
    void brokenFileListedByName();
    void search_data();
    void search();

private:
    static QString tidings(const QString &folder, const QString &application);
};

namespace {

// The last group is a context beneath the event. Its words stand nowhere else in the file, so
// search() can tell whether they are mistaken for an event's.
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

// There is no [Global] group, hence neither name nor icon: the list is expected to show the file's
// name and the generic icon.
const char Plain[] = "[Event/done]\n"
                     "Name=Build finished\n"
                     "Comment=Compiling is over\n"
                     "Action=Popup\n";

const char UnknownIcon[] = "[Global]\n"
                           "Name=Alarm clock\n"
                           "IconName=no-such-icon-anywhere\n"
                           "[Event/ring]\n"
                           "Name=Ring\n";

// "a|b" as {"a", "b"}.
QStringList names(const char *list)
{
    return QString::fromUtf8(list).split(QLatin1Char('|'));
}

struct Listed
{
    QString name;
    QString displayName;
    QString iconName;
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
    // A theme from the build settings replaces the machine's, because listing() depends on which
    // icons exist: dialog-information has to be found and no-such-icon-anywhere must not be.
    QIcon::setThemeSearchPaths({ QStringLiteral(BRELL_TEST_ICONTHEME_DIR) });
    QIcon::setThemeName(QStringLiteral("brelltest"));
}

QString TestBrellApplications::tidings(const QString &folder, const QString &application)
{
    return folder + QStringLiteral("/tidings5/") + application + QStringLiteral(".brellrc");
}

void TestBrellApplications::listing_data()
{
    // Sorting by file name would give build, chat, clock. Plain byte order would put "Chatter"
    // before "build", so the expected order ignores case as well. Only Chat has a German name, so
    // only that entry changes between the rows.
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("displayNames");

    // Sorted by what is shown, not by the files' names.
    QTest::newRow("English") << QByteArray() << names("Alarm clock|build|Chatter");
    QTest::newRow("German") << QByteArray("de") << names("Alarm clock|build|Plauderer");
}

void TestBrellApplications::listing()
{
    QFETCH(QByteArray, language);
    QFETCH(QStringList, displayNames);
    // Lives until the function returns, so one row's variables are undone before the next row
    // starts.
    LocaleEnvironment locale("C.UTF-8", QByteArray(), language);
    XdgSandbox sandbox;
    // The three files lie in three different data folders, so the list has to be gathered from all
    // of them.
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(1), QStringLiteral("build")), Plain);
    XdgSandbox::writeFile(tidings(sandbox.dataHome(), QStringLiteral("clock")), UnknownIcon);
    // Not a description file.
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/tidings5/notes.txt"), Plain);

    const QList<Listed> applications = listed();
    QStringList shown;
    for (const Listed &application : applications)
        shown.append(application.displayName);
    QCOMPARE(shown, displayNames);
    // These positions hold for both rows, since "Chatter" and "Plauderer" both sort last.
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
    XdgSandbox sandbox;
    XdgSandbox::writeFile(tidings(sandbox.dataHome(), QStringLiteral("chat")),
        "[Global]\nName=My chat\n[Event/message]\nName=Mine\n");
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);
    XdgSandbox::writeFile(tidings(sandbox.dataDir(1), QStringLiteral("chat")), "[Global]\nName=Old chat\n");

    const QList<Listed> applications = listed();
    // Three files with the same name make one entry.
    QCOMPARE(applications.size(), 1);
    QCOMPARE(applications.at(0).displayName, QStringLiteral("My chat"));
    // The user's file sets no IconName, so the value comes from Chat in the next folder, although
    // the display name does not.
    QCOMPARE(applications.at(0).iconName, QStringLiteral("dialog-information"));
}

void TestBrellApplications::brokenFileListedByName()
{
    XdgSandbox sandbox;
    const QString broken = tidings(sandbox.dataDir(0), QStringLiteral("broken"));
    // The length is passed because the zero bytes would otherwise end the array early. The literal
    // is split after \x7f because the E that follows would be read as another hex digit.
    XdgSandbox::writeFile(broken,
        QByteArray("\x7f"
                   "ELF\x02\x01\x01\0\0\0garbage\n[unclosed\n",
            24));
    XdgSandbox::writeFile(tidings(sandbox.dataDir(0), QStringLiteral("chat")), Chat);

    // Created before the search, as the warning is expected while the files are being read.
    CategoryMessages messages("brell.settings");
    const QList<Listed> applications = listed();
    QCOMPARE(applications.size(), 2);
    QCOMPARE(applications.at(0).displayName, QStringLiteral("broken"));
    QCOMPARE(applications.at(0).iconName, genericApplicationIcon());
    // One warning for two files: the broken one is reported once, the good one not at all.
    QCOMPARE(messages.warnings().size(), 1);
    QVERIFY2(messages.warnings().constFirst().contains(broken), qPrintable(messages.warnings().constFirst()));
}

void TestBrellApplications::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    // Both files match here, in the order of their display names, "build" before "Chatter".
    QTest::newRow("empty finds all") << QString() << names("build|chat");
    QTest::newRow("blank finds all") << QStringLiteral("  ") << names("build|chat");
    // The file is named chat, which does not contain "chatt", so only the display name can match.
    QTest::newRow("display name, other case") << QStringLiteral("CHATT") << names("chat");
    QTest::newRow("file name") << QStringLiteral("buil") << names("build");
    QTest::newRow("event title") << QStringLiteral("received") << names("chat");
    // "Compiling" occurs only in the event's Comment, and the different case must not matter.
    QTest::newRow("event description") << QStringLiteral("compiling") << names("build");
    QTest::newRow("in both") << QStringLiteral("e") << names("build|chat");
    // The empty list is written out because names("") would hold one empty string, not none.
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

    // Matches are collected in the order of the full list, so the expected names have to follow
    // that order too.
    QStringList matching;
    for (const BrellApplication &application : findBrellApplications()) {
        if (application.matches(text))
            matching.append(application.name);
    }
    QCOMPARE(matching, found);
}

QTEST_MAIN(TestBrellApplications)
#include "tst_brellapplications.moc"
