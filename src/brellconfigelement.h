#pragma once

#include <prefstore.h>

#include <QMap>
#include <QString>

#include <memory>

// One event's settings: a handle on its group with a write-back cache in
// front. Edits stay in memory until save() hands them to the group; a write
// that repeats the value shown is no edit and is not kept. The actions are
// handed over as the ones ticked and unticked since they were read, so
// that a save keeps what another editor changed of the others meanwhile.
//
// With a context-qualified id (event id/context name/context value) the
// element reads each key from the context's group where that group holds
// it, and from the event's own group otherwise, as delivery does; it writes
// into the context's group only.
class BrellConfigElement
{
public:
    // groupName: the event's group in the settings (see
    // NotificationGroups::eventGroupName()), of a context-qualified id
    // or not.
    BrellConfigElement(const QString &groupName, Prefstore *config);
    BrellConfigElement(const BrellConfigElement &) = delete;
    BrellConfigElement &operator=(const BrellConfigElement &) = delete;
    ~BrellConfigElement();

    QString readEntry(const QString &entry, bool path = false) const;
    // What the settings hold for the key, inherited or not, without the
    // edits; null when nothing.
    QString storedEntry(const QString &entry) const;
    // What the event's own group holds, which has its title and
    // description, also for a context-qualified element.
    QString eventEntry(const QString &entry) const;
    // The group that eventEntry() reads.
    QString eventGroupName() const;
    void writeEntry(const QString &entry, const QString &data);
    // Whether an edit of the key waits for save().
    bool isEdited(const QString &entry) const
    {
        return m_cache.contains(entry);
    }
    QString eventId() const;
    // The event's group in the settings, the id's (see eventId()).
    QString groupName() const;
    void save();
    // Once the settings file holds what save() handed over: later reads show
    // the file, and a later save writes only what is edited from now on.
    void forgetSavedEdits();

    static bool have_tts();

private:
    struct Edit
    {
        QString value;
        // What the settings held when the key was first edited.
        QString loaded;
    };
    QMap<QString, Edit> m_cache;
    // In place: a list holds one element per event.
    PrefstoreGroup m_config;
    // The event's own group, for a context-qualified element; else null.
    std::unique_ptr<PrefstoreGroup> m_inherited;
};
