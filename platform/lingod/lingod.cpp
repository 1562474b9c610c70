/*
 * Translates source texts through gettext and fills in their numbered placeholders. A
 * ZLocalizedString only gathers the domain, the texts and the formatted arguments; the lookup
 * waits for toString(), so the locale, LANGUAGE and catalogue folder in force at that moment
 * decide the result. The stored char pointers must stay valid until then. The language list
 * follows the process's message locale, so setlocale() has to run before it, and the Qt translator
 * is picked from that same list.
 */
#include "lingod.h"
#include "lingodlocaledir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <libintl.h>

#include <clocale>

#include <algorithm>

namespace {

// Binding is cheap and idempotent in gettext, so it is done on every lookup
// rather than remembered: the library keeps no state of its own.
void bindDomain(const char *domain)
{
    QByteArray dir = qgetenv(LingodLocaleDirVariable);
    if (dir.isEmpty())
        dir = QFile::encodeName(lingodInstalledLocaleDir());
    bindtextdomain(domain, dir.constData());
    // The results are decoded with fromUtf8(); without this, gettext would convert them to the
    // locale's own character set.
    bind_textdomain_codeset(domain, "UTF-8");
}

QString translatePlural(const char *domain, const char *singular, const char *plural, unsigned long count)
{
    bindDomain(domain);
    return QString::fromUtf8(dngettext(domain, singular, plural, count));
}

QString translate(const char *domain, const char *context, const char *text)
{
    // gettext answers an empty msgid with the catalogue's header, which must not reach the screen.
    if (!text || !*text)
        return QString();
    bindDomain(domain);
    if (context) {
        // gettext's convention for a message context: "context\004text".
        const QByteArray key = QByteArray(context) + '\004' + text;
        // On a miss dgettext returns the very pointer it was given, so comparing addresses tells a
        // miss from a translation. The text is then looked up without its context, since returning
        // the key would show the context to the user.
        const char *translated = dgettext(domain, key.constData());
        if (translated != key.constData())
            return QString::fromUtf8(translated);
    }
    return QString::fromUtf8(dgettext(domain, text));
}

// Fills %1..%99 in one pass, the lowest number taking the first argument
// like QString::arg does, so that a '%' inside an argument is never
// taken for a placeholder.
QString substitute(const QString &text, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return text;
    // The first pass collects the distinct numbers in the text. For "%3 of %1" with the arguments
    // "a" and "b" they are 1 and 3 once sorted, so "%1" takes "a", "%3" takes "b" and the result
    // is "b of a".
    QList<int> numbers;
    for (int i = 0; i < text.size() - 1; ++i) {
        if (text.at(i) != QLatin1Char('%') || !text.at(i + 1).isDigit())
            continue;
        int number = text.at(i + 1).digitValue();
        if (i + 2 < text.size() && text.at(i + 2).isDigit())
            number = number * 10 + text.at(i + 2).digitValue();
        if (number > 0 && !numbers.contains(number))
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    // With too few arguments the highest numbers go unfilled: the single argument "a" turns "%1 of
    // %2" into "a of %2".
    while (numbers.size() > arguments.size())
        numbers.removeLast();

    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            int length = 1;
            int number = text.at(i + 1).digitValue();
            if (i + 2 < text.size() && text.at(i + 2).isDigit()) {
                const int twoDigits = number * 10 + text.at(i + 2).digitValue();
                if (numbers.contains(twoDigits)) {
                    number = twoDigits;
                    length = 2;
                }
            }
            // The position in the sorted list is the argument's index. The list was cut to the
            // number of arguments, so at() stays in range.
            const int index = numbers.indexOf(number);
            if (index >= 0) {
                result += arguments.at(index);
                i += length;
                continue;
            }
        }
        result += text.at(i);
    }
    return result;
}

// Cuts out the encoding but keeps the modifier: in "de_DE.UTF-8@euro" the dot is at 5 and the '@'
// at 11, which leaves "de_DE@euro". An empty result means no language.
QString languageOf(QByteArray locale)
{
    if (locale == "C" || locale == "POSIX")
        return QString();
    const int dot = locale.indexOf('.');
    if (dot >= 0) {
        const int at = locale.indexOf('@', dot);
        locale = locale.left(dot) + (at >= 0 ? locale.mid(at) : QByteArray());
    }
    // "C.UTF-8" has become "C" only now.
    if (locale == "C")
        return QString();
    return QString::fromLatin1(locale);
}

} // namespace

ZLocalizedString::ZLocalizedString(const char *domain, const char *context, const char *text)
    : m_domain(domain)
    , m_context(context)
    , m_text(text)
{
}

ZLocalizedString::ZLocalizedString(const char *domain, const char *singular, const char *plural,
                                   unsigned long count)
    : m_domain(domain)
    , m_context(nullptr)
    , m_text(singular)
    , m_plural(plural)
    , m_count(count)
{
}

// Binds on a copy, so one text can be reused with different arguments. The padded string is stored
// at once, and the order of the calls decides which placeholder an argument fills.
ZLocalizedString ZLocalizedString::subs(const QString &argument, int fieldWidth, QChar fillChar) const
{
    ZLocalizedString bound(*this);
    bound.m_arguments.append(QStringLiteral("%1").arg(argument, fieldWidth, fillChar));
    return bound;
}

ZLocalizedString ZLocalizedString::subs(int argument, int fieldWidth, int base, QChar fillChar) const
{
    ZLocalizedString bound(*this);
    bound.m_arguments.append(QStringLiteral("%1").arg(argument, fieldWidth, base, fillChar));
    return bound;
}

QString ZLocalizedString::toString() const
{
    const QString text = m_plural ? translatePlural(m_domain, m_text, m_plural, m_count)
                                  : translate(m_domain, m_context, m_text);
    return substitute(text, m_arguments);
}

ZLocalizedString lingod(const char *domain, const char *text)
{
    return ZLocalizedString(domain, nullptr, text);
}

ZLocalizedString lingodc(const char *domain, const char *context, const char *text)
{
    return ZLocalizedString(domain, context, text);
}

ZLocalizedString lingodp(const char *domain, const char *singular, const char *plural, unsigned long count)
{
    return ZLocalizedString(domain, singular, plural, count);
}

QStringList lingodLanguages()
{
    // gettext's own choice, so that every text of a window comes in one
    // language: the locale the process has set for messages (a locale that
    // is not installed leaves "C"), and LANGUAGE before it unless that locale
    // is "C". The environment alone would name languages gettext ignores.
    const char *current = std::setlocale(LC_MESSAGES, nullptr);
    const QByteArray locale = current ? QByteArray(current) : QByteArray("C");
    if (locale == "C" || locale == "POSIX")
        return QStringList();
    QStringList languages;
    const QByteArray priority = qgetenv("LANGUAGE");
    // An unset LANGUAGE splits into one empty piece, which yields an empty name and is dropped, so
    // the locale below decides.
    for (const QByteArray &language : priority.split(':')) {
        const QString name = languageOf(language);
        if (!name.isEmpty())
            languages.append(name);
    }
    if (languages.isEmpty()) {
        const QString name = languageOf(locale);
        if (!name.isEmpty())
            languages.append(name);
    }
    return languages;
}

bool lingodInstallQtTranslator(QTranslator *translator)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    const QStringList languages = lingodLanguages();
    for (const QString &language : languages) {
        // Qt's catalogues carry no modifier: "de_DE@euro" is found as "qtbase_de_DE" or "qtbase_de".
        if (translator->load(QStringLiteral("qtbase_") + language.section(QLatin1Char('@'), 0, 0), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    // Also reached when the language list is empty, as under "C"; the translator is then not
    // installed.
    return false;
}
