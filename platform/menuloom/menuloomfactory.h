#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMainWindow;
class QWidget;
class MenuloomClient;
class MenuloomShortcutsDialog;

// Builds a main window's menus and tool bars from its clients' GUI
// description files (the format is described in menuloomguifile.h) and
// opens the shortcut editor over the clients' actions.
class MenuloomFactory : public QObject
{
    Q_OBJECT

public:
    explicit MenuloomFactory(QMainWindow *window);
    ~MenuloomFactory() override;

    // Builds the client's menus and tool bars from its GUI description file
    // and its action collection, replacing those built for it before. A file
    // that cannot be used leaves the client without any, with one warning.
    void addClient(MenuloomClient *client);
    QList<MenuloomClient *> clients() const;

public Q_SLOTS:
    // Opens the shortcut editor over every client's actions, modal to the
    // window, and returns at once; a second call raises the open editor.
    void showConfigureShortcutsDialog();

private:
    struct ClientGui;
    void clearGui(ClientGui *gui);

    QMainWindow *m_window;
    std::vector<std::unique_ptr<ClientGui>> m_clients;
    QPointer<MenuloomShortcutsDialog> m_shortcutsDialog;
};
