#include "prefstorerewrite.h"

#include "prefstoreformat.h"
#include "prefstoreplaceindex.h"

#include <QHash>
#include <QVarLengthArray>

namespace {

// A group with at most this many changes has its lines' keys compared with
// each of them rather than hashed.
constexpr int FewChanges = 8;

uint groupHash(QStringView group)
{
    return PrefstorePlaceIndex::mix(uint(qHash(group, PrefstorePlaceIndex::Seed)));
}

// The same for a name of Latin-1, hashed as its characters.
uint groupHash(QLatin1String group)
{
    QVarLengthArray<char16_t, 256> characters(group.size());
    for (int i = 0; i < group.size(); ++i)
        characters[i] = uchar(group.data()[i]);
    return groupHash(QStringView(characters.constData(), group.size()));
}

uint changeHash(const QString &group, const QString &key)
{
    const uint seed = PrefstorePlaceIndex::Seed;
    return PrefstorePlaceIndex::mix(qHash(group, seed) ^ (qHash(key, seed) * 0x9e3779b1u));
}

// The lines of a file with the section (a group's header and what follows
// up to the next header) and the change each belongs to.
class LineMap : public PrefstoreParser
{
public:
    struct Line
    {
        PrefstoreLine line;
        int section;
        int change;
    };
    struct Section
    {
        // Kept only where changes touch the group (see changed).
        QString group;
        bool changed = false;
        bool hasHeader = false;
        bool hadEntries = false;
        // Comments or unusable lines: the user's, so the header stays.
        bool hasOther = false;
        int keptEntries = 0;
        QVector<int> inserts;
    };

    explicit LineMap(const QVector<PrefstoreChange> &changes)
        : PrefstoreParser(AsciiEntries::AsBytes)
        , m_changes(changes)
        , m_nextInGroup(changes.size(), -1)
        , m_countFrom(changes.size(), 0)
    {
        // From the last back, so that each group's list starts at its first.
        for (int i = int(changes.size()) - 1; i >= 0; --i) {
            const QString &group = changes.at(i).group;
            const uint hash = groupHash(group);
            const auto sameGroup = [&](int at) { return changes.at(at).group == group; };
            const int later = m_changedGroups.find(hash, sameGroup);
            m_nextInGroup[i] = later;
            m_countFrom[i] = later < 0 ? 1 : m_countFrom.at(later) + 1;
            m_changedGroups.insert(hash, i, sameGroup);
        }
        startSection(QStringLiteral(""), false);
    }

    // The group's last section, or -1.
    int lastSection(const QString &group) const
    {
        return m_lastSection.find(groupHash(group), [&](int at) { return m_sections.at(at).group == group; });
    }

    QVector<Line> m_lines;
    QVector<Section> m_sections;

protected:
    void header(const PrefstoreLine &line, const QString &name) override
    {
        startSection(name, true);
        m_lines.append({ line, int(m_sections.size()) - 1, -1 });
    }

    void asciiHeader(const PrefstoreLine &line, QLatin1String name) override
    {
        startSection(name, true);
        m_lines.append({ line, int(m_sections.size()) - 1, -1 });
    }

    void entry(const PrefstoreLine &line, QStringView rawKey, QStringView, QStringView) override
    {
        if (!prefstoreHolds(rawKey, QLatin1Char('\\'))) {
            addEntry(line, rawKey);
            return;
        }
        const QString key = prefstoreUnescape(rawKey);
        addEntry(line, QStringView(key));
    }

    void asciiEntry(const PrefstoreLine &line, QLatin1String key, QLatin1String, QLatin1String) override
    {
        addEntry(line, key);
    }

    void other(const PrefstoreLine &line) override
    {
        if (line.kind != PrefstoreLine::Blank)
            m_sections.last().hasOther = true;
        m_lines.append({ line, int(m_sections.size()) - 1, -1 });
    }

private:
    template<typename Key> void addEntry(const PrefstoreLine &line, Key key)
    {
        Section &section = m_sections.last();
        section.hadEntries = true;
        const int change = m_currentFirstChange >= 0 ? changeOf(section.group, key) : -1;
        m_lines.append({ line, int(m_sections.size()) - 1, change });
    }

    // The latest change of the key in the current section's group, or -1.
    template<typename Key> int changeOf(const QString &group, Key key)
    {
        // A group's few changes are looked through, which needs no string
        // of the key.
        if (m_countFrom.at(m_currentFirstChange) <= FewChanges) {
            int latest = -1;
            for (int at = m_currentFirstChange; at >= 0; at = m_nextInGroup.at(at)) {
                if (sameKey(m_changes.at(at).key, key))
                    latest = at;
            }
            return latest;
        }
        if (m_changeIndex.isEmpty()) {
            // The last change of a key is the one found.
            for (int i = 0; i < m_changes.size(); ++i) {
                const PrefstoreChange &change = m_changes.at(i);
                m_changeIndex.insert(changeHash(change.group, change.key), i, [&](int at) {
                    return m_changes.at(at).group == change.group && m_changes.at(at).key == change.key;
                });
            }
        }
        const QString name = prefstoreText(key);
        return m_changeIndex.find(changeHash(group, name),
            [&](int at) { return m_changes.at(at).group == group && m_changes.at(at).key == name; });
    }

    // A header's name as the parser made it, shared.
    static QString sectionName(const QString &name)
    {
        return name;
    }
    static QString sectionName(QLatin1String name)
    {
        return prefstoreText(name);
    }
    static bool sameKey(const QString &name, QStringView key)
    {
        return prefstoreSame(name, key);
    }
    static bool sameKey(const QString &name, QLatin1String key)
    {
        return name == key;
    }

    // A group no change touches needs neither its name nor a place in the
    // table of sections: most groups of a large file.
    template<typename Name> void startSection(const Name &group, bool hasHeader)
    {
        const uint hash = groupHash(group);
        m_currentFirstChange
            = m_changedGroups.find(hash, [&](int at) { return m_changes.at(at).group == group; });
        Section section;
        section.changed = m_currentFirstChange >= 0;
        section.hasHeader = hasHeader;
        if (section.changed)
            section.group = sectionName(group);
        m_sections.append(section);
        if (!section.changed)
            return;
        const QString &name = m_sections.last().group;
        const auto sameGroup = [&](int at) { return m_sections.at(at).group == name; };
        m_lastSection.insert(hash, int(m_sections.size()) - 1, sameGroup);
    }

    const QVector<PrefstoreChange> &m_changes;
    // Changes by key (made when a group has many), changes by group, and
    // sections by group.
    PrefstorePlaceIndex m_changeIndex;
    PrefstorePlaceIndex m_changedGroups;
    PrefstorePlaceIndex m_lastSection;
    // For each change, the next of its group and how many follow from it on
    // (itself included).
    QVector<int> m_nextInGroup;
    QVector<int> m_countFrom;
    // The first change of the current section's group, or -1.
    int m_currentFirstChange = -1;
};

enum class Fate : char { Keep, Drop, Replace };

QByteArray entryLine(const PrefstoreChange &change)
{
    QByteArray line;
    line.reserve(int(change.key.size() + change.value.size()) + 8);
    prefstoreAppendEscaped(&line, change.key, PrefstoreField::Key);
    line.append('=');
    prefstoreAppendEscaped(&line, change.value, PrefstoreField::Value);
    return line;
}

// Appends lines to the new content in the file's own line breaks.
class Output
{
public:
    Output(const QByteArray &content, int prefix, QByteArray eol)
        : m_content(content)
        , m_prefix(prefix)
        , m_eol(std::move(eol))
    {
        m_out.reserve(content.size() + 256);
        m_out.append(content.constData(), prefix);
    }

    void raw(const PrefstoreLine &line)
    {
        startLine();
        // A line that comes to begin the file would lose a leading U+FEFF to
        // the reader, which skips it there as a byte-order mark; a mark of
        // our own in front keeps it.
        if (m_out.isEmpty()
            && QByteArray::fromRawData(m_content.constData() + line.rawBegin, line.rawNext - line.rawBegin)
                   .startsWith("\xef\xbb\xbf"))
            m_out += "\xef\xbb\xbf";
        m_out.append(m_content.constData() + line.rawBegin, line.rawNext - line.rawBegin);
    }

    // text in place of the line, with the line's own line break.
    void replace(const PrefstoreLine &line, const QByteArray &text)
    {
        startLine();
        m_out += text;
        m_out.append(m_content.constData() + line.rawTextEnd, line.rawNext - line.rawTextEnd);
    }

    void line(const QByteArray &text)
    {
        startLine();
        m_out += text;
        m_out += m_eol;
    }

    // Groups are set apart by one blank line.
    void separate()
    {
        if (m_out.size() == m_prefix)
            return;
        startLine();
        const QByteArray tail = QByteArray::fromRawData(m_out.constData() + m_prefix, m_out.size() - m_prefix);
        if (tail != "\n" && tail != "\r\n" && !tail.endsWith("\n\n") && !tail.endsWith("\n\r\n"))
            m_out += m_eol;
    }

    QByteArray result() const
    {
        return m_out;
    }

private:
    // A last line without a line break gets one before anything follows it.
    void startLine()
    {
        if (m_out.size() > m_prefix && !m_out.endsWith('\n'))
            m_out += m_out.endsWith('\r') ? QByteArray("\n") : m_eol;
    }

    const QByteArray &m_content;
    int m_prefix;
    QByteArray m_eol;
    QByteArray m_out;
};

} // namespace

QByteArray prefstoreRewrite(const QByteArray &content, const QVector<PrefstoreChange> &changes)
{
    LineMap map(changes);
    map.parse(content, QString());
    QVector<LineMap::Line> &lines = map.m_lines;
    QVector<LineMap::Section> &sections = map.m_sections;

    // A written key's first line takes the new value; all its other lines go.
    QVector<Fate> fates(lines.size(), Fate::Keep);
    QVector<bool> placed(changes.size(), false);
    for (int i = 0; i < lines.size(); ++i) {
        const LineMap::Line &line = lines.at(i);
        if (line.line.kind != PrefstoreLine::Entry)
            continue;
        if (line.change >= 0) {
            const bool written = !changes.at(line.change).value.isNull();
            fates[i] = written && !placed.at(line.change) ? Fate::Replace : Fate::Drop;
            placed[line.change] = placed.at(line.change) || written;
        }
        if (fates.at(i) != Fate::Drop)
            ++sections[line.section].keptEntries;
    }

    QStringList newGroups;
    QHash<QString, QVector<int>> newGroupKeys;
    for (int i = 0; i < changes.size(); ++i) {
        const PrefstoreChange &change = changes.at(i);
        if (change.value.isNull() || placed.at(i))
            continue;
        const int section = map.lastSection(change.group);
        if (section >= 0) {
            sections[section].inserts.append(i);
        } else {
            if (!newGroupKeys.contains(change.group))
                newGroups.append(change.group);
            newGroupKeys[change.group].append(i);
        }
    }

    // A section left with nothing but blank lines goes, header and all;
    // but a group's first section stays while a later one does, so that the
    // group keeps its place among the others.
    QVector<bool> emptied(sections.size(), false);
    // By the group's first section.
    PrefstorePlaceIndex firstSections;
    QVector<bool> survivesLater(sections.size(), false);
    for (int i = 0; i < sections.size(); ++i) {
        const LineMap::Section &section = sections.at(i);
        emptied[i] = section.hasHeader && section.hadEntries && section.keptEntries == 0
            && section.inserts.isEmpty() && !section.hasOther;
        // A group without changes keeps every section.
        if (!section.changed)
            continue;
        const uint hash = groupHash(section.group);
        const auto sameGroup = [&](int at) { return sections.at(at).group == section.group; };
        const int first = firstSections.find(hash, sameGroup);
        if (first < 0)
            firstSections.insert(hash, i, sameGroup);
        else if (!emptied.at(i))
            survivesLater[first] = true;
    }
    for (int i = 0; i < sections.size(); ++i) {
        if (emptied.at(i) && survivesLater.at(i))
            emptied[i] = false;
    }

    // New keys follow the last entry of their section (or its header), so
    // that comments and odd lines after it, which may head the next group,
    // stay where they are.
    QVector<int> anchors(sections.size(), -1);
    for (int i = 0; i < lines.size(); ++i) {
        const LineMap::Line &line = lines.at(i);
        if (emptied.at(line.section)) {
            fates[i] = Fate::Drop;
            continue;
        }
        const PrefstoreLine::Kind kind = line.line.kind;
        if (fates.at(i) != Fate::Drop && (kind == PrefstoreLine::Header || kind == PrefstoreLine::Entry))
            anchors[line.section] = i;
    }

    const int prefix = content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QByteArray eol("\n");
    for (const LineMap::Line &line : qAsConst(lines)) {
        if (line.line.rawNext > line.line.rawTextEnd && content.at(line.line.rawNext - 1) == '\n') {
            if (line.line.rawNext - line.line.rawTextEnd == 2)
                eol = "\r\n";
            break;
        }
    }
    Output out(content, prefix, eol);
    auto insertInto = [&](const LineMap::Section &section) {
        for (int change : section.inserts)
            out.line(entryLine(changes.at(change)));
    };
    // Entries before any group with no line of their own start the file.
    if (anchors.at(0) < 0)
        insertInto(sections.at(0));
    for (int i = 0; i < lines.size(); ++i) {
        const LineMap::Line &line = lines.at(i);
        switch (fates.at(i)) {
        case Fate::Keep:
            out.raw(line.line);
            break;
        case Fate::Replace:
            out.replace(line.line, entryLine(changes.at(line.change)));
            break;
        case Fate::Drop:
            break;
        }
        if (anchors.at(line.section) == i)
            insertInto(sections.at(line.section));
    }
    for (const QString &group : qAsConst(newGroups)) {
        out.separate();
        QByteArray header("[");
        prefstoreAppendEscaped(&header, group, PrefstoreField::GroupName);
        out.line(header + ']');
        for (int change : newGroupKeys.value(group))
            out.line(entryLine(changes.at(change)));
    }
    return out.result();
}
