#pragma once

#include "zstandardaction.h"

#include <QList>
#include <QObject>

class QAction;

// The named actions of a window or part: it parents them, finds them by
// name for the GUI description file, and lists them for the shortcuts dialog.
class ZActionCollection : public QObject
{
    Q_OBJECT

public:
    explicit ZActionCollection(QObject *parent = nullptr);

    // Takes the action in under name, which becomes its object name, and
    // parents it. An earlier action of the same name is deleted, so that two
    // actions never compete for one name or shortcut. An empty name is
    // refused with a warning, and the action stays the caller's.
    QAction *addAction(const QString &name, QAction *action);
    // Creates the standard action in the collection under its standard name.
    QAction *addAction(ZStandardAction::StandardAction id, const QObject *receiver = nullptr,
                       const char *slot = nullptr);

    QAction *action(const QString &name) const;
    // In the order they were added.
    QList<QAction *> actions() const;

Q_SIGNALS:
    void inserted(QAction *action);

private:
    QList<QAction *> m_actions;
};
