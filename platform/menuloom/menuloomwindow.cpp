#include "menuloomwindow.h"

#include "menuloomfactory.h"
#include "zactioncollection.h"

#include <QAction>

MenuloomWindow::MenuloomWindow(QWidget *parent, Qt::WindowFlags flags)
    : ZMainWindow(parent, flags)
    , MenuloomClient(this)
    , m_factory(new MenuloomFactory(this))
{
    // Shortcuts only fire for actions on a widget of the window; placing
    // every collected action on the window itself makes them work whether
    // or not the GUI file shows them.
    connect(actionCollection(), &ZActionCollection::inserted, this,
            [this](QAction *action) { addAction(action); });
}

MenuloomFactory *MenuloomWindow::guiFactory() const
{
    return m_factory;
}

void MenuloomWindow::createGUI(const QString &xmlFile)
{
    setXmlFile(xmlFile);
    m_factory->addClient(this);
}
