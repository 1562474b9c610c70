/*
 * Checks the start of the exerciser as a whole process: names, caption, icon, Quit key and the
 * language of the dialog's buttons. main() prepares a sandbox with an icon theme and then calls
 * brelltestMain(), which blocks until the program quits. The checks get in through a startup
 * function that queues them for the program's own event loop. They leave their verdict in
 * g_checked, which main() reads together with the exit code.
 */
#include "xdgsandbox.h"

#include <menuloomwindow.h>
#include <zactioncollection.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

// Runs the exerciser's own main(), built into this test under another name,
// and quits it through its Quit action once its window is up. The expected
// texts follow BRELLTEST_EXPECTED_LANGUAGE ("de" or English).
int brelltestMain(int argc, char **argv);

namespace {

// Stays false if the queued checks never run or stop early, so a program that exits with 0 by
// itself still fails the test.
bool g_checked = false;

struct Expected {
    const char *caption;
    const char *quitKey;
    const char *cancel;
    const char *apply;
};

// Any value other than "de", an unset variable included, selects the English texts.
Expected expected()
{
    if (qgetenv("BRELLTEST_EXPECTED_LANGUAGE") == "de")
        return {"Testprogramm für Brell", "Strg+Q", "Abbrechen", "Anwenden"};
    return {"Test program for Brell", "Ctrl+Q", "Cancel", "Apply"};
}

// Callers write same(...) && ok, with the call first, so that later comparisons still run and
// print after an earlier one has failed.
bool same(const char *what, const QString &actual, const QString &wanted)
{
    if (actual == wanted)
        return true;
    std::fprintf(stderr, "FAIL: %s is \"%s\", not \"%s\"\n", what, qPrintable(actual), qPrintable(wanted));
    return false;
}

QDialogButtonBox *configureButtons()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            return widget->findChild<QDialogButtonBox *>();
    }
    return nullptr;
}

void quitOnceShown()
{
    // The application object is still being constructed here and has no window yet; the zero timer
    // holds the checks back until events are processed.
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
        const Expected texts = expected();
        QAction *quit = window->actionCollection()->action(QStringLiteral("file_quit"));
        bool ok = same("application name", QCoreApplication::applicationName(), QStringLiteral("brelltest"));
        ok = same("display name", QGuiApplication::applicationDisplayName(), QStringLiteral("BrellTest")) && ok;
        ok = same("caption", window->windowTitle(), QString::fromUtf8(texts.caption)) && ok;
        // Its own drawing, whatever the theme holds.
        ok = same("window icon",
                 window->windowIcon().pixmap(32, 32).isNull() ? QString() : QStringLiteral("drawn"),
                 QStringLiteral("drawn"))
            && ok;
        // NativeText gives the translated key name, "Strg+Q" in German, so this also covers the
        // translation of Qt's own texts.
        ok = same("Quit key", quit->shortcut().toString(QKeySequence::NativeText), QLatin1String(texts.quitKey))
            && ok;

        // Qt's own texts in the configuration dialog speak the program's language.
        window->findChild<QPushButton *>(QStringLiteral("b_confG"))->click();
        if (QDialogButtonBox *buttons = configureButtons()) {
            QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
            ok = same("Cancel button", cancel->text(), QString::fromUtf8(texts.cancel)) && ok;
            ok = same("Apply button", buttons->button(QDialogButtonBox::Apply)->text(),
                      QString::fromUtf8(texts.apply))
                && ok;
            cancel->click();
        } else {
            std::fprintf(stderr, "FAIL: no configuration dialog\n");
            ok = false;
        }
        // Stored before Quit is triggered, since main() reads it as soon as brelltestMain()
        // returns.
        g_checked = ok;
        quit->trigger();
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(quitOnceShown)

int main(int argc, char **argv)
{
    // The program picks its icon theme from the data folders: the sandbox's gets the system's.
    const QString oxygen = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("icons/oxygen"),
                                                  QStandardPaths::LocateDirectory);
    // Created after the theme lookup, which has to search the system's data folders and not the
    // sandbox's, and kept alive until the program has returned.
    XdgSandbox sandbox;
    QDir().mkpath(sandbox.dataDir(0) + QStringLiteral("/icons"));
    if (oxygen.isEmpty() || !QFile::link(oxygen, sandbox.dataDir(0) + QStringLiteral("/icons/oxygen"))) {
        std::fprintf(stderr, "FAIL: the oxygen icon theme is not installed\n");
        return 1;
    }

    const int exitCode = brelltestMain(argc, argv);
    std::printf("brelltest exited with %d\n", exitCode);
    if (exitCode != 0 || !g_checked)
        return 1;
    std::printf("1 passed, 0 failed\n");
    return 0;
}
