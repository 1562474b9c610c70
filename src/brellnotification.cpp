/*
 * Puts a QObject interface over a Tiding, which holds all of a notification's state: setters and
 * getters pass straight through, and nothing is cached here. Activation and closing travel the
 * other way, from the Tiding's signals to the public ones, and closing also schedules the object's
 * deletion. The two helpers that build and send in one call create the object without a parent, so
 * that closing is what frees it. Text, widget, contexts and trial choices are set before
 * sendEvent().
 */
#include "brellnotification.h"

#include "brellnotificationtrial.h"

#include <tiding.h>

#include <QWidget>

// The public face of the process's sender: the Tiding does the work, and
// ends with this object, its parent.
class BrellNotificationPrivate
{
public:
    Tiding *tiding;
};

namespace {
Tiding::NotificationFlags tidingFlags(BrellNotification::NotificationFlags flags)
{
    // The cast goes through int because the two enums are unrelated types. The bits carry over
    // unchanged: Persistent, 0x02, arrives as 2 and matches Tiding::Persistent, which the
    // static_assert below guarantees.
    return Tiding::NotificationFlags(int(flags));
}
} // namespace

static_assert(int(BrellNotification::CloseOnTimeout) == int(Tiding::CloseOnTimeout)
        && int(BrellNotification::Persistent) == int(Tiding::Persistent),
    "the public flags are the sender's");

BrellNotification::BrellNotification(const QString &eventId, NotificationFlags flags, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<BrellNotificationPrivate>(
          BrellNotificationPrivate { new Tiding(eventId, tidingFlags(flags), this) }))
{
    connect(d->tiding, &Tiding::activated, this, &BrellNotification::activated);
    connect(d->tiding, &Tiding::closed, this, [this] {
        Q_EMIT closed();
        // Deletion waits for the event loop, as this runs inside a signal of the Tiding, a child
        // that would otherwise be destroyed while still emitting. Receivers of closed() can still
        // use the object.
        deleteLater();
    });
}

// Defaulted here rather than in the header, where BrellNotificationPrivate is incomplete and the
// unique_ptr could not delete it. The Tiding goes later, with the QObject base's children.
BrellNotification::~BrellNotification() = default;

BrellNotification *BrellNotification::event(const QString &eventId, const QString &text, QWidget *widget)
{
    auto *notification = new BrellNotification(eventId, CloseOnTimeout);
    notification->setText(text);
    notification->setWidget(widget);
    notification->sendEvent();
    return notification;
}

BrellNotification *brellSendTrial(const QString &application, const QString &eventId,
    const BrellNotification::ContextList &contexts, const TidingChoices &choices, const QString &text,
    QWidget *widget)
{
    auto *notification = new BrellNotification(eventId, BrellNotification::CloseOnTimeout);
    notification->setText(text);
    notification->setWidget(widget);
    notification->setContexts(contexts);
    // The sender is the notification's one child: reached so, the installed
    // header stays free of the trial.
    notification->findChild<Tiding *>(QString(), Qt::FindDirectChildrenOnly)->setTrial(application, choices);
    notification->sendEvent();
    return notification;
}

QString BrellNotification::eventId() const
{
    return d->tiding->eventId();
}

BrellNotification::NotificationFlags BrellNotification::flags() const
{
    return NotificationFlags(int(d->tiding->flags()));
}

void BrellNotification::setWidget(QWidget *widget)
{
    d->tiding->setWidget(widget);
}

QWidget *BrellNotification::widget() const
{
    return d->tiding->widget();
}

void BrellNotification::setTitle(const QString &title)
{
    d->tiding->setTitle(title);
}

QString BrellNotification::title() const
{
    return d->tiding->title();
}

void BrellNotification::setText(const QString &text)
{
    d->tiding->setText(text);
}

QString BrellNotification::text() const
{
    return d->tiding->text();
}

void BrellNotification::setActions(const QStringList &actions)
{
    d->tiding->setActions(actions);
}

QStringList BrellNotification::actions() const
{
    return d->tiding->actions();
}

void BrellNotification::setContexts(const ContextList &contexts)
{
    d->tiding->setContexts(contexts);
}

BrellNotification::ContextList BrellNotification::contexts() const
{
    return d->tiding->contexts();
}

void BrellNotification::sendEvent()
{
    d->tiding->sendEvent();
}

void BrellNotification::close()
{
    d->tiding->close();
}
