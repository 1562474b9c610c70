#pragma once

#include "prefstore.h"
#include "prefstoreplaceindex.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVector>

struct stat;

// The groups and entries of one settings file, in file order, for reading.
//
// A file read keeps its bytes, and a group's lines are parsed only when its
// keys are first asked for: a list of many groups reads few of them at once.
// Values without escapes in ASCII are read where the bytes lie.
//
// Removed keys stay behind as tombstones so that removing and re-adding is
// constant time and keeps the key's place; the same holds for groups.
class PrefstoreLayer
{
public:
    // A value in the file's bytes or in the layer's store of texts (see
    // m_texts), which text() makes a QString of. Null when absent.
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
        // The number of characters, shifted left by three; bit 0 set when
        // they are stored as UTF-16 rather than Latin-1, bit 1 when the
        // file repeats the value in other groups, bit 2 when they are the
        // file's own bytes (m_content) rather than m_texts'.
        int m_size = 0;
        int size() const
        {
            return m_size >> 3;
        }
    };

    // A translated value: the locale as written between the brackets (a
    // place in the layer's names), and the key's next variant, or -1.
    struct Variant
    {
        int locale;
        int next;
        Text value;
    };

    // A key's plain value (null when absent) and its translated variants.
    // Its name and variants are places in the layer's tables: 16 bytes,
    // where a string and a vector of its own took 88 under Qt 6.
    struct Key
    {
        int name = -1;
        Text value;
        // The first variant, in file order, or -1.
        int variants = -1;
        bool isPresent() const
        {
            return !value.isNull() || variants >= 0;
        }
    };

    // A group's keys lie side by side in the layer's table of keys, so that
    // a group costs no allocation of its own.
    struct Group
    {
        QString name;
        int firstKey = 0;
        int keyCount = 0;
        // The places from firstKey that are the group's, its keys and room
        // for more.
        int keyRoom = 0;
        int presentKeys = 0;
        // Filled only once a group has many keys; small groups are searched
        // through, which costs less than a hash per group.
        QHash<QString, int> index;
        // Set once removals left it without keys: such a group is gone,
        // while a group that was empty in the file stays.
        bool emptied = false;
        // Set when the file named the group before: its keys went to the
        // first, and it is gone too.
        bool merged = false;
        // Whether each of its values is printable ASCII alone (' ' to '~'),
        // known before its lines are parsed. False may be wrong, true never.
        bool printableAscii = true;
        // Its lines in the layer's content that are still to be parsed, and
        // the place in m_moreLines of the next such lines (a group that the
        // file names again), or -1. Empty once parsed.
        int linesBegin = 0;
        int linesEnd = 0;
        int moreLines = -1;
        bool isParsed() const
        {
            return linesBegin == linesEnd && moreLines < 0;
        }
        bool isPresent() const
        {
            return presentKeys > 0 || !emptied;
        }
    };

    // A group's keys, tombstones included, in file order.
    class Keys
    {
    public:
        const Key *begin() const
        {
            return m_begin;
        }
        const Key *end() const
        {
            return m_end;
        }

    private:
        friend class PrefstoreLayer;
        const Key *m_begin = nullptr;
        const Key *m_end = nullptr;
    };

    // Replaces the content with the file's; a missing file reads as empty.
    // Warns once per line it cannot make sense of and goes on. False (and
    // empty, with one warning) when the file exists but cannot be read, or
    // is no settings file (see prefstoreReadFile()).
    // With earlier layers given, one read from the same path when the file
    // held the same bytes as now is taken instead of parsing them again
    // (it shares that layer's data until either is written to).
    bool read(const QString &path, const QVector<PrefstoreLayer> *earlier = nullptr);
    // The same for content in memory, parsed whole at once; path only names
    // it in warnings (empty: no warnings). The layer keeps content.
    void parse(const QByteArray &content, const QString &path);
    // The same, as read() does: each group's lines are parsed when its keys
    // are first asked for, and every line is checked (and a bad one
    // reported) at once.
    void parseOnDemand(const QByteArray &content, const QString &path);
    // The file's bytes; a missing file reads as empty. False, with the
    // reason in the user's language, when it exists but cannot be read, or
    // is no settings file (see prefstoreReadFile(), also for status).
    static bool readFile(const QString &path, QByteArray *content, QString *error, struct stat *status = nullptr);

    // The present groups, in the order they first appeared.
    QStringList groupNames() const;
    // The same names handed to take one by one, as the layer holds them;
    // take may revert groups but must add none.
    template<typename Take> void forEachGroupName(Take take) const
    {
        for (int at = 0; at < m_groups.size(); ++at) {
            const Group &group = m_groups.at(at);
            if (group.isPresent())
                take(group.name);
        }
    }
    // Null when absent. Valid until a group is added.
    const Group *group(const QString &name) const;
    // The same, also when removals emptied the group: its keys stay listed.
    const Group *groupWithRemovedKeys(const QString &name) const;
    // Its keys, its lines parsed first if need be (which changes no group's
    // place, but may move other groups' keys and texts).
    Keys keys(const Group &group) const;
    // Null when absent (tombstones included).
    const Key *find(const Group &group, const QString &key) const;
    // The key's place among the group's keys, tombstones included, or -1.
    int indexOf(const Group &group, const QString &key) const;
    const QString &name(const Key &key) const
    {
        return m_names.at(key.name);
    }
    // The key's first variant, or null; then the next one.
    const Variant *firstVariant(const Key &key) const
    {
        return key.variants < 0 ? nullptr : &m_variants.at(key.variants);
    }
    const Variant *nextVariant(const Variant &variant) const
    {
        return variant.next < 0 ? nullptr : &m_variants.at(variant.next);
    }
    const QString &locale(const Variant &variant) const
    {
        return m_names.at(variant.locale);
    }
    // A value of this layer's as a QString (null for a null Text).
    QString text(Text value) const;
    // The same where it lies, valid until the layer changes or parses
    // another group.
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
    friend class PrefstoreLayerScanner;
    // What a layer's reader keeps from group to group, so that groups
    // parsed later share the names and values of those before.
    struct Sharing
    {
        static constexpr int RecentNames = 16;
        // Places in the layer's names, -1 where none is yet.
        int recent[RecentNames];
        int nextRecent = 0;
        int lastFound = RecentNames - 1;
        // The values of the last group parsed, line by line.
        QVector<Text> previousValues;
        Sharing();
    };

    // Lines of a group beyond its first (see Group::moreLines).
    struct Lines
    {
        int begin;
        int end;
        int next;
    };
    // Parses the group's lines if they are not yet. Reading them is no
    // change a caller sees: a const layer does it as well.
    void ensureParsed(const Group &group) const;
    void parseGroup(int at);
    // The hash of the bytes read, made when first asked for.
    quint64 contentHash() const;
    // Empties the layer.
    void clear();
    // Gives back the room that growing left in the tables.
    void squeeze();
    // Room for this many groups (and entries before any of them).
    void reserve(int headers);
    // The lines that begin with '[', which are the headers.
    static int countHeaders(const QByteArray &content);
    int groupIndex(const QString &name);
    // A group appended as the file names it, without a look for an earlier
    // one of that name: indexGroups() merges them once the file is read.
    int appendGroup(const QString &name);
    // Fills the index of groups in one go, merging each group that the file
    // names again into the first of its name.
    void indexGroups();
    void mergeGroup(int from, int into);
    // The key's place in m_keys, made when the group lacks it; name is a
    // place in m_names (-1: to be made of key).
    int keyForWriting(Group &group, const QString &key, int name = -1);
    // Where the group's next key goes, moving its keys to the end of the
    // table when what follows them is another group's.
    int roomForKey(Group &group);
    // The place in m_names of that name, made when it is not the last one.
    int nameFor(const QString &name);
    // Adds the variant of that locale (a place in m_names) to the key, or
    // returns the one it has.
    Text *variantForWriting(Key &key, int locale);
    // The group's index in m_groups, or -1.
    int findGroup(const QString &name) const;
    // The same among the few groups after the last one found, or -1.
    int nearbyGroup(const QString &name) const;
    int findGroup(const QString &name, uint hash) const;
    static uint groupHash(const QString &name);
    // Appends the text to the store of texts.
    Text store(QStringView text);
    // A value that is the bytes of m_content where text lies.
    Text refer(QLatin1String text) const;
    // Where the value's characters begin.
    const char *charsOf(Text value) const;
    static int textKey(Text value);
    static void markRepeated(Text *value);

    // The file read, and a hash of its bytes then, which a file's times
    // could not replace: a rewrite within the same tick of the clock keeps
    // them. Null when parsed from memory.
    QString m_path;
    mutable quint64 m_contentHash = 0;
    mutable bool m_contentHashed = false;
    // The bytes read or parsed, which the groups' lines and values in
    // ASCII point into. Never changed once read, so that copies of the
    // layer share it.
    QByteArray m_content;
    QVector<Lines> m_moreLines;
    Sharing m_sharing;
    QVector<Group> m_groups;
    // Every group's keys, in runs (see Group), and the room that moves left.
    QVector<Key> m_keys;
    // The keys' translated variants, chained from their keys; a cleared
    // key's stay behind, as rewritten values' characters do.
    QVector<Variant> m_variants;
    // The names of keys and locales, which repeat from group to group and
    // are shared as far as the reader sees them repeat.
    QVector<QString> m_names;
    // The index into m_groups of each group, by name. Its slots hold the
    // names' hashes, so that a search past other groups reads neither them
    // nor their names. Groups are never removed (see above).
    PrefstorePlaceIndex m_groupIndex;
    // The group that findGroup() found last, where it looks first next time.
    mutable int m_lastFoundGroup = -1;
    // The characters of values that are not the file's bytes as they stand
    // (escaped, beyond ASCII, or written), one after the other: a value
    // costs no allocation of its own, and most take one byte per character.
    // Texts beyond Latin-1 are stored as UTF-16, at even places. A rewritten
    // value leaves its old characters behind until the layer is read again.
    QByteArray m_texts;
    // The repeated values as text() made them, by place (see textKey()),
    // so that readers of many groups (a list's rows) share one string of each.
    mutable QHash<int, QString> m_repeatedTexts;
    // What text() made last.
    mutable QString m_lastText;
};

// Qt's containers move these by their bytes, as they do their own members'.
Q_DECLARE_TYPEINFO(PrefstoreLayer::Variant, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(PrefstoreLayer::Key, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(PrefstoreLayer::Group, Q_MOVABLE_TYPE);
