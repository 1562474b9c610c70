#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// A source text of a gettext domain, with the arguments bound to its
// numbered placeholders; translated and filled in by toString().
class ZLocalizedString
{
public:
    ZLocalizedString(const char *domain, const char *context, const char *text);
    // A text with a plural form: the catalogue picks the form for count by
    // its language's plural rule, as gettext's ngettext does.
    ZLocalizedString(const char *domain, const char *singular, const char *plural, unsigned long count);

    ZLocalizedString subs(const QString &argument, int fieldWidth = 0,
                          QChar fillChar = QLatin1Char(' ')) const;
    ZLocalizedString subs(int argument, int fieldWidth = 0, int base = 10,
                          QChar fillChar = QLatin1Char(' ')) const;

    QString toString() const;

private:
    const char *m_domain;
    const char *m_context;
    const char *m_text;
    const char *m_plural = nullptr;
    unsigned long m_count = 0;
    QStringList m_arguments;
};

ZLocalizedString lingod(const char *domain, const char *text);
ZLocalizedString lingodc(const char *domain, const char *context, const char *text);
// The form of singular or plural for count; bind count with subs() where the
// text shows it (its %1, say).
ZLocalizedString lingodp(const char *domain, const char *singular, const char *plural, unsigned long count);

// The user's languages in the order gettext tries them: LANGUAGE, then the
// process's locale for messages (as setlocale() set it), each as
// lang[_COUNTRY][@MODIFIER] without the encoding. Empty under the "C" and
// "POSIX" locales, which is also what a locale that is not installed gives.
QStringList lingodLanguages();

class QTranslator;
// Loads Qt's own catalogue (standard buttons, key names) into translator for
// the first of lingodLanguages() that Qt has one for, and installs it, so
// that one window does not speak two languages. translator must outlive its use.
bool lingodInstallQtTranslator(QTranslator *translator);

// Environment variable naming a folder that holds <lang>/LC_MESSAGES/<domain>.mo,
// used instead of the installed locale folder (for running from a build tree).
inline constexpr char LingodLocaleDirVariable[] = "BRELL_LOCALEDIR";
