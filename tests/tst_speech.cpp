/*
 * Speaks texts through the process-wide Speaker and checks what a test speech daemon received,
 * finished and cancelled. One daemon serves all the tests, so its counts and its list of texts
 * grow from one test to the next. The later tests note the state before they speak and look at
 * what was added. allSaid() joins the tests together: it waits until the daemon is done with the
 * expected total, so that no speech is left over for the next test.
 */
#include "speaker.h"
#include "speechdaemon.h"
#include "speechtext.h"

#include <QtTest>

class TestSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Has to stay the first test that speaks: it expects a daemon that has received nothing and
    // then exactly one text in all. Qt Test runs the slots in the order of their declaration.
    void firstTextDoesNotWaitForTheEngine();
    void speechText_data();
    void speechText();
    void textsSentAtOnceAreAllSaidInOrder();
    void blankTextsAreNotSaid();
    void allSaidOnceSpokenToTheEnd();

private:
    // Waits until the daemon is done with the given number of texts in all,
    // and tells whether it said every one of them to its end.
    bool allSaid(int texts);

    SpeechDaemon m_daemon;
};

void TestSpeech::initTestCase()
{
    QVERIFY2(m_daemon.start(), qPrintable(m_daemon.errorString()));
}

bool TestSpeech::allSaid(int texts)
{
    // Cancelled texts count as done too, so a cancelled one ends the wait early instead of using
    // up the 60 seconds.
    const bool done = QTest::qWaitFor(
        [&] { return m_daemon.finishedCount() + m_daemon.cancelledCount() >= texts; }, 60000);
    // With three texts expected, two finished and one cancelled end the wait but give false.
    return done && m_daemon.finishedCount() == texts && m_daemon.cancelledCount() == 0;
}

void TestSpeech::firstTextDoesNotWaitForTheEngine()
{
    // Making the engine takes seconds (it lists every voice): the caller must
    // not be the one who waits.
    Speaker::instance()->say(QStringLiteral("Hello"));
    QVERIFY(m_daemon.receivedTexts().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.receivedTexts(), QStringList { QStringLiteral("Hello") }, 60000);
    QVERIFY(allSaid(1));
    QTRY_VERIFY(m_daemon.audioBytes() > 0);
}

void TestSpeech::speechText_data()
{
    QTest::addColumn<QString>("ttsValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString message = QStringLiteral("Anna wrote");
    QTest::newRow("%s: the text") << QStringLiteral("%s") << message << message;
    QTest::newRow("%m: the text") << QStringLiteral("%m") << message << message;
    QTest::newRow("%e: the title") << QStringLiteral("%e") << message << QStringLiteral("Message received");
    QTest::newRow("empty: the text") << QString() << message << message;
    QTest::newRow("custom text, all three placeholders")
        << QStringLiteral("%a: %e, %m!") << message << QStringLiteral("Mail: Message received, Anna wrote!");
    // What a placeholder brings in is not searched again. Replacing %m first and then every %e
    // would turn the text's own "50%e off" into "50Message received off".
    QTest::newRow("a %e in the text stays") << QStringLiteral("%m (%e)") << QStringLiteral("50%e off")
                                            << QStringLiteral("50%e off (Message received)");
    QTest::newRow("%s in the text stays")
        << QStringLiteral("%s") << QStringLiteral("a %s b %a") << QStringLiteral("a %s b %a");
    // %s stands for the text when it is the whole value, as in the first row; inside a longer
    // value it is left as written.
    QTest::newRow("other percent signs stay")
        << QStringLiteral("100% %x %s %") << message << QStringLiteral("100% %x %s %");
    QTest::newRow("rich text as plain text")
        << QStringLiteral("%s") << QStringLiteral("<b>Anna</b> &amp; <i>Bo</i> wrote")
        << QStringLiteral("Anna & Bo wrote");
    QTest::newRow("rich text in a custom text")
        << QStringLiteral("%e: %m") << QStringLiteral("<p>Anna <u>wrote</u></p>")
        << QStringLiteral("Message received: Anna wrote");
    QTest::newRow("a lone less-than sign is not markup")
        << QStringLiteral("%s") << QStringLiteral("1 < 2") << QStringLiteral("1 < 2");
}

void TestSpeech::speechText()
{
    QFETCH(QString, ttsValue);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // The leading :: reaches the free function; inside this method the plain name finds the test
    // slot, which takes no arguments.
    const QString said
        = ::speechText(ttsValue, QStringLiteral("Message received"), QStringLiteral("Mail"), text);
    QCOMPARE(said, expected);

    const int before = m_daemon.receivedTexts().size();
    Speaker::instance()->say(said);
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.receivedTexts().mid(before), QStringList { expected }, 60000);
    QVERIFY(allSaid(before + 1));
}

void TestSpeech::textsSentAtOnceAreAllSaidInOrder()
{
    const qint64 audioBefore = m_daemon.audioBytes();
    const int before = m_daemon.receivedTexts().size();
    // The long first text is there so that the others arrive while it is still being said; cutting
    // it short for them would count as a cancelled text and fail allSaid().
    const QStringList texts = { QStringLiteral("First, a longer text that takes a while to say to its end"),
        QStringLiteral("Second"), QStringLiteral("Third") };
    for (const QString &text : texts)
        Speaker::instance()->say(text);
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.receivedTexts().mid(before), texts, 60000);
    QVERIFY(allSaid(before + 3));
    QTRY_VERIFY(m_daemon.audioBytes() > audioBefore);
}

void TestSpeech::blankTextsAreNotSaid()
{
    const int before = m_daemon.receivedTexts().size();
    Speaker::instance()->say(QString());
    Speaker::instance()->say(QStringLiteral(" \n\t"));
    // This text marks the end of the wait: once it has come as the single new text, a blank one
    // sent before it would have shown up as well.
    Speaker::instance()->say(QStringLiteral("After the blanks"));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_daemon.receivedTexts().mid(before), QStringList { QStringLiteral("After the blanks") }, 60000);
    QVERIFY(allSaid(before + 1));
}

void TestSpeech::allSaidOnceSpokenToTheEnd()
{
    Speaker *speaker = Speaker::instance();
    // The earlier tests' texts are said; the speaker hears of it a little later.
    QTRY_VERIFY(!Speaker::isSaying());
    QSignalSpy allSaid(speaker, &Speaker::allSaid);
    const int before = m_daemon.finishedCount();
    speaker->say(QStringLiteral("One, a text that takes a while to say"));
    speaker->say(QString());
    speaker->say(QStringLiteral("Two"));
    QVERIFY(Speaker::isSaying());
    QVERIFY(allSaid.wait(60000));
    // The daemon reports the end of a text only once its sound has played.
    QCOMPARE(m_daemon.finishedCount(), before + 2);
    QVERIFY(!Speaker::isSaying());
    // One signal for the whole batch, not one for each text.
    QCOMPARE(allSaid.size(), 1);
}

QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
