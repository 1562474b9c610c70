// A window with one menu item that opens Brell's ready-made dialog, where
// the user decides what the application's "elapsed" event does.
#include <brellconfigwidget.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Names the description file (brelltimer.brellrc) and the user's settings file.
    QCoreApplication::setApplicationName(QStringLiteral("brelltimer"));

    QMainWindow window;
    window.setWindowTitle(
        QStringLiteral("Brell timer (brellconfig %1)").arg(QStringLiteral(BRELLCONFIG_VERSION_STRING)));
    QMenu *settings = window.menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->addAction(QStringLiteral("Configure &Notifications..."), &window,
        [&window] { BrellConfigWidget::configure(&window); });
    window.resize(400, 200);
    window.show();
    return app.exec();
}
