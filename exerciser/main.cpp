#include "brelltestwindow.h"
#include "icontheme.h"

#include <lingod.h>

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(lingod("brellconfig5", "BrellTest").toString());
    ensureIconTheme();

    // Owned by the main-window framework, which deletes it once closed.
    auto *window = new BrellTestWindow(nullptr);
    window->show();
    return app.exec();
}
