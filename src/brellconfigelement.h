#pragma once

#include <prefstore.h>

#include <QMap>
#include <QString>

// One event's settings: a handle on its group with a write-back cache in
// front. Edits stay in memory until save() hands them to the group; a write
// that repeats the stored value is no edit and is not kept.
class BrellConfigElement
{
public:
    BrellConfigElement(const QString &eventid, Prefstore *config);
    BrellConfigElement(const BrellConfigElement &) = delete;
    BrellConfigElement &operator=(const BrellConfigElement &) = delete;
    ~BrellConfigElement();

    QString readEntry(const QString &entry, bool path = false) const;
    void writeEntry(const QString &entry, const QString &data);
    QString eventId() const;
    // The event's group in the settings, the id's (see eventId()).
    QString groupName() const;
    void save();

    static bool have_tts();

private:
    QMap<QString, QString> m_cache;
    // In place: a list holds one element per event.
    PrefstoreGroup m_config;
};
