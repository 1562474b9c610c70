#include "prefstorelayer.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>

Q_LOGGING_CATEGORY(PREFSTORE_LOG, "brell.prefstore", QtWarningMsg)

namespace {

// No settings line is this long; such a line hints at a damaged file.
constexpr int LongLine = 1024 * 1024;

enum class Field { GroupName, Key, Value };

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only blanks and tabs: QString::trimmed() would also eat non-ASCII spaces
// that belong to the text.
QStringView trimBlanks(QStringView text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Characters that follow a backslash to form an escape.
bool isEscapeLetter(QChar c)
{
    switch (c.unicode()) {
    case '\\':
    case 'n':
    case 't':
    case 'r':
    case 's':
    case '[':
    case ']':
    case '=':
    case '#':
        return true;
    default:
        return false;
    }
}

// A backslash before any other character stands for itself, and so does a
// trailing one: hand-written paths survive, and a string list's "\," stays
// "\," in the file.
QString unescape(QStringView raw)
{
    QString text;
    text.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            text += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 's':
            text += QLatin1Char(' ');
            break;
        default:
            if (!isEscapeLetter(next))
                text += QLatin1Char('\\');
            text += next;
        }
    }
    return text;
}

bool needsEscape(QStringView text, int i, Field field)
{
    const QChar c = text.at(i);
    switch (c.unicode()) {
    case '\n':
    case '\t':
    case '\r':
        return true;
    case ' ':
        // Escaping the outermost blanks is enough: the reader trims raw
        // blanks only, and the escape is not one.
        return field != Field::GroupName && (i == 0 || i == text.size() - 1);
    case '[':
    case ']':
        return field != Field::Value;
    case '=':
        return field == Field::Key;
    case '#':
        return field == Field::Key && i == 0;
    default:
        return false;
    }
}

QString escape(QStringView text, Field field)
{
    QString raw;
    raw.reserve(text.size() + 2);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // Doubled only where it would otherwise start an escape.
            const bool literal = i + 1 < text.size() && !isEscapeLetter(text.at(i + 1))
                && !needsEscape(text, i + 1, field);
            raw += literal ? QStringLiteral("\\") : QStringLiteral("\\\\");
            continue;
        }
        if (!needsEscape(text, i, field)) {
            raw += c;
            continue;
        }
        raw += QLatin1Char('\\');
        switch (c.unicode()) {
        case '\n':
            raw += QLatin1Char('n');
            break;
        case '\t':
            raw += QLatin1Char('t');
            break;
        case '\r':
            raw += QLatin1Char('r');
            break;
        case ' ':
            raw += QLatin1Char('s');
            break;
        default:
            raw += c;
        }
    }
    return raw;
}

// The index of the first c that no backslash escapes, or -1.
int indexOfUnescaped(QStringView text, QChar c, int from = 0)
{
    for (int i = from; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == c)
            return i;
    }
    return -1;
}

// Decodes one line; false when it is not valid UTF-8 (then it holds
// replacement characters).
bool decodeLine(const QByteArray &bytes, QString *text)
{
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // With the size given, so that a NUL byte does not end the line.
    if (ascii) {
        *text = QString::fromLatin1(bytes.constData(), bytes.size());
        return true;
    }
    QTextCodec::ConverterState state;
    *text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    // The codec holds back a sequence cut off by the line end.
    if (state.remainingChars > 0)
        *text += QChar(QChar::ReplacementCharacter);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Never null, so that an empty value is told apart from a missing one.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

bool PrefstoreLayer::read(const QString &path)
{
    m_groupOrder.clear();
    m_groups.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(PREFSTORE_LOG, "cannot read %s: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(PREFSTORE_LOG, "cannot read %s: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        return false;
    }

    QString currentGroup = QStringLiteral("");
    int lineNumber = 0;
    int start = 0;
    // Skipped like any text editor does.
    if (content.startsWith("\xef\xbb\xbf"))
        start = 3;
    while (start < content.size()) {
        int end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        int lineEnd = end;
        if (lineEnd > start && content.at(lineEnd - 1) == '\r')
            --lineEnd;
        ++lineNumber;
        parseLine(path, lineNumber, QByteArray::fromRawData(content.constData() + start, lineEnd - start),
                  &currentGroup);
        start = end + 1;
    }
    return true;
}

void PrefstoreLayer::parseLine(const QString &path, int lineNumber, const QByteArray &bytes,
                               QString *currentGroup)
{
    QString decoded;
    // The first problem found is the one reported: one warning per line.
    const char *problem = decodeLine(bytes, &decoded) ? nullptr : "invalid UTF-8";
    // Still read: dropping it would lose the value at the next write.
    if (!problem && bytes.size() > LongLine)
        problem = "line longer than 1 MiB";
    parseText(trimBlanks(decoded), currentGroup, &problem);
    if (problem)
        qCWarning(PREFSTORE_LOG, "%s:%d: %s", qUtf8Printable(path), lineNumber, problem);
}

void PrefstoreLayer::parseText(QStringView line, QString *currentGroup, const char **problem)
{
    auto report = [problem](const char *text) {
        if (!*problem)
            *problem = text;
    };
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;

    if (line.startsWith(QLatin1Char('['))) {
        const int close = indexOfUnescaped(line, QLatin1Char(']'), 1);
        if (close < 0) {
            // Taking the rest as the name keeps the group's entries together.
            report("group header without ']'");
            *currentGroup = unescape(line.mid(1));
        } else {
            if (close != line.size() - 1)
                report("text after the group header ignored");
            *currentGroup = unescape(line.mid(1, close - 1));
        }
        groupForWriting(*currentGroup);
        return;
    }

    const int equals = indexOfUnescaped(line, QLatin1Char('='));
    if (equals < 0) {
        report("entry without '=' ignored");
        return;
    }

    QStringView rawKey = trimBlanks(line.left(equals));
    const QString value = nonNull(unescape(trimBlanks(line.mid(equals + 1))));
    QStringView locale;
    if (rawKey.endsWith(QLatin1Char(']'))) {
        int open = -1;
        for (int i = 0; i < rawKey.size() - 1; ++i) {
            if (rawKey.at(i) == QLatin1Char('\\'))
                ++i;
            else if (rawKey.at(i) == QLatin1Char('['))
                open = i;
        }
        // Only "Key[locale]" with both brackets unescaped is a variant.
        if (open >= 0 && indexOfUnescaped(rawKey, QLatin1Char(']'), open + 1) == rawKey.size() - 1) {
            locale = rawKey.mid(open + 1, rawKey.size() - open - 2);
            rawKey = rawKey.left(open);
        }
    }

    Group &group = groupForWriting(*currentGroup);
    Key &key = keyForWriting(group, nonNull(unescape(rawKey)));
    const bool wasPresent = key.isPresent();
    if (locale.isNull()) {
        key.value = value;
    } else {
        const QString name = locale.toString();
        auto existing = std::find_if(key.variants.begin(), key.variants.end(),
                                     [&name](const QPair<QString, QString> &v) { return v.first == name; });
        if (existing != key.variants.end())
            existing->second = value;
        else
            key.variants.append({name, value});
    }
    if (!wasPresent)
        ++group.presentKeys;
}

QByteArray PrefstoreLayer::serialize() const
{
    QString text;
    for (const QString &name : m_groupOrder) {
        const Group &group = *m_groups.constFind(name);
        if (!group.isPresent())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + escape(name, Field::GroupName) + QStringLiteral("]\n");
        for (const QString &keyName : group.keyOrder) {
            const Key &key = *group.keys.constFind(keyName);
            const QString escapedKey = escape(keyName, Field::Key);
            if (!key.value.isNull())
                text += escapedKey + QLatin1Char('=') + escape(key.value, Field::Value) + QLatin1Char('\n');
            for (const auto &variant : key.variants)
                text += escapedKey + QLatin1Char('[') + variant.first + QStringLiteral("]=")
                    + escape(variant.second, Field::Value) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

QStringList PrefstoreLayer::groupNames() const
{
    QStringList names;
    names.reserve(m_groupOrder.size());
    for (const QString &name : m_groupOrder) {
        if (m_groups.constFind(name)->isPresent())
            names.append(name);
    }
    return names;
}

const PrefstoreLayer::Group *PrefstoreLayer::group(const QString &name) const
{
    const auto it = m_groups.constFind(name);
    return it != m_groups.constEnd() && it->isPresent() ? &*it : nullptr;
}

void PrefstoreLayer::setValue(const QString &groupName, const QString &keyName, const QString &value)
{
    Group &group = groupForWriting(groupName);
    Key &key = keyForWriting(group, keyName);
    if (!key.isPresent())
        ++group.presentKeys;
    key.value = nonNull(value);
    key.variants.clear();
}

void PrefstoreLayer::remove(const QString &groupName, const QString &keyName)
{
    const auto group = m_groups.find(groupName);
    if (group == m_groups.end())
        return;
    const auto key = group->keys.find(keyName);
    if (key == group->keys.end() || !key->isPresent())
        return;
    key->value = QString();
    key->variants.clear();
    if (--group->presentKeys == 0)
        group->emptied = true;
}

PrefstoreLayer::Group &PrefstoreLayer::groupForWriting(const QString &name)
{
    auto it = m_groups.find(name);
    if (it == m_groups.end()) {
        m_groupOrder.append(name);
        it = m_groups.insert(name, Group());
    }
    return *it;
}

PrefstoreLayer::Key &PrefstoreLayer::keyForWriting(Group &group, const QString &key)
{
    auto it = group.keys.find(key);
    if (it == group.keys.end()) {
        group.keyOrder.append(key);
        it = group.keys.insert(key, Key());
    }
    return *it;
}
