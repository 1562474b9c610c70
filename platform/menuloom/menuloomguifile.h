#pragma once

#include <QString>

#include <vector>

// The contents of a GUI description file, read before any widget is built so
// that a broken file leaves the window untouched.
//
// The format, in the file's own words:
//
//   <gui name="brelltest">
//     <MenuBar>
//       <Menu name="file">
//         <text>&amp;File</text>          optional; standard menus have one
//         <Action name="file_quit"/>     an action of the collection, by name
//         <Separator/>
//         <Menu name="recent">...</Menu> menus nest
//       </Menu>
//     </MenuBar>
//     <ToolBar name="mainToolBar">
//       <text>Main Toolbar</text>        optional, as for menus
//       <Action name="file_quit"/>
//       <Separator/>
//     </ToolBar>
//   </gui>
//
// A text given in the file is shown as written. Without one, the standard
// menus "file", "edit", "view", "settings", "help" and the tool bar
// "mainToolBar" get their translated standard titles, any other the name.
struct MenuloomGuiItem
{
    enum Kind {
        Action,
        Separator,
        Menu,
        ToolBar,
    };

    Kind kind = Action;
    QString name;
    QString text;
    qint64 line = 0;
    std::vector<MenuloomGuiItem> items;
};

struct MenuloomGuiFile
{
    // The menus of the menu bar and the tool bars, in file order.
    std::vector<MenuloomGuiItem> menus;
    std::vector<MenuloomGuiItem> toolBars;

    // Fills the result from the file at path; on failure writes one warning
    // naming the file and what is wrong, and returns false.
    static bool read(const QString &path, MenuloomGuiFile *result);
};
