#pragma once

#include <QIcon>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVector>

class BrellApplicationCache;

Q_DECLARE_LOGGING_CATEGORY(BRELLSETTINGS_LOG)

// Texts that a search looks through, each found in any case. They are kept
// case-folded in one string, so that the texts of many events cost one scan
// and no string each.
class BrellSearchTexts
{
public:
    void append(const QString &text);
    void append(const QStringList &texts);
    // Whether one of the texts contains text, in any case (as
    // QString::contains() with Qt::CaseInsensitive finds it); the empty text
    // matches.
    bool contains(const QString &text) const;

private:
    // Whether a text holds wanted, folded, which holds a line break.
    bool spans(const QString &wanted) const;

    // Each text case-folded, followed by a line break.
    QString m_folded;
    // Where each text's line break lies in m_folded.
    QVector<int> m_ends;
};

// One application that has a notification description file.
struct BrellApplication
{
    // The name its files carry: tidings5/<name>.brellrc.
    QString name;
    // "Name" of its "Global" group in the user's language, else name; as
    // brellOneLine() shows it.
    QString displayName;
    // What the window calls it: the display name, with the name beside it
    // when another application has the same display name.
    QString shownName;
    // "IconName" of its "Global" group: a name the icon theme has, or the
    // absolute path of an image file that could be read; else the generic
    // application icon.
    QString iconName;
    QIcon icon;
    // Its switches (notificationswitches.h), as its files were read for the list.
    bool enabled = true;
    bool interruptsDoNotDisturb = false;
    // What a search looks through: the display name and the name, and once
    // readBrellSearchTexts() has read them, every event's title and description.
    BrellSearchTexts searchTexts;

    // Whether any search text contains text, in any case; the empty text matches.
    bool matches(const QString &text) const;
};

// Every application with a description file in the generic data folders'
// "tidings5" folders, once per name, read as the settings service layers the
// files (the first found wins), sorted by display name with numbers in the
// order of their value ("Application 2" before "Application 10") in every
// locale. A file that yields no events is listed by its name, with one
// warning naming it. Of the files only the "Global" group is read, which
// leaves the events' texts to readBrellSearchTexts().
//
// Icon files are read as another program's input: only a regular file of
// at most MaxIconFileBytes is opened (never blocking on a FIFO or a
// device), and only an image of at most MaxIconSide pixels a side is
// decoded, to at most ShownIconSide; any other is refused with a warning.
//
// With a cache, an application whose files have not changed since it kept
// them is not read again; what was read is kept in it, for the caller to
// save.
QList<BrellApplication> findBrellApplications(BrellApplicationCache *cache = nullptr);

// What a search of the application looks through: its display name and
// name, and the titles and descriptions of its events as its settings read
// them (context groups, which repeat their event's, left out). It reads
// every file of the application whole; it may run on any thread.
BrellSearchTexts readBrellSearchTexts(const QString &name, const QString &displayName);

inline constexpr qint64 MaxIconFileBytes = 1024 * 1024;
inline constexpr int MaxIconSide = 1024;
inline constexpr int ShownIconSide = 256;

// The icon of applications whose description file names none (or one the
// icon theme lacks).
QString genericApplicationIcon();

// A text from another program's file as one line that shows what it holds:
// control characters (also the line and paragraph separators) as visible
// symbols, and the characters that embed, override or isolate a writing
// direction left out, so that the text can neither break a line nor turn
// the text around it.
QString brellOneLine(const QString &text);
