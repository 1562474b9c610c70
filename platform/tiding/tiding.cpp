#include "tiding.h"

#include "tidingactions.h"
#include "tidinglauncherentry.h"
#include "tidinglog.h"
#include "tidingmissed.h"
#include "tidingserver.h"
#include "tidingsettings.h"

#include <lingod.h>
#include <soundservice.h>
#include <speaker.h>
#include <speechtext.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <limits>

namespace {
const char TranslationDomain[] = "brellconfig5";
const char Service[] = "org.freedesktop.Notifications";
const char ObjectPath[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";

const int NeverExpires = 0;
const int ServerDefaultTimeout = -1;
// A busy server answers late, but it answers: its answer binds the id all
// the same, and an answer that cannot come (the server gone) is an error.
const int NoReplyTimeout = std::numeric_limits<int>::max();

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(ObjectPath),
                                          QLatin1String(Interface), method);
}

// Sent without listening for an answer: an error, such as an id the server no longer knows, is not
// reported here.
void closeOnServer(uint id)
{
    QDBusConnection::sessionBus().send(notificationsCall(QStringLiteral("CloseNotification")) << id);
}

// What a server that renders markup shows as the text itself.
QString escapedMarkup(const QString &text)
{
    // One pass over the characters, so the '&' of an entity just added is not escaped again: "a<b"
    // becomes "a&lt;b".
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QString escapedContextPart(QString text)
{
    // The backslash must go first, or the ones added for ';' and '=' would be doubled and leave
    // those characters bare. The part "a;b=c" becomes "a\;b\=c".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char(';'), QLatin1String("\\;"));
    text.replace(QLatin1Char('='), QLatin1String("\\="));
    return text;
}

// "name=value;name=value", with '\', ';' and '=' inside a part escaped by '\'.
QString encodedContexts(const Tiding::ContextList &contexts)
{
    QStringList pairs;
    for (const Tiding::Context &context : contexts)
        pairs.append(escapedContextPart(context.first) + QLatin1Char('=') + escapedContextPart(context.second));
    return pairs.join(QLatin1Char(';'));
}

QVariantMap eventHints(const TidingEventSettings &settings)
{
    // Servers read the urgency as a byte only.
    QVariantMap hints { { QStringLiteral("urgency"), QVariant::fromValue(uchar(settings.urgency)) } };
    if (!settings.category.isEmpty())
        hints.insert(QStringLiteral("category"), settings.category);
    // Brell plays the event's sound itself: the server is not to add one.
    if (settings.hasAction(QStringLiteral("Sound")))
        hints.insert(QStringLiteral("suppress-sound"), true);
    return hints;
}
}

Tiding::Tiding(const QString &eventId, NotificationFlags flags, QObject *parent)
    : QObject(parent)
    , m_eventId(eventId)
    , m_flags(flags)
{
}

QString Tiding::eventId() const
{
    return m_eventId;
}

Tiding::NotificationFlags Tiding::flags() const
{
    return m_flags;
}

void Tiding::setWidget(QWidget *widget)
{
    m_widget = widget;
}

QWidget *Tiding::widget() const
{
    return m_widget;
}

void Tiding::setTitle(const QString &title)
{
    m_title = title;
}

QString Tiding::title() const
{
    return m_title;
}

void Tiding::setText(const QString &text)
{
    m_text = text;
}

QString Tiding::text() const
{
    return m_text;
}

void Tiding::setActions(const QStringList &actions)
{
    m_actions = actions;
}

QStringList Tiding::actions() const
{
    return m_actions;
}

void Tiding::setContexts(const ContextList &contexts)
{
    m_contexts = contexts;
}

Tiding::ContextList Tiding::contexts() const
{
    return m_contexts;
}

void Tiding::setTrial(const QString &application, const TidingChoices &choices)
{
    m_trialApplication = application;
    m_trialChoices = choices;
}

QString Tiding::application() const
{
    return m_trialApplication.isEmpty() ? QCoreApplication::applicationName() : m_trialApplication;
}

void Tiding::sendEvent()
{
    if (m_finished)
        return;
    // Switched off by the user: nothing at all, as if the event had chosen no action.
    if (!TidingSettings::instance()->isApplicationEnabled(application())) {
        deliverWithoutPopup();
        return;
    }
    const TidingEventSettings settings = TidingSettings::instance()->eventSettings(
        application(), m_eventId, m_contexts, m_trialApplication.isEmpty() ? nullptr : &m_trialChoices);
    m_summary = !m_title.isEmpty() ? m_title : !settings.title.isEmpty() ? settings.title : m_eventId;
    m_eventHints = eventHints(settings);
    m_showsText = TidingSettings::instance()->showsMessageText(application());
    if (settings.heldBack)
        TidingMissed::append(record());

    if (settings.hasAction(QStringLiteral("Sound")))
        playSound(settings.sound);
    if (settings.hasAction(QStringLiteral("Logfile")))
        TidingActions::appendToLog(settings.logfile, record());
    if (settings.hasAction(QStringLiteral("Execute")))
        TidingActions::runCommand(settings.execute, record());
    if (settings.hasAction(QStringLiteral("Taskbar")))
        TidingActions::markTaskbar(m_widget);
    if (settings.hasAction(QStringLiteral("TTS"))) {
        if (Speaker *speaker = Speaker::instance())
            speaker->say(
                speechText(settings.tts, m_summary, QGuiApplication::applicationDisplayName(), m_text));
    }
    if (settings.hasAction(QStringLiteral("Popup")))
        showPopup();
    else
        deliverWithoutPopup();
}

void Tiding::close()
{
    // The object outlives finish() until the event loop deletes it, so a second close() can still
    // arrive and must do nothing.
    if (m_finished)
        return;
    // With an update on its way, its answer names what is on screen then.
    if (m_id != 0 && !m_pending)
        closeOnServer(m_id);
    finish();
}

void Tiding::slotNotifyFinished(QDBusPendingCallWatcher *watcher)
{
    Q_ASSERT(watcher == m_pending);
    m_pending = nullptr;
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        if (reply.error().type() == QDBusError::Disconnected) {
            failWithoutBus();
            return;
        }
        TidingServer::instance()->notifyFailed(m_eventId, reply.error());
        Q_EMIT deliveryFailed(DeliveryFailure::ServerFailed,
            reply.error().name() + QStringLiteral(": ") + reply.error().message());
        // Nobody holds on to a popup that was to go by itself: it ends here
        // rather than live on with nothing to show. A persistent one stays,
        // to be sent again.
        if (!m_flags.testFlag(Persistent)) {
            finish();
            return;
        }
    } else {
        TidingServer *server = TidingServer::instance();
        server->notifyDelivered();
        if (m_id != 0)
            server->unbind(m_server, m_id);
        m_id = reply.value();
        m_server = reply.reply().service();
        const bool open = server->bind(this, m_server, m_id);
        Q_EMIT delivered();
        if (!open) {
            m_id = 0;
            finish();
            return;
        }
    }
    if (m_sendAgain) {
        m_sendAgain = false;
        notify();
    }
}

void Tiding::serverReady(bool reachable)
{
    m_waitingForServer = false;
    if (m_finished)
        return;
    if (!reachable) {
        failWithoutBus();
        return;
    }
    notify();
}

void Tiding::serverInvoked(const QString &actionKey)
{
    if (m_finished)
        return;
    // Keys are the numbers that notify() gave out. With two actions "1" and "2" pass, while "0",
    // "3" and a word such as "default" are ignored.
    bool isNumber = false;
    const uint action = actionKey.toUInt(&isNumber);
    if (!isNumber || action < 1 || action > uint(m_actions.size()))
        return;
    if (m_widget && m_widget->isVisible()) {
        QWidget *window = m_widget->window();
        window->raise();
        window->activateWindow();
    }
    Q_EMIT activated(action);
}

void Tiding::serverDropped()
{
    m_waitingForServer = false;
    if (m_finished)
        return;
    Q_EMIT deliveryFailed(DeliveryFailure::ServerFailed, QStringLiteral("dropped while waiting for the server"));
    // Another notification's send has dropped this one: it ends from the
    // event loop, not inside that call.
    if (!m_flags.testFlag(Persistent)) {
        QTimer::singleShot(0, this, [this] {
            if (!m_finished)
                finish();
        });
    }
}

qsizetype Tiding::waitingTextSize() const
{
    qsizetype size = m_summary.size() + m_text.size();
    for (const QString &action : m_actions)
        size += action.size();
    return size * qsizetype(sizeof(QChar));
}

void Tiding::serverClosed()
{
    if (m_finished)
        return;
    // The notification is already gone, so finish() must neither unbind the id nor have it closed
    // later. If an update is in flight, only the id in its answer is left to close.
    m_id = 0;
    finish();
}

void Tiding::showPopup()
{
    // The answer to the call in flight brings the id that this send must replace.
    if (m_pending) {
        m_sendAgain = true;
        return;
    }
    // Once it is, the latest send goes out.
    if (m_waitingForServer)
        return;
    TidingServer *server = TidingServer::instance();
    if (!server->isReady()) {
        // Set before asking, since serverReady() is what clears it.
        m_waitingForServer = true;
        server->waitUntilReady(this);
        return;
    }
    notify();
}

void Tiding::playSound(const QString &sound)
{
    if (sound.isEmpty()) {
        qCWarning(TIDING_LOG, "The event \"%s\" is to play a sound, but none is chosen", qPrintable(m_eventId));
        return;
    }
    SoundService::play(sound);
}

TidingRecord Tiding::record() const
{
    return { application(), m_eventId, m_summary, m_text, m_contexts };
}

void Tiding::deliverWithoutPopup()
{
    // From the event loop, as with a popup, so that the caller never sees
    // delivered() or closed() from inside sendEvent().
    QTimer::singleShot(0, this, [this] {
        if (m_finished)
            return;
        Q_EMIT delivered();
        if (!m_flags.testFlag(Persistent))
            finish();
    });
}

void Tiding::failWithoutBus()
{
    TidingServer::instance()->warnBusMissing(m_eventId);
    Q_EMIT deliveryFailed(DeliveryFailure::NoSessionBus, QString());
    finish();
}

void Tiding::notify()
{
    TidingServer *server = TidingServer::instance();
    // A D-Bus string ends at a NUL: written out, the rest of a text still shows.
    using TidingActions::withoutNul;
    QStringList actions;
    for (int i = 0; i < m_actions.size(); ++i)
        actions << QString::number(i + 1) << withoutNul(m_actions.at(i));
    QVariantMap hints = m_eventHints;
    hints.insert(QStringLiteral("desktop-entry"), TidingLauncherEntry::desktopEntry());
    if (!m_contexts.isEmpty())
        hints.insert(QStringLiteral("x-brell-contexts"), encodedContexts(m_contexts));
    const int timeout = m_flags.testFlag(Persistent) ? NeverExpires : ServerDefaultTimeout;
    // Kept off the screen at the user's wish: whoever looks on sees that
    // something came, not what.
    const QString body = m_showsText ? (server->hasBodyMarkup() ? escapedMarkup(m_text) : m_text)
                                     : lingod(TranslationDomain, "New notification").toString();

    QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
    call << QGuiApplication::applicationDisplayName() << m_id << QGuiApplication::windowIcon().name()
         << withoutNul(m_summary) << withoutNul(body) << actions << hints << timeout;
    m_pending
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, NoReplyTimeout), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &Tiding::slotNotifyFinished);
    server->track(*m_pending);
}

void Tiding::finish()
{
    m_finished = true;
    if (m_id != 0)
        TidingServer::instance()->unbind(m_server, m_id);
    // A send still unanswered may yet put up a notification (a first one, or
    // a new one replacing what the user has just dismissed): let the answer
    // take it down, since nothing will be left to report on it.
    if (m_pending) {
        // The watcher is this object's child and would be deleted along with it, losing the
        // answer. Without a parent it lives on until the lambda below deletes it.
        QDBusPendingCallWatcher *pending = m_pending;
        m_pending = nullptr;
        pending->disconnect(this);
        pending->setParent(nullptr);
        // Copied because the lambda runs when this object may be gone. With 7 shown, the answer 7
        // closes 7 once, the answer 8 closes both 8 and 7, and an error closes 7.
        const uint shown = m_id;
        connect(pending, &QDBusPendingCallWatcher::finished, pending, [shown](QDBusPendingCallWatcher *watcher) {
            const QDBusPendingReply<uint> reply = *watcher;
            const uint answered = reply.isValid() ? reply.value() : 0;
            if (answered != 0)
                closeOnServer(answered);
            // A server that did not replace it, or failed the update, still shows the earlier one.
            if (shown != 0 && shown != answered)
                closeOnServer(shown);
            watcher->deleteLater();
        });
    }
    Q_EMIT closed();
    // Deferred, because callers up the stack, and slots connected to closed(), may still be using
    // the object.
    deleteLater();
}
