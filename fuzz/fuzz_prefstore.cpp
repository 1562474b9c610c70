// Fuzzes the settings-file reader and writer. The reader hands on the same
// lines whether it reads lines of ASCII from their bytes or decoded. And the
// reader and the writer keep their round-trip property:
// a rewrite of any content, with any changes to what was read, reads back as
// the content read with those changes made; every comment, odd line and
// entry of an unchanged key comes out byte for byte and in order; and a
// rewrite without changes gives the content back byte for byte.
//
// A layer that parses each group when first read holds what one parsed
// whole holds, whatever order its groups are read in, and says a group holds
// printable ASCII alone exactly when the other does, and only when it does.
//
// The input's first two bytes pick the changes; the rest is the file.
#include "prefstoreformat.h"
#include "prefstorelayer.h"
#include "prefstorerewrite.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Texts that stress the escapes, besides those found in the file itself.
const char16_t *const TrickyTexts[] = {
    u"",
    u" ",
    u"\\",
    u"a\\nb",
    u"\n",
    u"\r",
    u"\t",
    u"\ufeff",
    u"\ufeffk",
    u"[x]",
    u"k[de]",
    u"=",
    u"#",
    u" lead",
    u"trail ",
    u"\\s",
    u"x\\",
    u"\u00e9",
    u";",
    u"[",
    u"]",
};

class Picker
{
public:
    Picker(unsigned char a, unsigned char b)
        : m_state(0x9e3779b9u ^ (unsigned(a) << 8 | b))
    {
    }

    unsigned next(unsigned bound)
    {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % bound;
    }

private:
    unsigned m_state;
};

// Groups with keys, in order, group "" first: the only group whose place a
// rewrite may move (when its entries before any header all go and a "[]"
// header follows later).
QStringList dump(const PrefstoreLayer &layer)
{
    QStringList names = layer.groupNames();
    if (names.removeAll(QStringLiteral("")) > 0)
        names.prepend(QStringLiteral(""));
    QStringList out;
    for (const QString &name : names) {
        const PrefstoreLayer::Group *group = layer.group(name);
        QStringList keys;
        for (const PrefstoreLayer::Key &key : layer.keys(*group)) {
            if (!key.isPresent())
                continue;
            keys << QStringLiteral("key ") + layer.name(key)
                 << (key.value.isNull() ? QStringLiteral("no value")
                                        : QStringLiteral("value ") + layer.text(key.value));
            for (const PrefstoreLayer::Variant *variant = layer.firstVariant(key); variant;
                 variant = layer.nextVariant(*variant))
                keys << QStringLiteral("variant ") + layer.locale(*variant)
                     << QStringLiteral("value ") + layer.text(variant->value);
        }
        if (!keys.isEmpty())
            out << QStringLiteral("group ") + name << keys;
    }
    return out;
}

// Every call the parser makes, with what it hands on.
class CallRecorder : public PrefstoreParser
{
public:
    explicit CallRecorder(AsciiEntries asciiEntries)
        : PrefstoreParser(asciiEntries)
    {
    }

    QStringList m_calls;

protected:
    void header(const PrefstoreLine &line, const QString &name) override
    {
        m_calls << place(line) + QStringLiteral("header ") + name
                + (name.isNull() ? QStringLiteral(" (null)") : QString());
    }

    void entry(
        const PrefstoreLine &line, QStringView rawKey, QStringView locale, QStringView rawValue) override
    {
        m_calls << place(line) + QStringLiteral("entry ") + rawKey.toString() + QLatin1Char('\n')
                + (locale.isNull() ? QStringLiteral("(none)") : locale.toString()) + QLatin1Char('\n')
                + rawValue.toString();
    }

    void other(const PrefstoreLine &line) override
    {
        m_calls << place(line) + QStringLiteral("other");
    }

private:
    static QString place(const PrefstoreLine &line)
    {
        return QStringLiteral("%1 %2-%3-%4 ")
            .arg(line.kind)
            .arg(line.rawBegin)
            .arg(line.rawTextEnd)
            .arg(line.rawNext);
    }
};

QStringList calls(const QByteArray &content, PrefstoreParser::AsciiEntries asciiEntries)
{
    CallRecorder recorder(asciiEntries);
    recorder.parse(content, QString());
    return recorder.m_calls;
}

using KeySet = QSet<QPair<QString, QString>>;

// The text of every comment, odd line and entry of a key not in changed, in
// file order: with changed the keys a rewrite changes, the lines it must
// keep as they are. (Blank lines and headers may go with an emptied group.)
class KeptLines : public PrefstoreParser
{
public:
    KeptLines(const QByteArray &content, const KeySet &changed)
        : m_content(content)
        , m_changed(changed)
    {
    }

    QList<QByteArray> m_lines;

protected:
    void header(const PrefstoreLine &, const QString &name) override
    {
        m_group = name;
    }

    void entry(const PrefstoreLine &line, QStringView rawKey, QStringView, QStringView) override
    {
        if (!m_changed.contains({ m_group, prefstoreUnescape(rawKey) }))
            keep(line);
    }

    void other(const PrefstoreLine &line) override
    {
        if (line.kind != PrefstoreLine::Blank)
            keep(line);
    }

private:
    void keep(const PrefstoreLine &line)
    {
        m_lines.append(m_content.mid(line.rawBegin, line.rawTextEnd - line.rawBegin));
    }

    const QByteArray &m_content;
    const KeySet &m_changed;
    QString m_group = QStringLiteral("");
};

QList<QByteArray> keptLines(const QByteArray &content, const KeySet &changed)
{
    KeptLines lines(content, changed);
    lines.parse(content, QString());
    return lines.m_lines;
}

[[noreturn]] void fail(const char *what, const QByteArray &content, const QByteArray &rewritten,
    const QStringList &expected, const QStringList &actual)
{
    std::fprintf(stderr, "%s\ncontent:   %s\nrewritten: %s\n", what, content.toHex(' ').constData(),
        rewritten.toHex(' ').constData());
    for (int i = 0; i < qMax(expected.size(), actual.size()); ++i) {
        std::fprintf(stderr, "%c expected %s\n  actual   %s\n",
            expected.value(i) == actual.value(i) ? ' ' : '*',
            expected.value(i).toUtf8().toHex(' ').constData(),
            actual.value(i).toUtf8().toHex(' ').constData());
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size < 2)
        return 0;
    Picker pick(data[0], data[1]);
    const QByteArray content(reinterpret_cast<const char *>(data + 2), int(size - 2));

    const QStringList asText = calls(content, PrefstoreParser::AsciiEntries::AsText);
    const QStringList asBytes = calls(content, PrefstoreParser::AsciiEntries::AsBytes);
    if (asText != asBytes)
        fail("reading lines of ASCII from their bytes made other calls", content, {}, asText, asBytes);

    PrefstoreLayer before;
    before.parse(content, QString());
    PrefstoreLayer onDemand;
    onDemand.parseOnDemand(content, QString());
    if (onDemand.groupNames() != before.groupNames())
        fail("parsing on demand found other groups", content, {}, before.groupNames(), onDemand.groupNames());
    const QStringList names = before.groupNames();
    // Last first, and now and then one left for the dump to parse.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const PrefstoreLayer::Group *group = onDemand.group(*name);
        if (group->printableAscii != before.group(*name)->printableAscii)
            fail("parsing on demand judged printable ASCII otherwise", content, {}, { *name }, {});
        if (pick.next(3))
            onDemand.keys(*group);
        if (!group->printableAscii)
            continue;
        for (const PrefstoreLayer::Key &key : onDemand.keys(*group)) {
            QStringList values { onDemand.text(key.value) };
            for (const PrefstoreLayer::Variant *variant = onDemand.firstVariant(key); variant;
                 variant = onDemand.nextVariant(*variant))
                values << onDemand.text(variant->value);
            for (const QString &value : values) {
                if (std::any_of(value.begin(), value.end(),
                        [](QChar c) { return c < QLatin1Char(' ') || c > QLatin1Char('~'); }))
                    fail("a group said to hold printable ASCII alone holds more", content, {}, { *name },
                        { value });
            }
        }
    }
    if (dump(onDemand) != dump(before))
        fail("parsing on demand read other values", content, {}, dump(before), dump(onDemand));
    if (prefstoreRewrite(content, {}) != content)
        fail("a rewrite without changes changed the content", content, prefstoreRewrite(content, {}), {}, {});

    QStringList texts;
    for (const char16_t *text : TrickyTexts)
        texts << QString::fromUtf16(text);
    const QStringList groups = before.groupNames();
    texts << groups;
    for (const QString &name : groups) {
        for (const PrefstoreLayer::Key &key : before.keys(*before.group(name)))
            texts << before.name(key) << before.text(key.value);
    }

    // Writes, reverts and untouched keys among those read, then new keys and
    // groups named after what the file holds.
    QVector<PrefstoreChange> changes;
    KeySet changed;
    auto add = [&](const QString &group, const QString &key, const QString &value) {
        if (changed.contains({ group, key }))
            return;
        changed.insert({ group, key });
        changes.append({ group, key, value });
    };
    for (const QString &name : groups) {
        for (const PrefstoreLayer::Key &key : before.keys(*before.group(name))) {
            switch (pick.next(4)) {
            case 1:
                add(name, before.name(key), texts.at(int(pick.next(unsigned(texts.size())))));
                break;
            case 2:
                add(name, before.name(key), QString());
                break;
            default:
                break;
            }
        }
    }
    for (unsigned extra = pick.next(6); extra > 0; --extra) {
        const QString group = pick.next(2) && !groups.isEmpty()
            ? groups.at(int(pick.next(unsigned(groups.size()))))
            : texts.at(int(pick.next(unsigned(texts.size()))));
        const QString key = texts.at(int(pick.next(unsigned(texts.size()))));
        add(group, key, pick.next(5) ? texts.at(int(pick.next(unsigned(texts.size())))) : QString());
    }

    PrefstoreLayer expected = before;
    for (const PrefstoreChange &change : qAsConst(changes)) {
        if (change.value.isNull())
            expected.remove(change.group, change.key);
        else
            expected.setValue(change.group, change.key, change.value);
    }
    const QByteArray rewritten = prefstoreRewrite(content, changes);
    PrefstoreLayer after;
    after.parse(rewritten, QString());
    const QStringList want = dump(expected);
    const QStringList got = dump(after);
    if (want != got)
        fail("the rewrite does not read back as the changed content", content, rewritten, want, got);

    // New lines may come in between; the lines kept stay as they were.
    const QList<QByteArray> kept = keptLines(content, changed);
    const QList<QByteArray> written = keptLines(rewritten, KeySet());
    int at = 0;
    for (const QByteArray &line : written) {
        if (at < kept.size() && line == kept.at(at))
            ++at;
    }
    if (at < kept.size())
        fail("a line no change touched did not come out as it was", content, rewritten,
            { QString::fromLatin1(kept.at(at).toHex(' ')) }, {});
    return 0;
}
