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
// Each size is opened twice: with the plain file (every event with a title
// and a description in two languages), and with a realistic one that adds
// what applications install besides: a fifth of the events configurable per
// context, each with installed defaults for one context.
//
// Then the operations that go through the whole list (disable all sounds,
// revert, the saves after them, a save after one edit, destroying the
// widget) at 20,000 and 100,000 events of the realistic file, with a user's
// file that holds every event, and how their cost per event grows.
//
// Usage: bench_open [sizes...], e.g. "bench_open 100 10000"; a size of 0
// skips the whole-list operations. Run it on one core (taskset -c 0) of a
// quiet machine, in a Release build.

#include "describedevents.h"
#include "paintwatch.h"

#include <brellconfigwidget.h>
#include <notificationsettings.h>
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

// The plain file, or the realistic one with contexts.
enum class Description { Plain, Realistic };

QString appName(int events, Description kind = Description::Plain)
{
    return (kind == Description::Plain ? QStringLiteral("bench%1") : QStringLiteral("benchreal%1"))
        .arg(events);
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
        for (const char *sub : { "config", "data", "share", "configdirs" })
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QDir(path("share")).mkpath(QLatin1String(NotificationFiles::DescriptionFolder));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("share")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path("configdirs")));
    }

    bool isValid() const
    {
        return m_dir.isValid();
    }

    QString path(const char *sub) const
    {
        return m_dir.filePath(QString::fromLatin1(sub));
    }

private:
    QTemporaryDir m_dir;
};

QString descriptionFile(int events, Description kind = Description::Plain)
{
    return QFile::decodeName(qgetenv("XDG_DATA_DIRS")) + QLatin1Char('/')
        + NotificationFiles::descriptionFileName(appName(events, kind));
}

QString userFile(int events, Description kind = Description::Plain)
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QLatin1Char('/')
        + NotificationFiles::settingsFileName(appName(events, kind));
}

bool writeDescription(int events, Description kind = Description::Plain)
{
    return writeDescribedEvents(descriptionFile(events, kind), events, kind == Description::Realistic);
}

// A user who chose something for every event: a sound-less popup, and a
// log for the events with contexts.
bool writeUserFile(int events, Description kind)
{
    QByteArray content;
    for (int i = 0; i < events; ++i) {
        const QByteArray n = QByteArray::number(i);
        content += "[Event/event" + n + "]\nAction=Popup|Sound|Logfile\nLogfile=/tmp/brell-bench.log\n\n";
    }
    QFile file(userFile(events, kind));
    // Closing would drop a failed write of what is still buffered.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

struct Samples
{
    std::vector<double> ms;

    void add(qint64 ns)
    {
        ms.push_back(ns / 1e6);
    }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    // Runs the timed part and adds its time.
    template<typename F> auto timed(F f)
    {
        QElapsedTimer timer;
        timer.start();
        auto result = f();
        add(timer.nsecsElapsed());
        return result;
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

    Samples *all[9] = { &construct, &fill, &firstPaint, &selectFirst, &selectMiddle, &selectLast, &edit,
        &save, &destroy };
};

// One life of the widget. With alive given, the widget is left to the
// caller instead of destroyed, so that memory is measured while it lives.
bool runWidget(int events, WidgetPhases *phases, BrellConfigWidget **alive = nullptr,
    Description kind = Description::Plain)
{
    QElapsedTimer timer;
    timer.start();
    auto *widget = new BrellConfigWidget(nullptr);
    phases->construct.add(timer.nsecsElapsed());

    timer.restart();
    widget->setApplication(appName(events, kind), QString(), QString());
    phases->fill.add(timer.nsecsElapsed());

    QTreeWidget *list = eventList(widget);
    if (!list || list->topLevelItemCount() != events) {
        std::fprintf(
            stderr, "listed %d events instead of %d\n", list ? list->topLevelItemCount() : -1, events);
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
    const std::pair<int, Samples *> selections[] = { { events / 2, &phases->selectMiddle },
        { events - 1, &phases->selectLast }, { 0, &phases->selectFirst } };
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
    return QFile::remove(userFile(events, kind));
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
int readOurs(int events, Description kind, ReaderTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<Prefstore>(NotificationFiles::settingsFileName(appName(events, kind)),
        Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation);
    store->addConfigSources({ descriptionFile(events, kind) });
    times->readerLoad.add(timer.nsecsElapsed());
    int values = 0;
    const QStringList groups = store->groupNames();
    for (const QString &name : groups) {
        const PrefstoreGroup group(store.get(), name);
        const QStringList keys = group.keyList();
        for (const QString &key : keys)
            values += !group.readEntry(key, QString()).isNull();
    }
    times->readerAllKeys.add(timer.nsecsElapsed());
    timer.restart();
    store.reset();
    times->readerFree.add(timer.nsecsElapsed());
    return values;
}

// QSettings keeps no cache of files over a few hundred keys, so every run
// reads the file again.
int readQSettings(int events, Description kind, ReaderTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto settings = std::make_unique<QSettings>(descriptionFile(events, kind), QSettings::IniFormat);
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
    settings.reset();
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
int measureMemory(int events, Description kind)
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
    if (!runWidget(events, &phases, &widget, kind))
        return 1;
    std::printf("%ld\n", procStatusKb("VmHWM") - before);
    delete widget;
    return 0;
}

long childMemoryKb(const QString &program, int events, Description kind)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        program, { QString::fromLatin1(MemoryOption), QString::number(events), QString::number(int(kind)) });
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

bool benchmark(const QString &program, int events, Description kind)
{
    if (!writeDescription(events, kind))
        return false;
    const int runs = runsFor(events);
    ReaderTimes reader;
    WidgetPhases phases;
    int ourValues = 0;
    int theirValues = 0;
    // Interleaved, so that a change of the machine's pace hits all alike.
    for (int run = 0; run < runs; ++run) {
        const qint64 floor = readFloor(descriptionFile(events, kind));
        if (floor < 0)
            return false;
        reader.floor.add(floor);
        ourValues = readOurs(events, kind, &reader);
        theirValues = readQSettings(events, kind, &reader);
        if (!runWidget(events, &phases, nullptr, kind))
            return false;
    }
    const long memoryKb = childMemoryKb(program, events, kind);

    // QSettings lists a translated variant as a key of its own; ours is
    // part of its key, so ours reads fewer values for the same content.
    std::printf("%d events, %s file (values read: ours %d, QSettings %d; median of %d runs)\n", events,
        kind == Description::Plain ? "plain" : "realistic", ourValues, theirValues, runs);
    printRow("floor: read bytes + decode UTF-8", reader.floor, events);
    printRow("our reader: load", reader.readerLoad, events);
    printRow("our reader: load + every key", reader.readerAllKeys, events);
    printRow("our reader: free", reader.readerFree, events);
    printRow("QSettings: load + every key", reader.qsettingsAllKeys, events);
    printRow("QSettings: free", reader.qsettingsFree, events);
    const char *names[] = { "widget: construct", "widget: fill", "widget: show + first paint",
        "widget: select first row", "widget: select middle row", "widget: select last row",
        "widget: one edit", "widget: save", "widget: destroy" };
    for (int i = 0; i < 9; ++i)
        printRow(names[i], *phases.all[i], events);

    const double qsettings = reader.qsettingsAllKeys.median();
    const double open = phases.construct.median() + phases.fill.median() + phases.firstPaint.median();
    const double select
        = std::max({ phases.selectFirst.median(), phases.selectMiddle.median(), phases.selectLast.median() });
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
        std::printf("  peak memory growth                    %8.1f MB = %5.2f KB/event\n\n",
            memoryKb / 1024.0, double(memoryKb) / events);
    else
        std::printf("  peak memory growth: not measured\n\n");
    std::fflush(stdout);
    return true;
}

// The operations that go through every row, on a widget shown with the
// realistic file of this many events and a user's file naming each.
struct WholeListTimes
{
    Samples disableSounds, saveAfterDisable, revert, saveAfterRevert, saveAfterEdit, destroy;

    static constexpr int Count = 6;
    Samples *all[Count]
        = { &disableSounds, &saveAfterDisable, &revert, &saveAfterRevert, &saveAfterEdit, &destroy };
    static constexpr const char *Names[Count] = { "disable all sounds", "save after it", "revert to defaults",
        "save after it", "save after one edit", "destroy" };
};

BrellConfigWidget *openShown(int events, PaintWatch **watch)
{
    auto *widget = new BrellConfigWidget(nullptr);
    widget->setApplication(appName(events, Description::Realistic), QString(), QString());
    *watch = new PaintWatch(eventList(widget)->viewport());
    widget->show();
    if (!(*watch)->waitForPaint()) {
        delete widget;
        return nullptr;
    }
    return widget;
}

bool runWholeList(int events, WholeListTimes *times)
{
    const Description kind = Description::Realistic;
    if (!writeUserFile(events, kind))
        return false;
    PaintWatch *watch = nullptr;
    BrellConfigWidget *widget = openShown(events, &watch);
    if (!widget)
        return false;
    // Each ends when the list has painted its change.
    if (!times->disableSounds.timed([&] {
            widget->disableAllSounds();
            return watch->waitForPaint();
        }))
        return false;
    if (!times->saveAfterDisable.timed([&] { return widget->save(); }))
        return false;
    if (!times->revert.timed([&] {
            widget->revertToDefaults();
            return watch->waitForPaint();
        }))
        return false;
    if (!times->saveAfterRevert.timed([&] { return widget->save(); }))
        return false;
    delete watch;
    delete widget;

    // One edit in a fresh widget over the user's file of every event.
    if (!writeUserFile(events, kind))
        return false;
    widget = openShown(events, &watch);
    auto *popup = widget ? widget->findChild<QCheckBox *>(QStringLiteral("Popup_check")) : nullptr;
    if (!popup)
        return false;
    widget->selectEvent(eventId(events / 2));
    popup->click();
    if (!times->saveAfterEdit.timed([&] { return widget->save(); }))
        return false;
    delete watch;
    times->destroy.timed([&] {
        delete widget;
        return true;
    });
    return QFile::remove(userFile(events, kind));
}

bool benchmarkWholeList()
{
    const int sizes[] = { 20000, 100000 };
    const int runs = 3;
    WholeListTimes times[2];
    for (int s = 0; s < 2; ++s) {
        if (!writeDescription(sizes[s], Description::Realistic))
            return false;
        for (int run = 0; run < runs; ++run) {
            if (!runWholeList(sizes[s], &times[s]))
                return false;
        }
    }
    std::printf(
        "whole-list operations, realistic file with a user's file of every event (median of %d runs)\n",
        runs);
    std::printf(
        "  %-22s %12s %12s %12s %12s %8s\n", "", "20,000 ms", "us/event", "100,000 ms", "us/event", "growth");
    for (int i = 0; i < WholeListTimes::Count; ++i) {
        const double small = times[0].all[i]->median();
        const double large = times[1].all[i]->median();
        std::printf("  %-22s %12.3f %12.3f %12.3f %12.3f %7.2fx\n", WholeListTimes::Names[i], small,
            small * 1000.0 / sizes[0], large, large * 1000.0 / sizes[1],
            (large / sizes[1]) / (small / sizes[0]));
    }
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
    const bool child = argc == 4 && qstrcmp(argv[1], MemoryOption) == 0;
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
        return measureMemory(QByteArray(argv[2]).toInt(), Description(QByteArray(argv[3]).toInt()));

    std::vector<int> sizes;
    bool wholeList = true;
    for (int i = 1; i < argc; ++i) {
        const int events = QByteArray(argv[i]).toInt();
        if (events == 0)
            wholeList = false;
        else
            sizes.push_back(events);
    }
    if (sizes.empty() && wholeList)
        sizes = { 100, 1000, 10000, 100000 };
    for (const int events : sizes) {
        for (const Description kind : { Description::Plain, Description::Realistic }) {
            if (events < 1 || !benchmark(QCoreApplication::applicationFilePath(), events, kind)) {
                std::fprintf(stderr, "benchmark of %d events failed\n", events);
                return 1;
            }
        }
    }
    if (wholeList && !benchmarkWholeList()) {
        std::fprintf(stderr, "benchmark of the whole-list operations failed\n");
        return 1;
    }
    return 0;
}
