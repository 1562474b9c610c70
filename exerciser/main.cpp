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
    // The desktop entry names the same icon; its drawing is built in for a
    // desktop without a theme that has it.
    Q_INIT_RESOURCE(brelltest);
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("brelltest"), QIcon(QStringLiteral(":/brelltest/brelltest.svg"))));

    // Owned by the main-window framework, which deletes it once closed.
    auto *window = new BrellTestWindow(nullptr);
    window->show();
    return app.exec();
}
