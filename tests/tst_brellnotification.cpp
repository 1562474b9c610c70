/*
 * Each test sends an event through BrellNotification and looks at it from both ends: the calls the
 * recording server collected, and the signals and lifetime of the sender object. init() writes a
 * fresh sandbox with the two events that the tests name, and cleanup() takes it down. The server
 * runs in this process, so whatever has to cross the bus is awaited with QTRY macros, which keep
 * the event loop turning. A QPointer shows when a notification has deleted itself.
 */
#include "notificationserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brellnotification.h>
#include <notificationsettings.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

// The public sender, through the shared library as applications use it.
class TestBrellNotification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void popupAndAnswer();
    void oneCall();
    void withoutPopup_data();
    void withoutPopup();
    void deletedWhileShown();

private:
    std::unique_ptr<XdgSandbox> m_sandbox;
};

void TestBrellNotification::init()
{
    m_sandbox.reset(new XdgSandbox);
    // The folder belongs to the sandbox, so the sandbox has to exist first. Of the two events,
    // "message" asks for a popup and "logged" for a line in a file, which gives withoutPopup() an
    // event that never needs the server.
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("tst_brellnotification")),
        "[Event/message]\nName=New message\nAction=Popup\n\n"
        "[Event/logged]\nName=Logged\nAction=Logfile\nLogfile=~/events.log\n");
    // The "~" in the Logfile entry above stands for this folder, and withoutPopup() reads
    // events.log from the sandbox's root.
    qputenv("HOME", m_sandbox->root().toLocal8Bit());
}

void TestBrellNotification::cleanup()
{
    m_sandbox.reset();
}

// What is set goes out with the popup; the user's pick comes back, and
// close() takes the popup down and ends the object.
void TestBrellNotification::popupAndAnswer()
{
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QWidget window;
    // The object deletes itself after it has closed. The QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<BrellNotification> notification
        = new BrellNotification(QStringLiteral("message"), BrellNotification::Persistent);
    notification->setWidget(&window);
    notification->setTitle(QStringLiteral("From Ann"));
    notification->setText(QStringLiteral("Lunch <b>at noon</b>?"));
    notification->setActions({ QStringLiteral("Read"), QStringLiteral("Later") });
    const BrellNotification::ContextList contexts { { QStringLiteral("group"), QStringLiteral("family") } };
    notification->setContexts(contexts);
    QCOMPARE(notification->eventId(), QStringLiteral("message"));
    QCOMPARE(notification->flags(), BrellNotification::NotificationFlags(BrellNotification::Persistent));
    QCOMPARE(notification->widget(), &window);
    QCOMPARE(notification->title(), QStringLiteral("From Ann"));
    QCOMPARE(notification->text(), QStringLiteral("Lunch <b>at noon</b>?"));
    QCOMPARE(notification->contexts(), contexts);
    QSignalSpy activated(notification.data(), &BrellNotification::activated);
    QSignalSpy closed(notification.data(), &BrellNotification::closed);
    notification->sendEvent();

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    const RecordingNotificationServer::NotifyCall call = server.notifyCalls().constFirst();
    QCOMPARE(call.summary, QStringLiteral("From Ann"));
    QCOMPARE(call.body, QStringLiteral("Lunch <b>at noon</b>?"));
    // Keys and labels alternate, and the keys count from 1 in the order given to setActions():
    // "Read" is 1 and "Later" is 2. The pick below comes back as that same number.
    QCOMPARE(call.actions,
        (QStringList {
            QStringLiteral("1"), QStringLiteral("Read"), QStringLiteral("2"), QStringLiteral("Later") }));
    QCOMPARE(call.hints.value(QStringLiteral("x-brell-contexts")).toString(), QStringLiteral("group=family"));
    // In the notification protocol 0 means that the popup does not expire, which is how Persistent
    // reaches the server.
    QCOMPARE(call.expireTimeout, 0);

    server.invokeAction(call.id, QStringLiteral("2"));
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(activated.constFirst().constFirst().toUInt(), 2u);
    // A pick by itself does not end a persistent notification.
    QVERIFY(notification);

    notification->close();
    // Checked without waiting: closed() is emitted inside close(). The deletion and the server's
    // record of the call come later, so the next two checks wait.
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(!notification);
    QTRY_COMPARE(server.closeCalls(), QList<uint> { call.id });
}

// The one-call form sends at once and ends with its popup.
void TestBrellNotification::oneCall()
{
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QPointer<BrellNotification> notification
        = BrellNotification::event(QStringLiteral("message"), QStringLiteral("Hello"));
    QSignalSpy closed(notification.data(), &BrellNotification::closed);
    QCOMPARE(notification->flags(), BrellNotification::NotificationFlags(BrellNotification::CloseOnTimeout));

    QTRY_COMPARE(server.notifyCalls().size(), 1);
    const RecordingNotificationServer::NotifyCall call = server.notifyCalls().constFirst();
    // No title was given, so the Name of the event in the description file is used.
    QCOMPARE(call.summary, QStringLiteral("New message"));
    QCOMPARE(call.body, QStringLiteral("Hello"));
    // -1 leaves the time on screen to the server.
    QCOMPARE(call.expireTimeout, -1);
    QTRY_VERIFY(call.id != 0 && server.isLive(call.id));
    // The server answers before it reports the close, so the object knows the id by then.
    server.closeNotification(call.id, 1);
    QTRY_VERIFY(!notification);
    // The spy keeps what it recorded after the object it watched has gone.
    QCOMPARE(closed.count(), 1);
}

void TestBrellNotification::withoutPopup_data()
{
    QTest::addColumn<BrellNotification::NotificationFlags>("flags");
    QTest::addColumn<bool>("ends");

    QTest::newRow("closes on timeout: ends once its actions ran")
        << BrellNotification::NotificationFlags() << true;
    QTest::newRow("persistent: stays until closed")
        << BrellNotification::NotificationFlags(BrellNotification::Persistent) << false;
}

void TestBrellNotification::withoutPopup()
{
    QFETCH(BrellNotification::NotificationFlags, flags);
    QFETCH(bool, ends);

    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    QPointer<BrellNotification> notification = new BrellNotification(QStringLiteral("logged"), flags);
    QSignalSpy closed(notification.data(), &BrellNotification::closed);
    notification->setText(QStringLiteral("line one"));
    notification->sendEvent();

    // Read straight after sendEvent(), so the line must be written before that call returns. What
    // stands before the first tab is left unchecked.
    QVERIFY(XdgSandbox::readFile(m_sandbox->root() + QStringLiteral("/events.log"))
                .endsWith("\ttst_brellnotification\tlogged\tLogged\tline one\n"));
    if (ends) {
        QTRY_VERIFY(!notification);
        QCOMPARE(closed.count(), 1);
    } else {
        // Long enough for an end that came from the event loop.
        QCoreApplication::processEvents();
        // processEvents() can leave deferred deletions in the queue, so they are delivered by
        // hand. Without this, an object already due for deletion would still look alive in the
        // next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notification);
        notification->close();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(!notification);
    }
    QVERIFY(server.notifyCalls().isEmpty());
}

// Deleted by its parent while the popup is up, the notification leaves it
// on screen, and the server's later report of it reaches nothing that has gone.
void TestBrellNotification::deletedWhileShown()
{
    RecordingNotificationServer server;
    QVERIFY(server.isRegistered());
    auto *owner = new QObject;
    auto *notification
        = new BrellNotification(QStringLiteral("message"), BrellNotification::Persistent, owner);
    notification->setActions({ QStringLiteral("Read") });
    notification->sendEvent();
    QTRY_COMPARE(server.notifyCalls().size(), 1);
    const uint id = server.notifyCalls().constFirst().id;
    QTRY_VERIFY(server.isLive(id));
    // Deletes the notification as the child of owner. This has to wait until the server has the
    // popup, or there would be no id to report on afterwards.
    delete owner;

    server.invokeAction(id, QStringLiteral("1"));
    server.closeNotification(id, 2);
    // The server reports in order: once another notification hears of its
    // pick, the reports before it have been handled.
    auto *next = new BrellNotification(QStringLiteral("message"), BrellNotification::Persistent);
    next->setActions({ QStringLiteral("Read") });
    QSignalSpy nextActivated(next, &BrellNotification::activated);
    next->sendEvent();
    QTRY_COMPARE(server.notifyCalls().size(), 2);
    const uint nextId = server.notifyCalls().constLast().id;
    QTRY_VERIFY(server.isLive(nextId));
    server.invokeAction(nextId, QStringLiteral("1"));
    QVERIFY(nextActivated.wait());
    // Deleting a notification, unlike close(), sends the server no request to take the popup down.
    QVERIFY(server.closeCalls().isEmpty());
    // Persistent and never closed, so it would not delete itself.
    delete next;
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellNotification)
#include "tst_brellnotification.moc"
