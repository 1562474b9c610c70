// The settings program with many applications. First, a new process from
// before its QApplication until the window's list of applications has
// painted, beside a new process that paints a bare QListWidget given the
// same names and icons at the same size, at 200 and 2,000 applications of 20
// events each. Then keys typed into the application search among 2,000
// applications while one of 100,000 events is shown: each key's time until
// the list has painted its rows anew.
//
// Usage: bench_settings [runs]. Run it on one core (taskset -c 0) of a quiet
// machine, in a Release build, on a session bus (dbus-run-session).

#include "describedevents.h"
#include "paintwatch.h"

#include <brellapplicationcache.h>
#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <notificationsettings.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int EventsPerApplication = 20;
constexpr int ManyEvents = 100000;
const char BigApplication[] = "big";

// As applications name them: most in the theme, one that it lacks.
const char *const IconNames[]
    = { "mail-message-new", "dialog-information", "audio-volume-high", "network-wired", "no-such-icon" };

struct Listed
{
    QString name;
    QString iconName;
};

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return Spread();
    return { samples.front(), samples[samples.size() / 2], samples.back() };
}

void printSpread(const char *label, const Spread &s)
{
    std::printf("  %-44s %9.2f %9.2f %9.2f ms\n", label, s.min, s.median, s.max);
}

void printRatio(const char *label, const Spread &a, const Spread &b)
{
    std::printf("  %-44s %9.2f %9.2f %9.2f\n", label, a.min / b.min, a.median / b.median, a.max / b.max);
}

// A share folder of that many applications, as the window lists them:
// sorted by their display names, which count up.
bool writeApplications(const QString &share, int count, QVector<Listed> *listed)
{
    if (!QDir(share).mkpath(QLatin1String(NotificationFiles::DescriptionFolder)))
        return false;
    const QByteArray events = describedEvents(EventsPerApplication);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const char *icon = IconNames[i % std::size(IconNames)];
        const QByteArray global = "[Global]\nName=Application " + n + "\nName[de]=Anwendung " + n
            + "\nComment=Sends notifications of kind " + n + "\nIconName=" + icon + "\n\n";
        const QString name = QStringLiteral("app%1").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeWholeFile(
                share + QLatin1Char('/') + NotificationFiles::descriptionFileName(name), global + events))
            return false;
        const QString iconName = QIcon::hasThemeIcon(QLatin1String(icon))
            ? QLatin1String(icon)
            : QStringLiteral("application-x-executable");
        listed->append({ QStringLiteral("Application %1").arg(i), iconName });
    }
    return true;
}

void useShare(const QString &share)
{
    qputenv("XDG_DATA_DIRS", QFile::encodeName(share));
}

// Makes the program a child that starts, paints its list once, and prints
// the milliseconds since before its QApplication with the list's size. It
// is given the icon theme's folders, which its XDG_DATA_DIRS (the share
// folder alone) does not lead to, then "window", or "bare" with the file of
// its names and icons and the size.
const char PaintOption[] = "--first-paint";

int firstPaintChild(int argc, char **argv)
{
    const bool bare = argc == 7 && qstrcmp(argv[3], "bare") == 0;
    if (!bare && !(argc == 4 && qstrcmp(argv[3], "window") == 0))
        return 2;
    QByteArray given;
    if (bare) {
        // Read before the timer starts: the list is given what it shows.
        QFile file(QFile::decodeName(argv[4]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        given = file.readAll();
    }
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    // A theme of image files, as most desktops have one.
    QIcon::setThemeSearchPaths(QFile::decodeName(argv[2]).split(QLatin1Char(':')));
    QIcon::setThemeName(QStringLiteral("oxygen"));
    std::unique_ptr<QWidget> shown;
    QListWidget *list = nullptr;
    if (bare) {
        auto bareList = std::make_unique<QListWidget>();
        for (const QByteArray &line : given.split('\n')) {
            const int tab = line.indexOf('\t');
            if (tab > 0)
                new QListWidgetItem(QIcon::fromTheme(QString::fromUtf8(line.mid(tab + 1))),
                    QString::fromUtf8(line.left(tab)), bareList.get());
        }
        bareList->resize(QByteArray(argv[5]).toInt(), QByteArray(argv[6]).toInt());
        list = bareList.get();
        shown = std::move(bareList);
    } else {
        auto window = std::make_unique<BrellSettingsWindow>();
        list = window->findChild<QListWidget *>(QStringLiteral("applications"));
        shown = std::move(window);
    }
    if (!list)
        return 1;
    PaintWatch watch(list->viewport());
    shown->show();
    if (!watch.waitForPaint())
        return 1;
    std::printf("%f %d %d\n", timer.nsecsElapsed() / 1e6, list->width(), list->height());
    // The window keeps what it read for the next start once it has painted.
    if (!bare) {
        QElapsedTimer kept;
        kept.start();
        while (!QFile::exists(BrellApplicationCache::defaultPath()) && kept.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return 0;
}

// Runs a child of firstPaintChild(); false when it failed.
bool firstPaint(const QStringList &arguments, double *ms, QSize *listSize)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        QStringList { QLatin1String(PaintOption), QIcon::themeSearchPaths().join(QLatin1Char(':')) }
            + arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return false;
    *ms = fields.at(0).toDouble();
    if (listSize)
        *listSize = QSize(fields.at(1).toInt(), fields.at(2).toInt());
    return true;
}

bool benchmarkFirstPaint(const QString &root, int count, int runs)
{
    const QString share = root + QStringLiteral("/paint%1").arg(count);
    QVector<Listed> listed;
    if (!writeApplications(share, count, &listed))
        return false;
    QByteArray given;
    for (const Listed &application : qAsConst(listed))
        given += application.name.toUtf8() + '\t' + application.iconName.toUtf8() + '\n';
    const QString givenFile = share + QStringLiteral("/given");
    if (!writeWholeFile(givenFile, given))
        return false;
    useShare(share);
    // Once untimed each: the files in the system's cache, and the window's
    // list size for the bare one.
    double ms = 0;
    QSize size;
    const QStringList window { QStringLiteral("window") };
    if (!firstPaint(window, &ms, &size))
        return false;
    const QStringList bare { QStringLiteral("bare"), givenFile, QString::number(size.width()),
        QString::number(size.height()) };
    if (!firstPaint(bare, &ms, nullptr))
        return false;
    std::vector<double> windowTimes;
    std::vector<double> uncachedTimes;
    std::vector<double> bareTimes;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(BrellApplicationCache::defaultPath());
        if (!firstPaint(window, &ms, nullptr))
            return false;
        uncachedTimes.push_back(ms);
        if (!firstPaint(window, &ms, nullptr))
            return false;
        windowTimes.push_back(ms);
        if (!firstPaint(bare, &ms, nullptr))
            return false;
        bareTimes.push_back(ms);
    }
    std::printf("%d applications of %d events, a new process until its list painted "
                "(min, median, max of %d runs)\n",
        count, EventsPerApplication, runs);
    printSpread("brellsettings' window", spread(windowTimes));
    printSpread("the same without its cache (a first start)", spread(uncachedTimes));
    printSpread("bare QListWidget, same names, icons and size", spread(bareTimes));
    printRatio("window / bare list", spread(windowTimes), spread(bareTimes));
    printRatio("without its cache / bare list", spread(uncachedTimes), spread(bareTimes));
    std::fflush(stdout);
    return true;
}

int shownRows(const QListWidget *list)
{
    int shown = 0;
    for (int row = 0; row < list->count(); ++row)
        shown += !list->item(row)->isHidden();
    return shown;
}

struct Key
{
    const char *label;
    // Typed after the field was emptied; the last one is timed.
    const char *keys;
};

const Key Keys[] = {
    { "\"e\": every application (its events)", "e" },
    { "\"7\": some, by name or event", "7" },
    { "\"q\": none", "q" },
    { "\"ev\" after \"e\": narrowing", "ev" },
    { "\"77\" after \"7\": narrowing", "77" },
};

bool paintAfter(QWidget *viewport, PaintWatch *watch)
{
    // A key that hides nothing changes no pixel: a paint is asked for, so
    // that each key ends with one.
    viewport->update();
    return watch->waitForPaint();
}

bool benchmarkSearch(const QString &root, int runs)
{
    const QString share = root + QStringLiteral("/search");
    QVector<Listed> listed;
    if (!writeApplications(share, 2000, &listed))
        return false;
    if (!writeWholeFile(
            share + QLatin1Char('/') + NotificationFiles::descriptionFileName(QLatin1String(BigApplication)),
            "[Global]\nName=Big\nIconName=dialog-information\n\n" + describedEvents(ManyEvents)))
        return false;
    useShare(share);

    std::vector<double> opened;
    std::vector<double> firstKey;
    std::vector<double> whileReading;
    std::vector<std::vector<double>> keyTimes(std::size(Keys));
    std::vector<int> shown(std::size(Keys));
    for (int run = 0; run < runs; ++run) {
        BrellSettingsWindow window;
        window.show();
        auto *list = window.findChild<QListWidget *>(QStringLiteral("applications"));
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("search"));
        if (!list || !field || !QTest::qWaitForWindowExposed(&window))
            return false;
        PaintWatch watch(list->viewport());

        QElapsedTimer timer;
        timer.start();
        if (!window.openApplication(QLatin1String(BigApplication)))
            return false;
        auto *widget = window.findChild<BrellConfigWidget *>();
        auto *events = widget ? widget->findChild<QTreeWidget *>() : nullptr;
        if (!events || events->topLevelItemCount() != ManyEvents)
            return false;
        PaintWatch eventsWatch(events->viewport());
        if (!eventsWatch.waitForPaint())
            return false;
        opened.push_back(timer.nsecsElapsed() / 1e6);

        // The first key also starts reading what the search looks through;
        // it is timed, and then the reading waited for.
        field->setFocus();
        timer.restart();
        QTest::keyClick(field, 'x');
        if (!paintAfter(list->viewport(), &watch))
            return false;
        firstKey.push_back(timer.nsecsElapsed() / 1e6);
        if (QObject *reader = window.findChild<QObject *>(QStringLiteral("searchTexts"))) {
            QSignalSpy finished(reader, SIGNAL(finished()));
            if (!reader->property("finished").toBool()) {
                timer.restart();
                QTest::keyClick(field, 'y');
                if (!paintAfter(list->viewport(), &watch))
                    return false;
                whileReading.push_back(timer.nsecsElapsed() / 1e6);
            }
            if (!reader->property("finished").toBool() && !finished.wait(60000))
                return false;
        }

        for (size_t k = 0; k < std::size(Keys); ++k) {
            field->clear();
            if (!paintAfter(list->viewport(), &watch))
                return false;
            const QByteArray keys(Keys[k].keys);
            for (int i = 0; i + 1 < keys.size(); ++i)
                QTest::keyClick(field, keys.at(i));
            if (!paintAfter(list->viewport(), &watch))
                return false;
            timer.restart();
            QTest::keyClick(field, keys.back());
            if (!paintAfter(list->viewport(), &watch))
                return false;
            keyTimes[k].push_back(timer.nsecsElapsed() / 1e6);
            shown[k] = shownRows(list);
        }
    }
    std::printf("%d applications of %d events and one of %d shown, application search "
                "(min, median, max of %d runs)\n",
        int(listed.size()), EventsPerApplication, ManyEvents, runs);
    printSpread("opening the application of 100,000 events", spread(opened));
    printSpread("first key (starts reading the search texts)", spread(firstKey));
    if (!whileReading.empty())
        printSpread("a second key while they are read", spread(whileReading));
    for (size_t k = 0; k < std::size(Keys); ++k) {
        const QByteArray label = QByteArray(Keys[k].label) + ", " + QByteArray::number(shown[k]) + " shown";
        printSpread(label.constData(), spread(keyTimes[k]));
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // It works in its parent's folders.
    if (argc > 1 && qstrcmp(argv[1], PaintOption) == 0)
        return firstPaintChild(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("config")))
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("configdirs"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    QApplication app(argc, argv);
    // A theme of image files, as most desktops have one. Its folders are
    // found through XDG_DATA_DIRS, which the share folders replace: they are
    // kept as they are now, for this process and its children.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
    QIcon::setThemeName(QStringLiteral("oxygen"));

    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    for (const int count : { 200, 2000 }) {
        if (!benchmarkFirstPaint(dir.path(), count, runs)) {
            std::fprintf(stderr, "first paint of %d applications failed\n", count);
            return 1;
        }
    }
    if (!benchmarkSearch(dir.path(), runs)) {
        std::fprintf(stderr, "application search failed\n");
        return 1;
    }
    return 0;
}
