#pragma once

#include <QString>

// What a notification says aloud, from its event's "TTS" value: "%s" or "%m"
// the text, "%e" the title, empty the text; any other value is said as it
// stands, with "%e" (the title), "%a" (the application's display name) and
// "%m" (the text) replaced in one pass, so a "%e" inside the text stays as it
// is. A rich text is said as its plain text (which takes a QGuiApplication).
QString speechText(
    const QString &ttsValue, const QString &title, const QString &appDisplayName, const QString &text);
