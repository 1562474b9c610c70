/*
 * Resolves the text against each data location in turn; the first acceptable result ends the
 * search.
 */
#include "soundfile.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

QUrl resolveSoundFile(const QString &text)
{
    const QStringList dataLocations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dataLocation : dataLocations) {
        const QUrl url = QUrl::fromUserInput(text, dataLocation + QStringLiteral("/sounds"), QUrl::AssumeLocalFile);
        if (url.isLocalFile() && QFile::exists(url.toLocalFile()))
            return url;
        // Accepted on its form alone: nothing checks that the remote target exists.
        if (!url.isLocalFile() && url.isValid())
            return url;
    }
    return QUrl();
}
