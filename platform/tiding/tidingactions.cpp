#include "tidingactions.h"

#include "tidinglauncherentry.h"
#include "tidinglog.h"

#include <notificationsettings.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// What a command gets of the title, the text and the contexts, in UTF-8
// bytes: the kernel refuses any one environment string over 128 KiB.
const int CommandTextLimit = 64 * 1024;

// The characters that reorder the text after them on screen, so that a field
// could show as something other than it is (a name ending in ".txt", say).
bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069);
}

// Backslash, tab and newline as C writes them; every other control character
// as \x and two hex digits, a bidi control as \u and four, so that no field
// can move the cursor, end the line, talk to the terminal that shows the log
// or turn the text around.
QString escapedField(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c.category() == QChar::Other_Control)
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (isBidiControl(c.unicode()))
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString isoTimeWithOffset(const QDateTime &localTime)
{
    const int offset = localTime.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QLocale::c().toString(localTime, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QLatin1Char(offset < 0 ? '-' : '+') + QStringLiteral("%1:%2")
                                                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The log file's path, or an empty one when the value names no local file
// or a relative one: the file the editor shows for it.
QString localLogPath(const QString &logfile)
{
    const QString path = notificationLogFile(logfile);
    return QDir::isAbsolutePath(path) ? path : QString();
}

// Whether the value's path starts at the home folder, read as
// notificationLogFile reads it. Without an absolute HOME that folder is
// unknown, and Qt would stand the root folder in for it.
bool startsAtHome(const QString &logfile)
{
    const QUrl url(logfile, QUrl::TolerantMode);
    const QString path = url.scheme().isEmpty() ? logfile : url.toLocalFile();
    return path == QLatin1String("~") || path.startsWith(QLatin1String("~/"));
}

// Only an absolute path or a bare name: a relative path would depend on the
// program's current folder.
QString programPath(const QString &command)
{
    if (!command.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(command);
    return QDir::isAbsolutePath(command) ? command : QString();
}

QString escapedContextPart(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('='), QLatin1String("\\="));
    return TidingActions::withoutNul(text);
}

// One "name=value" per line; a backslash, newline or "=" inside a name or a
// value is escaped by a backslash, so the first bare "=" of a line ends its
// name and no value can add a line of its own. At most CommandTextLimit
// bytes: the pairs that would go past it are left out whole, so that every
// line a command reads is one that was sent.
QByteArray contextLines(const Tiding::ContextList &contexts, bool *cut)
{
    QByteArray lines;
    for (const Tiding::Context &context : contexts) {
        const QByteArray line
            = (escapedContextPart(context.first) + QLatin1Char('=') + escapedContextPart(context.second))
                  .toUtf8();
        const int separator = lines.isEmpty() ? 0 : 1;
        if (lines.size() + separator + line.size() > CommandTextLimit) {
            *cut = true;
            break;
        }
        if (separator)
            lines += '\n';
        lines += line;
    }
    return lines;
}

// text in UTF-8, at most CommandTextLimit bytes, never ending inside a character.
QByteArray cutForCommand(const QString &text, bool *cut)
{
    QByteArray bytes = TidingActions::withoutNul(text).toUtf8();
    if (bytes.size() <= CommandTextLimit)
        return bytes;
    int end = CommandTextLimit;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    *cut = true;
    return bytes;
}

bool isEventVariable(const char *entry)
{
    for (const char *name :
        { "BRELL_APPLICATION=", "BRELL_EVENT=", "BRELL_TITLE=", "BRELL_TEXT=", "BRELL_CONTEXTS=" }) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

// Pseudo files through which a write changes the running system, not a file
// (a process's name, a kernel setting): regular files to fstat all the same.
bool isKernelInterface(int fd)
{
    struct statfs fileSystem;
    if (::fstatfs(fd, &fileSystem) != 0)
        return false;
    switch (fileSystem.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
    case TRACEFS_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

// A folder in which others may create or swap names: sticky (like /tmp) or writable by all.
bool isSharedFolder(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    struct stat status;
    return ::stat(folder.constData(), &status) == 0 && (status.st_mode & (S_ISVTX | S_IWOTH));
}

} // namespace

int TidingActions::openLogFile(const QString &logPath, QString *reason)
{
    const QByteArray path = QFile::encodeName(logPath);
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const bool shared = isSharedFolder(path);
    int fd = ::open(path.constData(), flags | (shared ? O_NOFOLLOW : 0), 0666);
    int error = errno;
    if (fd < 0 && shared && error == ELOOP) {
        struct stat link;
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) {
            *reason = QStringLiteral("it is another user's link in a folder that others can write");
            return -1;
        }
        // The user's own link: in a sticky folder nobody else can swap it.
        fd = ::open(path.constData(), flags, 0666);
        error = errno;
    }
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || isKernelInterface(fd)) {
        ::close(fd);
        *reason = QStringLiteral("it is not a regular file");
        return -1;
    }
    return fd;
}

namespace {

// After a short write, the line's first part is in the file and the next
// line would be glued onto it. With nobody having appended since, the part
// is cut off again; otherwise the line is ended where it broke.
void mendTornLine(int fd, ssize_t written)
{
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat status;
    if (end >= written && ::fstat(fd, &status) == 0 && status.st_size == end
        && ::ftruncate(fd, end - written) == 0)
        return;
    if (::write(fd, "\n", 1) != 1) {
        // Nothing more to try: the warning already says the line is broken.
    }
}

// Reaps a started command whenever it ends, without keeping anyone waiting.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
}

} // namespace

QByteArray TidingActions::logLine(const TidingRecord &record, const QDateTime &localTime)
{
    const QStringList fields{isoTimeWithOffset(localTime), escapedField(record.application),
                             escapedField(record.eventId), escapedField(record.title), escapedField(record.text)};
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

void TidingActions::appendToLog(const QString &logfile, const TidingRecord &record)
{
    if (startsAtHome(logfile) && !QDir::isAbsolutePath(qEnvironmentVariable("HOME"))) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\" to \"%s\": HOME is not set to an absolute path",
            qPrintable(record.eventId), qPrintable(logfile));
        return;
    }
    const QString path = localLogPath(logfile);
    if (path.isEmpty()) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\": \"%s\" is not a local file",
            qPrintable(record.eventId), qPrintable(logfile));
        return;
    }
    appendToLogFile(path, record);
}

void TidingActions::appendToLogFile(const QString &path, const TidingRecord &record)
{
    QString reason;
    const int fd = openLogFile(path, &reason);
    if (fd < 0) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\" to %s: %s", qPrintable(record.eventId),
            qPrintable(path), qPrintable(reason));
        return;
    }
    // O_APPEND and a single write: lines of several processes never interleave.
    const QByteArray line = logLine(record, QDateTime::currentDateTime());
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    const int error = errno;
    if (written < 0) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\" to %s: %s", qPrintable(record.eventId),
            qPrintable(path), std::strerror(error));
    } else if (written != ssize_t(line.size())) {
        mendTornLine(fd, written);
        qCWarning(TIDING_LOG,
            "Cannot log the event \"%s\" to %s: only %lld of %lld bytes could be written (is the "
            "disk full?)",
            qPrintable(record.eventId), qPrintable(path), qlonglong(written), qlonglong(line.size()));
    }
    ::close(fd);
}

void TidingActions::runCommand(const QString &command, const TidingRecord &record)
{
    const QString program = programPath(command);
    if (program.isEmpty()) {
        qCWarning(TIDING_LOG, "Cannot run the command of the event \"%s\": \"%s\" is neither an absolute path nor "
                              "a program on PATH",
                  qPrintable(record.eventId), qPrintable(command));
        return;
    }
    bool titleCut = false;
    bool textCut = false;
    bool contextsCut = false;
    QByteArrayList variables;
    for (char **entry = environ; *entry; ++entry) {
        if (!isEventVariable(*entry))
            variables.append(*entry);
    }
    variables << "BRELL_APPLICATION=" + withoutNul(record.application).toUtf8()
              << "BRELL_EVENT=" + withoutNul(record.eventId).toUtf8()
              << "BRELL_TITLE=" + cutForCommand(record.title, &titleCut)
              << "BRELL_TEXT=" + cutForCommand(record.text, &textCut)
              << "BRELL_CONTEXTS=" + contextLines(record.contexts, &contextsCut);
    QStringList cut;
    if (titleCut)
        cut << QStringLiteral("title");
    if (textCut)
        cut << QStringLiteral("text");
    if (contextsCut)
        cut << QStringLiteral("contexts");
    if (!cut.isEmpty())
        qCWarning(TIDING_LOG, "The command of the event \"%s\" gets at most %d KiB of its %s",
            qPrintable(record.eventId), CommandTextLimit / 1024, qPrintable(cut.join(QLatin1String(", "))));
    std::vector<char *> environment;
    for (QByteArray &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    char *arguments[] = { path.data(), nullptr };

    // Nothing of ours but the output and error streams: not the bus, not a
    // log, not a pipe whose reader would wait for the command to end.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    // Its own session, as a detached program, and the signals as a fresh one has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.constData(), &files, &attributes, arguments, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) {
        qCWarning(TIDING_LOG, "Cannot run the command of the event \"%s\": %s: %s",
            qPrintable(record.eventId), qPrintable(program), std::strerror(error));
        return;
    }
    reapLater(pid);
}

QString TidingActions::withoutNul(const QString &text)
{
    QString written = text;
    return written.replace(QChar(0), QLatin1String("\\x00"));
}

void TidingActions::markTaskbar(QWidget *widget)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    if (!window->isActiveWindow()) {
        QApplication::alert(window);
        TidingLauncherEntry::markUrgent(window);
    }
}
