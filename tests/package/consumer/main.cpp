#include <brellconfigwidget.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

// Opens the ready-made dialog for an application with one event and
// reports how many events it lists, the dialog's title, the Qt it runs on
// and the library's version as its header gives it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("consumer"));
    BrellConfigWidget *widget = BrellConfigWidget::configure(nullptr, QString());
    QTimer::singleShot(0, &app, [widget] {
        std::printf("events: %d\n", widget->findChild<QTreeWidget *>()->topLevelItemCount());
        std::printf("title: %s\n", widget->window()->windowTitle().toUtf8().constData());
        std::printf("qt: %s\n", qVersion());
        std::printf("version: %s %x\n", BRELLCONFIG_VERSION_STRING, BRELLCONFIG_VERSION);
        widget->window()->close();
        QCoreApplication::quit();
    });
    return app.exec();
}
