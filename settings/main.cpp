/*
 * Runs either a command or the settings window and returns the exit code of the one that ran. The
 * raw arguments decide, since the kind of application object must be chosen before one is created.
 */
#include "brellsettingscommand.h"
#include "brellsettingsicons.h"
#include "brellsettingswindow.h"

#include <lingod.h>
#include <terminationsignals.h>

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv)
{
    // Scripts and key bindings: no window, so no display.
    if (brellSettingsCommandWanted(argc, argv)) {
        QCoreApplication app(argc, argv);
        return runBrellSettingsCommand(app);
    }
    QApplication app(argc, argv);
    TerminationSignals termination;
    QTranslator qtTranslator;
    lingodInstallQtTranslator(&qtTranslator);
    QCoreApplication::setApplicationName(QStringLiteral("brellsettings"));
    QGuiApplication::setApplicationDisplayName(lingod("brellconfig5", "Notification Settings").toString());
    QGuiApplication::setDesktopFileName(QStringLiteral("brellsettings"));
    // The desktop entry names the same icon.
    QApplication::setWindowIcon(brellSettingsIcon(QStringLiteral("brellsettings")));

    // Declared after the application object, so it is destroyed first; widgets must not outlive
    // their QApplication.
    BrellSettingsWindow window;
    window.show();
    return app.exec();
}
