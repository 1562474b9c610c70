#include "brelltestwindow.h"
#include "icontheme.h"

#include <lingod.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's own texts (standard buttons, key names) in the language of our
// catalogue, so that one window does not mix two languages.
void installQtTranslator(QTranslator *translator)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    const QStringList languages = lingodLanguages();
    for (const QString &language : languages) {
        // Qt's catalogues carry no modifier: "de_DE@euro" is found as "qtbase_de_DE" or "qtbase_de".
        if (translator->load(QStringLiteral("qtbase_") + language.section(QLatin1Char('@'), 0, 0), folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    installQtTranslator(&qtTranslator);
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(lingod("brellconfig5", "BrellTest").toString());
    ensureIconTheme();
    // The desktop entry names the same icon.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-notification")));

    // Owned by the main-window framework, which deletes it once closed.
    auto *window = new BrellTestWindow(nullptr);
    window->show();
    return app.exec();
}
