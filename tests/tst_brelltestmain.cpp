#include <menuloomwindow.h>
#include <zactioncollection.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

// Runs the exerciser's own main(), built into this test under another name,
// and quits it through its Quit action once its window is up.
int brelltestMain(int argc, char **argv);

namespace {

bool g_checked = false;

void quitOnceShown()
{
    QTimer::singleShot(0, qApp, [] {
        MenuloomWindow *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<MenuloomWindow *>(widget); candidate && candidate->isVisible())
                window = candidate;
        }
        if (!window) {
            std::fprintf(stderr, "FAIL: no visible main window\n");
            QCoreApplication::exit(2);
            return;
        }
        g_checked = QCoreApplication::applicationName() == QLatin1String("brelltest")
            && QGuiApplication::applicationDisplayName() == QLatin1String("BrellTest")
            && window->windowTitle() == QLatin1String("Test program for Brell");
        if (!g_checked)
            std::fprintf(stderr, "FAIL: names or caption: %s / %s / %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(QGuiApplication::applicationDisplayName()), qPrintable(window->windowTitle()));
        window->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(quitOnceShown)

int main(int argc, char **argv)
{
    const int exitCode = brelltestMain(argc, argv);
    std::printf("brelltest exited with %d\n", exitCode);
    if (exitCode != 0 || !g_checked)
        return 1;
    std::printf("1 passed, 0 failed\n");
    return 0;
}
