#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct stat;

// The largest settings file read: 256 MiB, more than a description of
// 1,000,000 events in two languages. Anything larger is no settings file (a
// link to /dev/zero would otherwise fill the memory).
constexpr qint64 PrefstoreLargestFile = qint64(256) << 20;

// The pieces prefstoreReadFile() hands on: a mebibyte each, but the last.
constexpr int PrefstorePieceBytes = 1024 * 1024;

// Reads the settings file at path a piece at a time, handing each to take.
// It is opened as a daemon that trusts no file opens one: without blocking
// (a FIFO would wait for a writer forever), never as the controlling
// terminal, closed on exec; and it is read only when it is a regular file
// of at most PrefstoreLargestFile bytes. A missing file has no pieces. False,
// with the reason in the user's language in *error, when it cannot be read.
bool prefstoreReadFile(
    const QString &path, QString *error, const std::function<void(const char *, int)> &take);
// The same, reading the whole file into *content at once (empty when it is
// missing, or cannot be read): no piece is copied on its way. With status,
// the file's status as it was opened, before any byte was read; its
// st_mode is 0 when there was no file to open.
bool prefstoreReadFile(const QString &path, QString *error, QByteArray *content, struct stat *status = nullptr);

// Puts content in place of the settings file at path, all or nothing: the
// old file stays byte for byte unless every byte of the new one reached the
// disk. A link is followed, and the file it points at replaced. Only a
// regular file is replaced. The new file keeps the old one's permission bits
// and owner. Where the owner cannot be kept (another user's file that we may
// write), the file is rewritten in place instead, once room for the new
// content is made, and *warning says so. The caller holds the file's lock.
// False, with the reason in the user's language in *error, when nothing was
// replaced. After a replacement, temporary files that an earlier writer left
// behind are removed (only those named as this function names its own).
bool prefstoreReplaceFile(const QString &path, const QByteArray &content, QString *error, QString *warning);

// Why a system call failed, in the user's language: words of our own where
// the user can act on them (a full disk says so), the system's otherwise.
QString prefstoreSystemError(int error);
// Why a file of this mode (st_mode) cannot serve as a settings or lock file:
// it is a folder, a FIFO, a device, ...
QString prefstoreNotRegularFile(uint mode);
