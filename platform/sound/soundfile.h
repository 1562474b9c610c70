#pragma once

#include <QUrl>

class QString;

// Where a "Sound" text points: a path, a URL, or a bare name looked up in the
// "sounds" folder of every generic data location, the user's own first.
// A local file that exists, or a valid non-local URL; empty when the text
// names nothing that can be found.
QUrl resolveSoundFile(const QString &text);
