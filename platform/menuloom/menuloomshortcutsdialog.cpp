/*
 * Edits copies of the actions' shortcuts and writes them back only in accept(). Row i of the list,
 * m_entries[i] and m_before[i] belong to the same action, so the rows must keep the order in which
 * they were added. Choosing a row loads its shortcut into the edit; changes come back through
 * slotShortcutEdited(), which also settles conflicts with other rows.
 */
#include "menuloomshortcutsdialog.h"

#include "zactioncollection.h"

#include <lingod.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

MenuloomShortcutsDialog::MenuloomShortcutsDialog(const QList<ZActionCollection *> &collections,
                                                 QWidget *parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
    , m_edit(new QKeySequenceEdit(this))
    , m_clear(new QPushButton(lingod("brellconfig5", "C&lear").toString(), this))
{
    setWindowTitle(lingod("brellconfig5", "Configure Shortcuts").toString());

    m_list->setObjectName(QStringLiteral("actions"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({lingod("brellconfig5", "Action").toString(),
                             lingod("brellconfig5", "Shortcut").toString()});
    for (const ZActionCollection *collection : collections) {
        if (!collection)
            continue;
        const QList<QAction *> actions = collection->actions();
        for (QAction *action : actions) {
            // iconText() is the text without accelerator marker and ellipsis.
            auto *item = new QTreeWidgetItem(m_list, {action->iconText(), QString()});
            item->setIcon(0, action->icon());
            m_entries.push_back({action, action->shortcut()});
            showShortcut(int(m_entries.size()) - 1);
        }
    }
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    m_edit->setObjectName(QStringLiteral("shortcut"));
    m_clear->setObjectName(QStringLiteral("clear"));
    auto *label = new QLabel(lingod("brellconfig5", "Shortcut for the selected action:").toString(), this);
    label->setBuddy(m_edit);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));

    auto *editRow = new QHBoxLayout;
    editRow->addWidget(label);
    editRow->addWidget(m_edit, 1);
    editRow->addWidget(m_clear);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(editRow);
    layout->addWidget(buttons);

    connect(m_list, SIGNAL(currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *)), this,
            SLOT(slotCurrentActionChanged()));
    connect(m_edit, SIGNAL(keySequenceChanged(QKeySequence)), this, SLOT(slotShortcutEdited(QKeySequence)));
    // Clearing goes through the edit, so slotShortcutEdited() handles it like any other change.
    connect(m_clear, SIGNAL(clicked()), m_edit, SLOT(clear()));

    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // With an empty list no row change is signalled, and this call is what disables the edit and
    // the button.
    slotCurrentActionChanged();
}

void MenuloomShortcutsDialog::accept()
{
    commitEdit();
    for (const Entry &entry : m_entries) {
        // setShortcut() replaces an action's whole list of shortcuts by one, so unchanged actions
        // are left alone and keep their alternatives. Actions deleted while the dialog was open
        // are null here and passed over.
        if (entry.action && entry.action->shortcut() != entry.shortcut)
            entry.action->setShortcut(entry.shortcut);
    }
    QDialog::accept();
}

void MenuloomShortcutsDialog::slotCurrentActionChanged()
{
    // Has to run while m_current still names the old row, or keys just typed would go to the newly
    // chosen one.
    commitEdit();
    m_current = currentEntry();
    m_edit->setEnabled(m_current >= 0);
    m_clear->setEnabled(m_current >= 0);
    m_before.clear();
    for (const Entry &entry : m_entries)
        m_before.push_back(entry.shortcut);
    // Setting the sequence also ends any recording still running in the edit.
    const bool blocked = m_edit->blockSignals(true);
    // Signals are blocked because loading a row is no edit by the user and must not run the
    // conflict check.
    m_edit->setKeySequence(m_current >= 0 ? m_entries[m_current].shortcut : QKeySequence());
    m_edit->blockSignals(blocked);
}

// Works out every row afresh from m_before. With A on Ctrl+A and B on Ctrl+K, giving A Ctrl+K
// empties B; giving A Ctrl+J next, with A still current, puts Ctrl+K back on B.
void MenuloomShortcutsDialog::slotShortcutEdited(const QKeySequence &shortcut)
{
    const int current = m_current;
    if (current < 0)
        return;
    // Two actions on one key would both stop working: the new owner wins.
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (i == current)
            m_entries[i].shortcut = shortcut;
        else
            m_entries[i].shortcut = (!shortcut.isEmpty() && m_before[i] == shortcut) ? QKeySequence() : m_before[i];
        showShortcut(i);
    }
}

int MenuloomShortcutsDialog::currentEntry() const
{
    // Gives -1 when no row is current, the value m_current also uses for no selection.
    return m_list->indexOfTopLevelItem(m_list->currentItem());
}

void MenuloomShortcutsDialog::commitEdit()
{
    if (m_current >= 0 && m_edit->keySequence() != m_entries[m_current].shortcut)
        slotShortcutEdited(m_edit->keySequence());
}

void MenuloomShortcutsDialog::showShortcut(int entry)
{
    m_list->topLevelItem(entry)->setText(1, m_entries[entry].shortcut.toString(QKeySequence::NativeText));
}
