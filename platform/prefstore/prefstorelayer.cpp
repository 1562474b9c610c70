#include "prefstorelayer.h"

#include "prefstorefile.h"
#include "prefstoreformat.h"

#include <QVarLengthArray>

#include <cstring>

#include <algorithm>
#include <iterator>

namespace {

// Groups up to this size are searched through instead of hashed.
constexpr int IndexThreshold = 8;

// How many groups after the last one found a search tries before the
// table: an event's group, and the groups of its contexts after it.
constexpr int NearbyGroups = 4;

// A table of more than this many bytes gives back no room: it lies in memory
// of its own, where room never written holds no page, while a squeeze would
// copy it whole (50 ms for the keys of 1,000,000 groups).
constexpr qsizetype LargestSqueezed = 1 << 20;

template<typename Table> void squeezeSmall(Table *table)
{
    if (qsizetype(table->capacity()) * qsizetype(sizeof(typename Table::value_type)) <= LargestSqueezed)
        table->squeeze();
}

bool isPrintableAscii(QStringView text)
{
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

PrefstoreLayer::Sharing::Sharing()
{
    std::fill(std::begin(recent), std::end(recent), -1);
}

// Fills a layer from the parser's lines.
class PrefstoreLayerBuilder : public PrefstoreParser
{
public:
    // For a whole file, each group made as its header comes.
    explicit PrefstoreLayerBuilder(PrefstoreLayer *layer)
        : PrefstoreParser(AsciiEntries::AsBytes)
        , m_layer(layer)
        , m_sharing(layer->m_sharing)
        , m_wholeFile(true)
    {
    }
    // For the lines of that group alone (which hold no header).
    PrefstoreLayerBuilder(PrefstoreLayer *layer, int group)
        : PrefstoreParser(AsciiEntries::AsBytes)
        , m_layer(layer)
        , m_sharing(layer->m_sharing)
        , m_wholeFile(false)
        , m_current(group)
    {
    }

protected:
    void header(const PrefstoreLine &, const QString &name) override
    {
        Q_ASSERT(m_wholeFile);
        startGroup(name);
    }

    void entry(const PrefstoreLine &, QStringView rawKey, QStringView locale, QStringView rawValue) override
    {
        addEntry(keyName(rawKey), locale.isNull() ? -1 : shared(locale), [&] { return value(rawValue); });
        // Escapes and characters beyond ASCII are left to the reader of the value.
        if (m_wholeFile)
            m_layer->m_groups[m_current].printableAscii = false;
    }

    void asciiEntry(
        const PrefstoreLine &line, QLatin1String key, QLatin1String locale, QLatin1String rawValue) override
    {
        addEntry(shared(key), locale.isNull() ? -1 : shared(locale), [&] { return value(rawValue); });
        // A group parsed on demand knows it from the first look at its lines;
        // blanks around the value may make a line no printable one, which
        // errs on the safe side.
        if (m_wholeFile && !line.printableAscii)
            m_layer->m_groups[m_current].printableAscii = false;
    }

    void other(const PrefstoreLine &) override
    {
    }

private:
    // Key names repeat from group to group ("Name", "Action", ...): the
    // recent ones are shared instead of allocated again for every group.
    static constexpr int RecentNames = PrefstoreLayer::Sharing::RecentNames;

    // name and locale are places in the layer's names; locale -1 for the
    // plain value.
    template<typename MakeValue> void addEntry(int name, int locale, MakeValue makeValue)
    {
        if (m_current < 0)
            startGroup(QStringLiteral(""));
        PrefstoreLayer::Group &group = m_layer->m_groups[m_current];
        // A variant's line mostly follows its key's: the same shared name.
        const bool sameAsLast = m_lastKey >= 0 && m_layer->m_keys.at(m_lastKey).name == name;
        if (!sameAsLast)
            m_lastKey = m_layer->keyForWriting(group, m_layer->m_names.at(name), name);
        const PrefstoreLayer::Text value = makeValue();
        PrefstoreLayer::Key &key = m_layer->m_keys[m_lastKey];
        if (!key.isPresent())
            ++group.presentKeys;
        if (locale < 0)
            key.value = value;
        else
            *m_layer->variantForWriting(key, locale) = value;
    }

    int keyName(QStringView rawKey)
    {
        if (!prefstoreHolds(rawKey, QLatin1Char('\\')))
            return shared(rawKey);
        m_layer->m_names.append(prefstoreUnescape(rawKey));
        return int(m_layer->m_names.size()) - 1;
    }

    // The text's place in the layer's names, shared with an equal one of
    // the last few if there is one.
    template<typename View> int shared(View text)
    {
        // Keys come in the same order group after group, and a variant's
        // line names the key of the line before: the last one found and
        // the one after it are tried first.
        const int next = (m_sharing.lastFound + 1) % RecentNames;
        if (isRecent(m_sharing.lastFound, text))
            return m_sharing.recent[m_sharing.lastFound];
        if (isRecent(next, text))
            return m_sharing.recent[next];
        for (int at = 0; at < RecentNames; ++at) {
            if (isRecent(at, text))
                return m_sharing.recent[at];
        }
        const int name = int(m_layer->m_names.size());
        m_layer->m_names.append(prefstoreText(text));
        m_sharing.recent[m_sharing.nextRecent] = name;
        m_sharing.nextRecent = (m_sharing.nextRecent + 1) % RecentNames;
        return name;
    }

    // Whether the recent name at this place is text; remembers the place.
    template<typename View> bool isRecent(int at, View text)
    {
        const int name = m_sharing.recent[at];
        if (name < 0 || !sameText(m_layer->m_names.at(name), text))
            return false;
        m_sharing.lastFound = at;
        return true;
    }

    static bool sameText(const QString &name, QStringView text)
    {
        return prefstoreSame(name, text);
    }
    static bool sameText(const QString &name, QLatin1String text)
    {
        // A plain loop: names are a few characters long, too short for
        // QString's general comparison to pay.
        if (name.size() != text.size())
            return false;
        const QChar *chars = name.constData();
        for (int i = 0; i < text.size(); ++i) {
            if (chars[i].unicode() != uchar(text.data()[i]))
                return false;
        }
        return true;
    }

    // Values repeat from group to group as well ("Action", "Sound"): one
    // equal to the value on the same line of the group before is shared
    // with it. Equal raw text without escapes unescapes to itself.
    PrefstoreLayer::Text value(QStringView rawValue)
    {
        PrefstoreLayer::Text &previous = previousValue();
        if (prefstoreHolds(rawValue, QLatin1Char('\\')))
            previous = m_layer->store(prefstoreUnescape(rawValue));
        else if (!m_layer->holds(previous, rawValue))
            previous = m_layer->store(rawValue);
        else
            PrefstoreLayer::markRepeated(&previous);
        return previous;
    }

    // The same for the bytes of a value without escapes, which are read
    // where they lie.
    PrefstoreLayer::Text value(QLatin1String rawValue)
    {
        PrefstoreLayer::Text &previous = previousValue();
        if (!m_layer->holds(previous, rawValue))
            previous = m_layer->refer(rawValue);
        else
            PrefstoreLayer::markRepeated(&previous);
        return previous;
    }

    // The value on the same line of the group before.
    PrefstoreLayer::Text &previousValue()
    {
        QVector<PrefstoreLayer::Text> &values = m_sharing.previousValues;
        if (m_entryInGroup >= values.size())
            values.resize(m_entryInGroup + 1);
        return values[m_entryInGroup++];
    }

    void startGroup(const QString &name)
    {
        m_current = m_layer->appendGroup(name);
        m_entryInGroup = 0;
        m_lastKey = -1;
    }

    PrefstoreLayer *m_layer;
    PrefstoreLayer::Sharing &m_sharing;
    const bool m_wholeFile;
    int m_current = -1;
    int m_entryInGroup = 0;
    // The place in the layer's keys of the last entry's key, in the current
    // group; -1 before the first.
    int m_lastKey = -1;
};

// Finds a file's groups and checks its lines, leaving each group's lines
// for PrefstoreLayerBuilder to parse when the group is first read.
class PrefstoreLayerScanner : public PrefstoreParser
{
public:
    explicit PrefstoreLayerScanner(PrefstoreLayer *layer)
        : PrefstoreParser(AsciiEntries::AsBytes)
        , m_layer(layer)
    {
    }

    // Where the last group's lines end.
    void endLines(int at)
    {
        if (m_current >= 0)
            m_layer->m_groups[m_current].linesEnd = at;
    }

protected:
    void header(const PrefstoreLine &line, const QString &name) override
    {
        endLines(line.rawBegin);
        m_current = m_layer->appendGroup(name);
        PrefstoreLayer::Group &group = m_layer->m_groups[m_current];
        group.linesBegin = line.rawNext;
        group.linesEnd = line.rawNext;
    }

    void entry(const PrefstoreLine &, QStringView, QStringView, QStringView) override
    {
        // Escapes and characters beyond ASCII are left to the reader of the value.
        current().printableAscii = false;
    }

    void asciiEntry(const PrefstoreLine &line, QLatin1String, QLatin1String, QLatin1String) override
    {
        PrefstoreLayer::Group &group = current();
        if (!line.printableAscii)
            group.printableAscii = false;
    }

    void other(const PrefstoreLine &) override
    {
    }

private:
    // Entries before any header make the group "", whose lines begin the file.
    PrefstoreLayer::Group &current()
    {
        if (m_current < 0)
            m_current = m_layer->appendGroup(QStringLiteral(""));
        return m_layer->m_groups[m_current];
    }

    PrefstoreLayer *m_layer;
    int m_current = -1;
};

void PrefstoreLayer::ensureParsed(const Group &group) const
{
    if (!group.isParsed())
        const_cast<PrefstoreLayer *>(this)->parseGroup(int(&group - m_groups.constData()));
}

void PrefstoreLayer::parseGroup(int at)
{
    // Marked parsed first: adding its keys looks among them.
    Group &group = m_groups[at];
    Q_ASSERT(group.keyCount == 0);
    QVarLengthArray<Lines, 4> lines;
    lines.append({ group.linesBegin, group.linesEnd, -1 });
    // Chained last first (see mergeGroup()).
    const int chained = lines.size();
    for (int more = group.moreLines; more >= 0; more = m_moreLines.at(more).next)
        lines.append(m_moreLines.at(more));
    std::reverse(lines.begin() + chained, lines.end());
    group.linesBegin = 0;
    group.linesEnd = 0;
    group.moreLines = -1;
    group.firstKey = int(m_keys.size());
    group.keyRoom = 0;
    PrefstoreLayerBuilder builder(this, at);
    for (const Lines &part : lines)
        builder.parseLines(m_content, part.begin, part.end);
}

PrefstoreLayer::Keys PrefstoreLayer::keys(const Group &group) const
{
    ensureParsed(group);
    Keys keys;
    keys.m_begin = m_keys.constData() + group.firstKey;
    keys.m_end = keys.m_begin + group.keyCount;
    return keys;
}

int PrefstoreLayer::indexOf(const Group &group, const QString &key) const
{
    ensureParsed(group);
    if (!group.index.isEmpty())
        return group.index.value(key, -1);
    const Key *keys = m_keys.constData() + group.firstKey;
    for (int i = 0; i < group.keyCount; ++i) {
        if (prefstoreSame(m_names.at(keys[i].name), key))
            return i;
    }
    return -1;
}

const PrefstoreLayer::Key *PrefstoreLayer::find(const Group &group, const QString &key) const
{
    const int at = indexOf(group, key);
    if (at < 0)
        return nullptr;
    const Key &found = m_keys.at(group.firstKey + at);
    return found.isPresent() ? &found : nullptr;
}

namespace {

// A hash of a file's bytes and their count, piece by piece. With a seed Qt
// uses the processor's CRC instructions where it has them, a few times
// faster; a seed per piece keeps their order.
class ContentHash
{
public:
    void add(const char *bytes, int size)
    {
        m_value = (m_value ^ qHashBits(bytes, size_t(size), ++m_pieces)) * 0x100000001b3ull;
        m_size += quint64(size);
    }
    quint64 value() const
    {
        return m_value ^ m_size << 32;
    }

private:
    quint64 m_value = 0;
    quint64 m_size = 0;
    uint m_pieces = 0;
};

} // namespace

bool PrefstoreLayer::readFile(const QString &path, QByteArray *content, QString *error, struct stat *status)
{
    return prefstoreReadFile(path, error, content, status);
}

bool PrefstoreLayer::read(const QString &path, const QVector<PrefstoreLayer> *earlier)
{
    clear();
    QString error;
    // With an earlier layer of this file, a first look at the bytes tells
    // whether it holds them.
    const auto ofThisFile
        = [&path](const PrefstoreLayer &layer) { return !layer.m_path.isNull() && layer.m_path == path; };
    if (earlier && std::any_of(earlier->begin(), earlier->end(), ofThisFile)) {
        ContentHash seen;
        if (prefstoreReadFile(
                path, &error, [&seen](const char *bytes, int size) { seen.add(bytes, size); })) {
            for (const PrefstoreLayer &layer : *earlier) {
                if (ofThisFile(layer) && layer.contentHash() == seen.value()) {
                    *this = layer;
                    // Its own groups at once: parsing one on demand must not
                    // move the groups that callers hold.
                    m_groups.detach();
                    return true;
                }
            }
        }
    }
    QByteArray content;
    if (!prefstoreReadFile(path, &error, &content)) {
        qCWarning(PREFSTORE_LOG, "cannot read %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return false;
    }
    parseOnDemand(content, path);
    m_path = path;
    return true;
}

void PrefstoreLayer::parse(const QByteArray &content, const QString &path)
{
    clear();
    m_content = content;
    reserve(countHeaders(content));
    {
        PrefstoreLayerBuilder builder(this);
        builder.parse(content, path);
    }
    indexGroups();
    squeeze();
}

void PrefstoreLayer::parseOnDemand(const QByteArray &content, const QString &path)
{
    clear();
    m_content = content;
    {
        PrefstoreLayerScanner scanner(this);
        scanner.parse(content, path);
        scanner.endLines(content.size());
    }
    indexGroups();
    squeeze();
}

quint64 PrefstoreLayer::contentHash() const
{
    // In the pieces that prefstoreReadFile() hands on.
    if (!m_contentHashed) {
        ContentHash hash;
        for (int at = 0; at < m_content.size(); at += PrefstorePieceBytes)
            hash.add(m_content.constData() + at, qMin(PrefstorePieceBytes, m_content.size() - at));
        m_contentHash = hash.value();
        m_contentHashed = true;
    }
    return m_contentHash;
}

void PrefstoreLayer::squeeze()
{
    // Grown step by step: the room for more goes.
    squeezeSmall(&m_keys);
    squeezeSmall(&m_variants);
    squeezeSmall(&m_names);
    // Shrunk where it lies.
    m_texts.squeeze();
}

void PrefstoreLayer::clear()
{
    m_path = QString();
    m_contentHash = 0;
    m_contentHashed = false;
    m_content.clear();
    m_moreLines.clear();
    m_sharing = Sharing();
    m_groups.clear();
    m_keys.clear();
    m_variants.clear();
    m_names.clear();
    m_groupIndex.clear();
    m_lastFoundGroup = -1;
    m_texts.clear();
    m_repeatedTexts.clear();
    m_lastText = QString();
}

void PrefstoreLayer::reserve(int headers)
{
    // Room for every header at once: growing a vector of this many groups
    // step by step costs more than counting them. One more for entries
    // before any header.
    m_groups.reserve(headers + 1);
}

int PrefstoreLayer::countHeaders(const QByteArray &content)
{
    const char *bytes = content.constData();
    const int size = content.size();
    int headers = size > 0 && bytes[0] == '[' ? 1 : 0;
    for (const char *at = bytes, *end = bytes + size;
         (at = static_cast<const char *>(memchr(at, '\n', size_t(end - at)))) != nullptr; ++at) {
        if (at + 1 < end && at[1] == '[')
            ++headers;
    }
    return headers;
}

QStringList PrefstoreLayer::groupNames() const
{
    QStringList names;
    names.reserve(m_groups.size());
    for (const Group &group : m_groups) {
        if (group.isPresent())
            names.append(group.name);
    }
    return names;
}

const PrefstoreLayer::Group *PrefstoreLayer::group(const QString &name) const
{
    const int at = findGroup(name);
    if (at < 0)
        return nullptr;
    const Group &group = m_groups.at(at);
    return group.isPresent() ? &group : nullptr;
}

const PrefstoreLayer::Group *PrefstoreLayer::groupWithRemovedKeys(const QString &name) const
{
    const int at = findGroup(name);
    return at < 0 ? nullptr : &m_groups.at(at);
}

void PrefstoreLayer::setValue(const QString &groupName, const QString &keyName, const QString &value)
{
    Group &group = m_groups[groupIndex(groupName)];
    Key &key = m_keys[keyForWriting(group, keyName)];
    if (group.printableAscii && !isPrintableAscii(QStringView(value)))
        group.printableAscii = false;
    if (!key.isPresent())
        ++group.presentKeys;
    key.value = store(value);
    key.variants = -1;
}

void PrefstoreLayer::remove(const QString &groupName, const QString &keyName)
{
    const int groupAt = findGroup(groupName);
    if (groupAt < 0)
        return;
    Group &group = m_groups[groupAt];
    const int at = indexOf(group, keyName);
    if (at < 0 || !m_keys.at(group.firstKey + at).isPresent())
        return;
    Key &key = m_keys[group.firstKey + at];
    key.value = Text();
    key.variants = -1;
    if (--group.presentKeys == 0)
        group.emptied = true;
}

void PrefstoreLayer::removeKeys(const QString &groupName)
{
    const int groupAt = findGroup(groupName);
    if (groupAt < 0)
        return;
    ensureParsed(m_groups.at(groupAt));
    if (m_groups.at(groupAt).presentKeys == 0)
        return;
    Group &group = m_groups[groupAt];
    for (int at = group.firstKey; at < group.firstKey + group.keyCount; ++at) {
        m_keys[at].value = Text();
        m_keys[at].variants = -1;
    }
    group.presentKeys = 0;
    group.emptied = true;
}

int PrefstoreLayer::groupIndex(const QString &name)
{
    const int near = nearbyGroup(name);
    if (near >= 0)
        return near;
    const uint hash = groupHash(name);
    const int found = findGroup(name, hash);
    if (found >= 0) {
        m_lastFoundGroup = found;
        return found;
    }
    const int at = appendGroup(name);
    // Known to be new: no place in the index holds it yet.
    m_groupIndex.insert(hash, at, [](int) { return false; });
    m_lastFoundGroup = at;
    return at;
}

int PrefstoreLayer::appendGroup(const QString &name)
{
    Group group;
    group.name = name;
    group.firstKey = int(m_keys.size());
    m_groups.append(std::move(group));
    return int(m_groups.size()) - 1;
}

void PrefstoreLayer::indexGroups()
{
    const int count = int(m_groups.size());
    m_groupIndex.clear();
    m_groupIndex.reserve(count);
    m_lastFoundGroup = -1;
    // The hashes first, so that the slot of a group a few places on can be
    // fetched while this one goes in: inserts one after the other would
    // each wait for a random place of a table larger than the caches.
    constexpr int Ahead = 16;
    QVector<uint> hashes(count);
    for (int at = 0; at < count; ++at)
        hashes[at] = groupHash(m_groups.at(at).name);
    for (int at = 0; at < count; ++at) {
        if (at + Ahead < count)
            m_groupIndex.prefetch(hashes.at(at + Ahead));
        const QString &name = m_groups.at(at).name;
        const int earlier = m_groupIndex.insertNew(
            hashes.at(at), at, [&](int place) { return prefstoreSame(m_groups.at(place).name, name); });
        if (earlier >= 0)
            mergeGroup(at, earlier);
    }
}

void PrefstoreLayer::mergeGroup(int from, int into)
{
    // Its lines as if they had followed the first group's: what it names
    // again takes its values, what is new follows in its order.
    const Group source = m_groups.at(from);
    Group &target = m_groups[into];
    target.printableAscii = target.printableAscii && source.printableAscii;
    if (!source.isParsed()) {
        // Lines still to parse go after the first group's, chained last
        // first, so that a name given many times costs no walk to the end.
        Q_ASSERT(source.moreLines < 0 && target.keyCount == 0);
        m_moreLines.append({ source.linesBegin, source.linesEnd, target.moreLines });
        target.moreLines = int(m_moreLines.size()) - 1;
    }
    for (int i = 0; i < source.keyCount; ++i) {
        // Copies: the writes below may move the tables.
        const Key key = m_keys.at(source.firstKey + i);
        const int at = keyForWriting(target, m_names.at(key.name), key.name);
        if (!m_keys.at(at).isPresent() && key.isPresent())
            ++target.presentKeys;
        if (!key.value.isNull())
            m_keys[at].value = key.value;
        for (int v = key.variants; v >= 0; v = m_variants.at(v).next) {
            const Variant variant = m_variants.at(v);
            *variantForWriting(m_keys[at], variant.locale) = variant.value;
        }
    }
    Group &gone = m_groups[from];
    gone.linesBegin = 0;
    gone.linesEnd = 0;
    gone.keyCount = 0;
    gone.keyRoom = 0;
    gone.presentKeys = 0;
    gone.index.clear();
    gone.emptied = true;
    gone.merged = true;
}

int PrefstoreLayer::findGroup(const QString &name) const
{
    const int near = nearbyGroup(name);
    if (near >= 0)
        return near;
    const int found = m_groups.isEmpty() ? -1 : findGroup(name, groupHash(name));
    if (found >= 0)
        m_lastFoundGroup = found;
    return found;
}

int PrefstoreLayer::nearbyGroup(const QString &name) const
{
    // Lists read group after group in file order, by the names that
    // groupNames() handed out: the last group found (read again for its
    // keys after its values, say) and the groups just after it are tried
    // first, by where their names' characters lie, which costs neither a
    // hash nor a look at a random place of the table.
    const int from = m_lastFoundGroup + 1;
    const int to = qMin(from + NearbyGroups, int(m_groups.size()));
    for (int at = qMax(m_lastFoundGroup, 0); at < to; ++at) {
        const QString &candidate = m_groups.at(at).name;
        if (candidate.constData() == name.constData() && candidate.size() == name.size()
            && !m_groups.at(at).merged) {
            m_lastFoundGroup = at;
            return at;
        }
    }
    // Names of another layer read in the same order (a user's file that
    // follows the description file's) have their characters elsewhere.
    if (from < to && !m_groups.at(from).merged && prefstoreSame(m_groups.at(from).name, name)) {
        m_lastFoundGroup = from;
        return from;
    }
    return -1;
}

int PrefstoreLayer::findGroup(const QString &name, uint hash) const
{
    return m_groupIndex.find(hash, [&](int at) { return prefstoreSame(m_groups.at(at).name, name); });
}

QString PrefstoreLayer::text(Text value) const
{
    if (value.isNull())
        return QString();
    const int size = value.size();
    if (size == 0)
        return QStringLiteral("");
    if (value.m_size & 2) {
        const auto made = m_repeatedTexts.constFind(textKey(value));
        if (made != m_repeatedTexts.constEnd())
            return *made;
    }
    // Readers of many groups read the same key of one after the other, and
    // an equal value that the file spells out anew is shared all the same.
    if (holds(value, QStringView(m_lastText)))
        return m_lastText;
    const char *at = charsOf(value);
    const QString text = value.m_size & 1 ? QString(reinterpret_cast<const QChar *>(at), size)
                                          : QString::fromLatin1(at, size);
    if (value.m_size & 2)
        m_repeatedTexts.insert(textKey(value), text);
    m_lastText = text;
    return text;
}

PrefstoreTextView PrefstoreLayer::view(Text value) const
{
    if (value.isNull())
        return PrefstoreTextView();
    const int size = value.size();
    const char *at = charsOf(value);
    if (value.m_size & 1)
        return QStringView(reinterpret_cast<const QChar *>(at), size);
    return QLatin1String(at, size);
}

void PrefstoreLayer::markRepeated(Text *value)
{
    value->m_size |= 2;
}

bool PrefstoreLayer::holds(Text value, QStringView text) const
{
    if (value.isNull() || value.size() != text.size())
        return false;
    const char *at = charsOf(value);
    if (value.m_size & 1)
        return text.isEmpty() || std::memcmp(at, text.data(), size_t(text.size()) * sizeof(QChar)) == 0;
    // Values of neighbouring groups often differ only at their end.
    if (!text.isEmpty() && text.back().unicode() != uchar(at[text.size() - 1]))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() != uchar(at[i]))
            return false;
    }
    return true;
}

bool PrefstoreLayer::holds(Text value, QLatin1String text) const
{
    if (value.isNull() || value.size() != text.size())
        return false;
    const char *at = charsOf(value);
    if (value.m_size & 1)
        return QStringView(reinterpret_cast<const QChar *>(at), text.size()) == text;
    return text.isEmpty() || std::memcmp(at, text.data(), size_t(text.size())) == 0;
}

PrefstoreLayer::Text PrefstoreLayer::refer(QLatin1String text) const
{
    Q_ASSERT(text.data() >= m_content.constData() && text.data() + text.size() <= m_content.constEnd());
    Text referred;
    referred.m_at = int(text.data() - m_content.constData());
    referred.m_size = text.size() << 3 | 4;
    return referred;
}

const char *PrefstoreLayer::charsOf(Text value) const
{
    return (value.m_size & 4 ? m_content.constData() : m_texts.constData()) + value.m_at;
}

int PrefstoreLayer::textKey(Text value)
{
    return value.m_at << 1 | (value.m_size >> 2 & 1);
}

PrefstoreLayer::Text PrefstoreLayer::store(QStringView text)
{
    Text stored;
    stored.m_at = int(m_texts.size());
    stored.m_size = int(text.size()) << 3;
    // Copied as Latin-1 in the same pass that tells whether it is.
    m_texts.resize(m_texts.size() + int(text.size()));
    const char16_t *in = reinterpret_cast<const char16_t *>(text.data());
    char *out = m_texts.data() + stored.m_at;
    char16_t bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bits |= in[i];
        out[i] = char(in[i]);
    }
    if (bits >= 0x100) {
        m_texts.truncate(stored.m_at);
        // At an even place, so that it can be read as QChars where it lies.
        if (m_texts.size() % 2 != 0)
            m_texts.append('\0');
        stored.m_at = int(m_texts.size());
        stored.m_size = int(text.size()) << 3 | 1;
        m_texts.append(
            reinterpret_cast<const char *>(text.data()), int(text.size() * qsizetype(sizeof(QChar))));
    }
    return stored;
}

uint PrefstoreLayer::groupHash(const QString &name)
{
    return PrefstorePlaceIndex::mix(qHash(name, PrefstorePlaceIndex::Seed));
}

int PrefstoreLayer::keyForWriting(Group &group, const QString &key, int name)
{
    const int found = indexOf(group, key);
    if (found >= 0)
        return group.firstKey + found;
    const int at = roomForKey(group);
    m_keys[at] = Key();
    m_keys[at].name = name >= 0 ? name : nameFor(key);
    ++group.keyCount;
    if (!group.index.isEmpty()) {
        group.index.insert(m_names.at(m_keys.at(at).name), group.keyCount - 1);
    } else if (group.keyCount > IndexThreshold) {
        for (int i = 0; i < group.keyCount; ++i)
            group.index.insert(m_names.at(m_keys.at(group.firstKey + i).name), i);
    }
    return at;
}

int PrefstoreLayer::roomForKey(Group &group)
{
    if (group.keyCount < group.keyRoom)
        return group.firstKey + group.keyCount;
    const int end = int(m_keys.size());
    if (group.firstKey + group.keyRoom == end) {
        m_keys.append(Key());
        ++group.keyRoom;
        return end;
    }
    // Another group's keys follow: the group's move to the end, with as
    // much room again, so that a group that grows among others moves only
    // as often as its size doubles. Its old places stay unused.
    const int room = qMax(4, group.keyCount * 2);
    m_keys.resize(end + room);
    std::copy_n(m_keys.begin() + group.firstKey, group.keyCount, m_keys.begin() + end);
    group.firstKey = end;
    group.keyRoom = room;
    return end + group.keyCount;
}

int PrefstoreLayer::nameFor(const QString &name)
{
    // Writers mostly write the same key of one group after another.
    if (m_names.isEmpty() || !prefstoreSame(m_names.last(), name))
        m_names.append(name);
    return int(m_names.size()) - 1;
}

PrefstoreLayer::Text *PrefstoreLayer::variantForWriting(Key &key, int locale)
{
    int *link = &key.variants;
    while (*link >= 0) {
        Variant &variant = m_variants[*link];
        if (variant.locale == locale || prefstoreSame(m_names.at(variant.locale), m_names.at(locale)))
            return &variant.value;
        link = &variant.next;
    }
    // Set before the append, which may move what link points into.
    *link = int(m_variants.size());
    m_variants.append({ locale, -1, Text() });
    return &m_variants.last().value;
}
