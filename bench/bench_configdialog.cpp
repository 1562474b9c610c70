// Opens the ready-made configuration dialog for applications of 100, 1,000
// and 10,000 events and prints the median time until it is shown and
// painted, and to switch from one selected row to another: what the user
// waits for.

#include <brellconfigwidget.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool writeDescription(const QString &path, int events)
{
    QByteArray content;
    for (int i = 0; i < events; ++i) {
        content += "[Event/event" + QByteArray::number(i) + "]\nName=Event number " + QByteArray::number(i)
            + "\nComment=What happens when event " + QByteArray::number(i)
            + " fires\nAction=Popup|Sound\nSound=bell.oga\nContexts=group\n\n";
    }
    // QFile::open creates no missing folders, and the temporary root starts out empty.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Takes a copy, so sorting leaves the caller's samples in run order. The vector must not be empty;
// five samples give index 2, the middle one, and an even count gives the upper of the two middle
// ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("share"))));

    std::printf("%8s %6s %12s %12s %14s\n", "events", "runs", "shown ms", "switch ms", "us per event");
    for (int events : {100, 1000, 10000}) {
        // Each size gets an application name of its own, such as bench100, and so its own
        // description file.
        const QString app = QStringLiteral("bench%1").arg(events);
        if (!writeDescription(root.filePath(QStringLiteral("share/tidings5/") + app + QStringLiteral(".brellrc")),
                              events))
            return 1;
        std::vector<double> shown, selected;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            BrellConfigWidget *widget = BrellConfigWidget::configure(nullptr, app);
            // The top-level window is what gets exposed, and deleting it at the end of the run
            // takes the widget with it.
            QWidget *dialog = widget->window();
            if (!QTest::qWaitForWindowExposed(dialog))
                return 1;
            // Handles events still pending after the exposure, so that their work counts in the
            // shown time.
            QCoreApplication::processEvents();
            shown.push_back(timer.nsecsElapsed() / 1e6);
            // Untimed: it settles a known starting row, so that the timed call is a real change of
            // row, from event50 to event33 at 100 events.
            widget->selectEvent(QStringLiteral("event%1").arg(events / 2));
            QCoreApplication::processEvents();
            timer.restart();
            widget->selectEvent(QStringLiteral("event%1").arg(events / 3));
            QCoreApplication::processEvents();
            selected.push_back(timer.nsecsElapsed() / 1e6);
            delete dialog;
        }
        const double shownMs = median(shown);
        // Milliseconds times 1000 over the event count: 50 ms for 1,000 events prints 50.00. A
        // steady figure across sizes means the cost grows linearly.
        std::printf("%8d %6zu %12.2f %12.2f %14.2f\n", events, shown.size(), shownMs, median(selected),
                    shownMs * 1000.0 / events);
    }
    return 0;
}
