/*
 * Scans the value once from left to right and adds each replacement straight to the result, so
 * replaced text is not scanned again. An empty value, "%s", "%m" and "%e" are answered before the
 * scan.
 */
#include "speechtext.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

QString plainText(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace

QString speechText(
    const QString &ttsValue, const QString &title, const QString &appDisplayName, const QString &text)
{
    if (ttsValue.isEmpty() || ttsValue == QLatin1String("%s") || ttsValue == QLatin1String("%m"))
        return plainText(text);
    if (ttsValue == QLatin1String("%e"))
        return title;

    QString result;
    result.reserve(ttsValue.size());
    for (int i = 0; i < ttsValue.size(); ++i) {
        const QChar c = ttsValue.at(i);
        // A '%' at the very end pairs with a null QChar, matches nothing and is copied.
        const QChar next = i + 1 < ttsValue.size() ? ttsValue.at(i + 1) : QChar();
        if (c == QLatin1Char('%') && next == QLatin1Char('e')) {
            result += title;
        } else if (c == QLatin1Char('%') && next == QLatin1Char('a')) {
            result += appDisplayName;
        } else if (c == QLatin1Char('%') && next == QLatin1Char('m')) {
            result += plainText(text);
        } else {
            result += c;
            continue;
        }
        // Skips the placeholder's letter: for "%e!" the scan goes from 0 to 2.
        ++i;
    }
    return result;
}
