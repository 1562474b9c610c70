/*
 * Sends Tiding notifications to notification servers run by the tests and checks both ends: the
 * calls a server recorded, and the signals and lifetime of the sending object. Before a test,
 * init() writes an event description file into a fresh sandbox, from which titles and hints come.
 * Settings stay in memory for the whole process, so a test that changes the language or the event
 * file calls reloadSettings() before it sends. A server holds the notification service's bus name
 * while it lives, so its scope decides whether a send is delivered or fails. A Tiding deletes
 * itself once it has ended, which the tests observe through a QPointer.
 */
#include "categorymessages.h"
#include "dunstserver.h"
#include "notificationserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <notificationnotices.h>
#include <notificationsettings.h>
#include <tiding.h>
#include <tidingsettings.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// firstSend() also sends an event "offline" that is missing here on purpose of its row, and
// translatedTitle() relies on "message" having a German name and no other translation. Changing a
// name here changes the summaries those tests expect.
const char DescriptionFile[] = "[Event/message]\n"
                               "Name=New message\n"
                               "Name[de]=Neue Nachricht\n"
                               "Comment=A message has arrived\n"
                               "Action=Popup\n"
                               "\n"
                               "[Event/online]\n"
                               "Name=Contact online\n"
                               "Action=Popup\n";

} // namespace

class TestTiding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this and cleanup() around each data row, not just around each test function,
    // so rows do not share files.
    void init();
    void cleanup();

    void firstSend_data();
    void firstSend();
    void appIcon_data();
    void appIcon();
    void translatedTitle_data();
    void translatedTitle();
    void sequences_data();
    void sequences();
    void actionRaisesWindow();
    void bodyMarkup_data();
    void bodyMarkup();
    void nulInTexts();
    void eventHints_data();
    void eventHints();
    void withoutServer();
    void failingServerBounded_data();
    void failingServerBounded();
    void arrivesAtDunst();

private:
    void reloadSettings();

    // Replaced in init() and emptied in cleanup(), so each row gets directories of its own.
    std::unique_ptr<XdgSandbox> m_sandbox;
    QByteArray m_savedLanguage;
};

void TestTiding::initTestCase()
{
    // firstSend() and arrivesAtDunst() expect this name as the application name of the popup.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tiding Test"));
    // QSignalSpy can record an argument only if its type is registered; withoutServer() reads the
    // failure kind back from a spy.
    qRegisterMetaType<Tiding::DeliveryFailure>();
    // A null value means that the variable was not set, which is different from set but empty;
    // cleanup() tells the two apart.
    m_savedLanguage = qgetenv("LANGUAGE");
}

void TestTiding::init()
{
    m_sandbox.reset(new XdgSandbox);
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        DescriptionFile);
}

// Must come after the files or LANGUAGE have been changed and before the next send, since that
// send does the reading.
void TestTiding::reloadSettings()
{
    // Settings are kept per process: the notice makes the next send read this
    // test's files (and language) again. The bus is reached first, so that
    // the settings listen for the notice at once.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QSignalSpy noticed(TidingSettings::instance(), &TidingSettings::reloadNoticed);
    bus.send(QDBusMessage::createSignal(QLatin1String(NotificationNotices::NoticePath),
                 QLatin1String(NotificationNotices::NoticeInterface),
                 QLatin1String(NotificationNotices::ApplicationNotice))
        << QCoreApplication::applicationName());
    // The signal travels over the bus and is handled in the event loop, which wait() runs.
    // Returning earlier would let the next send use the old settings.
    QVERIFY(noticed.wait());
}

void TestTiding::cleanup()
{
    // The desktop file name, window icon and language belong to the process, not to a test; left
    // as firstSend(), appIcon() or translatedTitle() set them, they would change the popups of the
    // tests that follow.
    QGuiApplication::setDesktopFileName(QString());
    QGuiApplication::setWindowIcon(QIcon());
    if (m_savedLanguage.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", m_savedLanguage);
    m_sandbox.reset();
}

// The columns up to desktopFileName go into the object; the rest is what the server must get. In
// the D-Bus notification protocol a timeout of -1 leaves the time to the server and 0 means that
// the popup does not expire.
void TestTiding::firstSend_data()
{
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<Tiding::NotificationFlags>("flags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<Tiding::ContextList>("contexts");
    QTest::addColumn<QString>("desktopFileName");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("actionPairs");
    QTest::addColumn<QVariant>("contextsHint");
    QTest::addColumn<QString>("desktopEntry");
    QTest::addColumn<int>("timeout");

    QTest::newRow("transient, nothing offered") << QStringLiteral("message") << Tiding::NotificationFlags()
                                                << QString() << QStringList() << Tiding::ContextList() << QString()
                                                << QStringLiteral("New message") << QStringList() << QVariant()
                                                << QStringLiteral("tst_tiding") << -1;
    // Actions travel as a flat list of key and label, with keys counted from 1: "Read", "Later"
    // becomes "1", "Read", "2", "Later". The ".desktop" suffix is cut off for the hint, and
    // Persistent turns the timeout into 0.
    QTest::newRow("persistent with two actions")
        << QStringLiteral("online") << Tiding::NotificationFlags(Tiding::Persistent) << QString()
        << QStringList{QStringLiteral("Read"), QStringLiteral("Later")} << Tiding::ContextList()
        << QStringLiteral("org.example.tiding.desktop") << QStringLiteral("Contact online")
        << QStringList{QStringLiteral("1"), QStringLiteral("Read"), QStringLiteral("2"), QStringLiteral("Later")}
        << QVariant() << QStringLiteral("org.example.tiding") << 0;
    QTest::newRow("desktop file named without suffix")
        << QStringLiteral("online") << Tiding::NotificationFlags() << QString() << QStringList()
        << Tiding::ContextList() << QStringLiteral("org.example.tiding") << QStringLiteral("Contact online")
        << QStringList() << QVariant() << QStringLiteral("org.example.tiding") << -1;
    // An event that is not described still gives a popup, with the event id as its title.
    QTest::newRow("event missing from the description file")
        << QStringLiteral("offline") << Tiding::NotificationFlags() << QString() << QStringList()
        << Tiding::ContextList() << QString() << QStringLiteral("offline") << QStringList() << QVariant()
        << QStringLiteral("tst_tiding") << -1;
    QTest::newRow("title given") << QStringLiteral("message") << Tiding::NotificationFlags()
                                 << QStringLiteral("Custom title") << QStringList() << Tiding::ContextList()
                                 << QString() << QStringLiteral("Custom title") << QStringList() << QVariant()
                                 << QStringLiteral("tst_tiding") << -1;
    // Pairs are joined with ";" and a key is tied to its value with "=". A backslash goes before
    // each of these characters and before a backslash inside a value, so a;b=c\d is sent as
    // a\;b\=c\\d. The C++ literal doubles every backslash once more.
    QTest::newRow("contexts, with separators inside a value")
        << QStringLiteral("message") << Tiding::NotificationFlags() << QString() << QStringList()
        << Tiding::ContextList{{QStringLiteral("group"), QStringLiteral("friends")},
                               {QStringLiteral("account"), QStringLiteral("a;b=c\\d")}}
        << QString() << QStringLiteral("New message") << QStringList()
        << QVariant(QStringLiteral("group=friends;account=a\\;b\\=c\\\\d")) << QStringLiteral("tst_tiding") << -1;
}

void TestTiding::firstSend()
{
    QFETCH(QString, eventId);
    QFETCH(Tiding::NotificationFlags, flags);
    QFETCH(QString, title);
    QFETCH(QStringList, actions);
    QFETCH(Tiding::ContextList, contexts);
    QFETCH(QString, desktopFileName);
    QFETCH(QString, summary);
    QFETCH(QStringList, actionPairs);
    QFETCH(QVariant, contextsHint);
    QFETCH(QString, desktopEntry);
    QFETCH(int, timeout);

    // Registered before the send, or the call would find nobody under the service name and fail.
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QGuiApplication::setDesktopFileName(desktopFileName);
    QPointer<Tiding> tiding = new Tiding(eventId, flags);
    tiding->setTitle(title);
    tiding->setText(QStringLiteral("Body text"));
    tiding->setActions(actions);
    tiding->setContexts(contexts);
    tiding->sendEvent();

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    const RecordingNotificationServer::NotifyCall call = server.notifyCalls().constFirst();
    QCOMPARE(call.appName, QStringLiteral("Tiding Test"));
    // Zero asks the server for a new popup; any other value would name one to replace.
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, summary);
    QCOMPARE(call.body, QStringLiteral("Body text"));
    QCOMPARE(call.actions, actionPairs);
    // Without a desktop file name the program's own name, "tst_tiding", is expected here.
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")), QVariant(desktopEntry));
    // value() gives an invalid QVariant for a hint that was not sent, so the rows with QVariant()
    // check that the hint is absent, not that it is empty.
    QCOMPARE(call.hints.value(QStringLiteral("x-brell-contexts")), contextsHint);
    QCOMPARE(call.expireTimeout, timeout);
    QCOMPARE(tiding->contexts(), contexts);
    // Nobody closed the popup, so the object is still there and the test has to delete it.
    delete tiding;
}

void TestTiding::appIcon_data()
{
    QTest::addColumn<QIcon>("windowIcon");
    QTest::addColumn<QString>("appIcon");

    // The tests' own icon theme has the program's icon.
    QIcon::setThemeSearchPaths({QStringLiteral(BRELL_TEST_ICONTHEME_DIR)});
    // Search path and theme have to be set before the rows are built, because fromTheme() looks
    // the icon up while the row is being added.
    QIcon::setThemeName(QStringLiteral("brelltest"));
    QTest::newRow("theme icon") << QIcon::fromTheme(QStringLiteral("preferences-desktop-notification"))
                                << QStringLiteral("preferences-desktop-notification");
    // A null icon gives an empty string in the call, not some default name.
    QTest::newRow("no window icon") << QIcon() << QString();
}

void TestTiding::appIcon()
{
    QFETCH(QIcon, windowIcon);
    QFETCH(QString, appIcon);

    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QGuiApplication::setWindowIcon(windowIcon);
    auto *tiding = new Tiding(QStringLiteral("message"), Tiding::NotificationFlags());
    tiding->sendEvent();

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    QCOMPARE(server.notifyCalls().constFirst().appIcon, appIcon);
    delete tiding;
}

void TestTiding::translatedTitle_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("summary");

    QTest::newRow("German") << QByteArray("de") << QStringLiteral("Neue Nachricht");
    // The file has Name[de] but no Name[de_AT], so the country part is dropped for the lookup.
    QTest::newRow("Austrian German falls back to German") << QByteArray("de_AT") << QStringLiteral("Neue Nachricht");
    // With no French name in the file the plain Name= line is used.
    QTest::newRow("French, untranslated") << QByteArray("fr") << QStringLiteral("New message");
}

void TestTiding::translatedTitle()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, summary);

    // Set before the reload notice, since it is the reading after the notice that picks the
    // language.
    qputenv("LANGUAGE", language);
    reloadSettings();
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->sendEvent();

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    QCOMPARE(server.notifyCalls().constFirst().summary, summary);
    delete tiding;
}

// Steps: "send <text>" sets the text and sends; "pick <n>" has the user pick
// action n and waits until it is reported (which also shows the server's
// answer has arrived); "dismiss" has the user close the notification;
// "dismiss-at-once" has the user close each notification as soon as the server
// gets it; "foreign" sends signals that are not for this notification; "close" calls
// close(). Expected sends: "new <text>" or "replace <text>" (of the first id).
void TestTiding::sequences_data()
{
    // picked lists the action numbers the object must report, closeCalls counts the requests to
    // the server to take a popup down, and ends tells whether the object must be gone afterwards.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sends");
    QTest::addColumn<QList<uint>>("picked");
    QTest::addColumn<int>("closeCalls");
    QTest::addColumn<bool>("ends");

    const auto list = [](std::initializer_list<const char *> items) {
        QStringList result;
        for (const char *item : items)
            result.append(QString::fromLatin1(item));
        return result;
    };

    QTest::newRow("one send") << list({"send A"}) << list({"new A"}) << QList<uint>() << 0 << false;
    // The pick in between makes sure that the object knows its popup's id before B is sent, so B
    // can name that id as the one to replace.
    QTest::newRow("second send while shown replaces it")
        << list({"send A", "pick 1", "send B"}) << list({"new A", "replace B"}) << QList<uint>{1} << 0 << false;
    // Until the first answer brings an id there is nothing to replace, so B and C have to wait. C
    // takes the place of B: three sends become two calls, and B is not shown.
    QTest::newRow("sends before the first answer make one update")
        << list({"send A", "send B", "send C"}) << list({"new A", "replace C"}) << QList<uint>() << 0 << false;
    QTest::newRow("second action picked") << list({"send A", "pick 2"}) << list({"new A"}) << QList<uint>{2} << 0
                                          << false;
    QTest::newRow("signals of others ignored")
        << list({"send A", "foreign", "pick 1"}) << list({"new A"}) << QList<uint>{1} << 0 << false;
    // The server has already taken the popup down, so no close call is expected.
    QTest::newRow("dismissed by the user") << list({"send A", "dismiss"}) << list({"new A"}) << QList<uint>() << 0
                                           << true;
    // The report about the closed popup arrives before the object has learnt that the id in it is
    // its own. It must still end, or it would wait for a popup that is gone.
    QTest::newRow("dismissed before its answer arrives")
        << list({"dismiss-at-once", "send A"}) << list({"new A"}) << QList<uint>() << 0 << true;
    // B reaches the server although the popup it updates was dismissed, so it has to be taken down
    // by one close call, where a plain dismissal needs none.
    QTest::newRow("dismissed while an update is on its way")
        << list({"send A", "pick 1", "send B", "dismiss"}) << list({"new A", "replace B"}) << QList<uint>{1} << 1
        << true;
    QTest::newRow("closed while an update is on its way: taken down once")
        << list({"send A", "pick 1", "send B", "close"}) << list({"new A", "replace B"}) << QList<uint>{1} << 1
        << true;
    QTest::newRow("closed once shown") << list({"send A", "pick 1", "close"}) << list({"new A"}) << QList<uint>{1}
                                       << 1 << true;
    // At the time of close() the id is not known yet. The one close call can be made only after
    // the answer to Notify has brought it.
    QTest::newRow("closed before the first answer")
        << list({"send A", "close"}) << list({"new A"}) << QList<uint>() << 1 << true;
    // Closing drops the waiting B: the server sees A alone and then one request to close it.
    QTest::newRow("closed before the first answer, with a send waiting")
        << list({"send A", "send B", "close"}) << list({"new A"}) << QList<uint>() << 1 << true;
    // With nothing sent there is nothing to take down, yet the object still reports closed and
    // goes away.
    QTest::newRow("closed without a send") << list({"close"}) << QStringList() << QList<uint>() << 0 << true;
}

void TestTiding::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sends);
    QFETCH(QList<uint>, picked);
    QFETCH(int, closeCalls);
    QFETCH(bool, ends);

    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    // Persistent, and with two actions, so "1" and "2" are the valid action keys in all rows.
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"), Tiding::Persistent);
    tiding->setActions({QStringLiteral("Read"), QStringLiteral("Later")});
    QSignalSpy activated(tiding.data(), &Tiding::activated);
    QSignalSpy closed(tiding.data(), &Tiding::closed);

    // The id of the latest popup the server has recorded, or 0 while no call has arrived. The
    // steps that need a popup wait for it to become nonzero.
    const auto shownId = [&server]() -> uint {
        return server.notifyCalls().isEmpty() ? 0 : server.notifyCalls().constLast().id;
    };
    for (const QString &step : qAsConst(steps)) {
        // "send A" splits into the verb "send" and the argument "A"; "close" has no space and
        // leaves the argument empty.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("send")) {
            tiding->setText(argument);
            tiding->sendEvent();
        } else if (verb == QLatin1String("pick")) {
            QTRY_VERIFY(shownId() != 0);
            // The count is taken before the pick, so the wait is for this report and not for one
            // from an earlier step.
            const int before = activated.count();
            server.invokeAction(shownId(), argument);
            QTRY_COMPARE(activated.count(), before + 1);
        } else if (verb == QLatin1String("dismiss")) {
            QTRY_VERIFY(shownId() != 0);
            // Reason 2 is the protocol's code for a popup dismissed by the user.
            server.closeNotification(shownId(), 2);
        } else if (verb == QLatin1String("dismiss-at-once")) {
            // The closing report leaves the server before its answer to Notify.
            connect(&server, &RecordingNotificationServer::notifyReceived, &server,
                    [&server](uint id) { server.closeNotification(id, 2); });
        } else if (verb == QLatin1String("foreign")) {
            QTRY_VERIFY(shownId() != 0);
            const uint id = shownId();
            // Another popup's id first, then keys that match no action of this object: "default",
            // and "0" and "3" on either side of the valid 1 and 2.
            server.invokeAction(id + 1, QStringLiteral("1"));
            server.invokeAction(id, QStringLiteral("default"));
            server.invokeAction(id, QStringLiteral("0"));
            server.invokeAction(id, QStringLiteral("3"));
            server.closeNotification(id + 1, 2);
            // The same signals for our id from someone who is not the server.
            const QString impostorName = QStringLiteral("tiding-impostor");
            // A connection of its own gives the signals a different sender on the bus; the path,
            // interface and id are all right, so the sender is the one thing that sets them apart.
            QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, impostorName);
            const QString path = QStringLiteral("/org/freedesktop/Notifications");
            const QString interface = QStringLiteral("org.freedesktop.Notifications");
            impostor.send(QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"))
                          << id << QStringLiteral("1"));
            impostor.send(QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"))
                          << id << 2u);
            // A round trip: the bus has passed both signals on before it answers.
            impostor.interface()->isServiceRegistered(interface);
            // Connections are kept under their name for the whole process until this call removes
            // them.
            QDBusConnection::disconnectFromBus(impostorName);
        } else if (verb == QLatin1String("close")) {
            tiding->close();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // Sends and closes reach the server over the bus, after the steps have returned, so both
    // counts are polled.
    QTRY_COMPARE(server.notifyCalls().size(), sends.size());
    QTRY_COMPARE(server.closeCalls().size(), closeCalls);
    if (ends)
        QTRY_VERIFY(tiding.isNull());
    const QList<RecordingNotificationServer::NotifyCall> calls = server.notifyCalls();
    for (int i = 0; i < sends.size(); ++i) {
        const bool replaces = sends.at(i).startsWith(QLatin1String("replace "));
        // A replacing call has to carry the id of the first popup, also after more than one send;
        // a new one carries 0.
        QCOMPARE(calls.at(i).replacesId, replaces ? calls.constFirst().id : 0u);
        QCOMPARE(calls.at(i).body, sends.at(i).section(QLatin1Char(' '), 1));
    }
    // A close request has to name the popup shown last, not an id from before.
    for (uint id : server.closeCalls())
        QCOMPARE(id, calls.constLast().id);
    // An object that has ended leaves nothing on screen.
    for (const RecordingNotificationServer::NotifyCall &call : calls)
        QCOMPARE(server.isLive(call.id), !ends);
    QList<uint> reported;
    // The first argument of activated is the action's number; collected in order, so an action
    // reported twice or in the wrong order fails the comparison.
    for (const QList<QVariant> &arguments : qAsConst(activated))
        reported.append(arguments.at(0).toUInt());
    QCOMPARE(reported, picked);
    // Exactly one closed for an object that ended, whichever way it ended, and none for one that
    // is still showing.
    QCOMPARE(closed.count(), ends ? 1 : 0);
    QCOMPARE(tiding.isNull(), ends);
    // Deletes the objects of the rows that do not end; for the others the pointer is null by now
    // and nothing happens.
    delete tiding;
}

void TestTiding::actionRaisesWindow()
{
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QWidget window;
    // A child widget rather than the window itself: the test shows that the window around the
    // given widget is raised.
    QWidget *content = new QWidget(&window);
    QWidget other;
    window.show();
    other.show();
    // The other window is made active first. Otherwise the check at the end could pass without the
    // action having raised anything.
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->setWidget(content);
    tiding->setActions({QStringLiteral("Read")});
    QSignalSpy activated(tiding.data(), &Tiding::activated);
    tiding->sendEvent();
    QTRY_COMPARE(server.notifyCalls().size(), 1);
    server.invokeAction(server.notifyCalls().constFirst().id, QStringLiteral("1"));

    // The action must be reported to the program as well as raise the window.
    QVERIFY(activated.wait());
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    delete tiding;
}

// The order of the rows matters: markup, plain, then markup again make the process give up what it
// knew about the previous server, in both directions.
void TestTiding::bodyMarkup_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");

    // Text that looks like markup but is not meant as such: a name in angle brackets, a bare
    // ampersand and a link whose shown address differs from its target.
    const QString text = QStringLiteral("<Ann & Bob> <a href=\"https://b.example\">https://a.example</a>");
    // For a server that renders markup the characters &, < and > are escaped, so the link is shown
    // as the characters it is made of, even though the server can do hyperlinks. The double quotes
    // stay.
    QTest::newRow("server renders markup")
        << QStringList { QStringLiteral("body"), QStringLiteral("body-markup"),
               QStringLiteral("body-hyperlinks") }
        << QStringLiteral(
               "&lt;Ann &amp; Bob&gt; &lt;a href=\"https://b.example\"&gt;https://a.example&lt;/a&gt;");
    // A server without body-markup shows the body as it comes, so escaping here would put "&lt;"
    // on the screen.
    QTest::newRow("server shows plain text") << QStringList { QStringLiteral("body") } << text;
    QTest::newRow("markup again") << QStringList { QStringLiteral("body-markup") }
                                  << QStringLiteral(
                                         "&lt;Ann &amp; Bob&gt; &lt;a href=\"https://b.example\"&gt;"
                                         "https://a.example&lt;/a&gt;");
}

void TestTiding::bodyMarkup()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);

    RecordingNotificationServer server;
    // Set before anything is sent, so that whenever the client asks during this test it gets this
    // row's answer.
    server.setCapabilities(capabilities);
    QVERIFY(server.isRegistered());
    // Another server took the name: by the time a popup sent after hearing
    // of it has come and gone, this process knows what the new one renders.
    for (int i = 0; i < 2; ++i) {
        auto *probe = new Tiding(QStringLiteral("online"));
        QSignalSpy closed(probe, &Tiding::closed);
        probe->sendEvent();
        QTRY_COMPARE(server.notifyCalls().size(), i + 1);
        server.closeNotification(server.notifyCalls().constLast().id, 2);
        // Waiting for the object's own closed signal, not just for the server's call, shows that
        // the sending side has handled the answers too.
        QVERIFY(closed.wait());
    }
    // The probe popups are in the list already, so the popup under test is counted from here.
    const int before = server.notifyCalls().size();
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    tiding->setTitle(QStringLiteral("<Ann & Bob>"));
    tiding->setText(QStringLiteral("<Ann & Bob> <a href=\"https://b.example\">https://a.example</a>"));
    tiding->sendEvent();
    QTRY_COMPARE(server.notifyCalls().size(), before + 1);
    // The title is plain text for every server.
    QCOMPARE(server.notifyCalls().constLast().summary, QStringLiteral("<Ann & Bob>"));
    QCOMPARE(server.notifyCalls().constLast().body, body);
    delete tiding;
}

void TestTiding::eventHints_data()
{
    // Lines of the event's group; "Action=Popup" unless they choose actions.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("urgency");
    QTest::addColumn<QVariant>("category");
    QTest::addColumn<QVariant>("suppressSound");
    // What each warning quotes, in order.
    QTest::addColumn<QStringList>("warned");

    // An invalid QVariant equals what a lookup gives for a missing hint, so none in a column means
    // that the hint must not be sent at all.
    const QVariant none;
    const QVariant yes(true);
    // 32 letters, the dot and 31 letters make 64 characters, the longest category that passes;
    // beyondCap has 65.
    const QString atCap = QString(32, QLatin1Char('a')) + QLatin1Char('.') + QString(31, QLatin1Char('b'));
    const QString beyondCap = atCap + QLatin1Char('b');
    // The sound file does not exist, and that adds no warning to the collected category: the row
    // "sound chosen" expects none. What counts for the hint is that the event has a sound action
    // next to its popup.
    const QString sound = QStringLiteral("Action=Sound|Popup\nSound=no-such-sound.oga\n");
    // Urgency is sent even when the event does not set it, as 1 for normal; category and
    // suppress-sound are left out.
    QTest::newRow("nothing set") << QString() << 1 << none << none << QStringList();
    QTest::newRow("low") << QStringLiteral("Urgency=Low") << 0 << none << none << QStringList();
    QTest::newRow("normal") << QStringLiteral("Urgency=Normal") << 1 << none << none << QStringList();
    QTest::newRow("critical") << QStringLiteral("Urgency=Critical") << 2 << none << none << QStringList();
    QTest::newRow("lower case") << QStringLiteral("Urgency=critical") << 2 << none << none << QStringList();
    QTest::newRow("upper case") << QStringLiteral("Urgency=LOW") << 0 << none << none << QStringList();
    QTest::newRow("unknown urgency") << QStringLiteral("Urgency=urgent") << 1 << none << none
                                     << QStringList { QStringLiteral("\"urgent\"") };
    // Only the names are accepted. Read as a number, 2 would mean critical; instead the popup goes
    // out as normal and a warning quotes the value.
    QTest::newRow("urgency as a number")
        << QStringLiteral("Urgency=2") << 1 << none << none << QStringList { QStringLiteral("\"2\"") };
    QTest::newRow("category") << QStringLiteral("Category=im.received") << 1
                              << QVariant(QStringLiteral("im.received")) << none << QStringList();
    QTest::newRow("class alone") << QStringLiteral("Category=email") << 1 << QVariant(QStringLiteral("email"))
                                 << none << QStringList();
    // Upper case, a hyphen and an underscore are allowed and reach the server unchanged, unlike
    // the urgency names, whose case does not matter.
    QTest::newRow("vendor category, as written")
        << QStringLiteral("Category=x-Brell.test_event-2") << 1
        << QVariant(QStringLiteral("x-Brell.test_event-2")) << none << QStringList();
    QTest::newRow("category at the length cap")
        << QStringLiteral("Category=") + atCap << 1 << QVariant(atCap) << none << QStringList();
    // A category that is too long is dropped as a whole, not cut to 64 characters, and the warning
    // contains it in full.
    QTest::newRow("category beyond the length cap")
        << QStringLiteral("Category=") + beyondCap << 1 << none << none << QStringList { beyondCap };
    // The rows from here to the markup one share a result: a category is one name, or two joined
    // by a dot, and neither may be empty. Anything else loses the hint but not the popup.
    QTest::newRow("empty class") << QStringLiteral("Category=.received") << 1 << none << none
                                 << QStringList { QStringLiteral("\".received\"") };
    QTest::newRow("trailing dot") << QStringLiteral("Category=im.") << 1 << none << none
                                  << QStringList { QStringLiteral("\"im.\"") };
    QTest::newRow("three parts") << QStringLiteral("Category=im.received.x") << 1 << none << none
                                 << QStringList { QStringLiteral("\"im.received.x\"") };
    QTest::newRow("markup in the category") << QStringLiteral("Category=im<b>.received") << 1 << none << none
                                            << QStringList { QStringLiteral("\"im<b>.received\"") };
    QTest::newRow("sound chosen") << sound << 1 << none << yes << QStringList();
    // Two bad values give two warnings, urgency first, and do not disturb the sound hint. The
    // capital in "Urgent" shows that a warning quotes the value as written.
    QTest::newRow("everything, two warnings")
        << sound + QStringLiteral("Urgency=Urgent\nCategory=im received") << 1 << none << yes
        << QStringList { QStringLiteral("\"Urgent\""), QStringLiteral("\"im received\"") };
}

void TestTiding::eventHints()
{
    QFETCH(QString, keys);
    QFETCH(int, urgency);
    QFETCH(QVariant, category);
    QFETCH(QVariant, suppressSound);
    QFETCH(QStringList, warned);

    // The other tests' events stay as they were for the tests after this one.
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        QByteArray(DescriptionFile) + "\n[Event/hinted]\nName=Hinted\n"
            + (keys.contains(QLatin1String("Action=")) ? QByteArray() : QByteArray("Action=Popup\n"))
            + keys.toUtf8() + '\n');
    // After the new event file is in place and before the warnings are collected; the first send
    // below then reads the file.
    reloadSettings();
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    CategoryMessages warnings("brell.tiding");

    // Twice from one reading of the files, once more after a reload notice.
    for (int send = 0; send < 3; ++send) {
        // The third send has to read the files again, so the warnings for bad values are due a
        // second time.
        if (send == 2)
            reloadSettings();
        auto *tiding = new Tiding(QStringLiteral("hinted"));
        tiding->sendEvent();
        QTRY_COMPARE(server.notifyCalls().size(), send + 1);
        delete tiding;
        const QVariantMap hints = server.notifyCalls().constLast().hints;
        // Servers take the urgency as a byte only.
        QCOMPARE(hints.value(QStringLiteral("urgency")).userType(), int(QMetaType::UChar));
        QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), urgency);
        QCOMPARE(hints.value(QStringLiteral("category")), category);
        QCOMPARE(hints.value(QStringLiteral("suppress-sound")), suppressSound);
        // The hints from the event's settings come in addition to the usual ones and do not push
        // them out.
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("tst_tiding")));
        // Warnings belong to a reading of the files, not to a send. With two bad values the count
        // is 2 after the first send, still 2 after the second and 4 after the third.
        QCOMPARE(warnings.warnings().size(), send < 2 ? warned.size() : 2 * warned.size());
    }
    // Looks at the first reading's warnings. Each has to name the value, the event and the
    // program, so that a user can find the line to correct.
    for (int i = 0; i < warned.size(); ++i) {
        const QString warning = warnings.warnings().at(i);
        QVERIFY2(warning.contains(warned.at(i)) && warning.contains(QLatin1String("\"hinted\""))
                && warning.contains(QLatin1String("\"tst_tiding\"")),
            qPrintable(warning));
    }
}

// A NUL would end the D-Bus string there: the popup shows it written out, as
// the log and the command get it, and what follows it.
void TestTiding::nulInTexts()
{
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"));
    // Joined in as a QChar so that the string really has a NUL in the middle and text after it.
    const QChar nul(0);
    tiding->setTitle(QStringLiteral("Ti") + nul + QStringLiteral("tle"));
    tiding->setText(QStringLiteral("be") + nul + QStringLiteral("low"));
    tiding->setActions({QStringLiteral("Re") + nul + QStringLiteral("ad")});
    tiding->sendEvent();

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    const RecordingNotificationServer::NotifyCall call = server.notifyCalls().constFirst();
    // The doubled backslash makes this four ordinary characters, \x00, between "Ti" and "tle".
    QCOMPARE(call.summary, QStringLiteral("Ti\\x00tle"));
    QCOMPARE(call.body, QStringLiteral("be\\x00low"));
    QCOMPARE(call.actions, (QStringList{QStringLiteral("1"), QStringLiteral("Re\\x00ad")}));
    delete tiding;
}

void TestTiding::withoutServer()
{
    CategoryMessages warnings("brell.tiding");
    // The two objects differ in what a failed delivery does to them: the persistent one stays and
    // can be sent again, the other ends.
    QPointer<Tiding> message = new Tiding(QStringLiteral("message"), Tiding::Persistent);
    QPointer<Tiding> online = new Tiding(QStringLiteral("online"));
    QSignalSpy delivered(message.data(), &Tiding::delivered);
    QSignalSpy failed(message.data(), &Tiding::deliveryFailed);
    int onlineClosed = 0;
    connect(online, &Tiding::closed, this, [&onlineClosed] { ++onlineClosed; });

    message->setText(QStringLiteral("first try"));
    message->sendEvent();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().constFirst().contains(QLatin1String("\"message\"")),
             qPrintable(warnings.warnings().constFirst()));
    QCOMPARE(
        failed.constFirst().at(0).value<Tiding::DeliveryFailure>(), Tiding::DeliveryFailure::ServerFailed);
    // With no owner for the service name the bus itself answers with this error. The signal's
    // second argument starts with the error's name, followed by a colon and the message.
    QVERIFY2(failed.constFirst().at(1).toString().startsWith(
                 QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown: ")),
        qPrintable(failed.constFirst().at(1).toString()));

    // A run of failures warns once. Answers come in the order of the calls:
    // once the second object has ended, the first one's second failure has
    // been handled too. The persistent one stays to be sent again; the one
    // that was to go by itself ends.
    message->setText(QStringLiteral("second try"));
    message->sendEvent();
    online->sendEvent();
    QTRY_VERIFY(!online);
    QCOMPARE(onlineClosed, 1);
    // Two failures reported to the program but still one warning in the log: the signal comes with
    // every failure, the warning once per run.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY(message);

    {
        // The server lives for this block; leaving it frees the service name, and the next send
        // fails again.
        RecordingNotificationServer server;
        QVERIFY(server.isRegistered());
        message->setText(QStringLiteral("server is up"));
        message->sendEvent();
        QTRY_COMPARE(server.notifyCalls().size(), 1);
        QCOMPARE(server.notifyCalls().constFirst().body, QStringLiteral("server is up"));
        // The failed sends left no popup behind, so this one is new and replaces nothing.
        QCOMPARE(server.notifyCalls().constFirst().replacesId, 0u);
        // The success has to reach the object before the server goes away, since it is what ends
        // the run of failures.
        QTRY_COMPARE(delivered.size(), 1);
    }
    // After a popup went through, the next failure is a new run, and warned of.
    message->setText(QStringLiteral("server gone"));
    message->sendEvent();
    QTRY_COMPARE(failed.size(), 3);
    QCOMPARE(warnings.warnings().size(), 2);
    delete message;
}

namespace {
// A notification server that takes every call and never answers one.
class SilentNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // On a connection of its own, so it has a bus name separate from that of the sending objects
    // and can be closed apart from theirs.
    SilentNotificationServer()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-server")))
    {
        // The object comes first: as soon as the name is taken calls may arrive, and they need
        // something to land on. If registering the object fails, the name is not asked for.
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                                   QDBusConnection::ExportScriptableSlots)
            && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~SilentNotificationServer() override
    {
        // The reverse of the constructor's order: the name is given up before the object behind it
        // goes. The connection is closed once m_connection, which still refers to it, has been
        // destroyed as well.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-server"));
    }
    bool isRegistered() const { return m_registered; }
    int calls() const { return m_calls; }

public Q_SLOTS:
    // Q_SCRIPTABLE is what puts the slot on the bus, since the object is registered with
    // ExportScriptableSlots alone.
    Q_SCRIPTABLE QStringList GetCapabilities()
    {
        ++m_calls;
        // Tells Qt not to send the return value as the reply. No reply is sent later either, so
        // the caller keeps waiting; the value returned below goes nowhere.
        setDelayedReply(true);
        return {};
    }
    Q_SCRIPTABLE uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                             const QStringList &, const QVariantMap &, int)
    {
        ++m_calls;
        setDelayedReply(true);
        return 0;
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    int m_calls = 0;
};
} // namespace

// Notifications sent to a server that fails them, or never answers, do not
// pile up: those that were to go by themselves end, and what waits is bounded.
void TestTiding::failingServerBounded_data()
{
    // mostAlive is the largest number of objects that may be left once things have settled;
    // warnings lists a part of each expected log message, in order.
    QTest::addColumn<bool>("silentServer");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("mostAlive");
    QTest::addColumn<QStringList>("warnings");

    // All 10000 objects have to end. The warning about dropping comes before the first error,
    // because the queue overflows while the sends are still being made.
    QTest::newRow("no server: each ends, one warning of each kind")
        << false << 10000 << 0
        << QStringList{QStringLiteral("the oldest are dropped"), QStringLiteral("ServiceUnknown")};
    // Of 2000 objects at most 64 + 256 = 320 may remain, so at least 1680 must have been ended. No
    // call is answered, not even with an error, which leaves the one warning about dropping.
    QTest::newRow("a server that never answers: the oldest waiting dropped")
        << true << 2000 << 64 + 256 << QStringList{QStringLiteral("the oldest are dropped")};
}

void TestTiding::failingServerBounded()
{
    QFETCH(bool, silentServer);
    QFETCH(int, sends);
    QFETCH(int, mostAlive);
    QFETCH(QStringList, warnings);

    // A popup that goes through first, so that what follows is a new run of failures.
    {
        RecordingNotificationServer server;
        QVERIFY(server.isRegistered());
        auto *tiding = new Tiding(QStringLiteral("message"));
        QSignalSpy delivered(tiding, &Tiding::delivered);
        tiding->sendEvent();
        // Waiting for delivered, not just for the server's record of the call, makes sure that the
        // success has been noted before the server goes.
        QVERIFY(delivered.wait());
        delete tiding;
    }
    std::unique_ptr<SilentNotificationServer> server;
    if (silentServer) {
        server.reset(new SilentNotificationServer);
        QVERIFY(server->isRegistered());
    }
    // Collecting starts after the successful popup, so the list holds the warnings of the new run
    // alone.
    CategoryMessages logged("brell.tiding");
    // The parent of all the objects sent below: its list of children is a count of those still
    // alive, and deleting it deletes them.
    auto owner = std::make_unique<QObject>();
    int alive = 0;
    for (int i = 0; i < sends; ++i) {
        auto *tiding = new Tiding(QStringLiteral("message"), Tiding::CloseOnTimeout, owner.get());
        ++alive;
        // Counts down on closed, independently of the deletion that shortens the owner's list.
        connect(tiding, &Tiding::closed, this, [&alive] { --alive; });
        tiding->setText(QStringLiteral("message %1").arg(i));
        tiding->sendEvent();
    }
    QTRY_VERIFY_WITH_TIMEOUT(owner->children().size() <= mostAlive, 60000);
    // Both counts agree only if every object that has gone reported closed once; one dropped
    // silently would leave alive too high.
    QCOMPARE(alive, owner->children().size());
    QCOMPARE(logged.warnings().size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(logged.warnings().at(i).contains(warnings.at(i)), qPrintable(logged.warnings().at(i)));
    // What was in flight to the silent server ends once it has gone.
    owner.reset();
    // The server outlives the objects, so they are deleted while their calls are still unanswered.
    server.reset();
}

void TestTiding::arrivesAtDunst()
{
    DunstServer dunst;
    QVERIFY2(dunst.start(), qPrintable(dunst.errorString()));
    // Persistent, so the popup does not time out before the test closes it; a timeout would end
    // the object too and hide a lost report.
    QPointer<Tiding> tiding = new Tiding(QStringLiteral("message"), Tiding::Persistent);
    tiding->setText(QStringLiteral("Hello from Brell"));
    QSignalSpy closed(tiding.data(), &Tiding::closed);
    tiding->sendEvent();
    // The real dunst program has to receive and show the popup, hence more time than for the
    // servers inside this process.
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 1, 15000);

    // The user dismisses it: dunst's report reaches the object, which ends.
    QVERIFY(dunst.closeLast());
    QTRY_VERIFY_WITH_TIMEOUT(tiding.isNull(), 15000);
    QCOMPARE(closed.count(), 1);
    // dunst keeps closed popups in its history, so the texts are checked there after the
    // dismissal. A single entry also shows that the send made one popup.
    const QList<QVariantMap> history = dunst.history();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().value(QStringLiteral("appname")).toString(), QStringLiteral("Tiding Test"));
    QCOMPARE(history.constFirst().value(QStringLiteral("summary")).toString(), QStringLiteral("New message"));
    QCOMPARE(history.constFirst().value(QStringLiteral("body")).toString(), QStringLiteral("Hello from Brell"));
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestTiding)
#include "tst_tiding.moc"
