/*
 * The constructor saves five variables before it changes the first, and calls setlocale() only
 * after the last change, because that call reads the environment at that moment. The destructor
 * keeps the same order.
 */
#include "localeenvironment.h"

#include <QtGlobal>

#include <clocale>

LocaleEnvironment::LocaleEnvironment(
    const QByteArray &lcAll, const QByteArray &lang, const QByteArray &language, bool installed)
{
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "LOCPATH" })
        m_saved.append({ name, qgetenv(name) });
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", QByteArray());
    set("LANG", lang);
    set("LANGUAGE", language);
    set("LOCPATH", installed ? QByteArray(BRELL_TEST_LOCPATH) : QByteArray(BRELL_TEST_LOCPATH "/none"));
    // From "C", as a process starts: a locale that is not installed leaves it.
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_ALL, "");
}

LocaleEnvironment::~LocaleEnvironment()
{
    for (const auto &saved : qAsConst(m_saved))
        set(saved.first, saved.second);
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_ALL, "");
}

void LocaleEnvironment::set(const char *name, const QByteArray &value)
{
    // Empty means unset: qgetenv() gives an empty array for a missing variable, so restoring one
    // removes it again.
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}
