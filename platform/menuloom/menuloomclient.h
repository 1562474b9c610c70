#pragma once

#include <QPointer>
#include <QString>

class QObject;
class ZActionCollection;

// A participant in a main window's XML GUI: its actions, and the GUI
// description file that places them in menus and tool bars.
class MenuloomClient
{
public:
    // owner parents the action collection, and with it the client's actions.
    explicit MenuloomClient(QObject *owner);
    virtual ~MenuloomClient();
    MenuloomClient(const MenuloomClient &) = delete;
    MenuloomClient &operator=(const MenuloomClient &) = delete;

    ZActionCollection *actionCollection() const;

    QString xmlFile() const;
    void setXmlFile(const QString &xmlFile);

private:
    // Guarded: the owner deletes the collection with its other children,
    // after this client part of a window is gone.
    QPointer<ZActionCollection> m_actionCollection;
    QString m_xmlFile;
};
