#include "notificationrun.h"

#include <lingod.h>
#include <soundservice.h>
#include <speaker.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <cstdio>

namespace {

void printError(const QString &message)
{
    std::fprintf(stderr, "brellnotify: %s\n", qPrintable(message));
}

} // namespace

NotificationRun::NotificationRun(const Request &request, QObject *parent)
    : QObject(parent)
    , m_request(request)
{
    m_answerLimit.setSingleShot(true);
    connect(&m_answerLimit, &QTimer::timeout, this, [this] {
        if (!m_ending && !m_delivered)
            fail(lingod("brellconfig5",
                "cannot show the popup: the notification server did not answer within %1 seconds")
                     .subs(AnswerLimitSeconds)
                     .toString());
    });
    m_lingerLimit.setSingleShot(true);
    connect(&m_lingerLimit, &QTimer::timeout, this, &NotificationRun::endAfterSounds);
}

void NotificationRun::start()
{
    m_tiding = new Tiding(m_request.eventId, Tiding::CloseOnTimeout, this);
    m_tiding->setText(m_request.text);
    m_tiding->setTitle(m_request.title);
    m_tiding->setContexts(m_request.contexts);
    m_tiding->setActions(m_request.actions);
    connect(m_tiding, &Tiding::delivered, this, &NotificationRun::delivered);
    connect(m_tiding, &Tiding::deliveryFailed, this, &NotificationRun::failed);
    connect(m_tiding, &Tiding::activated, this, &NotificationRun::activated);
    connect(m_tiding, &Tiding::closed, this, &NotificationRun::closed);
    m_answerLimit.start(AnswerLimitSeconds * 1000);
    m_tiding->sendEvent();
}

void NotificationRun::delivered()
{
    m_delivered = true;
    if (!m_request.wait)
        end(0);
}

void NotificationRun::failed(Tiding::DeliveryFailure failure, const QString &message)
{
    if (failure == Tiding::DeliveryFailure::NoSessionBus)
        fail(lingod("brellconfig5", "cannot show the popup: there is no session bus").toString());
    else
        fail(lingod("brellconfig5", "cannot show the popup: %1").subs(message).toString());
}

void NotificationRun::activated(uint action)
{
    if (m_ending)
        return;
    std::fprintf(stdout, "%s\n", qPrintable(m_request.actions.value(int(action) - 1)));
    std::fflush(stdout);
    // The pick is the answer: the popup has done its part.
    m_closing = true;
    m_tiding->close();
}

void NotificationRun::closed()
{
    // Without a delivery, the failure has said why.
    if (!m_delivered)
        return;
    if (!m_closing) {
        end(0);
        return;
    }
    // The bus takes one sender's messages in order: once it has answered
    // this, it has the close, which the program's end would otherwise drop.
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    auto *answer = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(ping, AnswerLimitSeconds * 1000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this] { end(0); });
}

void NotificationRun::fail(const QString &reason)
{
    if (m_ending)
        return;
    printError(reason);
    end(1);
}

void NotificationRun::end(int exitCode)
{
    if (m_ending)
        return;
    m_ending = true;
    m_exitCode = exitCode;
    m_lingerDeadline = QDeadlineTimer(LingerLimitSeconds * 1000);
    m_lingerLimit.start(LingerLimitSeconds * 1000);
    if (Speaker::isSaying())
        connect(Speaker::instance(), &Speaker::allSaid, this, &NotificationRun::endWhenQuiet);
    // The bus needs no waiting for: its room never lets the program's end
    // wait for a bus that has not answered.
    endWhenQuiet();
}

void NotificationRun::endWhenQuiet()
{
    if (!Speaker::isSaying())
        endAfterSounds();
}

void NotificationRun::endAfterSounds()
{
    if (m_ended)
        return;
    m_ended = true;
    m_answerLimit.stop();
    m_lingerLimit.stop();
    // Played on a thread of their own, which needs nothing of this one.
    SoundService::waitUntilPlayed(int(m_lingerDeadline.remainingTime()));
    Q_EMIT finished(m_exitCode);
}
