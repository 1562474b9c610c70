// A small timer: "Start" counts a few seconds down, and at the end the
// application sends its "elapsed" event through Brell, which does what the
// user chose for it in Settings > Configure Notifications (Brell's
// ready-made dialog): by default a popup and a sound.
#include <brellconfigwidget.h>
#include <brellnotification.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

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

    auto *form = new QWidget(&window);
    auto *seconds = new QSpinBox(form);
    seconds->setRange(1, 3600);
    seconds->setValue(5);
    seconds->setSuffix(QStringLiteral(" s"));
    seconds->setAccessibleName(QStringLiteral("Seconds"));
    auto *remaining = new QLabel(form);
    auto *start = new QPushButton(QStringLiteral("&Start"), form);
    auto *layout = new QVBoxLayout(form);
    layout->addWidget(seconds);
    layout->addWidget(remaining);
    layout->addWidget(start);
    window.setCentralWidget(form);

    QTimer tick;
    tick.setInterval(1000);
    int left = 0;
    QObject::connect(start, &QPushButton::clicked, &window, [&] {
        left = seconds->value();
        remaining->setText(QStringLiteral("%1 s left").arg(left));
        start->setEnabled(false);
        tick.start();
    });
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        if (--left > 0) {
            remaining->setText(QStringLiteral("%1 s left").arg(left));
            return;
        }
        tick.stop();
        remaining->setText(QStringLiteral("Time is up"));
        start->setEnabled(true);
        // The notification ends by itself once its popup has gone.
        BrellNotification::event(QStringLiteral("elapsed"),
                                 QStringLiteral("The %1 s have passed").arg(seconds->value()), &window);
    });

    window.resize(400, 200);
    window.show();
    return app.exec();
}
