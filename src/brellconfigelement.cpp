#include "brellconfigelement.h"

#include <notificationgroups.h>
#include <prefstore.h>

namespace {

// The actions, joined by '|' in the order the editor writes them.
const PrefstoreNameSet &actionNames()
{
    static const PrefstoreNameSet names { QLatin1Char('|'),
        { QStringLiteral("Sound"), QStringLiteral("Popup"), QStringLiteral("Logfile"),
            QStringLiteral("Execute"), QStringLiteral("Taskbar"), QStringLiteral("TTS") } };
    return names;
}

} // namespace

BrellConfigElement::BrellConfigElement(const QString &groupName, Prefstore *config)
    : m_config(config, groupName)
{
    // An event id holds no "/": what comes before the first after the
    // prefix is the event's own group. The prefix is measured once, not
    // made anew for each of a list's elements.
    static const int prefix = NotificationGroups::eventGroupName(QString()).size();
    const int slash = groupName.indexOf(QLatin1Char('/'), prefix);
    if (slash >= 0)
        m_inherited = std::make_unique<PrefstoreGroup>(config, groupName.left(slash));
}

BrellConfigElement::~BrellConfigElement() = default;

QString BrellConfigElement::storedEntry(const QString &entry) const
{
    const QString own = m_config.readEntry(entry, QString());
    if (!own.isNull() || !m_inherited)
        return own;
    return m_inherited->readEntry(entry, QString());
}

QString BrellConfigElement::readEntry(const QString &entry, bool path) const
{
    // A path read returns the stored text unchanged, as a plain read does.
    Q_UNUSED(path)
    const auto cached = m_cache.constFind(entry);
    if (cached != m_cache.constEnd())
        return cached->value;
    return storedEntry(entry);
}

QString BrellConfigElement::eventEntry(const QString &entry) const
{
    return (m_inherited ? *m_inherited : m_config).readEntry(entry, QString());
}

void BrellConfigElement::writeEntry(const QString &entry, const QString &data)
{
    // A value that only repeats what the settings hold is no edit, also when
    // it comes back to it after other values: written out, it would pin the
    // installed value in the user's file and hide later changes of it, undo
    // what another program saved meanwhile, or give a context settings of
    // its own that only copy the event's.
    const QString stored = storedEntry(entry);
    if (data == stored) {
        m_cache.remove(entry);
        return;
    }
    const auto cached = m_cache.find(entry);
    if (cached != m_cache.end())
        cached->value = data;
    else
        m_cache.insert(entry, { data, stored });
}

QString BrellConfigElement::eventGroupName() const
{
    return (m_inherited ? *m_inherited : m_config).name();
}

// Taken from the group's name, which a list of many events keeps anyway.
QString BrellConfigElement::eventId() const
{
    return m_config.name().mid(NotificationGroups::eventGroupName(QString()).size());
}

QString BrellConfigElement::groupName() const
{
    return m_config.name();
}

void BrellConfigElement::save()
{
    for (auto it = m_cache.constBegin(); it != m_cache.constEnd(); ++it) {
        if (it.key() == QLatin1String("Action"))
            m_config.writeNameSetEntry(it.key(), it->value, it->loaded, actionNames(),
                m_inherited ? m_inherited->name() : QString());
        else
            m_config.writeEntry(it.key(), it->value, PrefstoreBase::Normal);
    }
}

void BrellConfigElement::forgetSavedEdits()
{
    m_cache.clear();
}

bool BrellConfigElement::have_tts()
{
    return true;
}
