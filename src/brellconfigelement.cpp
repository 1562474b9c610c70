#include "brellconfigelement.h"

#include "brelldescriptionfiles.h"

#include <prefstore.h>

BrellConfigElement::BrellConfigElement(const QString &eventid, Prefstore *config)
    : m_config(config, BrellDescriptionFiles::eventGroupName(eventid))
{
}

BrellConfigElement::~BrellConfigElement() = default;

QString BrellConfigElement::readEntry(const QString &entry, bool path) const
{
    const auto cached = m_cache.constFind(entry);
    if (cached != m_cache.constEnd())
        return cached.value();
    return path ? m_config.readPathEntry(entry, QString()) : m_config.readEntry(entry, QString());
}

void BrellConfigElement::writeEntry(const QString &entry, const QString &data)
{
    // A value that only repeats what the settings hold is no edit: written
    // out, it would pin the installed value in the user's file and hide later
    // changes of it, or undo what another program saved meanwhile. Once the
    // key was edited, every later value counts, also a return to the stored one.
    const bool stored
        = data == m_config.readEntry(entry, QString()) || data == m_config.readPathEntry(entry, QString());
    if (stored && !m_cache.contains(entry))
        return;
    m_cache.insert(entry, data);
}

// Taken from the group's name, which a list of many events keeps anyway.
QString BrellConfigElement::eventId() const
{
    return m_config.name().mid(BrellDescriptionFiles::eventGroupName(QString()).size());
}

QString BrellConfigElement::groupName() const
{
    return m_config.name();
}

void BrellConfigElement::save()
{
    for (auto it = m_cache.constBegin(); it != m_cache.constEnd(); ++it)
        m_config.writeEntry(it.key(), it.value(), PrefstoreBase::Normal);
}

bool BrellConfigElement::have_tts()
{
    return true;
}
