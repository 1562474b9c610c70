#pragma once

#include <QProcess>

// A QProcess for the daemons a test starts (a bus, a display, a notification
// server): the kernel ends it when the test process ends, however that ends
// (a failed QFETCH, qFatal, a crash, QTest quitting on a bad argument), so no
// daemon outlives its test. Start it from the main thread: the signal follows
// the thread that started it.
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject *parent = nullptr);

    // Asks the process to end, and kills it if it does not.
    void stop();

private:
    // Runs in the child between fork and exec.
    void endWithParent();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    void setupChildProcess() override;
#endif

    qint64 m_parentPid;
};
