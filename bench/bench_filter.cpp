// Typing into the configuration's search field: each key's time from the
// key press until the event list has painted its new rows, at 100,000
// events unless the command line gives other sizes. One letter that every
// event holds, one digit that about half of them hold, one letter that none
// holds, a second key that narrows the first, and Escape to show all again.
//
// Usage: bench_filter [sizes...]. Run it on one core (taskset -c 0) of a
// quiet machine, in a Release build.

#include "describedevents.h"
#include "paintwatch.h"

#include <brellconfigwidget.h>
#include <notificationsettings.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// As the filter has them.
constexpr int ManyRows = 20000;
constexpr int PauseForManyRows = 150;

QString appName(int events)
{
    return QStringLiteral("filter%1").arg(events);
}

bool writeDescription(const QString &share, int events)
{
    return writeDescribedEvents(
        share + QLatin1Char('/') + NotificationFiles::descriptionFileName(appName(events)), events);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

int shownRows(const QTreeWidget *list)
{
    int shown = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        shown += !list->topLevelItem(row)->isHidden();
    return shown;
}

struct Step
{
    const char *label;
    const char *keys; // typed after clearing the field; the last key is timed
};

bool benchmark(const QString &share, int events)
{
    if (!writeDescription(share, events))
        return false;
    BrellConfigWidget widget(nullptr);
    widget.setApplication(appName(events), QString(), QString());
    auto *edit = widget.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    auto *list = widget.findChild<QTreeWidget *>();
    if (!edit || !list || list->topLevelItemCount() != events)
        return false;
    widget.show();
    PaintWatch watch(list->viewport());
    if (!watch.waitForPaint())
        return false;
    edit->setFocus();
    // The filter says when the rows match the field.
    QObject *filter = edit->findChild<QObject *>(QStringLiteral("eventFilter"));
    if (!filter)
        return false;
    QSignalSpy filtered(filter, SIGNAL(filtered()));

    const Step steps[] = {
        { "\"e\": every event shown", "e" },
        { "\"7\": about half shown", "7" },
        { "\"q\": none shown", "q" },
        { "\"77\" after \"7\": narrowing", "77" },
    };
    const int runs = 5;
    std::printf("%d events (median of %d runs; over %d events the filter waits %d ms for more keys)\n",
        events, runs, ManyRows, PauseForManyRows);
    for (const Step &step : steps) {
        std::vector<double> keyTimes;
        std::vector<double> typed;
        std::vector<double> cleared;
        int shown = 0;
        for (int run = 0; run < runs; ++run) {
            const QByteArray keys(step.keys);
            for (int i = 0; i + 1 < keys.size(); ++i) {
                const int before = filtered.count();
                QTest::keyClick(edit, keys.at(i));
                if (filtered.count() == before && !filtered.wait(30000))
                    return false;
            }
            QElapsedTimer timer;
            timer.start();
            int before = filtered.count();
            QTest::keyClick(edit, keys.back());
            keyTimes.push_back(timer.nsecsElapsed() / 1e6);
            // A search that hides nothing changes no pixel of the list: a
            // paint is asked for, so that each key ends with one.
            if (filtered.count() == before && !filtered.wait(30000))
                return false;
            list->viewport()->update();
            if (!watch.waitForPaint())
                return false;
            typed.push_back(timer.nsecsElapsed() / 1e6);
            shown = shownRows(list);

            timer.restart();
            before = filtered.count();
            QTest::keyClick(edit, Qt::Key_Escape);
            if (filtered.count() == before && !filtered.wait(30000))
                return false;
            list->viewport()->update();
            if (!watch.waitForPaint())
                return false;
            cleared.push_back(timer.nsecsElapsed() / 1e6);
            if (!edit->text().isEmpty() || shownRows(list) != events)
                return false;
        }
        std::printf("  %-28s %6d shown   key %6.3f ms   to painted list %8.3f ms   Escape %8.3f ms\n",
            step.label, shown, median(keyTimes), median(typed), median(cleared));
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid()
        || !QDir(dir.path())
                .mkpath(QStringLiteral("share/") + QLatin1String(NotificationFiles::DescriptionFolder))
        || !QDir(dir.path()).mkpath(QStringLiteral("config")))
        return 1;
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("configdirs"))));
    QApplication app(argc, argv);

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = { 100000 };
    for (const int events : sizes) {
        if (events < 1 || !benchmark(dir.filePath(QStringLiteral("share")), events)) {
            std::fprintf(stderr, "benchmark of %d events failed\n", events);
            return 1;
        }
    }
    return 0;
}
