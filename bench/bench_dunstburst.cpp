// A burst of 10,000 popups to dunst under Xvfb, on a private session bus:
// the time of each 1,000 sends, how long dunst takes to have them all, the
// process's memory, the warnings, and whether every notification object ends
// once dunst closes everything. Sends must not slow down as more are shown,
// memory must stay bounded, no popup that dunst showed may be reported as a
// failure, and no object may stay behind.

#include <dunstserver.h>
#include <privatebus.h>
#include <xdgsandbox.h>

#include <notificationsettings.h>
#include <tiding.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

const int Batch = 1000;

int s_warnings = 0;
QtMessageHandler s_previous = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category && qstrncmp(context.category, "brell.", 6) == 0)
        ++s_warnings;
    s_previous(type, context, message);
}

// The resident memory of this process, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1;
}

QDBusMessage dunstCall(const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), interface, method);
    call.setArguments(arguments);
    return call;
}

// Counts the notifications dunst reports closed (its history keeps only the latest).
class ClosedCounter : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void closed(uint, uint)
    {
        ++count;
    }
};

// The popups dunst has on screen or waiting for room.
int dunstHolds()
{
    int held = 0;
    for (const char *property : { "displayedLength", "waitingLength" }) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            dunstCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                { QStringLiteral("org.dunstproject.cmd0"), QString::fromLatin1(property) }));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        held += reply.arguments().constFirst().value<QDBusVariant>().variant().toInt();
    }
    return held;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateBus bus;
    XdgSandbox sandbox;
    QApplication app(argc, argv);
    // The burst's size, 10,000 unless the first argument says otherwise.
    const int asked = QCoreApplication::arguments().value(1, QStringLiteral("10000")).toInt();
    const int Burst = qMax(Batch, asked / Batch * Batch);
    QCoreApplication::setApplicationName(QStringLiteral("brellburst"));
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QCoreApplication::applicationName()),
        "[Event/burst]\nName=Burst\nAction=Popup\n");
    DunstServer dunst;
    if (!dunst.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(dunst.errorString()));
        return 1;
    }
    s_previous = qInstallMessageHandler(countWarnings);
    ClosedCounter closed;
    QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"), &closed,
        SLOT(closed(uint, uint)));

    const double before = residentMiB();
    std::vector<QPointer<Tiding>> tidings;
    tidings.reserve(Burst);
    QElapsedTimer total;
    total.start();
    std::printf("%8s %12s %10s\n", "sent", "ms/1000", "RSS MiB");
    for (int batch = 0; batch < Burst / Batch; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Batch; ++i) {
            auto *tiding = new Tiding(QStringLiteral("burst"));
            tiding->setText(QStringLiteral("Message %1").arg(batch * Batch + i));
            tiding->sendEvent();
            tidings.emplace_back(tiding);
        }
        std::printf("%8d %12.1f %10.1f\n", (batch + 1) * Batch, timer.nsecsElapsed() / 1e6, residentMiB());
        std::fflush(stdout);
    }
    const qint64 sendMs = total.elapsed();

    // Every popup reaches dunst, and every answer reaches us, however late.
    double peak = residentMiB();
    QElapsedTimer progress;
    progress.start();
    std::printf("\n%8s %12s %10s\n", "ms", "dunst took", "RSS MiB");
    // Dunst is asked twice a second: more often, and the asking slows it down.
    QElapsedTimer lastAsked;
    lastAsked.start();
    int holds = 0;
    const bool held = QTest::qWaitFor(
        [&] {
            if (lastAsked.elapsed() < 500)
                return false;
            lastAsked.restart();
            peak = qMax(peak, residentMiB());
            holds = dunstHolds() + closed.count;
            if (progress.elapsed() >= 10000) {
                progress.restart();
                std::printf("%8lld %12d %10.1f\n", total.elapsed(), holds, residentMiB());
                std::fflush(stdout);
            }
            return holds >= Burst;
        },
        1800000);
    const qint64 heldMs = total.elapsed();
    QDBusConnection::sessionBus().call(
        dunstCall(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    QCoreApplication::processEvents();
    peak = qMax(peak, residentMiB());

    // Dunst closes them all: each report must reach its object, which ends.
    QDBusConnection::sessionBus().call(
        dunstCall(QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("NotificationCloseAll")));
    const auto left = [&tidings] {
        return std::count_if(
            tidings.begin(), tidings.end(), [](const QPointer<Tiding> &t) { return !t.isNull(); });
    };
    const bool ended = QTest::qWaitFor([&] { return left() == 0; }, 120000);
    const qint64 endMs = total.elapsed();
    QCoreApplication::processEvents();

    std::printf("\nsending %d: %lld ms; dunst took all of them: %s after %lld ms; all ended after %lld ms\n",
        Burst, sendMs, held ? "yes" : "NO", heldMs, endMs);
    std::printf("RSS MiB: before %.1f, peak %.1f, at the end %.1f\n", before, peak, residentMiB());
    std::printf("objects left: %lld; warnings: %d\n", static_cast<long long>(left()), s_warnings);
    return held && ended && s_warnings == 0 ? 0 : 2;
}

#include "bench_dunstburst.moc"
