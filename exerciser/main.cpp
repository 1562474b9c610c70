#include "brelltestwindow.h"
#include "icontheme.h"

#include <lingod.h>
#include <terminationsignals.h>

#include <QApplication>
#include <QIcon>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TerminationSignals termination;
    QTranslator qtTranslator;
    lingodInstallQtTranslator(&qtTranslator);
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
