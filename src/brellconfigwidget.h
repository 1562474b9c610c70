#pragma once

#include "brellconfig_export.h"
#include "brellconfigversion.h"

#include <QString>
#include <QWidget>

#include <memory>

class BrellConfigWidgetPrivate;

/**
 * @brief Lets the user choose, event by event, what an application's
 * notifications do.
 *
 * The widget lists the events that the application's installed description
 * files declare and, below the list, the actions of the selected event: play
 * a sound, show a popup, log to a file, mark the taskbar entry, run a command
 * or speak a text. Edits stay in memory until save() writes them into the
 * user's settings file and asks the desktop's notification service to read
 * them again.
 *
 * Embed it in a settings page:
 * @code
 * auto *notifications = new BrellConfigWidget(page);
 * notifications->setApplication(QString(), QString(), QString());
 * connect(notifications, &BrellConfigWidget::changed, page, &SettingsPage::setModified);
 * // ... when the page is applied:
 * notifications->save();
 * @endcode
 *
 * A save can fail (another program holds the file's lock for long, its
 * folder cannot be made, the disk is full). save() then returns false and
 * emits saveFailed() with the reason, and every edit stays in the widget:
 * @code
 * connect(notifications, &BrellConfigWidget::saveFailed, page, &SettingsPage::showError);
 * if (!notifications->save())
 *     return; // keep the page open, so that the user can try again
 * @endcode
 *
 * A "Test" button beside the actions sends the selected event once with a
 * sample text, as the choices shown would carry it out, also before they
 * are saved: the popup, the sound, the log line, the command, the taskbar
 * mark and the speech (the popup names the running program). It saves
 * nothing.
 *
 * When the application's notifications are switched off (the key "Enabled"
 * in the group "Global" is false: in the user's settings file, or, where
 * that file does not say, in a description file), the events are shown
 * greyed with a line that says so, as delivery holds them back; the widget
 * follows the switch as soon as the reload notice for the application
 * arrives. A button "Allow notifications" beside the line switches them on
 * again at once (it writes the switch into the user's file, waiting for
 * another program's lock as save() does, and broadcasts the reload notice),
 * whatever edits wait for save(); when the file cannot be written,
 * saveFailed() says why.
 *
 * or open the ready-made dialog with one call:
 * @code
 * BrellConfigWidget::configure(mainWindow);
 * @endcode
 */
class BRELLCONFIG_EXPORT BrellConfigWidget : public QWidget
{
    Q_OBJECT
public:
    /**
     * @brief Creates an empty widget; call setApplication() to fill it.
     *
     * @param parent the parent widget
     */
    explicit BrellConfigWidget(QWidget *parent = nullptr);

    /**
     * @brief Destroys the widget. Unsaved edits are dropped: nothing is written.
     */
    ~BrellConfigWidget() override;

    /**
     * @brief Opens a non-modal "Configure Notifications" dialog for @p application.
     *
     * The dialog has Ok, Apply and Cancel buttons and deletes itself, together
     * with the returned widget, once it is closed. Ok closes it only once
     * save() has written everything; a failed save shows its reason above the
     * buttons and leaves the dialog open, so that the user can try again or
     * cancel.
     *
     * @param parent the dialog's parent; null makes it a top-level window
     * @param application the application whose events are shown; empty stands
     *        for the running application (QCoreApplication::applicationName())
     * @return the dialog's configuration widget, valid until the dialog closes
     */
    static BrellConfigWidget *configure(QWidget *parent = nullptr, const QString &application = QString());

    /**
     * @brief Shows the events of one application, dropping unsaved edits.
     *
     * While save() waits for another program's lock, it changes nothing
     * (with a warning): the waiting save still writes the edits into the
     * file of the application they were made for, and its reload notice
     * names that one. Call it again once save() has returned.
     *
     * @param application the application name; empty stands for the running
     *        application
     * @param contextName when not empty, lists only the events that can be
     *        configured for this context, and edits their settings for it;
     *        what the context does not set itself shows, and acts, as the
     *        event's own settings
     * @param contextValue the context's value, for example a group name
     */
    void setApplication(const QString &application = QString(), const QString &contextName = QString(),
                        const QString &contextValue = QString());

    /**
     * @brief The application whose events are shown.
     *
     * @return the name given to setApplication(), or the running
     *         application's name for an empty one; empty before the first call
     */
    QString application() const;

    /**
     * @brief Whether there are edits that save() has not written yet.
     *
     * @return true after an edit, a revert or a sound switch-off, as
     *         changed() reports them; false again once save() has written
     *         them, or setApplication() has dropped them
     */
    bool hasUnsavedChanges() const;

    /**
     * @brief Selects the event with the id @p eventId, if it is listed.
     *
     * With a context, the id is the context-qualified one:
     * event id + "/" + context name + "/" + context value.
     *
     * @param eventId the id of the event, as after "Event/" in its group's name
     */
    void selectEvent(const QString &eventId);

    /**
     * @brief Lists the events whose title or description contains @p text
     * first, each group keeping its order.
     *
     * The match ignores case and reads the whole title and description,
     * also where the list shows them cut; an empty text brings back the
     * order of the description files. A settings
     * program that searches over many applications calls it after
     * setApplication(), so that what the user searched for is on top.
     * Edits and the selected event are kept.
     *
     * @param text the text searched for
     */
    void showMatchingEventsFirst(const QString &text);

public Q_SLOTS:
    /**
     * @brief Writes every edit into the user's settings file, emits
     * changed(false) and broadcasts the reload notice on the session bus.
     *
     * When the file cannot be written, neither follows: saveFailed() is
     * emitted instead, and every edit stays in the widget (unsaved, as
     * changed() last said), so that a later save() can still write it.
     *
     * Only what was edited is written, and after a successful save the
     * widget holds no edits any more: a later save() writes only what is
     * edited after this one, and what nobody edited shows what the file
     * holds, so that another program's newer choices survive.
     *
     * While another program holds the file's lock, save() waits for it
     * (30 s at most) with the event loop running: the window repaints and
     * timers fire, the widget is disabled meanwhile, and the ready-made
     * dialog says whom it waits for. A save() called during that wait
     * returns false at once and writes nothing; the waiting one writes
     * everything, also what was edited while it waited. setApplication()
     * is refused during the wait.
     *
     * @return whether everything was written
     */
    bool save();

    /**
     * @brief Reverts every listed event to the installed defaults.
     *
     * Nothing is written until save(); emits changed(true).
     */
    void revertToDefaults();

    /**
     * @brief Switches the sound off for every listed event.
     *
     * Emits changed(true) when any event had a sound.
     */
    void disableAllSounds();

Q_SIGNALS:
    /**
     * @brief Reports unsaved changes: true after an edit, a revert or a sound
     * switch-off, false once save() has written them.
     */
    void changed(bool state);

    /**
     * @brief Reports that save() could not write the user's settings file.
     *
     * @param reason a translated text for the user that names the file and
     *        what stopped the write
     */
    void saveFailed(const QString &reason);

private:
    Q_DISABLE_COPY(BrellConfigWidget)
    const std::unique_ptr<BrellConfigWidgetPrivate> d;
};
