#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A write of a key's plain value, or (value null) a revert of the key.
struct PrefstoreChange
{
    QString group;
    QString key;
    QString value;
};

// The content with the changes made, and every other line byte for byte as
// it was: comments, blank lines, lines that are no entry, bytes that are no
// UTF-8, line breaks, and the order of everything. A written key's first
// line is replaced where it stands and its other lines (translated variants
// included) go; a reverted key's lines go; a new key goes at the end of its
// group and a new group at the end of the content. A group left with
// nothing but blank lines loses its header too.
QByteArray prefstoreRewrite(const QByteArray &content, const QVector<PrefstoreChange> &changes);
