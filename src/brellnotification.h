#pragma once

#include "brellconfig_export.h"
#include "brellconfigversion.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class BrellNotificationPrivate;

/**
 * @brief Sends one of the application's events, so that what the user chose
 * for it happens.
 *
 * The application declares its events in its description file
 * (`share/tidings5/<application>.brellrc`) and the user chooses what each
 * does in BrellConfigWidget. Sending an event carries out that choice: it
 * plays the sound, shows the popup through the desktop's notification
 * server, appends the log line, runs the command, marks the taskbar entry
 * and speaks the text that the user picked, and nothing the user did not.
 * The application's name (QCoreApplication::applicationName()) selects the
 * files.
 *
 * The one-call form, for an event that needs no answer:
 * @code
 * BrellNotification::event(QStringLiteral("elapsed"), tr("The tea is ready"), mainWindow);
 * @endcode
 *
 * A notification that offers actions and follows the user's answer:
 * @code
 * auto *notification = new BrellNotification(QStringLiteral("message"), BrellNotification::Persistent);
 * notification->setWidget(mainWindow);
 * notification->setText(tr("Lunch at noon?"));
 * notification->setActions({tr("Read")});
 * notification->setContexts({{QStringLiteral("group"), QStringLiteral("family")}});
 * connect(notification, &BrellNotification::activated, this, &Chat::showMessages);
 * notification->sendEvent();
 * @endcode
 *
 * Nothing here waits for another program: the session bus, the notification
 * server, the sound output and the speech service are all reached without
 * holding up the caller. The title goes to the server as plain text, and the
 * text is escaped where the server renders markup, so neither can change
 * what the popup shows; a command chosen by the user runs without a shell
 * and gets the event in its environment only.
 *
 * The object lives as long as its notification: once the popup has closed,
 * or close() is called, it emits closed() and deletes itself. Without a
 * popup, a Persistent notification lives until close(); any other ends once
 * its actions have started. It may also be deleted, or given a parent that
 * deletes it, at any time; a popup still shown then stays on screen.
 */
class BRELLCONFIG_EXPORT BrellNotification : public QObject
{
    Q_OBJECT
public:
    /**
     * @brief How long the popup stays.
     */
    enum NotificationFlag {
        CloseOnTimeout = 0x00, ///< as long as the notification server shows a popup by default
        Persistent = 0x02, ///< until the user dismisses it or the program calls close()
    };
    Q_DECLARE_FLAGS(NotificationFlags, NotificationFlag)
    Q_FLAG(NotificationFlags)

    /**
     * @brief A context of the notification: a name and its value, such as
     * ("group", "family").
     */
    using Context = QPair<QString, QString>;
    /**
     * @brief The contexts of a notification, the first to decide first.
     */
    using ContextList = QList<Context>;

    /**
     * @brief Makes a notification of the event @p eventId; nothing happens
     * until sendEvent().
     *
     * @param eventId the event's id, as after "Event/" in its group's name in
     *        the description file. An event that no file declares still
     *        shows a popup, and one warning is logged.
     * @param flags how long the popup stays
     * @param parent the object that deletes the notification with itself, if any
     */
    explicit BrellNotification(
        const QString &eventId, NotificationFlags flags = CloseOnTimeout, QObject *parent = nullptr);

    /**
     * @brief Destroys the object; a popup still shown stays on screen.
     */
    ~BrellNotification() override;

    /// @cond
    // The one-call form below would hide QObject's event handler.
    using QObject::event;
    /// @endcond

    /**
     * @brief Sends the event @p eventId with @p text, in one call.
     *
     * The notification closes after the server's default time, and deletes
     * itself then.
     *
     * @param eventId the event's id
     * @param text the notification's text
     * @param widget the window the notification belongs to, or null
     * @return the notification, valid until it emits closed()
     */
    static BrellNotification *event(
        const QString &eventId, const QString &text = QString(), QWidget *widget = nullptr);

    /**
     * @brief The event's id.
     *
     * @return the id given to the constructor
     */
    QString eventId() const;

    /**
     * @brief How long the popup stays.
     *
     * @return the flags given to the constructor
     */
    NotificationFlags flags() const;

    /**
     * @brief Sets the window the notification belongs to.
     *
     * Its taskbar entry is the one marked, and when the user picks one of the
     * offered actions, the window (if it is shown) is raised and activated
     * before activated() is emitted. Held weakly: the window may go first.
     *
     * @param widget the window, or any widget in it; null for none
     */
    void setWidget(QWidget *widget);

    /**
     * @brief The window the notification belongs to.
     *
     * @return the widget set with setWidget(), null when none is set or it has gone
     */
    QWidget *widget() const;

    /**
     * @brief Sets the notification's title in place of the event's title from
     * the description file; an empty title keeps the event's.
     *
     * @param title the title, shown as plain text
     */
    void setTitle(const QString &title);

    /**
     * @brief The title that replaces the event's.
     *
     * @return the title set with setTitle(), empty when none is
     */
    QString title() const;

    /**
     * @brief Sets the notification's text.
     *
     * @param text the text, shown as written: markup in it is not rendered
     */
    void setText(const QString &text);

    /**
     * @brief The notification's text.
     *
     * @return the text set with setText()
     */
    QString text() const;

    /**
     * @brief Sets the labels of the actions offered on the popup.
     *
     * activated() reports the one picked by its position in this list,
     * counted from 1.
     *
     * @param actions the labels, in the order they are offered
     */
    void setActions(const QStringList &actions);

    /**
     * @brief The actions offered on the popup.
     *
     * @return the labels set with setActions()
     */
    QStringList actions() const;

    /**
     * @brief Sets the contexts that select the user's settings for this
     * notification.
     *
     * The first context for which the user chose settings of its own decides
     * (see BrellConfigWidget::setApplication()); whatever it does not set
     * comes from the event's own settings. A command chosen by the user gets
     * the contexts in its environment.
     *
     * @param contexts (name, value) pairs, such as ("group", "family")
     */
    void setContexts(const ContextList &contexts);

    /**
     * @brief The contexts of the notification.
     *
     * @return the contexts set with setContexts()
     */
    ContextList contexts() const;

public Q_SLOTS:
    /**
     * @brief Carries out what the user chose for the event.
     *
     * Called again while the popup is shown, it updates the popup in place
     * with the current title, text and actions, and carries out the other
     * actions again. Nothing happens once the notification has closed.
     */
    void sendEvent();

    /**
     * @brief Ends the notification: the popup is taken down, closed() is
     * emitted and the object deletes itself.
     */
    void close();

Q_SIGNALS:
    /**
     * @brief The user picked an action offered on the popup.
     *
     * @param action the action's position in actions(), counted from 1
     */
    void activated(uint action);

    /**
     * @brief The notification has ended; the object deletes itself next.
     */
    void closed();

private:
    Q_DISABLE_COPY(BrellNotification)
    const std::unique_ptr<BrellNotificationPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BrellNotification::NotificationFlags)
