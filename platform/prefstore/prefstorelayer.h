#pragma once

#include "prefstore.h"
#include "prefstoreplaceindex.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVector>

// The groups and entries of one settings file, in file order, for reading.
//
// Removed keys stay behind as tombstones so that removing and re-adding is
// constant time and keeps the key's place; the same holds for groups.
class PrefstoreLayer
{
public:
    // A value in the layer's store of texts (see m_texts), which text()
    // makes a QString of. Null when absent.
    class Text
    {
    public:
        bool isNull() const
        {
            return m_at < 0;
        }

    private:
        friend class PrefstoreLayer;
        int m_at = -1;
        // The number of characters, shifted left by two; bit 0 set when
        // they are stored as UTF-16 rather than Latin-1, bit 1 when the
        // file repeats the value in other groups.
        int m_size = 0;
    };

    // A translated value; the locale as written between the brackets.
    struct Variant
    {
        QString locale;
        Text value;
    };

    // A key's translated variants, in file order. Most keys have none or
    // one, so the first is held in place: a vector per translated key would
    // cost an allocation each, and as much again to free.
    class Variants
    {
    public:
        bool isEmpty() const
        {
            return m_first.locale.isNull();
        }
        int size() const
        {
            return isEmpty() ? 0 : 1 + m_more.size();
        }
        const Variant &at(int i) const
        {
            return i == 0 ? m_first : m_more.at(i - 1);
        }
        // Null when the key has no variant of that locale.
        Variant *find(QStringView locale);
        // locale must not be null.
        void append(const QString &locale, Text value);
        void clear()
        {
            m_first = Variant();
            m_more.clear();
        }

    private:
        Variant m_first;
        QVector<Variant> m_more;
    };

    // A key's plain value (null when absent) and its translated variants.
    struct Key
    {
        QString name;
        Text value;
        Variants variants;
        bool isPresent() const
        {
            return !value.isNull() || !variants.isEmpty();
        }
    };

    struct Group
    {
        QString name;
        QVector<Key> keys;
        // Filled only once a group has many keys; small groups are searched
        // through, which costs less than a hash per group.
        QHash<QString, int> index;
        int presentKeys = 0;
        // Set once removals left it without keys: such a group is gone,
        // while a group that was empty in the file stays.
        bool emptied = false;
        bool isPresent() const
        {
            return presentKeys > 0 || !emptied;
        }
        // Null when absent (tombstones included).
        const Key *find(const QString &key) const;
        int indexOf(const QString &key) const;
    };

    // Replaces the content with the file's; a missing file reads as empty.
    // Warns once per line it cannot make sense of and goes on. False (and
    // empty, with one warning) when the file exists but cannot be read, or
    // is no settings file (see prefstoreReadFile()).
    // With earlier layers given, one read from the same path when the file
    // held the same bytes as now is taken instead of parsing them again
    // (it shares that layer's data until either is written to).
    bool read(const QString &path, const QVector<PrefstoreLayer> *earlier = nullptr);
    // The same for content in memory; path only names it in warnings (empty:
    // no warnings).
    void parse(const QByteArray &content, const QString &path);
    // The file's bytes; a missing file reads as empty. False, with the
    // reason in the user's language, when it exists but cannot be read, or
    // is no settings file (see prefstoreReadFile()).
    static bool readFile(const QString &path, QByteArray *content, QString *error);

    // The present groups, in the order they first appeared.
    QStringList groupNames() const;
    // Null when absent. Valid until a group is added.
    const Group *group(const QString &name) const;
    // The same, also when removals emptied the group: its keys stay listed.
    const Group *groupWithRemovedKeys(const QString &name) const;
    // A value of this layer's as a QString (null for a null Text).
    QString text(Text value) const;
    // The same where it lies, valid until the layer changes.
    PrefstoreTextView view(Text value) const;
    // Whether the value is that text, without making a QString of it.
    bool holds(Text value, QStringView text) const;
    bool holds(Text value, QLatin1String text) const;
    // Writes the plain value and drops the key's translated variants, so
    // that the value is what every language reads.
    void setValue(const QString &group, const QString &key, const QString &value);
    void remove(const QString &group, const QString &key);
    // Removes every key of the group.
    void removeKeys(const QString &group);

private:
    friend class PrefstoreLayerBuilder;
    // Empties the layer.
    void clear();
    // Room for this many groups (and entries before any of them).
    void reserve(int headers);
    // The lines that begin with '[', which are the headers.
    static int countHeaders(const QByteArray &content);
    int groupIndex(const QString &name);
    static Key &keyForWriting(Group &group, const QString &key);
    // The group's index in m_groups, or -1.
    int findGroup(const QString &name) const;
    // The same among the few groups after the last one found, or -1.
    int nearbyGroup(const QString &name) const;
    int findGroup(const QString &name, uint hash) const;
    static uint groupHash(const QString &name);
    // Appends the text to the store of texts.
    Text store(QStringView text);
    Text store(QLatin1String text);
    static void markRepeated(Text *value);

    // The file read, and a hash of its bytes then, which a file's times
    // could not replace: a rewrite within the same tick of the clock keeps
    // them. Null when parsed from memory.
    QString m_path;
    quint64 m_contentHash = 0;
    QVector<Group> m_groups;
    // The index into m_groups of each group, by name. Its slots hold the
    // names' hashes, so that a search past other groups reads neither them
    // nor their names. Groups are never removed (see above).
    PrefstorePlaceIndex m_groupIndex;
    // The group that findGroup() found last, where it looks first next time.
    mutable int m_lastFoundGroup = -1;
    // The values' characters, one after the other: a value costs no
    // allocation of its own, and most take one byte per character. Texts
    // beyond Latin-1 are stored as UTF-16, at even places. A rewritten value
    // leaves its old characters behind until the layer is read again.
    QByteArray m_texts;
    // The repeated values as text() made them, by place, so that readers of
    // many groups (a list's rows) share one string of each.
    mutable QHash<int, QString> m_repeatedTexts;
    // What text() made last.
    mutable QString m_lastText;
};

// Qt's containers move these by their bytes, as they do their own members'.
Q_DECLARE_TYPEINFO(PrefstoreLayer::Variant, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(PrefstoreLayer::Key, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(PrefstoreLayer::Group, Q_MOVABLE_TYPE);
