#include "dunstserver.h"
#include "privatebus.h"
#include "speechdaemon.h"
#include "wavfile.h"
#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <brelltestwindow.h>
#include <notificationsettings.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

// The exerciser against a real notification server: dunst on Xvfb.
class TestBrellTestDunst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void messageArrivesWithItsText();
    void dialogChoiceTakesEffect();
    void tickedSpeechSpeaks();

private:
    // The exerciser's description file, as installed.
    // The library plays sounds on a thread the test cannot wait for, where
    // libcanberra reads the environment that the sandbox's end changes: a
    // test keeps the message's sound only when it waits for its samples.
    enum class Sound { Silent, AsInstalled };
    // The exerciser's own description file.
    static void installEvents(const XdgSandbox &sandbox, Sound sound = Sound::Silent);
    QString soundOutput() const;
    // Presses Read and dismisses the message box it brings up.
    void read(QWidget *window);
    // Returns once this process has handled every message the bus sent it
    // before the answer to a call made now, such as the reload notice that
    // a save has just sent: the bus answers a connection in order.
    static bool busRoundTrip();

    QTemporaryDir m_home;
    SpeechDaemon m_speech;
};

void TestBrellTestDunst::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("BrellTest"));
    // Sounds land, decoded, in a file of the test's own.
    QVERIFY(m_home.isValid());
    WavFile::routeAlsaToFile(m_home.path(), soundOutput());
    QVERIFY2(m_speech.start(), qPrintable(m_speech.errorString()));
}

void TestBrellTestDunst::installEvents(const XdgSandbox &sandbox, Sound sound)
{
    QByteArray description = XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc"));
    if (sound == Sound::Silent) {
        QVERIFY(description.contains("Action=Popup|Sound\n"));
        description.replace("Action=Popup|Sound\n", "Action=Popup\n");
    }
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        description);
}

QString TestBrellTestDunst::soundOutput() const
{
    return m_home.filePath(QStringLiteral("out.raw"));
}

bool TestBrellTestDunst::busRoundTrip()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher answer(QDBusConnection::sessionBus().asyncCall(ping));
    QSignalSpy answered(&answer, &QDBusPendingCallWatcher::finished);
    return answered.wait(15000) && !answer.isError();
}

void TestBrellTestDunst::messageArrivesWithItsText()
{
    XdgSandbox sandbox;
    installEvents(sandbox);
    DunstServer dunst;
    QVERIFY2(dunst.start(), qPrintable(dunst.errorString()));

    auto *window = new BrellTestWindow(nullptr);
    window->findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("Lunch at noon?"));
    window->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 1, 15000);

    // dunst reports what it showed once the notification has left the screen.
    QVERIFY(dunst.closeLast());
    QTRY_COMPARE_WITH_TIMEOUT(dunst.history().size(), 1, 15000);
    const QVariantMap shown = dunst.history().constFirst();
    QCOMPARE(shown.value(QStringLiteral("appname")).toString(), QStringLiteral("BrellTest"));
    QCOMPARE(shown.value(QStringLiteral("summary")).toString(), QStringLiteral("Message received"));
    QCOMPARE(shown.value(QStringLiteral("body")).toString(), QStringLiteral("new message : Lunch at noon?"));
    delete window;
}

void TestBrellTestDunst::read(QWidget *window)
{
    QTimer::singleShot(0, window, [] { QApplication::activeModalWidget()->close(); });
    window->findChild<QPushButton *>(QStringLiteral("b_read"))->click();
}

// The new user's road: a popup first; then in "Configure (global)" the
// message gets a sound and a log file instead of the popup, and after OK the
// next message follows that choice, without a restart.
void TestBrellTestDunst::dialogChoiceTakesEffect()
{
    XdgSandbox sandbox;
    installEvents(sandbox, Sound::AsInstalled);
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/sounds/tone.wav"), WavFile::wav(0x2468));
    const QString log = sandbox.root() + QStringLiteral("/messages.log");
    QFile::remove(soundOutput());
    DunstServer dunst;
    QVERIFY2(dunst.start(), qPrintable(dunst.errorString()));
    // Settings this process kept from the test before are of another sandbox:
    // the save's reload notice drops them.

    auto *window = new BrellTestWindow(nullptr);
    window->findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("Lunch at noon?"));
    window->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 1, 15000);
    read(window);
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 0, 15000);

    window->findChild<QPushButton *>(QStringLiteral("b_confG"))->click();
    auto *widget = window->findChild<BrellConfigWidget *>();
    QVERIFY(widget);
    widget->selectEvent(QStringLiteral("message"));
    widget->findChild<QCheckBox *>(QStringLiteral("Popup_check"))->click();
    widget->findChild<QCheckBox *>(QStringLiteral("Logfile_check"))->click();
    widget->findChild<QWidget *>(QStringLiteral("Sound_select"))->findChild<QLineEdit *>()->setText(
        QStringLiteral("tone.wav"));
    widget->findChild<QWidget *>(QStringLiteral("Logfile_select"))->findChild<QLineEdit *>()->setText(log);
    widget->window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(busRoundTrip());

    window->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    const QList<QByteArray> lines = XdgSandbox::readFile(log).split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.constFirst().endsWith("\tbrelltest\tmessage\tMessage received\tnew message : Lunch at noon?"),
             lines.constFirst().constData());
    QTRY_COMPARE(XdgSandbox::readFile(soundOutput()), WavFile::rawSamples(0x2468));
    // dunst answers in order: a popup asked for with that click would be counted here.
    QCOMPARE(dunst.displayedCount(), 0);

    // Without its popup the message lives until it is read.
    read(window);
    delete window;
}

// "Speech" ticked for the message in "Configure (global)", with what the
// editor offers first (the message's text): after OK the next message is
// spoken, and still shown.
void TestBrellTestDunst::tickedSpeechSpeaks()
{
    XdgSandbox sandbox;
    installEvents(sandbox);
    DunstServer dunst;
    QVERIFY2(dunst.start(), qPrintable(dunst.errorString()));

    auto *window = new BrellTestWindow(nullptr);
    window->findChild<QPushButton *>(QStringLiteral("b_confG"))->click();
    auto *widget = window->findChild<BrellConfigWidget *>();
    QVERIFY(widget);
    widget->selectEvent(QStringLiteral("message"));
    widget->findChild<QCheckBox *>(QStringLiteral("TTS_check"))->click();
    widget->window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(busRoundTrip());

    const int saidBefore = m_speech.receivedTexts().size();
    window->findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("Lunch at noon?"));
    window->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_speech.receivedTexts().mid(saidBefore),
                              QStringList{QStringLiteral("new message : Lunch at noon?")}, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_speech.finishedCount(), saidBefore + 1, 60000);
    QCOMPARE(m_speech.cancelledCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 1, 15000);

    read(window);
    delete window;
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellTestDunst)
#include "tst_brelltestdunst.moc"
