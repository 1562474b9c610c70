#include "categorymessages.h"
#include "speaker.h"

#include <QtTest>

// No speech service: the process's speech clients are pointed at a socket
// nobody listens on, and may not start a daemon of their own.
class TestSpeechWithoutDaemon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneWarningAndTheCallerGoesOn();

private:
    QTemporaryDir m_dir;
};

void TestSpeechWithoutDaemon::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv(
        "SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(m_dir.filePath(QStringLiteral("none.sock"))));
    qputenv("SPEECHD_CMD", "/bin/false");
}

void TestSpeechWithoutDaemon::oneWarningAndTheCallerGoesOn()
{
    CategoryMessages messages("brell.speech");
    Speaker *speaker = Speaker::instance();
    QCOMPARE(Speaker::instance(), speaker);
    QSignalSpy allSaid(speaker, &Speaker::allSaid);
    speaker->say(QStringLiteral("One"));
    speaker->say(QStringLiteral("Two"));
    QTRY_COMPARE(messages.warnings().size(), 1);
    QVERIFY2(messages.warnings().constFirst().contains(QLatin1String("no connection to the speech service")),
        qPrintable(messages.warnings().constFirst()));
    // Dropped texts end too: a program waiting for its speech does not wait in vain.
    QTRY_COMPARE(allSaid.size(), 1);
    QVERIFY(!Speaker::isSaying());

    speaker->say(QStringLiteral("Three"));
    QVERIFY(Speaker::isSaying());
    // Once the speaker's thread has handled the text above (its events come
    // in order), anything it reported is in this thread's queue.
    auto *thread = speaker->findChild<QThread *>();
    QVERIFY(thread);
    QObject probe;
    probe.moveToThread(thread);
    QVERIFY(QMetaObject::invokeMethod(
        &probe, [] {}, Qt::BlockingQueuedConnection));
    QCoreApplication::processEvents();
    QCOMPARE(messages.warnings().size(), 1);
    QCOMPARE(allSaid.size(), 2);
    QVERIFY(!Speaker::isSaying());
}

QTEST_MAIN(TestSpeechWithoutDaemon)
#include "tst_speechwithoutdaemon.moc"
