/*
 * Looks up a few messages by their English text and compares each result with the German wording.
 * The lookups happen while german_data() builds its rows, so the language has to be chosen in
 * initTestCase(), which Qt Test runs before that. german() then compares two finished strings.
 */
#include <lingod.h>

#include <QtTest>

// The German catalogue as built into the build tree, through the same lookup
// the library and the program use.
class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void german_data();
    void german();
};

void TestCatalogue::initTestCase()
{
    qputenv("LANGUAGE", "de");
    // The directory comes from an environment variable that must be set before the program starts.
    // A failure here ends the run before any row is compared.
    QVERIFY(QFile::exists(QFile::decodeName(qgetenv(LingodLocaleDirVariable))
                          + QStringLiteral("/de/LC_MESSAGES/brellconfig5.mo")));
}

void TestCatalogue::german_data()
{
    QTest::addColumn<QString>("translated");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dialog title") << lingod("brellconfig5", "Configure Notifications").toString()
                                  << QStringLiteral("Benachrichtigungen einrichten");
    QTest::newRow("column with context") << lingodc("brellconfig5", "State of the notified event", "State").toString()
                                         << QStringLiteral("Status");
    // The count is given twice: lingodp() picks the singular or plural form by it, and subs() puts
    // it in place of %1.
    QTest::newRow("with argument, one") << lingodp("brellconfig5", "%1 new message", "%1 new messages", 1)
                                               .subs(1, 0, 10, QLatin1Char(' '))
                                               .toString()
                                        << QStringLiteral("1 neue Nachricht");
    QTest::newRow("with argument, several") << lingodp("brellconfig5", "%1 new message", "%1 new messages", 3)
                                                   .subs(3, 0, 10, QLatin1Char(' '))
                                                   .toString()
                                            << QStringLiteral("3 neue Nachrichten");
}

void TestCatalogue::german()
{
    QFETCH(QString, translated);
    QFETCH(QString, expected);
    QCOMPARE(translated, expected);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
