#include "tidingactions.h"

#include "tidinglauncherentry.h"
#include "tidinglog.h"

#include <notificationsettings.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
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

bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// Whether someone besides the user and root may add, remove or swap names in
// the folder: everyone, or a group other than the user's own.
bool othersMayWrite(const struct stat &folder)
{
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != ::getegid());
}

QString kindOf(const struct stat &status)
{
    return S_ISLNK(status.st_mode) ? QStringLiteral("link")
        : S_ISDIR(status.st_mode)  ? QStringLiteral("folder")
                                   : QStringLiteral("file");
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens a log file by resolving its path as the system would, one name at a
// time from "/", with each folder held open while the next name is looked up
// in it: what is checked is what gets written, and nobody can swap a name in
// between. On the way, any folder that another user owns is refused, and so
// is another user's link, folder or file in a folder that others can write
// (as /tmp), where that user could point the log at any file of ours.
class LogPathWalk
{
public:
    LogPathWalk(const QByteArray &path, bool readable);
    ~LogPathWalk();
    LogPathWalk(const LogPathWalk &) = delete;
    LogPathWalk &operator=(const LogPathWalk &) = delete;

    // The file open for appending, or -1 with reason set.
    int open(QString *reason);

private:
    struct Folder
    {
        int fd;
        struct stat status;
        QByteArray name;
    };

    bool enterRoot(QString *reason);
    bool enter(int fd, const struct stat &status, const QByteArray &name, QString *reason);
    void leave();
    bool follow(int link, QString *reason);
    int openFile(const QByteArray &name, QString *reason);
    // The resolved path to name in the current folder, for warnings.
    QString where(const QByteArray &name) const;

    // As many as the system follows before it gives up with ELOOP.
    static const int MaxLinks = 40;

    std::deque<QByteArray> m_names;
    // "/" and the folders below it down to the current one.
    std::vector<Folder> m_folders;
    int m_links = 0;
    bool m_readable;
};

LogPathWalk::LogPathWalk(const QByteArray &path, bool readable)
    : m_readable(readable)
{
    for (const QByteArray &name : path.split('/')) {
        if (!name.isEmpty())
            m_names.push_back(name);
    }
    // "a/" names a folder, never a file.
    if (path.endsWith('/'))
        m_names.push_back(".");
}

LogPathWalk::~LogPathWalk()
{
    for (const Folder &folder : m_folders)
        ::close(folder.fd);
}

int LogPathWalk::open(QString *reason)
{
    if (!enterRoot(reason))
        return -1;
    while (!m_names.empty()) {
        const QByteArray name = m_names.front();
        m_names.pop_front();
        const bool last = m_names.empty();
        if (name == "." || name == "..") {
            if (name == "..")
                leave();
            if (last)
                break;
            continue;
        }
        const Folder &folder = m_folders.back();
        const int entry = ::openat(folder.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            const int error = errno;
            if (last && error == ENOENT)
                return openFile(name, reason);
            *reason = errorText(error);
            return -1;
        }
        struct stat status;
        if (::fstat(entry, &status) != 0) {
            *reason = errorText(errno);
            ::close(entry);
            return -1;
        }
        if (othersMayWrite(folder.status) && !isTrustedOwner(status.st_uid)) {
            *reason = QStringLiteral("%1 is another user's %2 in a folder that others can write")
                          .arg(where(name), kindOf(status));
            ::close(entry);
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            if (!follow(entry, reason))
                return -1;
            continue;
        }
        if (last) {
            ::close(entry);
            if (!S_ISREG(status.st_mode))
                break;
            return openFile(name, reason);
        }
        if (!enter(entry, status, name, reason))
            return -1;
    }
    *reason = QStringLiteral("it is not a regular file");
    return -1;
}

bool LogPathWalk::enterRoot(QString *reason)
{
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (root < 0 || ::fstat(root, &status) != 0) {
        *reason = errorText(errno);
        if (root >= 0)
            ::close(root);
        return false;
    }
    return enter(root, status, QByteArray(), reason);
}

// Takes fd: the walk's from here on, or closed.
bool LogPathWalk::enter(int fd, const struct stat &status, const QByteArray &name, QString *reason)
{
    if (!S_ISDIR(status.st_mode) || !isTrustedOwner(status.st_uid)) {
        *reason = S_ISDIR(status.st_mode)
            ? QStringLiteral("the folder %1 belongs to another user").arg(where(name))
            : errorText(ENOTDIR);
        ::close(fd);
        return false;
    }
    m_folders.push_back({ fd, status, name });
    return true;
}

void LogPathWalk::leave()
{
    // As the system has it, ".." at "/" is "/".
    if (m_folders.size() > 1) {
        ::close(m_folders.back().fd);
        m_folders.pop_back();
    }
}

// Puts the link's target in front of the names still to walk, read from the
// link that was checked, not again through its name, which may have been
// swapped since.
bool LogPathWalk::follow(int link, QString *reason)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", target, sizeof target);
    const int error = length < 0 ? errno : ENAMETOOLONG;
    ::close(link);
    if (length < 0 || size_t(length) == sizeof target) {
        *reason = errorText(error);
        return false;
    }
    if (++m_links > MaxLinks) {
        *reason = errorText(ELOOP);
        return false;
    }
    const QByteArray path(target, int(length));
    if (path.endsWith('/'))
        m_names.push_front(".");
    const QList<QByteArray> names = path.split('/');
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        if (!name->isEmpty())
            m_names.push_front(*name);
    }
    if (path.startsWith('/')) {
        while (m_folders.size() > 1)
            leave();
    }
    return true;
}

int LogPathWalk::openFile(const QByteArray &name, QString *reason)
{
    const Folder &folder = m_folders.back();
    const int flags = (m_readable ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    const int fd = ::openat(folder.fd, name.constData(), flags, 0666);
    if (fd < 0) {
        *reason = errorText(errno);
        return -1;
    }
    const bool shared = othersMayWrite(folder.status);
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || isKernelInterface(fd)) {
        *reason = QStringLiteral("it is not a regular file");
    } else if (shared && !isTrustedOwner(status.st_uid)) {
        // Made there by someone else since the name was looked up.
        *reason
            = QStringLiteral("%1 is another user's file in a folder that others can write").arg(where(name));
    } else if (shared && status.st_nlink > 1) {
        // Anyone may have made the other name of this file of the user's.
        *reason = QStringLiteral("%1 has other names, in a folder that others can write").arg(where(name));
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

QString LogPathWalk::where(const QByteArray &name) const
{
    QByteArray path;
    for (const Folder &folder : m_folders) {
        if (!folder.name.isEmpty())
            path += '/' + folder.name;
    }
    return QFile::decodeName(path + '/' + name);
}

} // namespace

int TidingActions::openLogFile(const QString &path, QString *reason, bool readable)
{
    return LogPathWalk(QFile::encodeName(path), readable).open(reason);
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

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Reaps one started command once it has ended: the application's event loop
// watches a descriptor of the process, so no thread waits for it however
// many commands run. The application owns it; a command still running when
// the application goes is left to the system.
class CommandReaper : public QObject
{
public:
    explicit CommandReaper(int pidfd)
        : QObject(QCoreApplication::instance())
        , m_pidfd(pidfd)
        , m_ended(pidfd, QSocketNotifier::Read)
    {
        connect(&m_ended, &QSocketNotifier::activated, this, [this] {
            m_ended.setEnabled(false);
            // By the descriptor, not the process id, which may be another's by now.
            siginfo_t ended;
            while (::waitid(P_PIDFD, id_t(m_pidfd), &ended, WEXITED | WNOHANG) < 0 && errno == EINTR) { }
            deleteLater();
        });
    }

    ~CommandReaper() override
    {
        m_ended.setEnabled(false);
        ::close(m_pidfd);
    }

private:
    int m_pidfd;
    QSocketNotifier m_ended;
};

// Without a descriptor to watch it by (another thread has just taken the
// last one), the event loop looks for the command's end now and then.
void reapWhenSeen(pid_t pid)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid] {
        pid_t reaped;
        while ((reaped = ::waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) { }
        if (reaped != 0)
            timer->deleteLater();
    });
    timer->start(1000);
}

// A command ready for exec.
struct CommandLine
{
    char *path;
    char **arguments;
    char **environment;
};

// Starts the command as a child of this process; 0 or the error.
int spawn(const CommandLine &command, pid_t *pid)
{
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
    const int error
        = posix_spawn(pid, command.path, &files, &attributes, command.arguments, command.environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return error;
}

// The child of startDetached: sets up what spawn() sets up, then starts the
// command and ends. Only calls that are safe after fork() in a program with
// threads, up to the exec; a failure goes to error.
[[noreturn]] void runDetached(const CommandLine &command, volatile int *error)
{
    struct sigaction fresh = {};
    fresh.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &fresh, nullptr);
    ::setsid();
    // Closed first: with this process out of descriptors, /dev/null needs one.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) {
        *error = errno;
        ::_exit(127);
    }
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) {
        *error = errno;
        ::_exit(127);
    }
    if (input != STDIN_FILENO)
        ::close(input);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Returns once the command runs, or has failed to.
    const pid_t child = ::vfork();
    if (child == 0) {
        ::execve(command.path, command.arguments, command.environment);
        *error = errno;
        ::_exit(127);
    }
    if (child < 0)
        *error = errno;
    ::_exit(0);
}

// Starts the command as the child of a child that ends at once, so that the
// system's reaper takes it over and nobody here waits for it: for when no
// descriptor can watch it. What fails on the way comes back through memory
// that the three processes share. 0 or the error.
int startDetached(const CommandLine &command)
{
    void *shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return errno;
    auto *error = static_cast<volatile int *>(shared);
    *error = 0;
    // No handler of this program's may run in the child before it has set them back.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t middle = ::fork();
    if (middle == 0)
        runDetached(command, error);
    int result = middle < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (middle > 0) {
        // It ends as soon as the command runs.
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) { }
        result = *error;
    }
    ::munmap(shared, sizeof(int));
    return result;
}

// Starts the command, to be reaped without anyone waiting for it; 0 or the error.
int startCommand(const CommandLine &command)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return startDetached(command);
    // Shows that the system has such descriptors, and keeps one free for the command's.
    const int reserve = pidfdOpen(::getpid());
    if (reserve < 0)
        return startDetached(command);
    pid_t pid = 0;
    const int error = spawn(command, &pid);
    int pidfd = error == 0 ? pidfdOpen(pid) : -1;
    ::close(reserve);
    if (error != 0)
        return error;
    if (pidfd < 0)
        pidfd = pidfdOpen(pid);
    if (pidfd < 0)
        reapWhenSeen(pid);
    else
        new CommandReaper(pidfd);
    return 0;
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
    // Without an absolute HOME the home folder is unknown, and Qt would
    // stand the root folder in for it.
    if (notificationLogFileStartsAtHome(logfile) && !QDir::isAbsolutePath(qEnvironmentVariable("HOME"))) {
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
    const int error = startCommand({ path.data(), arguments, environment.data() });
    if (error != 0) {
        qCWarning(TIDING_LOG, "Cannot run the command of the event \"%s\": %s: %s",
            qPrintable(record.eventId), qPrintable(program), std::strerror(error));
    }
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
