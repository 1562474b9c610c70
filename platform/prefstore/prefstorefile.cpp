#include "prefstorefile.h"

#include "prefstoreformat.h"

#include <lingod.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char TranslationDomain[] = "brellconfig5";

// A replacement is written to the file's name with this and six random
// letters and digits after it, and renamed over the file: a name nobody else
// gives a file, so that one left behind by a writer that died in between can
// be removed without touching what the user keeps beside the file.
const QLatin1String TemporaryInfix(".brell-save-");
constexpr int TemporaryRandomChars = 6;
const char TemporaryChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A temporary file this old is no longer being written.
constexpr qint64 StaleTemporaryAgeMs = 60 * 1000;

// Closes the descriptor it holds when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const
    {
        return m_fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it now; false, with errno, when the system reports a failed
    // write only here (as network file systems do).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

QString tooLarge()
{
    return lingod(TranslationDomain, "it is larger than %1 MiB, the most a settings file may hold")
        .subs(int(PrefstoreLargestFile >> 20))
        .toString();
}

QString cannotRead(int error)
{
    return lingod(TranslationDomain, "it cannot be read: %1").subs(prefstoreSystemError(error)).toString();
}

QString writingFailed(int error)
{
    return lingod(TranslationDomain, "writing it failed: %1").subs(prefstoreSystemError(error)).toString();
}

bool writeAll(int fd, const QByteArray &content, QString *error)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t written
            = ::pwrite(fd, content.constData() + done, size_t(content.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        // A short write is no failure: the next one tells why it stopped.
        if (written < 0) {
            *error = writingFailed(errno);
            return false;
        }
        if (written == 0) {
            *error = writingFailed(EIO);
            return false;
        }
        done += written;
    }
    return true;
}

// For a file whose owner we cannot give a new file. Room for the whole new
// content is taken before the first byte changes, so that a full disk fails
// with the old content intact.
bool rewriteInPlace(const QString &path, const QByteArray &content, QString *error)
{
    Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd() < 0) {
        *error = lingod(TranslationDomain, "it cannot be opened for writing: %1")
                     .subs(prefstoreSystemError(errno))
                     .toString();
        return false;
    }
    struct stat info;
    if (::fstat(file.fd(), &info) != 0) {
        *error = writingFailed(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = prefstoreNotRegularFile(info.st_mode);
        return false;
    }
    if (content.size() > info.st_size) {
        const int result = ::posix_fallocate(file.fd(), 0, off_t(content.size()));
        // Where the file system cannot reserve, the write itself must do.
        if (result != 0 && result != EOPNOTSUPP && result != EINVAL) {
            *error = writingFailed(result);
            return false;
        }
    }
    if (!writeAll(file.fd(), content, error))
        return false;
    if (::ftruncate(file.fd(), off_t(content.size())) != 0 || ::fdatasync(file.fd()) != 0 || !file.close()) {
        *error = writingFailed(errno);
        return false;
    }
    return true;
}

// The file a chain of links ends at, or path itself when it is no link (or
// the chain loops, which the write then reports).
QString linkTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

bool isTemporaryChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isTemporaryName(const QString &name, const QString &file)
{
    const QString prefix = file + TemporaryInfix;
    return name.size() == prefix.size() + TemporaryRandomChars && name.startsWith(prefix)
        && std::all_of(name.constBegin() + prefix.size(), name.constEnd(), isTemporaryChar);
}

// Made new (with the permissions a new file gets from the umask), beside
// path, under a name of the pattern above; -1 with *error when it cannot be.
int createTemporary(const QString &path, QString *name, QString *error)
{
    // Only a name taken already makes another try worth it.
    int reason = EEXIST;
    for (int attempt = 0; attempt < 100 && reason == EEXIST; ++attempt) {
        QString candidate = path + TemporaryInfix;
        for (int i = 0; i < TemporaryRandomChars; ++i)
            candidate += QLatin1Char(
                TemporaryChars[QRandomGenerator::global()->bounded(int(sizeof TemporaryChars) - 1)]);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        reason = errno;
    }
    *error = lingod(TranslationDomain, "no new file can be made beside it: %1")
                 .subs(prefstoreSystemError(reason))
                 .toString();
    return -1;
}

// Temporary files of a writer that died between writing and renaming.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QString file = info.fileName();
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries = info.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (isTemporaryName(entry.fileName(), file) && entry.lastModified().msecsTo(now) > StaleTemporaryAgeMs
            && !QFile::remove(entry.filePath())) {
            qCWarning(
                PREFSTORE_LOG, "cannot remove the stale temporary file %s", qUtf8Printable(entry.filePath()));
        }
    }
}

} // namespace

namespace {

// Opens the settings file at path for reading as prefstoreReadFile() says;
// -1 with *error empty when it is missing, -1 with *error set when it cannot
// be read. *size is the size it has now.
int openForReading(const QString &path, QString *error, qint64 *size, struct stat *status = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    Descriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd() < 0) {
        // Nothing there, or a file where a folder of its path should be.
        if (errno == ENOENT || errno == ENOTDIR)
            return -1;
        const int reason = errno;
        // A socket cannot be opened at all: its kind tells more than ENXIO.
        struct stat info;
        *error = ::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)
            ? prefstoreNotRegularFile(info.st_mode)
            : cannotRead(reason);
        return -1;
    }
    struct stat info;
    if (::fstat(file.fd(), &info) != 0) {
        *error = cannotRead(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = prefstoreNotRegularFile(info.st_mode);
        return -1;
    }
    if (info.st_size > PrefstoreLargestFile) {
        *error = tooLarge();
        return -1;
    }
    *size = info.st_size;
    if (status)
        *status = info;
    return file.release();
}

// Reads into buffer, of at most want bytes: their count, 0 at the end, -1
// with *error on a failure.
ssize_t readSome(int fd, char *buffer, qint64 want, QString *error)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(want));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            *error = cannotRead(errno);
            return -1;
        }
    }
}

// Has the kernel hand out the pages under a large buffer in one call,
// rather than one fault at a time as the read fills them. Only a hint.
void prefault(QByteArray *buffer)
{
#ifdef MADV_POPULATE_WRITE
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(buffer->data()) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(buffer->data()) + quintptr(buffer->size())) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(buffer)
#endif
}

} // namespace

bool prefstoreReadFile(
    const QString &path, QString *error, const std::function<void(const char *, int)> &take)
{
    error->clear();
    qint64 size = 0;
    Descriptor file(openForReading(path, error, &size));
    if (file.fd() < 0)
        return error->isEmpty();
    const std::unique_ptr<char[]> piece(new char[PrefstorePieceBytes]);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = readSome(file.fd(), piece.get(), PrefstorePieceBytes, error);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // It may grow while it is read.
        total += got;
        if (total > PrefstoreLargestFile) {
            *error = tooLarge();
            return false;
        }
        take(piece.get(), int(got));
    }
}

bool prefstoreReadFile(const QString &path, QString *error, QByteArray *content, struct stat *status)
{
    error->clear();
    content->clear();
    if (status)
        status->st_mode = 0;
    qint64 size = 0;
    Descriptor file(openForReading(path, error, &size, status));
    if (file.fd() < 0)
        return error->isEmpty();
    // Read straight into room for the size it has, and one byte more, which
    // tells without another call whether it grew.
    qint64 done = 0;
    content->resize(int(size + 1));
    prefault(content);
    for (;;) {
        if (done == content->size()) {
            if (done > PrefstoreLargestFile) {
                *error = tooLarge();
                content->clear();
                return false;
            }
            content->resize(int(qMin(done * 2, PrefstoreLargestFile + 1)));
        }
        const ssize_t got = readSome(file.fd(), content->data() + done, content->size() - done, error);
        if (got < 0) {
            content->clear();
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    content->resize(int(done));
    return true;
}

bool prefstoreReplaceFile(const QString &path, const QByteArray &content, QString *error, QString *warning)
{
    const QString target = linkTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old;
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (!exists && errno != ENOENT) {
        *error = lingod(TranslationDomain, "it cannot be looked at: %1")
                     .subs(prefstoreSystemError(errno))
                     .toString();
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        *error = prefstoreNotRegularFile(old.st_mode);
        return false;
    }
    // A file made read-only stays as it is, as in an editor.
    if (exists && ::access(targetName.constData(), W_OK) != 0) {
        *error = lingod(TranslationDomain, "it may not be written: %1")
                     .subs(prefstoreSystemError(errno))
                     .toString();
        return false;
    }
    QString temporary;
    Descriptor file(createTemporary(target, &temporary, error));
    if (file.fd() < 0)
        return false;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto discard = [&temporaryName] { ::unlink(temporaryName.constData()); };
    if (exists) {
        if (::fchmod(file.fd(), old.st_mode & 0777) != 0) {
            *error = lingod(TranslationDomain, "the new file cannot be given the old one's permissions: %1")
                         .subs(prefstoreSystemError(errno))
                         .toString();
            discard();
            return false;
        }
        const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
        if (!sameOwner && ::fchown(file.fd(), old.st_uid, old.st_gid) != 0) {
            discard();
            *warning = QStringLiteral(
                "cannot give a new file the owner of %1 (user %2, group %3): rewriting it in place")
                           .arg(target, QString::number(old.st_uid), QString::number(old.st_gid));
            return rewriteInPlace(target, content, error);
        }
    }
    if (!writeAll(file.fd(), content, error)) {
        discard();
        return false;
    }
    if (::fdatasync(file.fd()) != 0 || !file.close()) {
        *error = writingFailed(errno);
        discard();
        return false;
    }
    if (::rename(temporaryName.constData(), targetName.constData()) != 0) {
        *error = lingod(TranslationDomain, "it cannot be replaced: %1")
                     .subs(prefstoreSystemError(errno))
                     .toString();
        discard();
        return false;
    }
    removeStaleTemporaries(target);
    return true;
}

QString prefstoreSystemError(int error)
{
    switch (error) {
    case ENOSPC:
        return lingod(TranslationDomain, "the disk is full").toString();
    case EDQUOT:
        return lingod(TranslationDomain, "the disk quota is used up").toString();
    case EFBIG:
        return lingod(TranslationDomain, "the file would grow beyond the largest size allowed").toString();
    case EACCES:
    case EPERM:
        return lingod(TranslationDomain, "permission denied").toString();
    case EROFS:
        return lingod(TranslationDomain, "the file system is read-only").toString();
    case ENOENT:
        return lingod(TranslationDomain, "a folder on its path is missing").toString();
    case ENOTDIR:
        return lingod(TranslationDomain, "a part of its path is no folder").toString();
    case EISDIR:
        return lingod(TranslationDomain, "it is a folder").toString();
    case ELOOP:
        return lingod(TranslationDomain, "its path has too many links").toString();
    case ENAMETOOLONG:
        return lingod(TranslationDomain, "its name is too long").toString();
    default:
        // The C library's words, in the user's language where it has them.
        return qt_error_string(error);
    }
}

QString prefstoreNotRegularFile(uint mode)
{
    if (S_ISDIR(mode))
        return lingod(TranslationDomain, "it is a folder").toString();
    if (S_ISFIFO(mode))
        return lingod(TranslationDomain, "it is a FIFO (a named pipe), not a file").toString();
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return lingod(TranslationDomain, "it is a device, not a file").toString();
    if (S_ISSOCK(mode))
        return lingod(TranslationDomain, "it is a socket, not a file").toString();
    return lingod(TranslationDomain, "it is not a regular file").toString();
}
