#pragma once

#include <QMainWindow>

// A top-level main window of the application. It deletes itself when it is
// closed, so that a program may create it on the heap, show it and forget
// it; create it with new, never on the stack.
class ZMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZMainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // The platform adds the application's display name where the desktop
    // shows captions that way, so the caption carries the window's own text only.
    void setCaption(const QString &caption);
};
