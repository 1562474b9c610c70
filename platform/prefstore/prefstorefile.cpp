#include "prefstorefile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray &content, QString *error)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t written
            = ::pwrite(fd, content.constData() + done, size_t(content.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *error = written < 0 ? systemError(errno) : QStringLiteral("nothing could be written");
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        *error = systemError(errno);
    else if (!S_ISREG(info.st_mode))
        *error = QStringLiteral("it is not a regular file");
    ok = ok && S_ISREG(info.st_mode);
    if (ok && content.size() > info.st_size) {
        const int result = ::posix_fallocate(fd, 0, off_t(content.size()));
        // Where the file system cannot reserve, the write itself must do.
        if (result != 0 && result != EOPNOTSUPP && result != EINVAL) {
            *error = systemError(result);
            ok = false;
        }
    }
    ok = ok && writeAll(fd, content, error);
    if (ok && ::ftruncate(fd, off_t(content.size())) != 0) {
        *error = systemError(errno);
        ok = false;
    }
    if (ok && ::fdatasync(fd) != 0) {
        *error = systemError(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool prefstoreReplaceFile(const QString &path, const QByteArray &content, QString *error, QString *warning)
{
    struct stat old;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    // Unbuffered, so that every failed write shows here: a buffered one that
    // fails only when the file is closed would still be renamed into place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = out.errorString();
        return false;
    }
    if (exists) {
        if (::fchmod(out.handle(), old.st_mode & 0777) != 0) {
            *error = QStringLiteral("cannot give the new file the old one's permissions: %1")
                         .arg(systemError(errno));
            out.cancelWriting();
            return false;
        }
        const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
        if (!sameOwner && ::fchown(out.handle(), old.st_uid, old.st_gid) != 0) {
            out.cancelWriting();
            *warning = QStringLiteral(
                "cannot give a new file the owner of %1 (user %2, group %3): rewriting it in place")
                           .arg(path)
                           .arg(old.st_uid)
                           .arg(old.st_gid);
            return rewriteInPlace(path, content, error);
        }
    }
    if (out.write(content) != content.size() || out.error() != QFileDevice::NoError) {
        *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}
