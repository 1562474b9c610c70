#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QWidget;
struct TidingRecord;

// What the user chooses for an event, as the configuration widget holds it
// before it is saved: the values of the keys "Action" (split at "|"),
// "Sound", "Logfile", "Execute" and "TTS".
struct TidingChoices
{
    QStringList actions;
    QString sound;
    QString logfile;
    QString execute;
    QString tts;
};

// One notification of one of the running application's events. Sending it
// carries out what the user chose for the event (TidingSettings): a sound, a
// log line, a command, a taskbar mark, and the popup shown by the desktop's
// notification server (org.freedesktop.Notifications on the session bus).
//
// The title is the event's "Name" in the application's settings, translated
// where the file has a variant for the user's language; the title goes to the
// server as plain text, the text escaped when the server renders markup in it.
// Where the user keeps an application's message text out of its popups
// ("ShowMessageText"), the popup shows the title and "New notification";
// the log line, the command and the speech still get the text.
// The popup also carries the standard hints: the desktop entry, the event's
// urgency and category from the description file, and "suppress-sound" when
// the event plays a sound of its own.
// Every bus call is asynchronous, even the first use of the bus: nothing here
// waits for the bus or the server (TidingServer), and a late answer still
// counts.
//
// The object lives as long as its notification: once the server reports it
// closed, or close() is called, it emits closed() and deletes itself. When
// the server fails the call, sending logs one warning and the object stays,
// ready to try again; with no session bus at all, the process logs one
// warning and the object ends. Without the popup, a Persistent object lives
// until close(); any other ends once its actions have started.
//
// Each send reports how it went, for a sender that must know (a program
// whose exit status tells): delivered() or deliveryFailed().
class Tiding : public QObject
{
    Q_OBJECT

public:
    enum NotificationFlag {
        CloseOnTimeout = 0x00, // the server's default timeout
        Persistent = 0x02, // stays until the user or the program closes it
    };
    Q_DECLARE_FLAGS(NotificationFlags, NotificationFlag)
    Q_FLAG(NotificationFlags)

    enum class DeliveryFailure {
        NoSessionBus, // the object then ends
        ServerFailed, // the server answered the call with an error
    };
    Q_ENUM(DeliveryFailure)

    using Context = QPair<QString, QString>;
    using ContextList = QList<Context>;

    explicit Tiding(const QString &eventId, NotificationFlags flags = CloseOnTimeout, QObject *parent = nullptr);

    QString eventId() const;
    NotificationFlags flags() const;

    // The window the notification belongs to. When the user picks one of the
    // offered actions, that window (if it is shown) is raised and activated
    // before activated() is emitted, so whatever the program opens in answer
    // comes up in front. Held weakly: the window may go first.
    void setWidget(QWidget *widget);
    QWidget *widget() const;

    // Overrides the event's title from the description file when not empty.
    void setTitle(const QString &title);
    QString title() const;

    void setText(const QString &text);
    QString text() const;

    // Labels of the actions offered on the notification; activated() reports
    // the pick by its position in this list, counted from 1.
    void setActions(const QStringList &actions);
    QStringList actions() const;

    // The (name, value) pairs that select context-specific settings for this
    // notification. Also passed to the server as the hint "x-brell-contexts".
    void setContexts(const ContextList &contexts);
    ContextList contexts() const;

    // Makes this a trial of application's event with choices in place of
    // the saved ones, for the configuration widget's Test: the rest (the
    // title, the kind of event, the application's switch, Do not disturb)
    // as delivery reads it for application. The popup still names the
    // running program.
    void setTrial(const QString &application, const TidingChoices &choices);

public Q_SLOTS:
    // Carries out the event's actions; a popup still shown is updated in place.
    void sendEvent();
    // Ends the notification: the server takes it down, closed() is emitted
    // and the object deletes itself.
    void close();

Q_SIGNALS:
    void activated(uint action);
    void closed();
    // A send has been carried out as the user chose: its popup is on the
    // server, or, without one (not chosen, held back by Do not disturb, or the
    // application switched off), its other actions have started. From the
    // event loop, never from inside sendEvent().
    void delivered();
    // A send's popup could not be shown; message is the bus's reason, if any.
    void deliveryFailed(Tiding::DeliveryFailure failure, const QString &message);

private Q_SLOTS:
    void slotNotifyFinished(QDBusPendingCallWatcher *watcher);

private:
    friend class TidingServer;
    // What TidingServer tells: the server can be called (or there is no bus),
    // the user picked an action, the notification has been closed.
    void serverReady(bool reachable);
    void serverInvoked(const QString &actionKey);
    void serverClosed();
    // Too many popups waited: this one is not shown.
    void serverDropped();
    // What the popup would hold, in bytes, while it waits.
    qsizetype waitingTextSize() const;

    void showPopup();
    void playSound(const QString &sound);
    TidingRecord record() const;
    void deliverWithoutPopup();
    void failWithoutBus();
    void notify();
    void finish();

    // The application whose settings apply: the running one's, or a trial's.
    QString application() const;

    QString m_eventId;
    NotificationFlags m_flags;
    QString m_trialApplication;
    TidingChoices m_trialChoices;
    QPointer<QWidget> m_widget;
    QString m_title;
    QString m_text;
    QStringList m_actions;
    ContextList m_contexts;
    // The title of the latest send, and the popup's hints that its event's settings give.
    QString m_summary;
    // The user's choice for the application when it was last sent.
    bool m_showsText = true;
    QVariantMap m_eventHints;

    // The server's id of the notification shown, 0 while none is.
    uint m_id = 0;
    // The unique bus name of the server that answered, so that its signals
    // are told apart from anyone else's.
    QString m_server;
    // The Notify call in flight; at most one, so that sends made before the
    // server has answered update the same notification instead of adding one.
    QDBusPendingCallWatcher *m_pending = nullptr;
    bool m_sendAgain = false;
    // Until the bus has answered and the server's capabilities are known.
    bool m_waitingForServer = false;
    bool m_finished = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Tiding::NotificationFlags)
