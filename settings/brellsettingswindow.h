#pragma once

#include "brellapplications.h"

#include <QWidget>

class BrellConfigWidget;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The settings program's one window: "Do not disturb" at the top; below it,
// on the left, a search field over every application that sends
// notifications and the list of them; on the right, for the chosen one,
// "Allow notifications" and its events in the library's widget, saved with
// OK or Apply as in the library's own dialog.
//
// The two switches are written at once and announced with the reload
// notices, so that every running program follows them on its next event;
// the window follows the same notices from others.
class BrellSettingsWindow : public QWidget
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
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void slotCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void slotSearch(const QString &text);
    void slotDoNotDisturbToggled(bool on);
    void slotAllowToggled(bool allowed);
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
    void showApplication(const QString &name);
    void showFailure(const QString &reason);
    // Sets a check box back without announcing the change.
    static void setCheckedQuietly(QCheckBox *box, bool checked);

    QList<BrellApplication> m_applications;
    QCheckBox *m_doNotDisturb;
    QLineEdit *m_search;
    QListWidget *m_list;
    QCheckBox *m_allow;
    BrellConfigWidget *m_config;
    QLabel *m_message;
    QDialogButtonBox *m_buttons;
    QString m_current;
    bool m_unsaved = false;
};
