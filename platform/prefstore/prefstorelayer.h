#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(PREFSTORE_LOG)

// The groups and entries of one settings file, in file order.
//
// Removed keys stay behind as tombstones so that removing and re-adding is
// constant time and keeps the key's place; the same holds for groups.
class PrefstoreLayer
{
public:
    // A key's plain value (null when absent) and its translated variants
    // (locale as written between the brackets, value), in file order.
    struct Key {
        QString value;
        QVector<QPair<QString, QString>> variants;
        bool isPresent() const { return !value.isNull() || !variants.isEmpty(); }
    };

    struct Group {
        QStringList keyOrder;
        QHash<QString, Key> keys;
        int presentKeys = 0;
        // Set once removals left it without keys: such a group is gone,
        // while a group that was empty in the file stays.
        bool emptied = false;
        bool isPresent() const { return presentKeys > 0 || !emptied; }
    };

    // Replaces the content with the file's; a missing file reads as empty.
    // Warns once per line it cannot make sense of and goes on. False (and
    // empty) when the file exists but cannot be read.
    bool read(const QString &path);
    QByteArray serialize() const;

    // The present groups, in the order they first appeared.
    QStringList groupNames() const;
    // Null when absent.
    const Group *group(const QString &name) const;
    // Writes the plain value and drops the key's translated variants, so
    // that the value is what every language reads.
    void setValue(const QString &group, const QString &key, const QString &value);
    void remove(const QString &group, const QString &key);

private:
    Group &groupForWriting(const QString &name);
    Key &keyForWriting(Group &group, const QString &key);
    void parseLine(const QString &path, int lineNumber, const QByteArray &bytes, QString *currentGroup);
    void parseText(QStringView line, QString *currentGroup, const char **problem);

    QStringList m_groupOrder;
    QHash<QString, Group> m_groups;
};
