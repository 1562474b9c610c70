/*
 * Keeps the list of missed events as a text file of escaped, tab-separated lines. append opens and
 * locks the file, checks that it is still the one at the path, writes one line and cuts the list
 * to its limit, all before closing gives up the lock. The lock belongs to the opened file and not
 * to its path, and a cut puts a new file at the path, which is why append compares the two after
 * locking. read splits the content into fields before it undoes the escapes.
 */
#include "tidingmissed.h"

#include "tidingactions.h"
#include "tidinglog.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The other writers append one line or cut the file to its limit: a moment.
bool lockBriefly(int fd)
{
    // 50 attempts with pauses of 2 ms: the caller is held for about 100 ms before the lock counts
    // as unavailable.
    const int attempts = 50;
    const struct timespec pause = { 0, 2 * 1000 * 1000 };
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

QByteArray readAll(int fd)
{
    QByteArray content;
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        // Reads at an offset of its own, so the content comes from its beginning wherever the
        // descriptor's position is.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return content;
        content.append(buffer, int(got));
        offset += got;
    }
}

// Opens the list, creating it and its folder; -1 with error set.
int openMissed(QString *error)
{
    const QString file = TidingMissed::path();
    if (file.isEmpty()) {
        *error = QStringLiteral("neither XDG_STATE_HOME nor HOME is an absolute path");
        return -1;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return -1;
    }
    QString reason;
    // Opened readable as well, because cutToLimit and read take the content from this same
    // descriptor.
    const int fd = TidingActions::openLogFile(file, &reason, true);
    if (fd < 0)
        *error = QStringLiteral("%1: %2").arg(file, reason);
    return fd;
}

// Whether fd is still the file at path: a cut may have put a new one there
// while fd waited for the lock.
bool isAtPath(int fd, const QString &path)
{
    struct stat opened;
    struct stat named;
    // An inode number is unique only within its device, so both have to match.
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Keeps the latest lines: written whole beside the list and renamed over it,
// so that a crash in the middle leaves the old list, never a part of it.
void cutToLimit(int fd, const QString &path)
{
    const QByteArray content = readAll(fd);
    if (content.count('\n') <= TidingMissed::MissedLimit)
        return;
    int start = content.size();
    // Steps back over MissedLimit + 1 newlines, since the first one found ends the last line. With
    // a limit of 2, "a\nb\nc\n" gives 5, 3 and 1, and "b\nc\n" is kept from position 2. The count
    // above ensures that there are enough newlines.
    for (int lines = 0; lines <= TidingMissed::MissedLimit; ++lines)
        start = content.lastIndexOf('\n', start - 1);
    const QByteArray kept = content.mid(start + 1);
    // In the list's own folder, because a rename replaces a file in one step only within a file
    // system. mkostemp fills in the X's in place.
    QByteArray temporary = QFile::encodeName(path) + ".brell-cut-XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    const bool written = out >= 0
        && ::write(out, kept.constData(), size_t(kept.size())) == ssize_t(kept.size())
        && ::fdatasync(out) == 0;
    // Saved here because close may change errno before the warning uses it.
    const int error = errno;
    if (out >= 0)
        ::close(out);
    if (written && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return;
    if (out >= 0)
        ::unlink(temporary.constData());
    qCWarning(TIDING_LOG, "Cannot cut the list of missed events to its latest %d: %s",
        TidingMissed::MissedLimit, std::strerror(written ? errno : error));
}

QString unescaped(const QString &field)
{
    QString text;
    text.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            text += c;
            continue;
        }
        const QChar next = field.at(++i);
        const int digits = next == QLatin1Char('x') ? 2 : next == QLatin1Char('u') ? 4 : 0;
        bool number = false;
        const uint code = digits ? field.mid(i + 1, digits).toUInt(&number, 16) : 0;
        if (number) {
            text += QChar(char16_t(code));
            i += digits;
        } else if (next == QLatin1Char('t')) {
            text += QLatin1Char('\t');
        } else if (next == QLatin1Char('n')) {
            text += QLatin1Char('\n');
        } else {
            // Covers the escaped backslash. An unknown escape loses its backslash and keeps its
            // character.
            text += next;
        }
    }
    return text;
}

} // namespace

namespace TidingMissed {

QString path()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset, so the list never depends on the current folder.
    if (!QDir::isAbsolutePath(state)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return QString();
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/brell/missed");
}

void append(const TidingRecord &record)
{
    QString error;
    int fd = -1;
    // Another writer's cut may replace the file while this one waits for the
    // lock: the line goes into the file that is there once the lock is held.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = openMissed(&error);
        if (fd < 0) {
            qCWarning(TIDING_LOG, "Cannot list the missed event \"%s\": %s", qPrintable(record.eventId),
                qPrintable(error));
            return;
        }
        if (!lockBriefly(fd)) {
            qCWarning(TIDING_LOG, "Cannot list the missed event \"%s\": another program holds the list",
                qPrintable(record.eventId));
            ::close(fd);
            return;
        }
        if (isAtPath(fd, path()))
            break;
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        qCWarning(TIDING_LOG, "Cannot list the missed event \"%s\": the list keeps being replaced",
            qPrintable(record.eventId));
        return;
    }
    // The time is taken with the lock held, so a writer that had to wait does not put an older
    // time below a newer one while the clock runs forward.
    const QByteArray line = TidingActions::logLine(record, QDateTime::currentDateTime());
    if (::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size()))
        cutToLimit(fd, path());
    else
        qCWarning(TIDING_LOG, "Cannot list the missed event \"%s\": %s", qPrintable(record.eventId),
            std::strerror(errno));
    ::close(fd);
}

QList<Event> read(QString *error)
{
    QString reason;
    // Takes no lock: if a cut renames a new file over the path meanwhile, this descriptor still
    // reads the old list. error is set only on failure, which is what tells a failure from an
    // empty list.
    const int fd = openMissed(&reason);
    if (fd < 0) {
        if (error)
            *error = reason;
        return {};
    }
    const QByteArray content = readAll(fd);
    ::close(fd);
    QList<Event> events;
    for (const QByteArray &line : content.split('\n')) {
        // A tab inside a field is stored escaped, so each tab here separates two fields. The empty
        // piece after the last newline gives one field and is skipped.
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() != 5)
            continue;
        const QDateTime time = QDateTime::fromString(fields.at(0), Qt::ISODate);
        if (!time.isValid())
            continue;
        events.append({ time, unescaped(fields.at(1)), unescaped(fields.at(2)), unescaped(fields.at(3)),
            unescaped(fields.at(4)) });
    }
    return events;
}

bool clear(QString *error)
{
    QString reason;
    const int fd = openMissed(&reason);
    bool cleared = fd >= 0 && lockBriefly(fd) && ::ftruncate(fd, 0) == 0;
    // Read before close can change errno. When the file could not be opened, the reason from
    // openMissed stays.
    if (fd >= 0 && !cleared)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    if (!cleared && error)
        *error = reason;
    return cleared;
}

} // namespace TidingMissed
