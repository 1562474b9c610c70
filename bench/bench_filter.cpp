// Typing into the configuration's search field, beside a bare QTreeView over
// a QSortFilterProxyModel (case-insensitive, fixed string, every column)
// holding the same titles and descriptions: each key's time from the key
// press until the list has painted its new rows, for the same keys in the
// same run. Then selecting rows near, in the middle of and far from the
// current one in a list of 1,000,000 events.
//
// Usage: bench_filter [--runs N] [--select N] [sizes...]; sizes default to
// 1,000, 20,000, 20,001 and 100,000 events, --select 0 leaves out the
// selection. Run it on one core (taskset -c 0) of a quiet machine, in a
// Release build.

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
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

QString appName(int events)
{
    return QStringLiteral("filter%1").arg(events);
}

QString eventId(int i)
{
    return QStringLiteral("event%1").arg(i);
}

bool writeDescription(const QString &share, int events)
{
    return writeDescribedEvents(
        share + QLatin1Char('/') + NotificationFiles::descriptionFileName(appName(events)), events);
}

struct Samples
{
    std::vector<double> ms;

    double at(double fraction) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[size_t(fraction * (sorted.size() - 1) + 0.5)];
    }
    double min() const
    {
        return at(0);
    }
    double median() const
    {
        return at(0.5);
    }
    double max() const
    {
        return at(1);
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Something that has a search field and a list that paints its result.
class Searched
{
public:
    virtual ~Searched() = default;
    virtual QLineEdit *edit() const = 0;
    virtual QWidget *viewport() const = 0;
    virtual int shownRows() const = 0;

    // Types key and returns when the list shows its result painted.
    bool type(int key)
    {
        return act([&] { QTest::keyClick(edit(), Qt::Key(key)); });
    }
    bool clear()
    {
        return act([&] { edit()->clear(); });
    }
    bool act(const std::function<void()> &action)
    {
        if (!changeText(action))
            return false;
        // A search that hides nothing changes no pixel of the list: a paint
        // is asked for, so that each key ends with one.
        return paint();
    }
    bool paint()
    {
        viewport()->update();
        return m_watch->waitForPaint();
    }

    void watch()
    {
        m_watch = std::make_unique<PaintWatch>(viewport());
    }

protected:
    // Changes the field's text and returns when the rows match it.
    virtual bool changeText(const std::function<void()> &action) = 0;

private:
    std::unique_ptr<PaintWatch> m_watch;
};

// The configuration widget, whose filter says when the rows match.
class Ours : public Searched
{
public:
    explicit Ours(int events)
    {
        m_widget.setApplication(appName(events), QString(), QString());
        m_edit = m_widget.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
        m_list = m_widget.findChild<QTreeWidget *>();
        QObject *filter = m_edit ? m_edit->findChild<QObject *>(QStringLiteral("eventFilter")) : nullptr;
        if (filter)
            m_filtered = std::make_unique<QSignalSpy>(filter, SIGNAL(filtered()));
    }

    bool valid(int events) const
    {
        return m_edit && m_list && m_filtered && m_list->topLevelItemCount() == events;
    }
    QWidget *widget()
    {
        return &m_widget;
    }
    QLineEdit *edit() const override
    {
        return m_edit;
    }
    QWidget *viewport() const override
    {
        return m_list->viewport();
    }
    int shownRows() const override
    {
        int shown = 0;
        for (int row = 0; row < m_list->topLevelItemCount(); ++row)
            shown += !m_list->isRowHidden(row, QModelIndex());
        return shown;
    }

protected:
    bool changeText(const std::function<void()> &action) override
    {
        const int before = m_filtered->count();
        action();
        return m_filtered->count() > before || m_filtered->wait(30000);
    }

private:
    BrellConfigWidget m_widget;
    QLineEdit *m_edit = nullptr;
    QTreeWidget *m_list = nullptr;
    std::unique_ptr<QSignalSpy> m_filtered;
};

// The peer: the same texts in a QStandardItemModel behind a proxy that the
// field filters as it changes.
class Peer : public Searched
{
public:
    explicit Peer(int events)
        : m_model(events, 2)
    {
        for (int i = 0; i < events; ++i) {
            const QString n = QString::number(i);
            m_model.setItem(i, 0, new QStandardItem(QStringLiteral("Event number ") + n));
            m_model.setItem(i, 1,
                new QStandardItem(QStringLiteral("What happens when event ") + n + QStringLiteral(" fires")));
        }
        m_proxy.setSourceModel(&m_model);
        m_proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        m_proxy.setFilterKeyColumn(-1);
        m_view.setModel(&m_proxy);
        auto *layout = new QVBoxLayout(&m_widget);
        m_edit = new QLineEdit(&m_widget);
        layout->addWidget(m_edit);
        layout->addWidget(&m_view);
        QObject::connect(
            m_edit, &QLineEdit::textChanged, &m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    }

    QWidget *widget()
    {
        return &m_widget;
    }
    QLineEdit *edit() const override
    {
        return m_edit;
    }
    QWidget *viewport() const override
    {
        return m_view.viewport();
    }
    int shownRows() const override
    {
        return m_proxy.rowCount();
    }

protected:
    bool changeText(const std::function<void()> &action) override
    {
        // The proxy filters within the change of the text.
        action();
        return true;
    }

private:
    QWidget m_widget;
    QStandardItemModel m_model;
    QSortFilterProxyModel m_proxy;
    QTreeView m_view;
    QLineEdit *m_edit = nullptr;
};

bool show(QWidget *widget, Searched *searched)
{
    widget->resize(800, 600);
    widget->show();
    searched->watch();
    return QTest::qWaitForWindowExposed(widget) && searched->paint();
}

// Typed after an empty field: every key but the last untimed.
struct Key
{
    const char *label;
    const char *before;
    int key;
};

const Key Keys[] = {
    { "one digit \"7\"", "", Qt::Key_7 },
    { "two digits \"77\"", "7", Qt::Key_7 },
    { "five digits \"12345\"", "1234", Qt::Key_5 },
    { "every row's word \"event\"", "even", Qt::Key_T },
    { "no row's letter \"q\"", "", Qt::Key_Q },
    { "emptying \"7\"", "7", Qt::Key_Backspace },
    { "emptying \"q\"", "q", Qt::Key_Backspace },
};

// The Qt key of a letter or digit.
int qtKey(char c)
{
    return c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : Qt::Key_0 + (c - '0');
}

// One key's time to the painted list, with everything before it untimed.
bool timeKey(Searched *searched, const Key &key, int events, Samples *samples, int *shown)
{
    for (const char *at = key.before; *at; ++at) {
        if (!searched->type(qtKey(*at)))
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!searched->type(key.key))
        return false;
    samples->ms.push_back(timer.nsecsElapsed() / 1e6);
    *shown = searched->shownRows();
    return (searched->edit()->text().isEmpty() || searched->clear()) && searched->shownRows() == events;
}

struct SizeResult
{
    int events;
    double worstOurs;
    double worstPeer;
};

bool benchmarkSearch(const QString &share, int events, int runs, SizeResult *result)
{
    if (!writeDescription(share, events))
        return false;
    Ours ours(events);
    Peer peer(events);
    if (!ours.valid(events) || !show(ours.widget(), &ours) || !show(peer.widget(), &peer))
        return false;

    std::printf(
        "%d events: ms from the key to the painted list, min / median / max of %d runs\n", events, runs);
    std::printf("  %-27s %8s  %26s  %26s  %6s\n", "key", "shown", "ours", "peer", "ratio");
    std::vector<double> ratios;
    result->events = events;
    result->worstOurs = 0;
    result->worstPeer = 0;
    for (const Key &key : Keys) {
        Samples oursMs, peerMs;
        int oursShown = 0, peerShown = 0;
        for (int run = 0; run < runs; ++run) {
            ours.edit()->setFocus();
            if (!timeKey(&ours, key, events, &oursMs, &oursShown))
                return false;
            peer.edit()->setFocus();
            if (!timeKey(&peer, key, events, &peerMs, &peerShown))
                return false;
        }
        if (oursShown != peerShown) {
            std::fprintf(stderr, "%s: %d rows shown, the peer shows %d\n", key.label, oursShown, peerShown);
            return false;
        }
        const double ratio = oursMs.median() / peerMs.median();
        ratios.push_back(ratio);
        result->worstOurs = std::max(result->worstOurs, oursMs.max());
        result->worstPeer = std::max(result->worstPeer, peerMs.max());
        std::printf("  %-27s %8d  %8.2f %8.2f %8.2f  %8.2f %8.2f %8.2f  %6.2f\n", key.label, oursShown,
            oursMs.min(), oursMs.median(), oursMs.max(), peerMs.min(), peerMs.median(), peerMs.max(), ratio);
    }
    std::printf("  median ratio to the peer %.2f; slowest key %.2f ms (the peer's %.2f ms)\n", median(ratios),
        result->worstOurs, result->worstPeer);
    std::fflush(stdout);
    return true;
}

// As many events as a settings file can hold at most: a title each.
bool writeShortDescription(const QString &share, int events)
{
    QByteArray content;
    for (int i = 0; i < events; ++i) {
        const QByteArray n = QByteArray::number(i);
        content += "[Event/event" + n + "]\nName=Event number " + n + "\nAction=Popup\n\n";
    }
    QFile file(share + QStringLiteral("/tidings5/") + appName(events) + QStringLiteral(".brellrc"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

bool benchmarkSelection(const QString &share, int events, int runs)
{
    if (!writeShortDescription(share, events))
        return false;
    BrellConfigWidget widget(nullptr);
    widget.setApplication(appName(events), QString(), QString());
    auto *list = widget.findChild<QTreeWidget *>();
    if (!list || list->topLevelItemCount() != events) {
        std::fprintf(
            stderr, "listed %d events instead of %d\n", list ? list->topLevelItemCount() : -1, events);
        return false;
    }
    widget.show();
    PaintWatch watch(list->viewport());
    if (!watch.waitForPaint())
        return false;
    const auto select = [&](int row, Samples *samples) {
        QElapsedTimer timer;
        timer.start();
        widget.selectEvent(eventId(row));
        if (!watch.waitForPaint())
            return false;
        samples->ms.push_back(timer.nsecsElapsed() / 1e6);
        return list->currentItem() == list->topLevelItem(row);
    };
    Samples first, near, middle, far;
    // Focus may have made the first row current already.
    if (list->currentItem() != list->topLevelItem(0) && !select(0, &first))
        return false;
    for (int run = 0; run < runs; ++run) {
        // From the first row to the next, to the middle, to the last, and back to the first.
        if (!select(1, &near) || !select(events / 2, &middle) || !select(events - 1, &far)
            || !select(0, &far))
            return false;
    }
    std::printf("selecting among %d events: ms to the painted list, min / median / max\n", events);
    std::printf("  %-32s %8.3f %8.3f %8.3f\n", "the next row", near.min(), near.median(), near.max());
    std::printf("  %-32s %8.3f %8.3f %8.3f\n", "a row half the list away", middle.min(), middle.median(),
        middle.max());
    std::printf(
        "  %-32s %8.3f %8.3f %8.3f\n", "the last row, then the first", far.min(), far.median(), far.max());
    std::fflush(stdout);
    return true;
}

// The offscreen platform's note on every window shown says nothing of the results.
void dropPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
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
    qInstallMessageHandler(dropPlatformNotes);
    QApplication app(argc, argv);

    int runs = 3;
    int selectionEvents = 1000000;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc)
            selectionEvents = QByteArray(argv[++i]).toInt();
        else
            sizes.push_back(QByteArray(argv[i]).toInt());
    }
    if (sizes.empty())
        sizes = { 1000, 20000, 20001, 100000 };
    const QString share = dir.filePath(QStringLiteral("share"));
    std::vector<SizeResult> results;
    for (const int events : sizes) {
        SizeResult result;
        if (events < 1 || !benchmarkSearch(share, events, runs, &result)) {
            std::fprintf(stderr, "search among %d events failed\n", events);
            return 1;
        }
        results.push_back(result);
    }
    // A step in the cost shows as a jump of the slowest key from one size to the next.
    for (size_t i = 1; i < results.size(); ++i) {
        std::printf("slowest key at %d events against %d: %.2f times (the peer's %.2f times)\n",
            results[i].events, results[i - 1].events, results[i].worstOurs / results[i - 1].worstOurs,
            results[i].worstPeer / results[i - 1].worstPeer);
    }
    if (selectionEvents > 0 && !benchmarkSelection(share, selectionEvents, runs)) {
        std::fprintf(stderr, "selection among %d events failed\n", selectionEvents);
        return 1;
    }
    return 0;
}
