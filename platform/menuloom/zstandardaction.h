#pragma once

#include <QString>

class QAction;
class QObject;

// The actions every main window offers the same way: the same text, icon,
// shortcut and name in every application.
namespace ZStandardAction {

enum StandardAction {
    Quit,
    Close,
    KeyBindings,
};

// The name the action goes by in an action collection and in GUI
// description files, e.g. "file_quit".
QString name(StandardAction id);

// Creates the action as a child of parent. When receiver and slot (a SLOT()
// signature) are given, triggering the action calls that slot. A
// ZActionCollection as parent also takes the action in under its name.
QAction *create(StandardAction id, const QObject *receiver, const char *slot, QObject *parent);
QAction *create(StandardAction id, QObject *parent);

} // namespace ZStandardAction
