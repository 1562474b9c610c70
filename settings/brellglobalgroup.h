#pragma once

#include <notificationgroups.h>
#include <prefstoreformat.h>

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cstring>

// The "Global" group of an application's settings files, read without the
// rest of each file: what the list of applications needs at start (names,
// icons, switches), as the settings store would read it.

// A key of the "Global" group as one file holds it.
class BrellFileValue
{
public:
    // A later line replaces an earlier one, as the settings read them. A
    // null locale is the plain value's.
    void set(const QString &locale, const QString &value)
    {
        if (locale.isNull()) {
            m_plain = value;
            return;
        }
        for (auto &variant : m_variants) {
            if (variant.first == locale) {
                variant.second = value;
                return;
            }
        }
        m_variants.append({ locale, value });
    }

    // As the settings read it: the variant of the best of the user's
    // locales (their places in ranks), else the plain value; null when neither.
    QString read(const QHash<QString, int> &ranks) const
    {
        int bestRank = int(ranks.size());
        const QString *best = nullptr;
        for (const auto &variant : m_variants) {
            const int rank = ranks.value(variant.first, int(ranks.size()));
            if (rank < bestRank) {
                bestRank = rank;
                best = &variant.second;
            }
        }
        return best ? *best : m_plain;
    }

private:
    QString m_plain;
    QVector<QPair<QString, QString>> m_variants;
};

// Each key of a file's "Global" group, in the order first read.
using BrellGlobalKeys = QVector<QPair<QString, BrellFileValue>>;

// What the list needs of a settings file: its "Global" group's keys, and
// whether it declares an event. It parses only the "Global" groups, as the
// settings parse them; the other lines are only looked at where they begin
// with '[' (after blanks), which makes a line a header.
class BrellGlobalGroupReader : public PrefstoreParser
{
public:
    BrellGlobalGroupReader()
        : PrefstoreParser(AsciiEntries::AsBytes)
    {
    }

    void read(const QByteArray &content)
    {
        const char *data = content.constData();
        const char *end = data + content.size();
        // The parser skips a byte-order mark at the file's start.
        const char *firstLine = content.startsWith("\xef\xbb\xbf") ? data + 3 : data;
        // Where the "Global" group being gathered begins: its header's line.
        const char *global = nullptr;
        for (const char *bracket = find(data, end, '['); bracket; bracket = find(bracket + 1, end, '[')) {
            const char *lineStart = bracket;
            while (lineStart > firstLine && (lineStart[-1] == ' ' || lineStart[-1] == '\t'))
                --lineStart;
            if (lineStart == firstLine)
                lineStart = data;
            else if (lineStart[-1] != '\n')
                continue;
            const char *lineBreak = find(bracket, end, '\n');
            const char *next = lineBreak ? lineBreak + 1 : end;
            if (global) {
                // Whole lines, each piece after a line break, as the parser takes them.
                parsePiece(global, int(lineStart - global));
                global = nullptr;
            }
            const QString name = headerName(lineStart, bracket, next);
            if (name == NotificationGroups::globalGroupName())
                global = lineStart;
            // A context's group is no event of its own.
            else if (!declaresEvents && NotificationGroups::isEventGroup(name))
                declaresEvents = true;
            bracket = next - 1;
        }
        if (global)
            parsePiece(global, int(end - global));
        // The settings warn of bad lines when they read the whole file.
        finish(QString());
    }

    BrellGlobalKeys keys;
    bool declaresEvents = false;

protected:
    void header(const PrefstoreLine &, const QString &group) override
    {
        m_inGlobal = group == NotificationGroups::globalGroupName();
    }
    void asciiHeader(const PrefstoreLine &, QLatin1String group) override
    {
        m_inGlobal = group == NotificationGroups::globalGroupName();
    }
    void entry(const PrefstoreLine &, QStringView rawKey, QStringView locale, QStringView rawValue) override
    {
        if (m_inGlobal)
            take(prefstoreUnescape(rawKey), locale.isNull() ? QString() : prefstoreText(locale),
                prefstoreUnescape(rawValue));
    }
    void asciiEntry(
        const PrefstoreLine &, QLatin1String key, QLatin1String locale, QLatin1String value) override
    {
        if (m_inGlobal)
            take(key, locale.isNull() ? QString() : prefstoreText(locale), prefstoreText(value));
    }
    void other(const PrefstoreLine &) override
    {
    }

private:
    // The group a header line names: read here where the parser would read
    // its bytes alone (ASCII, no backslash, closed by its only ']' at the
    // end), else by a parser of its own.
    static QString headerName(const char *lineStart, const char *bracket, const char *next)
    {
        const char *textEnd = next;
        if (textEnd > bracket && textEnd[-1] == '\n')
            --textEnd;
        if (textEnd > bracket && textEnd[-1] == '\r')
            --textEnd;
        while (textEnd > bracket && (textEnd[-1] == ' ' || textEnd[-1] == '\t'))
            --textEnd;
        const bool plain = std::none_of(lineStart, textEnd, [](char c) {
            return uchar(c) >= 0x80 || c == '\\';
        }) && find(bracket, textEnd, ']') == textEnd - 1;
        if (plain)
            return QString::fromLatin1(bracket + 1, int(textEnd - bracket) - 2);
        HeaderReader header;
        header.parsePiece(lineStart, int(next - lineStart));
        header.finish(QString());
        return header.name;
    }

    static const char *find(const char *from, const char *end, char c)
    {
        return static_cast<const char *>(memchr(from, c, size_t(end - from)));
    }

    class HeaderReader : public PrefstoreParser
    {
    public:
        QString name;

    protected:
        void header(const PrefstoreLine &, const QString &group) override
        {
            name = group;
        }
        void entry(const PrefstoreLine &, QStringView, QStringView, QStringView) override
        {
        }
        void other(const PrefstoreLine &) override
        {
        }
    };

    template<typename Key> void take(const Key &key, const QString &locale, const QString &value)
    {
        for (auto &known : keys) {
            if (known.first == key) {
                known.second.set(locale, value);
                return;
            }
        }
        keys.append({ QString(key), BrellFileValue() });
        keys.last().second.set(locale, value);
    }

    bool m_inGlobal = false;
};

// An application's "Global" group as its settings read it: each key from
// the first of its files that has it.
class BrellGlobalGroup
{
public:
    // The files' keys come best first.
    void add(const BrellGlobalKeys &keys)
    {
        m_files.append(keys);
    }

    // Null when no file has the key.
    QString entry(QLatin1String key, const QHash<QString, int> &localeRanks) const
    {
        for (const BrellGlobalKeys &file : m_files) {
            for (const auto &known : file) {
                if (known.first != key)
                    continue;
                const QString value = known.second.read(localeRanks);
                if (!value.isNull())
                    return value;
                break;
            }
        }
        return QString();
    }

private:
    QVector<BrellGlobalKeys> m_files;
};
