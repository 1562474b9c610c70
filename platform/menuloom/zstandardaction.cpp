/*
 * Maps an id to a ready-made action. create() sets the action up fully and connects it before
 * handing it to a collection, so receivers of the collection's inserted signal see it complete.
 * ZActionCollection::addAction() with an id calls create(), which calls back into the overload
 * that takes a name.
 */
#include "zstandardaction.h"

#include "zactioncollection.h"

#include <lingod.h>

#include <QAction>
#include <QIcon>
#include <QKeySequence>

namespace ZStandardAction {

namespace {

// Platforms without a key binding of their own for the key (the offscreen
// and minimal ones) still get the shortcut users expect.
QList<QKeySequence> shortcutsFor(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    // Where the platform has bindings, its whole list is used as it is; with none for Quit, the
    // list is just Ctrl+Q.
    QList<QKeySequence> shortcuts = QKeySequence::keyBindings(key);
    if (shortcuts.isEmpty())
        shortcuts.append(fallback);
    return shortcuts;
}

} // namespace

QString name(StandardAction id)
{
    switch (id) {
    case Quit:
        return QStringLiteral("file_quit");
    case Close:
        return QStringLiteral("file_close");
    case KeyBindings:
        return QStringLiteral("options_configure_keybinding");
    }
    Q_UNREACHABLE();
    return QString();
}

QAction *create(StandardAction id, const QObject *receiver, const char *slot, QObject *parent)
{
    auto *action = new QAction(parent);
    action->setObjectName(name(id));
    switch (id) {
    case Quit:
        action->setText(lingod("brellconfig5", "&Quit").toString());
        action->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
        action->setShortcuts(shortcutsFor(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
        // On macOS this role moves the entry to the application menu.
        action->setMenuRole(QAction::QuitRole);
        break;
    case Close:
        action->setText(lingod("brellconfig5", "&Close").toString());
        action->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
        action->setShortcuts(shortcutsFor(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
        break;
    case KeyBindings:
        action->setText(lingod("brellconfig5", "Configure &Shortcuts...").toString());
        action->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-keyboard-shortcuts")));
        // Keeps macOS from moving the entry to the application menu because of its text.
        action->setMenuRole(QAction::NoRole);
        break;
    }
    // Both are needed; with either one null the action stays unconnected.
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered(bool)), receiver, slot);
    // The cast gives null for a null parent or another kind of object, and then the action is not
    // registered anywhere.
    if (auto *collection = qobject_cast<ZActionCollection *>(parent))
        collection->addAction(action->objectName(), action);
    return action;
}

QAction *create(StandardAction id, QObject *parent)
{
    return create(id, nullptr, nullptr, parent);
}

} // namespace ZStandardAction
