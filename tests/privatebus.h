#pragma once

#include "childprocess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A session bus of one test process's own: starts a dbus-daemon and points
// DBUS_SESSION_BUS_ADDRESS at it for as long as the object lives.
//
// The suite's tests run in parallel on one shared session bus, so a test that
// owns a well-known name (org.freedesktop.Notifications, say) or listens for
// broadcasts would collide with its neighbours. Create the bus before anything
// in the process touches D-Bus: Qt connects to the session bus once and keeps
// that connection, so BRELL_PRIVATE_BUS_TEST_MAIN does it before QApplication.
//
// The bus activates nothing: a name that nobody owns fails at once instead of
// starting whatever the machine has installed for it (a notification daemon).
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address() const;

private:
    QTemporaryDir m_dir;
    ChildProcess m_daemon;
    QString m_address;
    QByteArray m_savedAddress;
};

// QTEST_MAIN for a widget test, with the process on a private session bus.
#define BRELL_PRIVATE_BUS_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        PrivateBus bus; \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
