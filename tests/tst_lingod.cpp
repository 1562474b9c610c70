/*
 * Checks how texts are looked up in a gettext catalogue: plain, with a context, with an argument
 * put in, and in plural forms. It also checks that the list of languages reported to other code
 * agrees with the language the catalogue answers in. initTestCase() points the lookup at the test
 * catalogues before the first call, and the tests that change the locale do so through a
 * LocaleEnvironment object that lives as long as the test function. Each test takes its cases from
 * the data function of the same name.
 */
#include <lingod.h>

#include "localeenvironment.h"

#include <QtTest>

class TestLingod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void translate_data();
    void translate();
    void subs_data();
    void subs();
    void plural_data();
    void plural();
    void languages_data();
    void languages();
};

void TestLingod::initTestCase()
{
    // The domain binds on first use, so the folder must be set before any lookup.
    qputenv(LingodLocaleDirVariable, LINGOD_TEST_LOCALEDIR);
    // The tests that set no locale of their own, translate() and subs(), expect German and rely on
    // this.
    qputenv("LANGUAGE", "de");
    // A missing catalogue would not fail by itself: lookups would give back the source text, and
    // the rows for untranslated texts would still pass. So its presence is checked first.
    QVERIFY(QFile::exists(QStringLiteral(LINGOD_TEST_LOCALEDIR "/de/LC_MESSAGES/brellconfig5.mo")));
}

void TestLingod::translate_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    // A null context stands for a lookup without one. translate() tells it from a given context by
    // isNull(), so QByteArray() must not become QByteArray("") here.
    QTest::newRow("translated") << QByteArray() << QByteArray("Read") << QStringLiteral("Lesen");
    // The same source text "Title" has two translations, and only the context decides between
    // them: "Titel" here and "Buchtitel" in the next row.
    QTest::newRow("context one") << QByteArray("Title of the notified event") << QByteArray("Title")
                                 << QStringLiteral("Titel");
    QTest::newRow("context two") << QByteArray("Title of a book") << QByteArray("Title")
                                 << QStringLiteral("Buchtitel");
    // "Read" is translated without a context only. The lookup with an unknown context must then
    // give "Lesen", not the English text.
    QTest::newRow("unknown context falls back to the plain text")
        << QByteArray("State of the notified event") << QByteArray("Read") << QStringLiteral("Lesen");
    // Ampersand, tags and percent signs must all survive, since none of them is a placeholder of
    // the form %1.
    QTest::newRow("missing text comes back whole")
        << QByteArray() << QByteArray("Sp&eech <b>%e %a %m</b>")
        << QStringLiteral("Sp&eech <b>%e %a %m</b>");
    QTest::newRow("missing text with context") << QByteArray("Some context") << QByteArray("Nowhere")
                                               << QStringLiteral("Nowhere");
    // The bytes are the UTF-8 form of the expected word. The literal is split before the last
    // letter because "e" is a hexadecimal digit and would otherwise be read as part of the escape
    // \x9f.
    QTest::newRow("non-ASCII source") << QByteArray() << QByteArray("Gr\xc3\xbc\xc3\x9f""e")
                                      << QStringLiteral("Gr\u00fc\u00dfe");
}

void TestLingod::translate()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    const QString result = context.isNull()
        ? lingod("brellconfig5", text.constData()).toString()
        : lingodc("brellconfig5", context.constData(), text.constData()).toString();
    QCOMPARE(result, expected);
}

void TestLingod::subs_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");

    QTest::newRow("translated with argument") << QByteArray("new message : %1") << QStringLiteral("hi")
                                              << QStringLiteral("neue Nachricht: hi");
    // The argument is put in once and not searched again: the "%1" it brings along stays as text.
    QTest::newRow("argument holding a placeholder stays literal")
        << QByteArray("new message : %1") << QStringLiteral("%1 and %2")
        << QStringLiteral("neue Nachricht: %1 and %2");
    // A null argument still replaces the placeholder, with nothing, so "%1!" ends as "!".
    QTest::newRow("empty argument") << QByteArray("untranslated %1!") << QString()
                                    << QStringLiteral("untranslated !");
    QTest::newRow("no placeholder keeps the text") << QByteArray("plain %e") << QStringLiteral("x")
                                                   << QStringLiteral("plain %e");
    // As with QString::arg(), the lowest number present is replaced, whatever it is: here %2 takes
    // the argument and %3 stays.
    QTest::newRow("lowest number binds") << QByteArray("%2 then %3") << QStringLiteral("a")
                                         << QStringLiteral("a then %3");
}

void TestLingod::subs()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, argument);
    QFETCH(QString, expected);

    // Width 0 means no padding, so the fill character has no effect on the result.
    QCOMPARE(lingod("brellconfig5", text.constData()).subs(argument, 0, QLatin1Char(' ')).toString(),
             expected);
}

void TestLingod::languages_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("read");

    const QString english = QStringLiteral("Read");
    const QString german = QStringLiteral("Lesen");
    QTest::newRow("LANG alone") << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray() << true
                                << QStringList{QStringLiteral("de_DE")} << german;
    // LANGUAGE replaces the language of LANG instead of adding to it: the list holds fr_CA and fr
    // but not de_DE, and the text stays English rather than turning German.
    QTest::newRow("LANGUAGE list first") << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray("fr_CA:fr")
                                         << true << QStringList{QStringLiteral("fr_CA"), QStringLiteral("fr")}
                                         << english;
    QTest::newRow("LC_ALL over LANG") << QByteArray("de_DE.UTF-8") << QByteArray("sv_SE.UTF-8") << QByteArray()
                                      << true << QStringList{QStringLiteral("de_DE")} << german;
    // gettext then runs under "C": the environment's language must not
    // reach the settings' translated variants either.
    QTest::newRow("locale not installed") << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray() << false
                                          << QStringList() << english;
    QTest::newRow("locale not installed ignores LANGUAGE")
        << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray("de") << false << QStringList() << english;
    // gettext ignores LANGUAGE when the locale is plain "C", and the reported list must be empty
    // to match. The next row shows that "C.UTF-8" does not count as "C" in this respect.
    QTest::newRow("C ignores LANGUAGE") << QByteArray("C") << QByteArray() << QByteArray("de") << true
                                        << QStringList() << english;
    QTest::newRow("C.UTF-8 takes LANGUAGE") << QByteArray("C.UTF-8") << QByteArray() << QByteArray("de") << true
                                            << QStringList{QStringLiteral("de")} << german;
    QTest::newRow("C.UTF-8 alone") << QByteArray("C.UTF-8") << QByteArray() << QByteArray() << true
                                   << QStringList() << english;
}

void TestLingod::languages()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, language);
    QFETCH(bool, installed);
    QFETCH(QStringList, expected);
    QFETCH(QString, read);

    // Must be set up before both lookups and outlive them, as both answer for the environment of
    // the moment.
    const LocaleEnvironment environment(lcAll, lang, language, installed);
    QCOMPARE(lingodLanguages(), expected);
    // The catalogue follows the same languages.
    QCOMPARE(lingod("brellconfig5", "Read").toString(), read);
}

void TestLingod::plural_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("German, one") << QByteArray("de") << 1 << QStringLiteral("1 neue Nachricht");
    // German has two forms, and 0 takes the plural one.
    QTest::newRow("German, none") << QByteArray("de") << 0 << QStringLiteral("0 neue Nachrichten");
    QTest::newRow("Polish, one") << QByteArray("pl") << 1 << QStringLiteral("1 nowa wiadomo\u015b\u0107");
    QTest::newRow("Polish, a few") << QByteArray("pl") << 3 << QStringLiteral("3 nowe wiadomo\u015bci");
    QTest::newRow("Polish, many") << QByteArray("pl") << 5 << QStringLiteral("5 nowych wiadomo\u015bci");
    // Polish has three forms. 22 takes the same one as 3 because it ends in 2 and is not 12, while
    // 5 takes the form for many.
    QTest::newRow("Polish, twenty-two") << QByteArray("pl") << 22 << QStringLiteral("22 nowe wiadomo\u015bci");
    // Without a translation the English rule decides: the singular for 1, the plural otherwise.
    QTest::newRow("untranslated, one") << QByteArray("fr") << 1 << QStringLiteral("1 new message");
    QTest::newRow("untranslated, several") << QByteArray("fr") << 2 << QStringLiteral("2 new messages");
}

void TestLingod::plural()
{
    QFETCH(QByteArray, language);
    QFETCH(int, count);
    QFETCH(QString, expected);

    // Setting the locale again makes gettext forget what it translated before.
    const LocaleEnvironment environment(QByteArray("C.UTF-8"), QByteArray(), language);
    // The count is used twice: lingodp() picks the form by it, and subs() writes it into the text,
    // in base 10 and without padding.
    QCOMPARE(lingodp("brellconfig5", "%1 new message", "%1 new messages", count)
                 .subs(count, 0, 10, QLatin1Char(' '))
                 .toString(),
             expected);
}

QTEST_GUILESS_MAIN(TestLingod)
#include "tst_lingod.moc"
