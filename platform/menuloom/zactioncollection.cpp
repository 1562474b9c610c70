/*
 * Keeps an ordered list of actions and finds them by their object names, which serve as the only
 * key. Adding, replacing and renaming all run through addAction(), and an action deleted elsewhere
 * leaves the list through its destroyed signal.
 */
#include "zactioncollection.h"

#include "menuloom_debug.h"

#include <QAction>

#include <algorithm>

ZActionCollection::ZActionCollection(QObject *parent)
    : QObject(parent)
{
}

QAction *ZActionCollection::addAction(const QString &name, QAction *action)
{
    if (!action)
        return nullptr;
    if (name.isEmpty()) {
        qCWarning(MENULOOM_LOG) << "An action without a name cannot join the action collection:" << action->text();
        return action;
    }
    QAction *previous = this->action(name);
    // Adding an action again under its own name changes nothing and emits no signal.
    if (previous == action)
        return action;
    if (previous) {
        qCWarning(MENULOOM_LOG) << "The action" << name << "is replaced by a new one";
        // The destroyed handler takes the old action off the list during this delete.
        delete previous;
    }
    // An action renamed by being added again keeps one place in the list.
    if (!m_actions.contains(action)) {
        m_actions.append(action);
        // Only the address is compared, as the QAction part is already gone by then.
        connect(action, &QObject::destroyed, this, [this](QObject *gone) {
            m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                                           [gone](QAction *a) { return static_cast<QObject *>(a) == gone; }),
                            m_actions.end());
        });
    }
    action->setObjectName(name);
    action->setParent(this);
    Q_EMIT inserted(action);
    return action;
}

QAction *ZActionCollection::addAction(ZStandardAction::StandardAction id, const QObject *receiver,
                                      const char *slot)
{
    // create() itself registers the action through the other overload.
    return ZStandardAction::create(id, receiver, slot, this);
}

QAction *ZActionCollection::action(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (QAction *action : m_actions) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QList<QAction *> ZActionCollection::actions() const
{
    return m_actions;
}
