#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusMessage;

// The session bus as every part of the process reaches it: delivery, the
// configuration widget, the settings program and the command-line tools.
//
// Nothing here waits for the bus. It is first asked on a thread of its own,
// on a socket of our own (SessionBusProbe), and Qt's connection is made only
// once the bus has answered: Qt's connection thread, once stuck on a bus that
// never answers, holds the program's exit for good.
//
// Until the bus answers, subscriptions wait, and so do sends, in a queue of
// a few dozen: a reload notice sent while a slow bus is being reached still
// arrives, and a bus that never answers costs no more than the queue (beyond
// it the oldest is dropped, with one warning). One warning after a second
// says that the bus does not answer; one that says nothing within the
// probe's limit stays unanswered for good. A bus that is not there, or that
// hangs up, counts as missing: the queue goes, and every later use does
// nothing.
//
// One per process, a child of the application object, used from the main
// thread. A program that links a copy of this room beside the library's
// follows the one that reaches the bus first, so that the bus is asked, and
// warned about, once.
class SessionBus : public QObject
{
    Q_OBJECT
    // What another copy of the room in the process reads of this one.
    Q_PROPERTY(bool reaching READ isReaching)
    Q_PROPERTY(bool missing READ isMissing)

public:
    static SessionBus *instance();
    ~SessionBus() override;

    // Starts reaching the bus, unless that has begun.
    void reach();
    bool isReaching() const;
    // Qt's connection is up, and taking it waits for nothing.
    bool isReached() const;
    bool isMissing() const;

    // Calls answered(true) once the bus has answered, answered(false) once
    // it is known to be missing: at once when that is known. Reaches the bus.
    void whenAnswered(QObject *context, std::function<void(bool reached)> answered);
    // Connects receiver's slot to the signal, from whoever sends it, once the
    // bus has answered. No service named: Qt would ask for its owner with a
    // blocking call.
    void subscribe(const QString &path, const QString &interface, const QString &name, QObject *receiver,
        const char *slot);
    void send(const QDBusMessage &message);
    // A round trip to the bus, of at most timeoutMs, after which everything
    // sent before has left the process. Nothing unless the bus has answered.
    void flush(int timeoutMs);

Q_SIGNALS:
    // Once, when it is known whether the bus answers.
    void answered(bool reached);

private Q_SLOTS:
    void slotAnswered(bool reached);

private:
    struct Report;
    enum class State { Unknown, Reaching, Reached, Missing };

    explicit SessionBus(QObject *application);
    bool followAnotherRoom();
    void probe();

    State m_state = State::Unknown;
    std::shared_ptr<Report> m_report;
    QTimer m_slow;
    QList<QPair<QPointer<QObject>, std::function<void(bool)>>> m_waiters;
    QList<QDBusMessage> m_queued;
    bool m_queueOverflowWarned = false;
};
