// Opening the notification configuration for applications of 1,000 to
// 1,000,000 events, side by side with what it builds on, in one run so that
// the ratios hold whatever the machine:
// - the floor: reading the description file's bytes and decoding them;
// - our settings reader: loading the file, reading every key, freeing it;
// - QSettings (IniFormat) doing the same with the same file;
// - the configuration widget's phases as the user meets them: construct,
//   fill (setApplication), show until the first paint, selecting the first,
//   middle and last row, one edit, save, destroy;
// - the peak memory that one such life of the widget adds.
// Each of these is measured in a child process of its own, so that none
// inherits another's heap, nor waits in the allocator while it frees what
// another left (QSettings' million entries, say). The children of one run
// follow each other, run after run, and each ratio is taken within a run.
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
// Usage: bench_open [sizes...], e.g. "bench_open 1000 10000"; a size of 0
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

const char ChildOption[] = "--child";

// What a child process measures; it prints the figures on one line.
enum class Measure { Floor, Reader, QSettings, Widget, Memory };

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
        // Qt warns in every child without one.
        if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
            && QDir(m_dir.path()).mkpath(QStringLiteral("runtime"))
            && QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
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
    void addMs(double value)
    {
        ms.push_back(value);
    }
    double median() const
    {
        return sorted(0.5);
    }
    double min() const
    {
        return sorted(0);
    }
    double max() const
    {
        return sorted(1);
    }
    // The value at that fraction of the way through the sorted samples.
    double sorted(double fraction) const
    {
        std::vector<double> values = ms;
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[size_t(fraction * double(values.size() - 1) + 0.5)];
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

// The least any reader does: the bytes, decoded. In ns, or -1.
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
// with the description file beneath. The times of loading, of loading and
// reading every key, and of freeing, in ns, then the values read.
std::vector<qint64> readOurs(int events, Description kind)
{
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<Prefstore>(NotificationFiles::settingsFileName(appName(events, kind)),
        Prefstore::CascadeConfig, QStandardPaths::GenericConfigLocation);
    store->addConfigSources({ descriptionFile(events, kind) });
    const qint64 load = timer.nsecsElapsed();
    qint64 values = 0;
    const QStringList groups = store->groupNames();
    for (const QString &name : groups) {
        const PrefstoreGroup group(store.get(), name);
        const QStringList keys = group.keyList();
        for (const QString &key : keys)
            values += !group.readEntry(key, QString()).isNull();
    }
    const qint64 allKeys = timer.nsecsElapsed();
    timer.restart();
    store.reset();
    return { load, allKeys, timer.nsecsElapsed(), values };
}

// QSettings (which keeps no cache of files over a few hundred keys) the
// same way: reading every key, and freeing, in ns, then the values read.
std::vector<qint64> readQSettings(int events, Description kind)
{
    QElapsedTimer timer;
    timer.start();
    auto settings = std::make_unique<QSettings>(descriptionFile(events, kind), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads settings files as UTF-8 always.
    settings->setIniCodec("UTF-8");
#endif
    qint64 values = 0;
    const QStringList keys = settings->allKeys();
    for (const QString &key : keys)
        values += !settings->value(key).toString().isNull();
    const qint64 allKeys = timer.nsecsElapsed();
    timer.restart();
    settings.reset();
    return { allKeys, timer.nsecsElapsed(), values };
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

// The first widget loads what every later one shares (style, fonts, icon
// theme); that is not the events' time nor their memory.
bool warmUp()
{
    WidgetPhases warmUp;
    if (writeDescription(3) && runWidget(3, &warmUp))
        return true;
    std::fprintf(stderr, "cannot open the configuration of three events\n");
    return false;
}

// How far one life of the widget raises the peak resident size above what
// the process held before, in KB; -1 when it failed.
long widgetMemoryKb(int events, Description kind)
{
    if (!warmUp())
        return -1;
    // "5" resets the peak resident size to the current one.
    std::FILE *clearRefs = std::fopen("/proc/self/clear_refs", "w");
    if (!clearRefs || std::fputs("5", clearRefs) < 0 || std::fclose(clearRefs) != 0) {
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        return -1;
    }
    const long before = procStatusKb("VmRSS");
    WidgetPhases phases;
    BrellConfigWidget *widget = nullptr;
    if (!runWidget(events, &phases, &widget, kind))
        return -1;
    const long grown = procStatusKb("VmHWM") - before;
    delete widget;
    return grown;
}

// In a child: the measure's figures on one line; the exit status tells
// whether it succeeded.
int runChild(Measure measure, int events, Description kind)
{
    std::vector<qint64> figures;
    switch (measure) {
    case Measure::Floor:
        figures = { readFloor(descriptionFile(events, kind)) };
        if (figures.front() < 0)
            return 1;
        break;
    case Measure::Reader:
        figures = readOurs(events, kind);
        break;
    case Measure::QSettings:
        figures = readQSettings(events, kind);
        break;
    case Measure::Widget: {
        WidgetPhases phases;
        if (!warmUp() || !runWidget(events, &phases, nullptr, kind))
            return 1;
        for (const Samples *phase : phases.all)
            figures.push_back(qint64(phase->ms.front() * 1e6));
        break;
    }
    case Measure::Memory:
        figures = { widgetMemoryKb(events, kind) };
        if (figures.front() < 0)
            return 1;
        break;
    }
    for (const qint64 figure : figures)
        std::printf("%lld ", static_cast<long long>(figure));
    std::printf("\n");
    return 0;
}

// Runs a child of this program for the measure; its figures, or none when it failed.
std::vector<qint64> childFigures(const QString &program, Measure measure, int events, Description kind)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program,
        { QString::fromLatin1(ChildOption), QString::number(int(measure)), QString::number(events),
            QString::number(int(kind)) });
    if (!child.waitForFinished(1800000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return {};
    std::vector<qint64> figures;
    for (const QByteArray &field : child.readAllStandardOutput().simplified().split(' '))
        figures.push_back(field.toLongLong());
    return figures;
}

struct SizeTimes
{
    Samples floor, readerLoad, readerAllKeys, readerFree, qsettingsAllKeys, qsettingsFree, memoryKb;
    WidgetPhases phases;
    // Within each run.
    Samples openRatio, fillRatio, loadRatio, allKeysRatio, freeRatio;
    qint64 ourValues = 0;
    qint64 theirValues = 0;
};

// One run of every measure, each in a child of its own.
bool runOnce(const QString &program, int events, Description kind, SizeTimes *times)
{
    const std::vector<qint64> floor = childFigures(program, Measure::Floor, events, kind);
    const std::vector<qint64> ours = childFigures(program, Measure::Reader, events, kind);
    const std::vector<qint64> theirs = childFigures(program, Measure::QSettings, events, kind);
    const std::vector<qint64> widget = childFigures(program, Measure::Widget, events, kind);
    const std::vector<qint64> memory = childFigures(program, Measure::Memory, events, kind);
    if (floor.size() != 1 || ours.size() != 4 || theirs.size() != 3 || widget.size() != 9
        || memory.size() != 1)
        return false;
    times->floor.add(floor[0]);
    times->readerLoad.add(ours[0]);
    times->readerAllKeys.add(ours[1]);
    times->readerFree.add(ours[2]);
    times->ourValues = ours[3];
    times->qsettingsAllKeys.add(theirs[0]);
    times->qsettingsFree.add(theirs[1]);
    times->theirValues = theirs[2];
    for (int i = 0; i < 9; ++i)
        times->phases.all[i]->add(widget[size_t(i)]);
    times->memoryKb.addMs(double(memory[0]));

    const double qsettings = double(theirs[0]);
    times->openRatio.addMs(double(widget[0] + widget[1] + widget[2]) / qsettings);
    times->fillRatio.addMs(double(widget[1]) / qsettings);
    times->loadRatio.addMs(double(ours[0]) / double(floor[0]));
    times->allKeysRatio.addMs(double(ours[1]) / qsettings);
    times->freeRatio.addMs(double(ours[2]) / double(qMax<qint64>(1, theirs[1])));
    return true;
}

int runsFor(int events)
{
    return events >= 100000 ? 3 : events >= 10000 ? 5 : 11;
}

void printRow(const char *label, const Samples &samples, int events)
{
    std::printf("  %-34s %10.3f %10.3f %10.3f ms %9.2f us/event\n", label, samples.min(), samples.median(),
        samples.max(), samples.median() * 1000.0 / events);
}

void printRatio(const char *label, const Samples &ratios, const char *peer)
{
    std::printf(
        "  %-34s %10.2f %10.2f %10.2f x  %s\n", label, ratios.min(), ratios.median(), ratios.max(), peer);
}

bool benchmark(const QString &program, int events, Description kind)
{
    if (!writeDescription(events, kind))
        return false;
    const int runs = runsFor(events);
    SizeTimes times;
    for (int run = 0; run < runs; ++run) {
        if (!runOnce(program, events, kind, &times))
            return false;
    }

    // QSettings lists a translated variant as a key of its own; ours is
    // part of its key, so ours reads fewer values for the same content.
    std::printf("%lld events, %s file (values read: ours %lld, QSettings %lld; %d runs)\n",
        static_cast<long long>(events), kind == Description::Plain ? "plain" : "realistic",
        static_cast<long long>(times.ourValues), static_cast<long long>(times.theirValues), runs);
    std::printf("  %-34s %10s %10s %10s\n", "", "min", "median", "max");
    printRow("floor: read bytes + decode UTF-8", times.floor, events);
    printRow("our reader: load", times.readerLoad, events);
    printRow("our reader: load + every key", times.readerAllKeys, events);
    printRow("our reader: free", times.readerFree, events);
    printRow("QSettings: load + every key", times.qsettingsAllKeys, events);
    printRow("QSettings: free", times.qsettingsFree, events);
    const char *names[] = { "widget: construct", "widget: fill", "widget: show + first paint",
        "widget: select first row", "widget: select middle row", "widget: select last row",
        "widget: one edit", "widget: save", "widget: destroy" };
    for (int i = 0; i < 9; ++i)
        printRow(names[i], *times.phases.all[i], events);

    const WidgetPhases &phases = times.phases;
    const double select
        = std::max({ phases.selectFirst.median(), phases.selectMiddle.median(), phases.selectLast.median() });
    printRatio("open (construct + fill + paint)", times.openRatio, "QSettings all keys");
    printRatio("fill", times.fillRatio, "QSettings all keys");
    printRatio("our reader load", times.loadRatio, "floor");
    printRatio("our reader every key", times.allKeysRatio, "QSettings all keys");
    printRatio("our reader free", times.freeRatio, "QSettings free");
    std::printf("  %-34s %10.3f ms (median)\n", "slowest selection", select);
    std::printf("  %-34s %10.1f %10.1f %10.1f MB %9.2f KB/event\n", "peak memory growth",
        times.memoryKb.min() / 1024.0, times.memoryKb.median() / 1024.0, times.memoryKb.max() / 1024.0,
        times.memoryKb.median() / events);
    std::printf("\n");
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
    const bool child = argc == 5 && qstrcmp(argv[1], ChildOption) == 0;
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
        return runChild(Measure(QByteArray(argv[2]).toInt()), QByteArray(argv[3]).toInt(),
            Description(QByteArray(argv[4]).toInt()));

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
        sizes = { 1000, 10000, 100000, 1000000 };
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
