#pragma once

#include <QByteArray>
#include <QPair>
#include <QVector>

// Sets the locale variables and, from them, the process's locale for as long
// as it lives, then restores both. Locales are looked up in a folder of the
// build tree that holds de_DE.UTF-8 only, so that whether a locale is
// installed does not depend on the machine: with installed false none is.
class LocaleEnvironment
{
public:
    LocaleEnvironment(
        const QByteArray &lcAll, const QByteArray &lang, const QByteArray &language, bool installed = true);
    ~LocaleEnvironment();
    LocaleEnvironment(const LocaleEnvironment &) = delete;
    LocaleEnvironment &operator=(const LocaleEnvironment &) = delete;

private:
    static void set(const char *name, const QByteArray &value);

    QVector<QPair<const char *, QByteArray>> m_saved;
};
