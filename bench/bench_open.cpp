// Opening the notification configuration for applications of 100 to 100,000
// events, side by side with what it builds on, in one run so that the
// ratios hold whatever the machine:
// - the floor: reading the description file's bytes and decoding them;
// - our settings reader: loading the file, reading every key, freeing it;
// - QSettings (IniFormat) doing the same with the same file;
// - the configuration widget's phases as the user meets them: construct,
//   fill (setApplication), show until the first paint, selecting the first,
//   middle and last row, one edit, save, destroy;
// - the peak memory that one such life of the widget adds, measured in a
//   child process per size so that sizes do not inherit each other's heap.
//
// Usage: bench_open [sizes...], e.g. "bench_open 100 10000". Run it on one
// core (taskset -c 0) of a quiet machine, in a Release build.

#include "describedevents.h"
#include "paintwatch.h"

#include <brellconfigwidget.h>
#include <prefstore.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char MemoryOption[] = "--memory";

QtMessageHandler PreviousHandler = nullptr;

QString appName(int events)
{
    return QStringLiteral("bench%1").arg(events);
}

QString eventId(int i)
{
    return QStringLiteral("event%1").arg(i);
}

// Points the XDG folders into a temporary folder, so that neither the
// user's own files nor the installed ones take part. Children inherit it.
class Sandbox
{
public:
    Sandbox()
    {
        for (const char *sub : {"config", "data", "share/tidings5", "configdirs"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("share")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path("configdirs")));
    }

    bool isValid() const { return m_dir.isValid(); }

    QString path(const char *sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }

private:
    QTemporaryDir m_dir;
};

QString descriptionFile(int events)
{
    return QFile::decodeName(qgetenv("XDG_DATA_DIRS")) + QStringLiteral("/tidings5/") + appName(events)
        + QStringLiteral(".brellrc");
}

QString userFile(int events)
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QLatin1Char('/') + appName(events)
        + QStringLiteral(".brellrc");
}

bool writeDescription(int events)
{
    return writeDescribedEvents(descriptionFile(events), events);
}

struct Samples
{
    std::vector<double> ms;

    void add(qint64 ns) { ms.push_back(ns / 1e6); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

QTreeWidget *eventList(BrellConfigWidget *widget)
{
    return widget->findChild<QTreeWidget *>();
}

// The widget's phases, each ending when the list has painted what it changed.
struct WidgetPhases
{
    Samples construct, fill, firstPaint, selectFirst, selectMiddle, selectLast, edit, save, destroy;

    Samples *all[9] = {&construct, &fill, &firstPaint, &selectFirst, &selectMiddle, &selectLast, &edit,
                       &save, &destroy};
};

// One life of the widget. With alive given, the widget is left to the
// caller instead of destroyed, so that memory is measured while it lives.
bool runWidget(int events, WidgetPhases *phases, BrellConfigWidget **alive = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    auto *widget = new BrellConfigWidget(nullptr);
    phases->construct.add(timer.nsecsElapsed());

    timer.restart();
    widget->setApplication(appName(events), QString(), QString());
    phases->fill.add(timer.nsecsElapsed());

    QTreeWidget *list = eventList(widget);
    if (!list || list->topLevelItemCount() != events) {
        std::fprintf(stderr, "listed %d events instead of %d\n", list ? list->topLevelItemCount() : -1, events);
        return false;
    }
    PaintWatch watch(list->viewport());
    timer.restart();
    // At its own size, as the ready-made dialog opens it.
    widget->show();
    if (!watch.waitForPaint())
        return false;
    phases->firstPaint.add(timer.nsecsElapsed());

    // Middle, last, first: each one a change of row, whichever row focus made current.
    const std::pair<int, Samples *> selections[] = {
        {events / 2, &phases->selectMiddle}, {events - 1, &phases->selectLast}, {0, &phases->selectFirst}};
    for (const auto &selection : selections) {
        timer.restart();
        widget->selectEvent(eventId(selection.first));
        if (!watch.waitForPaint())
            return false;
        selection.second->add(timer.nsecsElapsed());
    }

    auto *popup = widget->findChild<QCheckBox *>(QStringLiteral("Popup_check"));
    if (!popup)
        return false;
    timer.restart();
    popup->click();
    if (!watch.waitForPaint())
        return false;
    phases->edit.add(timer.nsecsElapsed());

    timer.restart();
    widget->save();
    phases->save.add(timer.nsecsElapsed());

    if (alive) {
        *alive = widget;
        return true;
    }
    timer.restart();
    delete widget;
    phases->destroy.add(timer.nsecsElapsed());
    // The next run starts from the installed file alone.
    return QFile::remove(userFile(events));
}

struct ReaderTimes
{
    Samples floor, readerLoad, readerAllKeys, readerFree, qsettingsAllKeys, qsettingsFree;
};

// The least any reader does: the bytes, decoded.
qint64 readFloor(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromUtf8(file.readAll());
    const qint64 ns = timer.nsecsElapsed();
    return text.isEmpty() ? -1 : ns;
}

// Our reader as the event list opens it: the user's file (missing here)
// with the description file beneath.
int readOurs(int events, ReaderTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto *store = new Prefstore(appName(events) + QStringLiteral(".brellrc"), Prefstore::CascadeConfig,
                                QStandardPaths::GenericConfigLocation);
    store->addConfigSources({descriptionFile(events)});
    times->readerLoad.add(timer.nsecsElapsed());
    int values = 0;
    const QStringList groups = store->groupNames();
    for (const QString &name : groups) {
        const PrefstoreGroup group(store, name);
        const QStringList keys = group.keyList();
        for (const QString &key : keys)
            values += !group.readEntry(key, QString()).isNull();
    }
    times->readerAllKeys.add(timer.nsecsElapsed());
    timer.restart();
    delete store;
    times->readerFree.add(timer.nsecsElapsed());
    return values;
}

// QSettings keeps no cache of files over a few hundred keys, so every run
// reads the file again.
int readQSettings(int events, ReaderTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto *settings = new QSettings(descriptionFile(events), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads settings files as UTF-8 always.
    settings->setIniCodec("UTF-8");
#endif
    int values = 0;
    const QStringList keys = settings->allKeys();
    for (const QString &key : keys)
        values += !settings->value(key).toString().isNull();
    times->qsettingsAllKeys.add(timer.nsecsElapsed());
    timer.restart();
    delete settings;
    times->qsettingsFree.add(timer.nsecsElapsed());
    return values;
}

long procStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// In a child of its own: how far one life of the widget raises the peak
// resident size above what the process held before, in KB.
int measureMemory(int events)
{
    // The first widget loads what every later one shares (style, fonts,
    // icon theme); that is not the events' memory.
    {
        WidgetPhases warmUp;
        if (!writeDescription(3) || !runWidget(3, &warmUp)) {
            std::fprintf(stderr, "cannot open the configuration of three events\n");
            return 1;
        }
    }
    // "5" resets the peak resident size to the current one.
    std::FILE *clearRefs = std::fopen("/proc/self/clear_refs", "w");
    if (!clearRefs || std::fputs("5", clearRefs) < 0 || std::fclose(clearRefs) != 0) {
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        return 1;
    }
    const long before = procStatusKb("VmRSS");
    WidgetPhases phases;
    BrellConfigWidget *widget = nullptr;
    if (!runWidget(events, &phases, &widget))
        return 1;
    std::printf("%ld\n", procStatusKb("VmHWM") - before);
    delete widget;
    return 0;
}

long childMemoryKb(const QString &program, int events)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QString::fromLatin1(MemoryOption), QString::number(events)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLong();
}

int runsFor(int events)
{
    return events >= 100000 ? 3 : events >= 10000 ? 5 : 11;
}

void printRow(const char *label, const Samples &samples, int events)
{
    const double ms = samples.median();
    std::printf("  %-34s %10.3f ms %9.2f us/event\n", label, ms, ms * 1000.0 / events);
}

bool benchmark(const QString &program, int events)
{
    if (!writeDescription(events))
        return false;
    const int runs = runsFor(events);
    ReaderTimes reader;
    WidgetPhases phases;
    int ourValues = 0;
    int theirValues = 0;
    // Interleaved, so that a change of the machine's pace hits all alike.
    for (int run = 0; run < runs; ++run) {
        const qint64 floor = readFloor(descriptionFile(events));
        if (floor < 0)
            return false;
        reader.floor.add(floor);
        ourValues = readOurs(events, &reader);
        theirValues = readQSettings(events, &reader);
        if (!runWidget(events, &phases))
            return false;
    }
    const long memoryKb = childMemoryKb(program, events);

    // QSettings lists a translated variant as a key of its own; ours is
    // part of its key, so ours reads fewer values for the same content.
    std::printf("%d events (values read: ours %d, QSettings %d; median of %d runs)\n", events, ourValues,
                theirValues, runs);
    printRow("floor: read bytes + decode UTF-8", reader.floor, events);
    printRow("our reader: load", reader.readerLoad, events);
    printRow("our reader: load + every key", reader.readerAllKeys, events);
    printRow("our reader: free", reader.readerFree, events);
    printRow("QSettings: load + every key", reader.qsettingsAllKeys, events);
    printRow("QSettings: free", reader.qsettingsFree, events);
    const char *names[] = {"widget: construct", "widget: fill", "widget: show + first paint",
                           "widget: select first row", "widget: select middle row", "widget: select last row",
                           "widget: one edit", "widget: save", "widget: destroy"};
    for (int i = 0; i < 9; ++i)
        printRow(names[i], *phases.all[i], events);

    const double qsettings = reader.qsettingsAllKeys.median();
    const double open = phases.construct.median() + phases.fill.median() + phases.firstPaint.median();
    const double select = std::max({phases.selectFirst.median(), phases.selectMiddle.median(),
                                    phases.selectLast.median()});
    std::printf("  open (construct + fill + first paint) %8.3f ms = %5.2fx QSettings all keys\n", open,
                open / qsettings);
    std::printf("  fill                                  %8.3f ms = %5.2fx QSettings all keys\n",
                phases.fill.median(), phases.fill.median() / qsettings);
    std::printf("  our reader load                                   = %5.2fx floor\n",
                reader.readerLoad.median() / reader.floor.median());
    std::printf("  our reader every key                              = %5.2fx QSettings all keys\n",
                reader.readerAllKeys.median() / qsettings);
    std::printf("  our reader free                                   = %5.2fx QSettings free\n",
                reader.readerFree.median() / reader.qsettingsFree.median());
    std::printf("  slowest selection                     %8.3f ms\n", select);
    if (memoryKb >= 0)
        std::printf("  peak memory growth                    %8.1f MB = %5.2f KB/event\n\n", memoryKb / 1024.0,
                    double(memoryKb) / events);
    else
        std::printf("  peak memory growth: not measured\n\n");
    std::fflush(stdout);
    return true;
}

// The offscreen platform's notice on every shown window says nothing here.
void dropPlatformNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        PreviousHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool child = argc == 3 && qstrcmp(argv[1], MemoryOption) == 0;
    // The child works in its parent's sandbox.
    std::unique_ptr<Sandbox> sandbox;
    if (!child) {
        sandbox.reset(new Sandbox);
        if (!sandbox->isValid()) {
            std::fprintf(stderr, "cannot create a temporary folder\n");
            return 1;
        }
    }
    PreviousHandler = qInstallMessageHandler(dropPlatformNotices);
    QApplication app(argc, argv);
    if (child)
        return measureMemory(QByteArray(argv[2]).toInt());

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {100, 1000, 10000, 100000};
    for (const int events : sizes) {
        if (events < 1 || !benchmark(QCoreApplication::applicationFilePath(), events)) {
            std::fprintf(stderr, "benchmark of %d events failed\n", events);
            return 1;
        }
    }
    return 0;
}
