#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(PREFSTORE_LOG)

// The syntax of a settings file: "[group]" headers, "key=value" and
// "key[locale]=value" entries, '#' comments. Escapes are \\ \n \t \r \s,
// and \[ \] \= \# \<U+FEFF> where a bracket, an equals sign, a hash or a
// byte-order mark would otherwise be read as syntax. A backslash before any
// other character stands for itself.
enum class PrefstoreField { GroupName, Key, Value };

// Appends the text as a file spells the field, in UTF-8.
void prefstoreAppendEscaped(QByteArray *out, QStringView text, PrefstoreField field);
// Cheaper than QStringView's general searches and comparisons for the short
// texts of a settings line, which the reader runs through many times per
// line: a plain loop, and memcmp, which compares many characters per step
// (values of neighbouring groups often differ only in their last few).
inline bool prefstoreHolds(QStringView text, QChar c)
{
    // Four characters at a step: a character equal to c leaves a zero
    // 16-bit lane, which the borrow of the subtraction reveals.
    constexpr quint64 Ones = 0x0001000100010001ull;
    constexpr quint64 Highs = 0x8000800080008000ull;
    const quint64 pattern = Ones * c.unicode();
    const QChar *at = text.data();
    const QChar *end = at + text.size();
    for (; end - at >= 4; at += 4) {
        quint64 lanes;
        std::memcpy(&lanes, at, sizeof lanes);
        lanes ^= pattern;
        if ((lanes - Ones) & ~lanes & Highs)
            return true;
    }
    return std::find(at, end, c) != end;
}
inline bool prefstoreSame(QStringView a, QStringView b)
{
    // An empty view may have no data, which memcmp must not be given.
    return a.size() == b.size()
        && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0);
}
// Never null, so that an empty value is told apart from a missing one.
QString prefstoreUnescape(QStringView raw);
// The text as a string, never null either.
inline QString prefstoreText(QStringView text)
{
    return text.isEmpty() ? QStringLiteral("") : text.toString();
}
inline QString prefstoreText(QLatin1String text)
{
    return text.isEmpty() ? QStringLiteral("") : QString(text);
}

// One line of a file as the parser hands it on: where its bytes lie in the
// file, and its decoded text without surrounding blanks.
struct PrefstoreLine
{
    enum Kind { Blank, Comment, Header, Entry, Unusable };
    Kind kind;
    int rawBegin;
    // Where the line break ("\n", "\r\n", or none on the last line) begins.
    int rawTextEnd;
    // Where the next line begins.
    int rawNext;
    // Set for a line of ' ' to '~' alone, as the ways for lines of ASCII
    // find out; clear for other lines, and may be for these.
    bool printableAscii = false;
};

// Walks a file's lines once, decoding them a chunk at a time where they
// need it, and reports each line to the overridden handlers in file order.
class PrefstoreParser
{
public:
    // How entry lines of ASCII alone, without escapes, reach the handlers:
    // through entry() as every other line, or as their bytes through
    // asciiEntry(), which costs a handler that stores bytes less. With the
    // bytes, other lines of ASCII are read without decoding them too (with
    // the same calls).
    enum class AsciiEntries { AsText, AsBytes };

    explicit PrefstoreParser(AsciiEntries asciiEntries = AsciiEntries::AsText)
        : m_asciiEntries(asciiEntries)
    {
    }
    PrefstoreParser(const PrefstoreParser &) = delete;
    PrefstoreParser &operator=(const PrefstoreParser &) = delete;
    virtual ~PrefstoreParser();

    // Warns once per line it cannot make sense of, naming path and line;
    // an empty path keeps it quiet. A parser reads one file.
    void parse(const QByteArray &content, const QString &path);
    // The same for a file handed over piece by piece, so that it never lies
    // in memory whole: pieces of whole lines (the file's last line may lack
    // its break), in file order, then finish(). A piece after the first
    // must follow in memory the line break that ended the one before.
    void parsePiece(const char *bytes, int size);
    void finish(const QString &path);
    // The lines from begin to end of a file's content alone, where begin is
    // 0 or follows a line break: as parse() would read them, but quietly.
    void parseLines(const QByteArray &content, int begin, int end);

protected:
    virtual void header(const PrefstoreLine &line, const QString &name) = 0;
    // locale is null for a plain key.
    virtual void entry(
        const PrefstoreLine &line, QStringView rawKey, QStringView locale, QStringView rawValue)
        = 0;
    // Blank lines, comments, and lines that are neither header nor entry.
    virtual void other(const PrefstoreLine &line) = 0;
    // With AsciiEntries::AsBytes: the same as entry() for a line of ASCII
    // alone without a backslash; the views point into the file's bytes.
    virtual void asciiEntry(
        const PrefstoreLine &line, QLatin1String key, QLatin1String locale, QLatin1String value);
    // The same as header() for such a header.
    virtual void asciiHeader(const PrefstoreLine &line, QLatin1String name);

private:
    // Returns the first problem found with the line, or null.
    const char *parseLine(const PrefstoreLine &line, QStringView text);
    // Hands a line of ASCII alone to the handler that parseLine() would,
    // without decoding it: blank lines and comments, entries without a
    // backslash (to asciiEntry()), and such headers without a problem.
    // False, without a call, for any other line.
    bool parseAsciiLine(const PrefstoreLine &line, const char *begin, const char *end);

    const AsciiEntries m_asciiEntries;
    // Where the next piece begins in the file.
    int m_offset = 0;
    int m_lineNumber = 0;
    // One warning per file, naming the first problem: a file of random bytes
    // has thousands of bad lines.
    int m_firstProblemLine = 0;
    const char *m_firstProblem = nullptr;
    int m_problemLines = 0;
};
