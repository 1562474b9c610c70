#pragma once

#include <tiding.h>

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

// One run of brellnotify: sends the event through Tiding, as the user chose
// for it, and tells how that went by its exit status. It ends once the event
// was sent (with --wait, once the popup has gone as well), and then only
// after the sound and the speech it started have ended, so that the program's
// end does not cut them short. Every wait has a limit.
class NotificationRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString eventId;
        QString text;
        QString title;
        Tiding::ContextList contexts;
        QStringList actions;
        bool wait = false;
    };

    // How long the bus and the notification server may take to answer.
    static const int AnswerLimitSeconds = 25;
    // How long the sound and the speech get, together, to end.
    static const int LingerLimitSeconds = 60;

    explicit NotificationRun(const Request &request, QObject *parent = nullptr);

    void start();

Q_SIGNALS:
    // 0 when the event was sent, 1 when it could not be.
    void finished(int exitCode);

private:
    void delivered();
    void failed(Tiding::DeliveryFailure failure, const QString &message);
    void activated(uint action);
    void closed();
    void fail(const QString &reason);
    // Ends once the speech and the sound have, and the bus has answered,
    // each within its limit.
    void end(int exitCode);
    void endWhenQuiet();
    void endAfterSounds();

    Request m_request;
    QPointer<Tiding> m_tiding;
    QTimer m_answerLimit;
    QTimer m_lingerLimit;
    QDeadlineTimer m_lingerDeadline;
    bool m_delivered = false;
    // The popup is being taken down after a pick.
    bool m_closing = false;
    bool m_ending = false;
    bool m_ended = false;
    int m_exitCode = 0;
};
