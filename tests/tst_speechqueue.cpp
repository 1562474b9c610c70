#include "speechdaemon.h"
#include "speechqueue.h"

#include <QtTest>

#include <memory>

class TestSpeechQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serviceDyingMidTextEndsSpeech();
    void speechComesBack();
};

void TestSpeechQueue::serviceDyingMidTextEndsSpeech()
{
    SpeechDaemon daemon;
    QVERIFY2(daemon.start(), qPrintable(daemon.errorString()));
    SpeechQueue queue;
    queue.setStallTimeouts(10000, 0);
    QSignalSpy failed(&queue, &SpeechQueue::failed);

    // Long enough that it is still being said when the daemon goes.
    QStringList words;
    for (int i = 0; i < 5000; ++i)
        words.append(QStringLiteral("word"));
    queue.enqueue(words.join(QLatin1Char(' ')));
    queue.enqueue(QStringLiteral("Never said"));
    QTRY_VERIFY_WITH_TIMEOUT(daemon.startedCount() == 1, 60000);
    daemon.crash();
    QCOMPARE(daemon.finishedCount() + daemon.cancelledCount(), 0);

    // Nothing tells the engine: only the queue's own patience ends the wait.
    QVERIFY(failed.wait(30000));
    QCOMPARE(
        failed.constFirst().constFirst().toString(), QStringLiteral("the speech service stopped answering"));
    queue.enqueue(QStringLiteral("Dropped"));
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
}

void TestSpeechQueue::speechComesBack()
{
    auto first = std::make_unique<SpeechDaemon>();
    QVERIFY2(first->start(), qPrintable(first->errorString()));
    SpeechQueue queue;
    queue.setStallTimeouts(3000, 0);
    queue.setRetryInterval(0);
    QSignalSpy failed(&queue, &SpeechQueue::failed);
    queue.enqueue(QStringLiteral("One"));
    QTRY_VERIFY_WITH_TIMEOUT(first->finishedCount() == 1, 60000);

    first->crash();
    // Qt 6's engine may report the lost service while the text is handed
    // over, Qt 5's only through the queue's patience.
    queue.enqueue(QStringLiteral("Two"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);

    // The service is back (restarted, at a new address here): the next text
    // tries again and is said; a failure before it would have been reported.
    first.reset();
    SpeechDaemon second;
    QVERIFY2(second.start(), qPrintable(second.errorString()));
    queue.enqueue(QStringLiteral("Three"));
    QTRY_VERIFY_WITH_TIMEOUT(second.finishedCount() == 1, 60000);
    QCOMPARE(second.receivedTexts(), QStringList { QStringLiteral("Three") });
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestSpeechQueue)
#include "tst_speechqueue.moc"
