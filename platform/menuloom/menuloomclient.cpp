/*
 * Creates the action collection as a child of owner, which deletes it; actionCollection() returns
 * null from then on.
 */
#include "menuloomclient.h"

#include "zactioncollection.h"

MenuloomClient::MenuloomClient(QObject *owner)
    : m_actionCollection(new ZActionCollection(owner))
{
}

MenuloomClient::~MenuloomClient() = default;

ZActionCollection *MenuloomClient::actionCollection() const
{
    return m_actionCollection;
}

QString MenuloomClient::xmlFile() const
{
    return m_xmlFile;
}

void MenuloomClient::setXmlFile(const QString &xmlFile)
{
    m_xmlFile = xmlFile;
}
