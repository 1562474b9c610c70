#pragma once

#include "brellapplications.h"

#include <QDateTime>
#include <QMainWindow>

#include <functional>
#include <memory>

class BrellApplicationCache;
class BrellConfigWidget;
class BrellSearchTextReader;
class Prefstore;
class PrefstoreBase;
class PrefstoreLock;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;
class QThread;
class QTimer;
class QTreeWidget;

namespace DoNotDisturb {
struct Settings;
}

// The settings program's one window: "Do not disturb" at the top (the
// switch and for how long, the schedule, the exceptions, and a line saying
// whether it is on and until when); below it, two pages. The first has, on
// the left, a search field over every application that sends notifications
// and the list of them; on the right, for the chosen one, "Allow
// notifications", "Interrupt Do not disturb", "Show the message text in
// popups" and its events in the library's widget, saved with OK or Apply as in the library's own dialog.
// The second lists what Do not disturb held back, with a way to clear it.
//
// The switches and Do not disturb's settings are written at once and
// announced with the reload notices, so that every running program follows
// them on its next event; the window follows the same notices from others,
// and the state line follows a timer or a schedule that ends by itself. While a write waits for
// another program's lock (off this thread: the window stays responsive), a
// line says whom it waits for, the box or the events being written are
// disabled, and the application stays: the list, the buttons and closing
// wait too.
//
// The list shows each application's switches; Ctrl+F goes to the search
// over the applications, or within the events to theirs. The window opens
// at the size it had when last closed, within the screen.
class BrellSettingsWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit BrellSettingsWindow(QWidget *parent = nullptr);
    ~BrellSettingsWindow() override;

    // The application shown on the right; empty when none is.
    QString currentApplication() const;
    // Shows that application, asking first if the shown one has unsaved
    // edits; false when it is not listed or the user stays.
    bool openApplication(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void slotCurrentItemChanged(QListWidgetItem *current);
    void slotSearch(const QString &text);
    void slotSearchTextsRead(int index, const BrellSearchTexts &texts);
    // The shown application's events that match the search first.
    void slotReorderEvents();
    void slotDoNotDisturbToggled(bool on);
    // The length chosen, or the time to end at, while it is on by hand.
    void slotLengthChosen();
    void slotScheduleEdited();
    void slotAllowCriticalToggled(bool allow);
    void slotWhileFullscreenToggled(bool on);
    void slotAllowToggled(bool allowed);
    void slotInterruptToggled(bool interrupts);
    void slotShowTextToggled(bool shows);
    void slotClearMissed();
    void slotChanged(bool unsaved);
    void slotSaveFailed(const QString &reason);
    // Another program (or another window of this one) changed a switch.
    void slotReparseConfiguration(const QString &application);
    void slotReparseDesktopConfiguration();
    void apply();
    void accept();
    // Drops the edits and closes, as the library's dialog does.
    void reject();

private:
    // Whether the edits of the shown application may go: saved or dropped
    // as the user answers; false when the user stays.
    bool settleUnsaved();
    // The widget's save(), with the application kept while it waits.
    bool saveEvents();
    // Writes settings in which box's switch was just set to on; on a
    // failure the box goes back and the line says why. False also when the
    // window went while the write waited.
    bool writeSwitch(QCheckBox *box, Prefstore *settings, bool on);
    // One of the shown application's switches, set into its user's file,
    // written at once as writeSwitch() does, and announced.
    void writeApplicationSwitch(QCheckBox *box, void (*set)(PrefstoreBase *, bool), bool on);
    // The shown application's switches as its settings hold them.
    void showApplicationSwitches(PrefstoreBase *settings);
    // Writes settings, the line saying why not; writer is disabled while
    // it waits. False also when the window went meanwhile.
    bool writeSettings(QWidget *writer, Prefstore *settings);
    // Makes change to the user's brellrc (read as it is now), writes and
    // announces it, then shows what the file holds.
    void changeDoNotDisturb(
        const std::function<void(PrefstoreBase *, const DoNotDisturb::Settings &)> &change);
    // Do not disturb's settings and state as the file holds them, with the
    // timer set to the next change that comes by itself.
    void showDoNotDisturb();
    // The end of the length chosen from now; invalid: until switched off.
    QDateTime chosenEnd(const QDateTime &now) const;
    unsigned char chosenDays() const;
    void showMissed();
    // Saves what the list read for the next start, on a thread of its own.
    void keepApplications();
    // A write waits for lock (null for the widget's save, which waits for
    // its own): writer, the list and the buttons are disabled meanwhile.
    void beginWait(QWidget *writer, PrefstoreLock *lock);
    void endWait(QWidget *writer, PrefstoreLock *lock);
    // The line that says whom a write waits for ("application, process N").
    void showWaiting(const QString &holder);
    void showApplication(const QString &name);
    // The list's row shown when its application matches the search's text.
    void showIfMatching(int row, const QString &text);
    // The list's current row back to the shown application.
    void showCurrentInList();
    // The list's item of that application, showing its switches as its
    // files hold them now.
    void showSwitchesInList(const QString &name);
    // The size the window last closed with, or one that shows several
    // events; within the screen either way.
    void restoreSize();
    void saveSize();
    void showFailure(const QString &reason);
    const BrellApplication *application(const QString &name) const;
    // Sets a check box back without announcing the change.
    static void setCheckedQuietly(QAbstractButton *box, bool checked);

    // Before the list, which it fills.
    std::unique_ptr<BrellApplicationCache> m_cache;
    QList<BrellApplication> m_applications;
    std::unique_ptr<QThread> m_cacheWriter;
    QGroupBox *m_doNotDisturbBox;
    QCheckBox *m_doNotDisturb;
    QComboBox *m_length;
    QTimeEdit *m_untilTime;
    QLabel *m_state;
    QTimer *m_stateTimer;
    QCheckBox *m_schedule;
    QTimeEdit *m_scheduleFrom;
    QTimeEdit *m_scheduleTo;
    QList<QAbstractButton *> m_scheduleDays;
    QCheckBox *m_allowCritical;
    QCheckBox *m_whileFullscreen;
    QTreeWidget *m_missed;
    QPushButton *m_clearMissed;
    QLineEdit *m_search;
    // Started by the first search; null until then.
    BrellSearchTextReader *m_searchTexts = nullptr;
    QTimer *m_reorderTimer;
    QListWidget *m_list;
    QCheckBox *m_allow;
    QCheckBox *m_interrupt;
    QCheckBox *m_showText;
    BrellConfigWidget *m_config;
    QLabel *m_message;
    QDialogButtonBox *m_buttons;
    QString m_current;
    bool m_unsaved = false;
    // The locks that writes wait for, ended with the window.
    QList<PrefstoreLock *> m_waits;
};
