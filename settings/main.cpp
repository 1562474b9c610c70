#include "brellsettingswindow.h"

#include <lingod.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's own texts (standard buttons) in the language of our catalogue, so
// that one window does not mix two languages.
void installQtTranslator(QTranslator *translator)
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QStringList languages = lingodLanguages();
    for (const QString &language : languages) {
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
    QCoreApplication::setApplicationName(QStringLiteral("brellsettings"));
    QGuiApplication::setApplicationDisplayName(lingod("brellconfig5", "Notification Settings").toString());
    QGuiApplication::setDesktopFileName(QStringLiteral("brellsettings"));
    // The desktop entry names the same icon.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-notification")));

    BrellSettingsWindow window;
    window.show();
    return app.exec();
}
