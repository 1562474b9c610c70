#include "prefstorelayer.h"

#include "prefstorefile.h"
#include "prefstoreformat.h"

#include <cstring>

#include <algorithm>

namespace {

// Groups up to this size are searched through instead of hashed.
constexpr int IndexThreshold = 8;

// How many groups after the last one found a search tries before the
// table: an event's group, and the groups of its contexts after it.
constexpr int NearbyGroups = 4;

// Key names repeat from group to group ("Name", "Action", ...): the recent
// ones are shared instead of allocated again for every group.
constexpr int RecentNames = 16;

} // namespace

// Fills a layer from the parser's lines.
class PrefstoreLayerBuilder : public PrefstoreParser
{
public:
    explicit PrefstoreLayerBuilder(PrefstoreLayer *layer)
        : PrefstoreParser(AsciiEntries::AsBytes)
        , m_layer(layer)
    {
    }

    ~PrefstoreLayerBuilder() override
    {
        finishGroup();
    }

protected:
    void header(const PrefstoreLine &, const QString &name) override
    {
        startGroup(name);
    }

    void entry(const PrefstoreLine &, QStringView rawKey, QStringView locale, QStringView rawValue) override
    {
        addEntry(keyName(rawKey), locale, [&] { return value(rawValue); });
    }

    void asciiEntry(
        const PrefstoreLine &, QLatin1String key, QLatin1String locale, QLatin1String rawValue) override
    {
        const QString sharedLocale = locale.isNull() ? QString() : shared(locale);
        addEntry(shared(key), sharedLocale, [&] { return value(rawValue); });
    }

    void other(const PrefstoreLine &) override
    {
    }

private:
    template<typename MakeValue> void addEntry(const QString &name, QStringView locale, MakeValue makeValue)
    {
        if (m_current < 0)
            startGroup(QStringLiteral(""));
        PrefstoreLayer::Group &group = m_layer->m_groups[m_current];
        // A variant's line mostly follows its key's: the same shared name.
        const bool sameAsLast = m_lastKey >= 0 && m_lastKey < group.keys.size()
            && group.keys.at(m_lastKey).name.constData() == name.constData();
        if (!sameAsLast)
            m_lastKey = int(&PrefstoreLayer::keyForWriting(group, name) - group.keys.data());
        PrefstoreLayer::Key &key = group.keys[m_lastKey];
        const bool wasPresent = key.isPresent();
        if (locale.isNull()) {
            key.value = makeValue();
        } else {
            if (PrefstoreLayer::Variant *existing = key.variants.find(locale))
                existing->value = makeValue();
            else
                key.variants.append(shared(locale), makeValue());
        }
        if (!wasPresent)
            ++group.presentKeys;
    }

    QString keyName(QStringView rawKey)
    {
        return prefstoreHolds(rawKey, QLatin1Char('\\')) ? prefstoreUnescape(rawKey) : shared(rawKey);
    }

    // The text, shared with an equal one of the last few if there is one.
    template<typename View> QString shared(View text)
    {
        // Keys come in the same order group after group, and a variant's
        // line names the key of the line before: the last one found and
        // the one after it are tried first.
        const int next = (m_lastFound + 1) % RecentNames;
        if (isRecent(m_lastFound, text))
            return m_recent[m_lastFound];
        if (isRecent(next, text))
            return m_recent[next];
        for (int at = 0; at < RecentNames; ++at) {
            if (isRecent(at, text))
                return m_recent[at];
        }
        QString name = prefstoreText(text);
        m_recent[m_nextRecent] = name;
        m_nextRecent = (m_nextRecent + 1) % RecentNames;
        return name;
    }

    // Whether the recent name at this place is text; remembers the place.
    template<typename View> bool isRecent(int at, View text)
    {
        const QString &name = m_recent[at];
        if (name.isNull() || !sameText(name, text))
            return false;
        m_lastFound = at;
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

    // The same for the bytes of a value without escapes.
    PrefstoreLayer::Text value(QLatin1String rawValue)
    {
        PrefstoreLayer::Text &previous = previousValue();
        if (!m_layer->holds(previous, rawValue))
            previous = m_layer->store(rawValue);
        else
            PrefstoreLayer::markRepeated(&previous);
        return previous;
    }

    // The value on the same line of the group before.
    PrefstoreLayer::Text &previousValue()
    {
        if (m_entryInGroup >= m_previousValues.size())
            m_previousValues.resize(m_entryInGroup + 1);
        return m_previousValues[m_entryInGroup++];
    }

    void startGroup(const QString &name)
    {
        finishGroup();
        m_current = m_layer->groupIndex(name);
        m_entryInGroup = 0;
        m_lastKey = -1;
        // A new group's keys go to the room kept from the groups before, so
        // that groups of different sizes in turn (an event's, its context's)
        // cost no growing and shrinking: one allocation each, of their size.
        QVector<PrefstoreLayer::Key> &keys = m_layer->m_groups[m_current].keys;
        m_inScratch = keys.isEmpty();
        if (m_inScratch)
            keys.swap(m_scratch);
    }

    void finishGroup()
    {
        if (m_current < 0)
            return;
        QVector<PrefstoreLayer::Key> &keys = m_layer->m_groups[m_current].keys;
        if (!m_inScratch) {
            keys.squeeze();
            return;
        }
        QVector<PrefstoreLayer::Key> exact;
        exact.reserve(keys.size());
        for (PrefstoreLayer::Key &key : keys)
            exact.append(std::move(key));
        // Emptied, it keeps its room for the next group.
        keys.clear();
        keys.swap(m_scratch);
        keys.swap(exact);
    }

    PrefstoreLayer *m_layer;
    int m_current = -1;
    QString m_recent[RecentNames];
    int m_nextRecent = 0;
    int m_lastFound = RecentNames - 1;
    QVector<PrefstoreLayer::Text> m_previousValues;
    int m_entryInGroup = 0;
    // The key of the last entry, in the current group; -1 before the first.
    int m_lastKey = -1;
    // The room that a new group's keys are built in; whether the current
    // group's are.
    QVector<PrefstoreLayer::Key> m_scratch;
    bool m_inScratch = false;
};

PrefstoreLayer::Variant *PrefstoreLayer::Variants::find(QStringView locale)
{
    if (isEmpty())
        return nullptr;
    if (prefstoreSame(m_first.locale, locale))
        return &m_first;
    for (Variant &variant : m_more) {
        if (prefstoreSame(variant.locale, locale))
            return &variant;
    }
    return nullptr;
}

void PrefstoreLayer::Variants::append(const QString &locale, Text value)
{
    if (isEmpty())
        m_first = { locale, value };
    else
        m_more.append({ locale, value });
}

int PrefstoreLayer::Group::indexOf(const QString &key) const
{
    if (!index.isEmpty())
        return index.value(key, -1);
    for (int i = 0; i < keys.size(); ++i) {
        if (prefstoreSame(keys.at(i).name, key))
            return i;
    }
    return -1;
}

const PrefstoreLayer::Key *PrefstoreLayer::Group::find(const QString &key) const
{
    const int at = indexOf(key);
    return at >= 0 && keys.at(at).isPresent() ? &keys.at(at) : nullptr;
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

bool PrefstoreLayer::readFile(const QString &path, QByteArray *content, QString *error)
{
    content->clear();
    if (prefstoreReadFile(
            path, error, [content](const char *bytes, int size) { content->append(bytes, size); }))
        return true;
    content->clear();
    return false;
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
                if (ofThisFile(layer) && layer.m_contentHash == seen.value()) {
                    *this = layer;
                    return true;
                }
            }
        }
    }
    bool ok = false;
    ContentHash parsed;
    {
        PrefstoreLayerBuilder builder(this);
        // Whole lines go to the parser; the rest waits for the next piece,
        // behind the line break that ended the lines before.
        QByteArray pending;
        ok = prefstoreReadFile(path, &error, [&](const char *bytes, int size) {
            parsed.add(bytes, size);
            const int kept = pending.size();
            pending.append(bytes, size);
            const int from = builder.started() ? 1 : 0;
            const char *data = pending.constData();
            const void *lastBreak
                = memrchr(data + qMax(from, kept), '\n', size_t(pending.size() - qMax(from, kept)));
            if (!lastBreak)
                return;
            const int end = int(static_cast<const char *>(lastBreak) - data) + 1;
            builder.parsePiece(data + from, end - from);
            pending.remove(0, end - 1);
        });
        const int from = builder.started() ? 1 : 0;
        if (ok && pending.size() > from)
            builder.parsePiece(pending.constData() + from, pending.size() - from);
        builder.finish(path);
    }
    if (!ok) {
        qCWarning(PREFSTORE_LOG, "cannot read %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        clear();
        return false;
    }
    // Grown step by step: the room for more goes.
    m_texts.squeeze();
    m_path = path;
    m_contentHash = parsed.value();
    return true;
}

void PrefstoreLayer::parse(const QByteArray &content, const QString &path)
{
    clear();
    reserve(countHeaders(content));
    {
        PrefstoreLayerBuilder builder(this);
        builder.parse(content, path);
    }
    // Grown step by step: the room for more goes.
    m_texts.squeeze();
}

void PrefstoreLayer::clear()
{
    m_path = QString();
    m_contentHash = 0;
    m_groups.clear();
    m_groupIndex.clear();
    m_lastFoundGroup = -1;
    m_texts.clear();
    m_repeatedTexts.clear();
    m_lastText = QString();
}

void PrefstoreLayer::reserve(int headers)
{
    // Room for every header at once: growing a hash and a vector of this
    // many groups step by step costs more than counting them. One more for
    // entries before any header.
    m_groups.reserve(headers + 1);
    m_groupIndex.reserve(headers + 1);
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
    Key &key = keyForWriting(group, keyName);
    if (!key.isPresent())
        ++group.presentKeys;
    key.value = store(value);
    key.variants.clear();
}

void PrefstoreLayer::remove(const QString &groupName, const QString &keyName)
{
    const int groupAt = findGroup(groupName);
    if (groupAt < 0)
        return;
    Group &group = m_groups[groupAt];
    const int at = group.indexOf(keyName);
    if (at < 0 || !group.keys.at(at).isPresent())
        return;
    Key &key = group.keys[at];
    key.value = Text();
    key.variants.clear();
    if (--group.presentKeys == 0)
        group.emptied = true;
}

void PrefstoreLayer::removeKeys(const QString &groupName)
{
    const int groupAt = findGroup(groupName);
    if (groupAt < 0 || m_groups.at(groupAt).presentKeys == 0)
        return;
    Group &group = m_groups[groupAt];
    for (Key &key : group.keys) {
        key.value = Text();
        key.variants.clear();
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
    const int at = m_groups.size();
    m_groups.append(Group());
    m_groups.last().name = name;
    // Known to be new: no place in the index holds it yet.
    m_groupIndex.insert(hash, at, [](int) { return false; });
    m_lastFoundGroup = at;
    return at;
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
    // groupNames() handed out: the groups just after the last one found are
    // tried first, by where their names' characters lie, which costs
    // neither a hash nor a look at a random place of the table.
    const int from = m_lastFoundGroup + 1;
    const int to = qMin(from + NearbyGroups, int(m_groups.size()));
    for (int at = from; at < to; ++at) {
        const QString &candidate = m_groups.at(at).name;
        if (candidate.constData() == name.constData() && candidate.size() == name.size()) {
            m_lastFoundGroup = at;
            return at;
        }
    }
    // Names of another layer read in the same order (a user's file that
    // follows the description file's) have their characters elsewhere.
    if (from < to && prefstoreSame(m_groups.at(from).name, name)) {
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
    const int size = value.m_size >> 2;
    if (size == 0)
        return QStringLiteral("");
    if (value.m_size & 2) {
        const auto made = m_repeatedTexts.constFind(value.m_at);
        if (made != m_repeatedTexts.constEnd())
            return *made;
    }
    // Readers of many groups read the same key of one after the other, and
    // an equal value that the file spells out anew is shared all the same.
    if (holds(value, QStringView(m_lastText)))
        return m_lastText;
    const char *at = m_texts.constData() + value.m_at;
    const QString text = value.m_size & 1 ? QString(reinterpret_cast<const QChar *>(at), size)
                                          : QString::fromLatin1(at, size);
    if (value.m_size & 2)
        m_repeatedTexts.insert(value.m_at, text);
    m_lastText = text;
    return text;
}

PrefstoreTextView PrefstoreLayer::view(Text value) const
{
    if (value.isNull())
        return PrefstoreTextView();
    const int size = value.m_size >> 2;
    const char *at = m_texts.constData() + value.m_at;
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
    if (value.isNull() || value.m_size >> 2 != text.size())
        return false;
    const char *at = m_texts.constData() + value.m_at;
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
    if (value.isNull() || value.m_size >> 2 != text.size())
        return false;
    const char *at = m_texts.constData() + value.m_at;
    if (value.m_size & 1)
        return QStringView(reinterpret_cast<const QChar *>(at), text.size()) == text;
    return text.isEmpty() || std::memcmp(at, text.data(), size_t(text.size())) == 0;
}

PrefstoreLayer::Text PrefstoreLayer::store(QLatin1String text)
{
    Text stored;
    stored.m_at = int(m_texts.size());
    stored.m_size = text.size() << 2;
    m_texts.append(text.data(), text.size());
    return stored;
}

PrefstoreLayer::Text PrefstoreLayer::store(QStringView text)
{
    Text stored;
    stored.m_at = int(m_texts.size());
    stored.m_size = int(text.size()) << 2;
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
        stored.m_size = int(text.size()) << 2 | 1;
        m_texts.append(
            reinterpret_cast<const char *>(text.data()), int(text.size() * qsizetype(sizeof(QChar))));
    }
    return stored;
}

uint PrefstoreLayer::groupHash(const QString &name)
{
    return PrefstorePlaceIndex::mix(qHash(name, PrefstorePlaceIndex::Seed));
}

PrefstoreLayer::Key &PrefstoreLayer::keyForWriting(Group &group, const QString &name)
{
    int at = group.indexOf(name);
    if (at >= 0)
        return group.keys[at];
    at = group.keys.size();
    Key key;
    key.name = name;
    group.keys.append(std::move(key));
    if (!group.index.isEmpty()) {
        group.index.insert(name, at);
    } else if (group.keys.size() > IndexThreshold) {
        for (int i = 0; i < group.keys.size(); ++i)
            group.index.insert(group.keys.at(i).name, i);
    }
    return group.keys.last();
}
