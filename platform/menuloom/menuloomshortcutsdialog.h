#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>

#include <vector>

class QAction;
class QKeySequenceEdit;
class QPushButton;
class QTreeWidget;
class ZActionCollection;

// Lists the actions of some collections with their shortcuts and lets the
// user change them. Changes are kept in the dialog until it is accepted;
// rejecting it leaves every action as it was.
class MenuloomShortcutsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MenuloomShortcutsDialog(const QList<ZActionCollection *> &collections,
                                     QWidget *parent = nullptr);

    void accept() override;

private Q_SLOTS:
    void slotCurrentActionChanged();
    void slotShortcutEdited(const QKeySequence &shortcut);

private:
    struct Entry
    {
        QPointer<QAction> action;
        QKeySequence shortcut;
    };

    int currentEntry() const;
    // The edit reports a sequence only a moment after the last key; a row
    // change or OK before then must not lose or misplace it.
    void commitEdit();
    void showShortcut(int entry);

    QTreeWidget *m_list;
    QKeySequenceEdit *m_edit;
    QPushButton *m_clear;
    std::vector<Entry> m_entries;
    int m_current = -1;
    // The shortcuts as they were when the current row was chosen: a sequence
    // being typed takes its keys from another action only while it matches,
    // and gives them back once the user types on.
    std::vector<QKeySequence> m_before;
};
