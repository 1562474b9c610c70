/*
 * Sends two events while speech cannot connect, and checks that the popup and the log line still
 * happen for both. The speech failure must be reported once, not once per event. Qt Test runs
 * initTestCase() first, so the speech settings are in the environment before the first event goes
 * out.
 */
#include "categorymessages.h"
#include "notificationserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <notificationsettings.h>
#include <tiding.h>

#include <QApplication>
#include <QtTest>

// A notification whose actions include speech, in a process with no speech
// service: its speech clients are pointed at a socket nobody listens on, and
// may not start a daemon of their own.
class TestTidingWithoutSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void otherActionsStillHappen();
};

void TestTidingWithoutSpeech::initTestCase()
{
    qputenv("SPEECHD_ADDRESS",
        "unix_socket:"
            + QFile::encodeName(
                QDir::temp().filePath(QStringLiteral("tst_tidingwithoutspeech-no-such.sock"))));
    qputenv("SPEECHD_CMD", "/bin/false");
}

void TestTidingWithoutSpeech::otherActionsStillHappen()
{
    XdgSandbox sandbox;
    const QString log = sandbox.root() + QStringLiteral("/events.log");
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        "[Event/message]\nName=New message\nAction=TTS|Popup|Logfile\nTTS=%s\nLogfile="
            + QUrl::fromLocalFile(log).toEncoded() + '\n');
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    CategoryMessages speech("brell.speech");

    for (const QString &text : { QStringLiteral("One"), QStringLiteral("Two") }) {
        auto *tiding = new Tiding(QStringLiteral("message"));
        tiding->setText(text);
        tiding->sendEvent();
        // The server counts across the loop, so one call is expected after the first text and two
        // after the second; waiting is needed because the popup request travels over the bus.
        QTRY_COMPARE(server.notifyCalls().size(), text == QLatin1String("One") ? 1 : 2);
        QCOMPARE(server.notifyCalls().constLast().body, text);
        tiding->close();
    }
    QCOMPARE(XdgSandbox::readFile(log).count('\n'), 2);
    // The warning may come later than the popups, so this waits for it; two events must leave just
    // one.
    QTRY_COMPARE(speech.warnings().size(), 1);
    QVERIFY2(speech.warnings().constFirst().contains(QLatin1String("no connection")),
        qPrintable(speech.warnings().constFirst()));
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestTidingWithoutSpeech)
#include "tst_tidingwithoutspeech.moc"
