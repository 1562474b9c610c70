#include <brellconfigwidget.h>
#include <brellnotification.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Opens the ready-made dialog for an application with one event and
// reports how many events it lists, the dialog's title, the Qt it runs on
// and the library's version as its header gives it.
int configure(QApplication &app)
{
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

// Sends the event "hello" with a text and a context, and ends with its notification.
int send(QApplication &app)
{
    auto *notification = new BrellNotification(QStringLiteral("hello"));
    notification->setText(QStringLiteral("Lunch at noon?"));
    notification->setContexts({ { QStringLiteral("group"), QStringLiteral("family") } });
    QObject::connect(notification, &BrellNotification::closed, &app, &QCoreApplication::quit);
    notification->sendEvent();
    return app.exec();
}

} // namespace

// With the argument "send", sends an event instead of opening the dialog.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("consumer"));
    if (app.arguments().value(1) == QLatin1String("send"))
        return send(app);
    return configure(app);
}
