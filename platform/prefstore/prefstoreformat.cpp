#include "prefstoreformat.h"

Q_LOGGING_CATEGORY(PREFSTORE_LOG, "brell.prefstore", QtWarningMsg)

namespace {

// No settings line is this long; such a line hints at a damaged file.
constexpr int LongLine = 1024 * 1024;

constexpr char16_t ByteOrderMark = 0xfeff;

// Bytes decoded at a time (rounded up to a whole line): small enough that
// the decoded text (twice as many bytes) is still in the processor's first
// cache when its lines are read. The fuzz target makes chunks tiny, so that
// its inputs cross many of their boundaries.
#ifdef PREFSTORE_CHUNK_BYTES
constexpr int ChunkBytes = PREFSTORE_CHUNK_BYTES;
#else
constexpr int ChunkBytes = 16 * 1024;
#endif

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only blanks and tabs: QString::trimmed() would also eat non-ASCII spaces
// that belong to the text.
QStringView trimBlanksAtStart(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isBlank(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

QStringView trimBlanksAtEnd(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

QStringView trimBlanks(QStringView text)
{
    return trimBlanksAtEnd(trimBlanksAtStart(text));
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
    case ByteOrderMark:
        return true;
    default:
        return false;
    }
}

bool needsEscape(QStringView text, qsizetype i, PrefstoreField field)
{
    switch (text.at(i).unicode()) {
    case '\n':
    case '\t':
    case '\r':
        return true;
    case ' ':
        // Escaping the outermost blanks is enough: the reader trims raw
        // blanks only, and the escape is not one.
        return field != PrefstoreField::GroupName && (i == 0 || i == text.size() - 1);
    case '[':
    case ']':
        return field != PrefstoreField::Value;
    case '=':
        return field == PrefstoreField::Key;
    case '#':
        return field == PrefstoreField::Key && i == 0;
    case ByteOrderMark:
        // A key may begin a file, where these bytes would be taken for a
        // byte-order mark.
        return field == PrefstoreField::Key && i == 0;
    default:
        return false;
    }
}

// The index of the first c that no backslash escapes, or -1.
qsizetype indexOfUnescaped(QStringView text, QChar c, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == c)
            return i;
    }
    return -1;
}

int countOf(QStringView text, QChar c)
{
    int count = 0;
    for (const QChar x : text)
        count += x == c;
    return count;
}

int countOf(const char *bytes, int size, const char *needle)
{
    const QByteArray haystack = QByteArray::fromRawData(bytes, size);
    int count = 0;
    for (int at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 3))
        ++count;
    return count;
}

} // namespace

void prefstoreAppendEscaped(QByteArray *out, QStringView text, PrefstoreField field)
{
    qsizetype i = 0;
    while (i < text.size()) {
        // The characters up to the next that needs care stand for
        // themselves, and go at once: mostly the whole text.
        qsizetype end = i;
        char16_t bits = 0;
        while (end < text.size() && text.at(end) != QLatin1Char('\\') && !needsEscape(text, end, field))
            bits |= text.at(end++).unicode();
        if (bits < 0x80) {
            const int at = out->size();
            out->resize(at + int(end - i));
            char *bytes = out->data() + at;
            for (qsizetype k = i; k < end; ++k)
                *bytes++ = char(text.at(k).unicode());
        } else {
            out->append(text.mid(i, end - i).toUtf8());
        }
        if (end == text.size())
            return;
        const QChar c = text.at(end);
        i = end + 1;
        if (c == QLatin1Char('\\')) {
            // Doubled only where it would otherwise start an escape.
            const bool literal
                = i < text.size() && !isEscapeLetter(text.at(i)) && !needsEscape(text, i, field);
            out->append(literal ? "\\" : "\\\\");
            continue;
        }
        out->append('\\');
        switch (c.unicode()) {
        case '\n':
            out->append('n');
            break;
        case '\t':
            out->append('t');
            break;
        case '\r':
            out->append('r');
            break;
        case ' ':
            out->append('s');
            break;
        default:
            out->append(QStringView(&c, 1).toUtf8());
        }
    }
}

// A backslash before any other character stands for itself, and so does a
// trailing one: hand-written paths survive, and a string list's "\," stays
// "\," in the file.
QString prefstoreUnescape(QStringView raw)
{
    if (!prefstoreHolds(raw, QLatin1Char('\\')))
        return prefstoreText(raw);
    QString text(raw.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *in = raw.data();
    const QChar *end = in + raw.size();
    while (in != end) {
        const QChar c = *in++;
        if (c != QLatin1Char('\\') || in == end) {
            *out++ = c;
            continue;
        }
        const QChar next = *in++;
        switch (next.unicode()) {
        case 'n':
            *out++ = QLatin1Char('\n');
            break;
        case 't':
            *out++ = QLatin1Char('\t');
            break;
        case 'r':
            *out++ = QLatin1Char('\r');
            break;
        case 's':
            *out++ = QLatin1Char(' ');
            break;
        default:
            if (!isEscapeLetter(next))
                *out++ = QLatin1Char('\\');
            *out++ = next;
        }
    }
    text.truncate(int(out - text.constData()));
    return text;
}

PrefstoreParser::~PrefstoreParser() = default;

void PrefstoreParser::parse(const QByteArray &content, const QString &path)
{
    parsePiece(content.constData(), content.size());
    finish(path);
}

void PrefstoreParser::parseLines(const QByteArray &content, int begin, int end)
{
    Q_ASSERT(begin == 0 || content.at(begin - 1) == '\n');
    // From where the lines lie: only the file's first line may begin with
    // a byte-order mark.
    m_offset = begin;
    parsePiece(content.constData() + begin, end - begin);
}

void PrefstoreParser::parsePiece(const char *bytes, int size)
{
    const bool fileStart = m_offset == 0;
    const bool byteOrderMark = fileStart && size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0;
    const int firstLine = byteOrderMark ? 3 : 0;
    int raw = firstLine;
    while (raw < size) {
        // Decoded a chunk of whole lines at a time: one decoder call per
        // chunk, and no copy of the whole piece in memory beside the bytes.
        int chunkEnd = size;
        if (size - raw > ChunkBytes) {
            const void *newline = memchr(bytes + raw + ChunkBytes, '\n', size_t(size - raw - ChunkBytes));
            chunkEnd = newline ? int(static_cast<const char *>(newline) - bytes) + 1 : size;
        }
        // The chunk's text, from the first line on that needs it: lines that
        // parseAsciiLine() takes never do.
        QString text;
        bool chunkDecoded = false;
        // Where the text begins: the line break before the first line that
        // needs it, which may lie just before the piece.
        int decodeFrom = 0;
        int decoded = 0;
        bool chunkHasReplacement = false;
        bool charPerByte = false;
        while (raw < chunkEnd) {
            const char *newline
                = static_cast<const char *>(memchr(bytes + raw, '\n', size_t(chunkEnd - raw)));
            const int next = newline ? int(newline - bytes) + 1 : chunkEnd;
            const int breakAt = newline ? int(newline - bytes) : chunkEnd;
            const bool crlf = breakAt > raw && bytes[breakAt - 1] == '\r';
            const int textEnd = crlf ? breakAt - 1 : breakAt;
            PrefstoreLine line;
            line.rawBegin = m_offset + raw;
            line.rawTextEnd = m_offset + textEnd;
            line.rawNext = m_offset + next;
            ++m_lineNumber;
            const bool tookBytes = m_asciiEntries == AsciiEntries::AsBytes
                && parseAsciiLine(line, bytes + raw, bytes + textEnd);
            if (!tookBytes && !chunkDecoded) {
                chunkDecoded = true;
                // The decoder skips EF BB BF at the start of what it is
                // given, as a byte-order mark: right at the file's start
                // (once), but not at a later line's, which therefore starts
                // at the line break before.
                const bool decodeFromStart = fileStart && raw == firstLine;
                decodeFrom = decodeFromStart ? 0 : raw - 1;
                text = QString::fromUtf8(bytes + decodeFrom, chunkEnd - decodeFrom);
                // Invalid bytes become U+FFFD, and no line break is ever
                // swallowed, so the lines of bytes and text match.
                decoded = decodeFromStart ? 0 : 1;
                // Looked for once per chunk: most files have none.
                chunkHasReplacement = text.contains(QChar(QChar::ReplacementCharacter));
                // A byte never decodes to more than one character, so as
                // many characters as bytes means one each (ASCII, most
                // files): a line's characters then lie where its bytes do,
                // and need no search.
                charPerByte = text.size() == chunkEnd - decodeFrom;
            }
            const char *problem = nullptr;
            const char *syntaxProblem = nullptr;
            if (chunkDecoded) {
                int decodedEnd
                    = charPerByte ? breakAt - decodeFrom : text.indexOf(QLatin1Char('\n'), decoded);
                if (decodedEnd < 0)
                    decodedEnd = text.size();
                const int decodedNext = decodedEnd + 1;
                if (crlf)
                    --decodedEnd;
                if (!tookBytes) {
                    const QStringView lineText(text.constData() + decoded, decodedEnd - decoded);
                    // Replacement characters that the file did not spell out itself.
                    if (chunkHasReplacement && lineText.contains(QChar(QChar::ReplacementCharacter))
                        && countOf(lineText, QChar(QChar::ReplacementCharacter))
                            != countOf(bytes + raw, textEnd - raw, "\xef\xbf\xbd")) {
                        problem = "invalid UTF-8";
                    }
                    syntaxProblem = parseLine(line, trimBlanks(lineText));
                }
                decoded = decodedNext;
            }
            // Still read: dropping it would lose the value at the next write.
            if (!problem && textEnd - raw > LongLine)
                problem = "line longer than 1 MiB";
            if (!problem)
                problem = syntaxProblem;
            if (problem && m_problemLines++ == 0) {
                m_firstProblemLine = m_lineNumber;
                m_firstProblem = problem;
            }
            raw = next;
        }
    }
    m_offset += size;
}

void PrefstoreParser::finish(const QString &path)
{
    if (m_problemLines == 1 && !path.isEmpty())
        qCWarning(PREFSTORE_LOG, "%s:%d: %s", qUtf8Printable(path), m_firstProblemLine, m_firstProblem);
    else if (m_problemLines > 1 && !path.isEmpty())
        qCWarning(PREFSTORE_LOG, "%s:%d: %s; %d lines in all that cannot be read as they stand",
            qUtf8Printable(path), m_firstProblemLine, m_firstProblem, m_problemLines);
}

// A null locale stays null, an empty one empty.
void PrefstoreParser::asciiEntry(
    const PrefstoreLine &line, QLatin1String key, QLatin1String locale, QLatin1String value)
{
    entry(line, QString(key), QString(locale), QString(value));
}

// Never null: "[]" names the empty group.
void PrefstoreParser::asciiHeader(const PrefstoreLine &line, QLatin1String name)
{
    header(line, prefstoreText(name));
}

// What parseLine() makes of such a line, on its bytes: with no backslash,
// the first '=' and every bracket are unescaped.
bool PrefstoreParser::parseAsciiLine(const PrefstoreLine &lineIn, const char *begin, const char *end)
{
    // Eight bytes at a step, in the same pass: a byte beyond ASCII sets its
    // top bit; one below ' ' borrows into it, and '\x7f' carries into it,
    // once the bytes are known to be ASCII; a backslash leaves a zero byte
    // of eight ^ backslashes, which borrows the same way.
    constexpr quint64 Ones = 0x0101010101010101ull;
    constexpr quint64 HighBits = Ones * 0x80;
    constexpr quint64 Backslashes = Ones * '\\';
    quint64 beyond = 0;
    quint64 controls = 0;
    quint64 escapes = 0;
    const auto lookAtEight = [&](const char *from) {
        quint64 eight;
        std::memcpy(&eight, from, sizeof eight);
        beyond |= eight;
        controls |= (eight - Ones * 0x20) | (eight + Ones);
        escapes |= ((eight ^ Backslashes) - Ones) & ~(eight ^ Backslashes);
    };
    const char *at = begin;
    for (; end - at >= 8; at += 8)
        lookAtEight(at);
    // The last bytes of a line of eight or more as the eight that end it,
    // some of them looked at again.
    if (at != end && end - begin >= 8) {
        lookAtEight(end - 8);
        at = end;
    }
    for (; at != end; ++at) {
        const uchar c = uchar(*at);
        beyond |= c;
        controls |= c < 0x20 || c == 0x7f ? HighBits : 0;
        escapes |= c == '\\' ? HighBits : 0;
    }
    if (beyond & HighBits)
        return false;
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    PrefstoreLine line = lineIn;
    line.printableAscii = !(controls & HighBits);
    if (begin == end || *begin == '#') {
        line.kind = begin == end ? PrefstoreLine::Blank : PrefstoreLine::Comment;
        other(line);
        return true;
    }
    if (escapes & HighBits)
        return false;
    if (*begin == '[') {
        // Only a header that its first ']' ends: the others have a problem to report.
        const void *close = memchr(begin, ']', size_t(end - begin));
        if (close != end - 1)
            return false;
        line.kind = PrefstoreLine::Header;
        asciiHeader(line, QLatin1String(begin + 1, int(end - begin) - 2));
        return true;
    }
    const char *equals = static_cast<const char *>(memchr(begin, '=', size_t(end - begin)));
    if (!equals)
        return false;

    const char *keyEnd = equals;
    while (keyEnd != begin && (keyEnd[-1] == ' ' || keyEnd[-1] == '\t'))
        --keyEnd;
    QLatin1String key(begin, int(keyEnd - begin));
    QLatin1String locale;
    if (key.endsWith(QLatin1Char(']'))) {
        // The last '[' opens the locale, which the first ']' after it must close.
        const char *open = nullptr;
        for (const char *c = begin; c < keyEnd - 1; ++c) {
            if (*c == '[')
                open = c;
        }
        if (open && memchr(open + 1, ']', size_t(keyEnd - 1 - (open + 1))) == nullptr) {
            // Never null, so that an empty locale is told apart from none.
            locale = QLatin1String(open + 1, int(keyEnd - 1 - (open + 1)));
            key = QLatin1String(begin, int(open - begin));
        }
    }
    const char *value = equals + 1;
    while (value != end && (*value == ' ' || *value == '\t'))
        ++value;
    line.kind = PrefstoreLine::Entry;
    asciiEntry(line, key, locale, QLatin1String(value, int(end - value)));
    return true;
}

const char *PrefstoreParser::parseLine(const PrefstoreLine &lineIn, QStringView text)
{
    PrefstoreLine line = lineIn;
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) {
        line.kind = text.isEmpty() ? PrefstoreLine::Blank : PrefstoreLine::Comment;
        other(line);
        return nullptr;
    }

    if (text.startsWith(QLatin1Char('['))) {
        line.kind = PrefstoreLine::Header;
        const qsizetype close = indexOfUnescaped(text, QLatin1Char(']'), 1);
        // Without ']' the rest is taken as the name: that keeps the group's
        // entries together.
        header(line, prefstoreUnescape(close < 0 ? text.mid(1) : text.mid(1, close - 1)));
        if (close < 0)
            return "group header without ']'";
        return close != text.size() - 1 ? "text after the group header ignored" : nullptr;
    }

    const qsizetype equals = indexOfUnescaped(text, QLatin1Char('='));
    if (equals < 0) {
        line.kind = PrefstoreLine::Unusable;
        other(line);
        return "entry without '=' ignored";
    }

    // The line is trimmed already: only the sides at the '=' are left.
    QStringView rawKey = trimBlanksAtEnd(text.left(equals));
    QStringView locale;
    if (rawKey.endsWith(QLatin1Char(']'))) {
        qsizetype open = -1;
        for (qsizetype i = 0; i < rawKey.size() - 1; ++i) {
            if (rawKey.at(i) == QLatin1Char('\\'))
                ++i;
            else if (rawKey.at(i) == QLatin1Char('['))
                open = i;
        }
        // Only "Key[locale]" with both brackets unescaped is a variant.
        if (open >= 0 && indexOfUnescaped(rawKey, QLatin1Char(']'), open + 1) == rawKey.size() - 1) {
            locale = rawKey.mid(open + 1, rawKey.size() - open - 2);
            if (locale.isNull())
                locale = QStringView(u"");
            rawKey = rawKey.left(open);
        }
    }
    line.kind = PrefstoreLine::Entry;
    entry(line, rawKey, locale, trimBlanksAtStart(text.mid(equals + 1)));
    return nullptr;
}
