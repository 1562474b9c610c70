/*
 * Turns the GUI description of each client into menus and tool bars on the main window.
 * addClient() drops what it built for the client before, reads the file and lets a GuiBuilder
 * create the widgets recursively, then records the top-level ones for the next rebuild. Actions
 * are looked up by name while building, so they must be in the client's collection before
 * addClient() is called.
 */
#include "menuloomfactory.h"

#include "menuloom_debug.h"
#include "menuloomclient.h"
#include "menuloomguifile.h"
#include "menuloomshortcutsdialog.h"
#include "zactioncollection.h"

#include <lingod.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

// What was built for one client. Only top-level menus and tool bars are listed, since nested menus
// are deleted with their parents. The client is not owned and must stay alive while the factory
// uses it.
struct MenuloomFactory::ClientGui
{
    MenuloomClient *client;
    QList<QPointer<QWidget>> widgets;
};

namespace {

QString standardTitle(MenuloomGuiItem::Kind kind, const QString &name)
{
    if (kind == MenuloomGuiItem::ToolBar) {
        if (name == QLatin1String("mainToolBar"))
            return lingod("brellconfig5", "Main Toolbar").toString();
        return name;
    }
    if (name == QLatin1String("file"))
        return lingod("brellconfig5", "&File").toString();
    if (name == QLatin1String("edit"))
        return lingod("brellconfig5", "&Edit").toString();
    if (name == QLatin1String("view"))
        return lingod("brellconfig5", "&View").toString();
    if (name == QLatin1String("settings"))
        return lingod("brellconfig5", "&Settings").toString();
    if (name == QLatin1String("help"))
        return lingod("brellconfig5", "&Help").toString();
    return name;
}

QString titleOf(const MenuloomGuiItem &item)
{
    return item.text.isEmpty() ? standardTitle(item.kind, item.name) : item.text;
}

class GuiBuilder
{
public:
    GuiBuilder(const QString &path, const ZActionCollection *collection)
        : m_path(path)
        , m_collection(collection)
    {
    }

    // Menus and tool bars both take actions and separators through QWidget.
    void fill(QWidget *container, const MenuloomGuiItem &description) const
    {
        for (const MenuloomGuiItem &item : description.items) {
            switch (item.kind) {
            case MenuloomGuiItem::Action:
                // The collection keeps ownership, so the action outlives the menus and tool bars
                // showing it. An unknown name costs only its own entry: the rest is still built.
                if (QAction *action = m_collection->action(item.name))
                    container->addAction(action);
                else
                    qCWarning(MENULOOM_LOG).noquote()
                        << QStringLiteral("%1:%2: there is no action named \"%3\"")
                               .arg(m_path)
                               .arg(item.line)
                               .arg(item.name);
                break;
            case MenuloomGuiItem::Separator:
                addSeparator(container);
                break;
            case MenuloomGuiItem::Menu:
                // Through its menuAction() a nested menu can sit in a tool bar as well as in a
                // menu.
                container->addAction(menu(item, container)->menuAction());
                break;
            case MenuloomGuiItem::ToolBar:
                // A tool bar must never appear among the items: the compiler may assume this
                // branch is not taken.
                Q_UNREACHABLE();
                break;
            }
        }
    }

    QMenu *menu(const MenuloomGuiItem &description, QWidget *parent) const
    {
        auto *menu = new QMenu(titleOf(description), parent);
        menu->setObjectName(description.name);
        fill(menu, description);
        return menu;
    }

    QToolBar *toolBar(const MenuloomGuiItem &description, QWidget *parent) const
    {
        auto *toolBar = new QToolBar(titleOf(description), parent);
        // QMainWindow::saveState() and restoreState() recognise a tool bar by its object name.
        toolBar->setObjectName(description.name);
        fill(toolBar, description);
        return toolBar;
    }

private:
    // QWidget has no addSeparator(), so a separator action is made by hand. The container is its
    // parent and deletes it on a rebuild, unlike the collection's actions.
    static void addSeparator(QWidget *container)
    {
        auto *separator = new QAction(container);
        separator->setSeparator(true);
        container->addAction(separator);
    }

    const QString m_path;
    const ZActionCollection *m_collection;
};

} // namespace

MenuloomFactory::MenuloomFactory(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
}

// Defined here because destroying the unique_ptrs needs the complete ClientGui, which the header
// only declares.
MenuloomFactory::~MenuloomFactory() = default;

void MenuloomFactory::addClient(MenuloomClient *client)
{
    ClientGui *gui = nullptr;
    for (const std::unique_ptr<ClientGui> &known : m_clients) {
        if (known->client == client)
            gui = known.get();
    }
    if (gui) {
        clearGui(gui);
    } else {
        // The entry is made before the file is read, so a client whose file cannot be used still
        // counts in clients() and in the shortcut editor.
        m_clients.push_back(std::make_unique<ClientGui>(ClientGui { client, {} }));
        gui = m_clients.back().get();
    }

    MenuloomGuiFile file;
    if (!MenuloomGuiFile::read(client->xmlFile(), &file))
        return;
    const GuiBuilder builder(client->xmlFile(), client->actionCollection());
    for (const MenuloomGuiItem &description : file.menus) {
        // addMenu() does not take ownership, so the menu bar is made the parent here.
        QMenu *menu = builder.menu(description, m_window->menuBar());
        m_window->menuBar()->addMenu(menu);
        gui->widgets.append(menu);
    }
    for (const MenuloomGuiItem &description : file.toolBars) {
        QToolBar *toolBar = builder.toolBar(description, m_window);
        m_window->addToolBar(toolBar);
        gui->widgets.append(toolBar);
    }
}

QList<MenuloomClient *> MenuloomFactory::clients() const
{
    QList<MenuloomClient *> clients;
    for (const std::unique_ptr<ClientGui> &gui : m_clients)
        clients.append(gui->client);
    return clients;
}

void MenuloomFactory::showConfigureShortcutsDialog()
{
    // The dialog deletes itself on closing, which resets this QPointer, so the next call builds a
    // new one from the clients known by then.
    if (m_shortcutsDialog) {
        m_shortcutsDialog->raise();
        m_shortcutsDialog->activateWindow();
        return;
    }
    QList<ZActionCollection *> collections;
    for (const std::unique_ptr<ClientGui> &gui : m_clients)
        collections.append(gui->client->actionCollection());
    m_shortcutsDialog = new MenuloomShortcutsDialog(collections, m_window);
    m_shortcutsDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_shortcutsDialog->open();
}

void MenuloomFactory::clearGui(ClientGui *gui)
{
    // A widget that is already gone reads as null here, and deleting null does nothing.
    for (const QPointer<QWidget> &widget : qAsConst(gui->widgets))
        delete widget.data();
    gui->widgets.clear();
}
