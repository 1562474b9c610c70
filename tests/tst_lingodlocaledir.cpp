/*
 * Checks how the catalogue folder of an installed tree is derived from the folder that holds its
 * library or program. Each row names that folder, the library folder and the locale folder;
 * lingodLocaleDirOfTree() has to take the library or program folder off the end and put the locale
 * folder in its place, or return an empty string where that cannot be done.
 */
#include <lingodlocaledir.h>

#include <QtTest>

// Where an installed tree's catalogues are, from the folder its library or
// program was loaded from.
class TestLingodLocaleDir : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localeDirOfTree_data();
    void localeDirOfTree();
};

void TestLingodLocaleDir::localeDirOfTree_data()
{
    QTest::addColumn<QString>("objectDir");
    QTest::addColumn<QString>("libDir");
    QTest::addColumn<QString>("localeDir");
    QTest::addColumn<QString>("expected");

    const QString locale = QStringLiteral("share/locale");
    QTest::newRow("library in a prefix") << QStringLiteral("/opt/brell/lib") << QStringLiteral("lib")
                                         << locale << QStringLiteral("/opt/brell/share/locale");
    // The path ends in bin and not in lib, so the program folder passed by the test is tried as a
    // suffix too.
    QTest::newRow("program in a prefix") << QStringLiteral("/opt/brell/bin") << QStringLiteral("lib")
                                         << locale << QStringLiteral("/opt/brell/share/locale");
    QTest::newRow("multiarch library folder")
        << QStringLiteral("/usr/lib/x86_64-linux-gnu") << QStringLiteral("lib/x86_64-linux-gnu") << locale
        << QStringLiteral("/usr/share/locale");
    // The lib near the front must not be cut off: /home/lib/brell/bin loses its bin and leaves
    // /home/lib/brell.
    QTest::newRow("only the last folders are matched")
        << QStringLiteral("/home/lib/brell/bin") << QStringLiteral("lib") << locale
        << QStringLiteral("/home/lib/brell/share/locale");
    // All three paths need normalising before they are compared or joined: /opt/brell/x/../lib/
    // becomes /opt/brell/lib, and ./lib becomes lib.
    QTest::newRow("trailing slash and dots")
        << QStringLiteral("/opt/brell/x/../lib/") << QStringLiteral("./lib")
        << QStringLiteral("share//locale") << QStringLiteral("/opt/brell/share/locale");
    // Taking lib from /lib leaves the root itself, and the result must still begin with a single
    // slash.
    QTest::newRow("installed at the root")
        << QStringLiteral("/lib") << QStringLiteral("lib") << locale << QStringLiteral("/share/locale");
    // A suffix has to match whole folder names, so mylib does not count as lib.
    QTest::newRow("a folder name that only ends like it")
        << QStringLiteral("/opt/mylib") << QStringLiteral("lib") << locale << QString();
    QTest::newRow("build tree") << QStringLiteral("/home/user/brell/build/src") << QStringLiteral("lib")
                                << locale << QString();
    QTest::newRow("absolute locale folder does not move with the tree")
        << QStringLiteral("/opt/brell/lib") << QStringLiteral("lib") << QStringLiteral("/usr/share/locale")
        << QString();
    QTest::newRow("absolute library folder is not a suffix")
        << QStringLiteral("/usr/lib") << QStringLiteral("/usr/lib") << locale << QString();
}

void TestLingodLocaleDir::localeDirOfTree()
{
    QFETCH(QString, objectDir);
    QFETCH(QString, libDir);
    QFETCH(QString, localeDir);
    QFETCH(QString, expected);

    QCOMPARE(lingodLocaleDirOfTree(objectDir, libDir, QStringLiteral("bin"), localeDir), expected);
}

QTEST_GUILESS_MAIN(TestLingodLocaleDir)
#include "tst_lingodlocaledir.moc"
