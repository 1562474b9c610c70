#pragma once

#include <QByteArray>
#include <QString>

// Puts content in place of the settings file at path, all or nothing: the
// old file stays byte for byte unless every byte of the new one reached the
// disk. The new file keeps the old one's permission bits and owner. Where the
// owner cannot be kept (another user's file that we may write), the file is
// rewritten in place instead, once room for the new content is made, and
// *warning says so. The caller holds the file's lock. False, with the reason
// in *error, when nothing was replaced.
bool prefstoreReplaceFile(const QString &path, const QByteArray &content, QString *error, QString *warning);
