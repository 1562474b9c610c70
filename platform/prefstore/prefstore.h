#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PrefstoreGroup;
class PrefstoreLock;

// A value where a store holds it, as Latin-1 or as UTF-16 characters:
// reading it makes no string. Valid until the store changes.
class PrefstoreTextView
{
public:
    PrefstoreTextView() = default;
    PrefstoreTextView(QLatin1String text)
        : m_latin1(text.data())
        , m_size(text.size())
    {
    }
    PrefstoreTextView(QStringView text)
        : m_utf16(text.data())
        , m_size(int(text.size()))
    {
    }

    bool isNull() const
    {
        return m_size < 0;
    }
    int size() const
    {
        return qMax(m_size, 0);
    }
    // Calls read with the characters, a QLatin1String or a QStringView.
    template<typename Read> auto read(Read read) const
    {
        return m_utf16 ? read(QStringView(m_utf16, size())) : read(QLatin1String(m_latin1, size()));
    }
    QString toString() const
    {
        if (isNull())
            return QString();
        if (m_size == 0)
            return QStringLiteral("");
        return m_utf16 ? QString(m_utf16, m_size) : QString::fromLatin1(m_latin1, m_size);
    }

private:
    const char *m_latin1 = nullptr;
    const QChar *m_utf16 = nullptr;
    // -1 for null.
    int m_size = -1;
};

// A key whose value is a set of names joined by a separator (an event's
// actions, say), which several editors may change at once: what one editor
// writes is the names it added and removed, applied when written to what the
// file holds then, so that another editor's changes of other names survive.
struct PrefstoreNameSet
{
    QChar separator;
    // The names an editor adds and removes (at most 32), in the order they
    // are written. Other names in the file are neither: they stay, after
    // these, as they are.
    QStringList names;
};

// The interface a PrefstoreGroup reads and writes through. Groups are named
// freely ("/" is an ordinary character in a group name).
class PrefstoreBase
{
public:
    enum WriteConfigFlag {
        Normal = 0x01,
    };
    Q_DECLARE_FLAGS(WriteConfigFlags, WriteConfigFlag)

    PrefstoreBase() = default;
    PrefstoreBase(const PrefstoreBase &) = delete;
    PrefstoreBase &operator=(const PrefstoreBase &) = delete;
    virtual ~PrefstoreBase();

    virtual QStringList groupNames() const = 0;
    // Writes pending writes and reverts out; false when nothing could be written.
    virtual bool flush() = 0;

protected:
    friend class PrefstoreGroup;
    // The layered value of a key, with the user's translated variant preferred;
    // a null QString when no layer has the key.
    virtual QString entry(const QString &group, const QString &key) const = 0;
    virtual void putEntry(const QString &group, const QString &key, const QString &value) = 0;
    // A write of value made from loaded (see PrefstoreGroup::writeNameSetEntry()).
    virtual void putNameSetEntry(const QString &group, const QString &key, const QString &value,
        const QString &loaded, const PrefstoreNameSet &set, const QString &inheritedGroup)
        = 0;
    virtual void revertEntry(const QString &group, const QString &key) = 0;
    // Reverts every key the user's file holds in the group when it is written.
    virtual void revertGroup(const QString &group) = 0;
    virtual QStringList keys(const QString &group) const = 0;
    // An equal name the store holds already, for a handle to share; by
    // default the name itself.
    virtual QString storedGroupName(const QString &group) const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PrefstoreBase::WriteConfigFlags)

class PrefstorePrivate;

// A settings file of the user's, with read-only source files stacked beneath it.
// An object is used from one thread at a time, reads included: its const
// readers fill caches as they go. Other threads open a store of their own.
class Prefstore : public PrefstoreBase
{
public:
    enum OpenFlag {
        SimpleConfig = 0x00,
        // Also stack the file of the same name found in the location's
        // system-wide folders beneath the user's file.
        CascadeConfig = 0x02,
    };
    Q_DECLARE_FLAGS(OpenFlags, OpenFlag)

    // A file beneath the user's that an earlier store read, and that holds
    // the same bytes now, is taken from it rather than parsed again (the
    // user's own file is always parsed).
    Prefstore(const QString &file, OpenFlags mode = CascadeConfig,
        QStandardPaths::StandardLocation location = QStandardPaths::GenericConfigLocation,
        const Prefstore *earlier = nullptr);
    ~Prefstore() override;

    // Sources stack in the given order, the first winning; all lie beneath the user's file.
    // They are read here, once (or taken from an earlier store, as above);
    // only the user's file is read again, by flush().
    void addConfigSources(const QStringList &files, const Prefstore *earlier = nullptr);

    // Every group once: the added sources' groups in the order they first
    // appear, then those of the system-wide files, then the user's own.
    QStringList groupNames() const override;
    // Hands each of those names to take in the same order, as the store
    // holds it, without a list of copies: a caller that goes through many
    // groups once pays for no copy of every name. take may read the store
    // and revert groups, but must add none.
    void forEachGroupName(const std::function<void(const QString &name)> &take) const;
    // Waits up to 30 s for another writer's lock, blocking the thread.
    // Fails, keeping every change, when the user's file is no settings file
    // (see prefstoreReadFile()) or there is no folder for it.
    bool flush() override;
    // The same for a caller that has waited for the lock at lockPath() on
    // its own (on another thread, say): with the lock held it writes at
    // once; otherwise it tries the lock once more and fails if still held.
    bool flush(PrefstoreLock *lock);
    // Whether flush() has anything to write.
    bool hasPendingChanges() const;
    // The lock file that the writers of filePath() take in turn; empty
    // when filePath() is.
    QString lockPath() const;

    // What PrefstoreGroup::readEntry() reads, where the store holds it
    // (null when no layer has the key). Valid until the store changes or
    // reads a group it has not read before.
    PrefstoreTextView entryView(const QString &group, const QString &key) const;
    // Whether every value of the group, in every layer and language, is
    // printable ASCII alone (' ' to '~'): known without reading the group,
    // which a list of many groups would otherwise read whole to find out.
    // False may also mean that the store cannot tell without reading.
    bool holdsOnlyPrintableAscii(const QString &group) const;

    // The user's file this object reads and writes. Empty when neither
    // XDG_CONFIG_HOME nor HOME names an absolute folder (unset, Qt would take
    // "/" for the home folder): then no user's file is read, and flush() fails.
    QString filePath() const;
    // Why the last flush() failed, naming the file, in the user's language;
    // empty after a success.
    QString errorString() const;

protected:
    QString entry(const QString &group, const QString &key) const override;
    void putEntry(const QString &group, const QString &key, const QString &value) override;
    void putNameSetEntry(const QString &group, const QString &key, const QString &value,
        const QString &loaded, const PrefstoreNameSet &set, const QString &inheritedGroup) override;
    void revertEntry(const QString &group, const QString &key) override;
    void revertGroup(const QString &group) override;
    QStringList keys(const QString &group) const override;
    QString storedGroupName(const QString &group) const override;

private:
    std::unique_ptr<PrefstorePrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prefstore::OpenFlags)

// A handle on one group. It never touches its store on destruction, so it
// may be deleted after the store is gone (but not used then).
class PrefstoreGroup
{
public:
    PrefstoreGroup(PrefstoreBase *store, const QString &group);
    PrefstoreGroup(const PrefstoreGroup &) = delete;
    PrefstoreGroup &operator=(const PrefstoreGroup &) = delete;
    ~PrefstoreGroup();

    QString name() const;

    QString readEntry(const QString &key, const QString &defaultValue) const;
    QString readEntry(const char *key, const char *defaultValue) const;
    QStringList readEntry(const char *key, const QStringList &defaultValue) const;
    // The stored text unchanged: no expansion, so a load and a save of an
    // untouched path store the same text.
    QString readPathEntry(const QString &key, const QString &defaultValue) const;

    void writeEntry(const QString &key, const QString &value,
        PrefstoreBase::WriteConfigFlags flags = PrefstoreBase::Normal);
    void writeEntry(const QString &key, const QStringList &value,
        PrefstoreBase::WriteConfigFlags flags = PrefstoreBase::Normal);
    // Writes value, which an editor made from loaded (the key's value when it
    // read it): reads show value until the next flush, which writes what the
    // file holds then with the names of set.names that value adds to loaded
    // and those it removes. Where this group does not hold the key then,
    // inheritedGroup's value stands for it (as the file holds it), which is how
    // a context's group inherits from its event's. Nothing is written when
    // the file holds the change already.
    void writeNameSetEntry(const QString &key, const QString &value, const QString &loaded,
        const PrefstoreNameSet &set, const QString &inheritedGroup = QString());

    QStringList keyList() const;
    void revertToDefault(const QString &key);
    // Every key of the user's back to the sources' values, also those another
    // program writes into the user's file before this store's next flush.
    // Costs one pending change whatever the number of keys.
    void revertToDefaults();

private:
    PrefstoreBase *m_store;
    QString m_group;
};

// The folder of the location where the user's files are read and written;
// empty when there is none (see Prefstore::filePath()).
QString prefstoreUserFolder(QStandardPaths::StandardLocation location);
// The location's system-wide folders, best first, whose files of the same
// name a CascadeConfig store stacks beneath the user's.
QStringList prefstoreSystemFolders(QStandardPaths::StandardLocation location);

// The locales a translated value may carry ("Name[de]"), best first, for
// the user's languages: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
// lang. A read takes the first of them that a key has, else its plain value.
QStringList prefstoreLocales();

// A string list as stored in an entry: items joined by ',', a ',' or '\'
// inside an item escaped with '\'. The empty list is the empty text; the
// list of one empty item, which joining alone would make empty too, is "\e".
QString prefstoreJoinList(const QStringList &items);
QStringList prefstoreSplitList(const QString &value);
