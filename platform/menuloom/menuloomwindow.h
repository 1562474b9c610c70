#pragma once

#include "menuloomclient.h"
#include "zmainwindow.h"

class MenuloomFactory;

// A main window whose menus and tool bars come from a GUI description file
// and its own action collection. Like every ZMainWindow it deletes itself
// when closed.
class MenuloomWindow : public ZMainWindow, public MenuloomClient
{
    Q_OBJECT

public:
    explicit MenuloomWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    MenuloomFactory *guiFactory() const;

    // Builds the menus and tool bars from the file (see menuloomguifile.h).
    // A file that cannot be used leaves the window without them, with one
    // warning; the actions' shortcuts work either way.
    void createGUI(const QString &xmlFile);

private:
    MenuloomFactory *m_factory;
};
