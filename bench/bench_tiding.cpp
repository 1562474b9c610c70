// Times Tiding::sendEvent for applications with 100, 1,000 and 10,000
// events: the first send, which reads the application's files, and the
// median of later sends of events spread over the whole file, which use the
// settings kept from the first. Later sends must not grow with the number of
// events. The events' action (a taskbar mark, with no window tied) does
// nothing itself, so the figures are those of finding the event's settings.
//
// Then a popup's delivery to a real notification server (dunst on an Xvfb
// display of its own, on a private session bus), interleaved with its peers
// in one run: sendEvent() until the server's answer, libnotify's
// notify_notification_show(), a bare Notify call through QDBusInterface,
// and the same call made asynchronously, its answer awaited in the event
// loop. The blocking peers wait inside the call; a GUI thread that must
// not wait on a peer can do no better than the asynchronous one.

// GLib's headers name members "signals": before Qt's keywords exist.
#include <libnotify/notify.h>

#include <dunstserver.h>
#include <notificationsettings.h>
#include <privatebus.h>
#include <tiding.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool writeDescription(const QString &path, int count)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (int i = 0; i < count; ++i) {
        out << "[Event/event" << i << "]\nName=Event number " << i << "\nComment=What happens when event "
            << i << " fires\nContexts=account\nAction=Taskbar\nSound=message-new-instant.oga\n\n"
            << "[Event/event" << i << "/account/work]\nAction=Taskbar\n\n";
    }
    out.flush();
    // Closing would drop a failed write of what is still buffered.
    return file.flush() && file.error() == QFile::NoError;
}

double sendMilliseconds(const QString &eventId)
{
    auto *tiding = new Tiding(eventId);
    tiding->setText(QStringLiteral("benchmark"));
    tiding->setContexts({ { QStringLiteral("account"), QStringLiteral("home") },
        { QStringLiteral("account"), QStringLiteral("work") } });
    QElapsedTimer timer;
    timer.start();
    tiding->sendEvent();
    return timer.nsecsElapsed() / 1e6;
}

bool writePopupDescription(const QString &path)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write("[Event/popup]\nName=Message received\nName[de]=Nachricht erhalten\nAction=Popup\n")
        > 0;
}

struct Samples
{
    std::vector<double> us;

    double at(double fraction) const
    {
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(fraction * sorted.size()))];
    }
    double median() const
    {
        return at(0.5);
    }
};

const char Summary[] = "Message received";
const char Body[] = "Lunch?";

// sendEvent() alone, and until the server's answer reached the Tiding.
bool sendPopup(Samples *alone, Samples *answered)
{
    auto *tiding = new Tiding(QStringLiteral("popup"));
    tiding->setText(QLatin1String(Body));
    QElapsedTimer timer;
    timer.start();
    tiding->sendEvent();
    alone->us.push_back(timer.nsecsElapsed() / 1e3);
    // The call goes out once delivery has reached the bus and knows the
    // server; until then the Tiding waits its turn.
    QDBusPendingCallWatcher *pending = nullptr;
    while (!(pending = tiding->findChild<QDBusPendingCallWatcher *>())) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    bool done = false;
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    answered->us.push_back(timer.nsecsElapsed() / 1e3);
    // Not timed: the server takes it down and the Tiding goes.
    tiding->close();
    return true;
}

bool showWithLibnotify(Samples *samples)
{
    NotifyNotification *notification = notify_notification_new(Summary, Body, nullptr);
    GError *error = nullptr;
    QElapsedTimer timer;
    timer.start();
    const bool shown = notify_notification_show(notification, &error);
    samples->us.push_back(timer.nsecsElapsed() / 1e3);
    if (!shown) {
        std::fprintf(stderr, "libnotify: %s\n", error ? error->message : "no answer");
        g_clear_error(&error);
    } else {
        notify_notification_close(notification, nullptr);
    }
    g_object_unref(notification);
    return shown;
}

bool callNotify(QDBusInterface *server, Samples *samples)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QCoreApplication::applicationName());
    QElapsedTimer timer;
    timer.start();
    const QDBusReply<uint> reply = server->call(QStringLiteral("Notify"), QCoreApplication::applicationName(),
        0u, QString(), QLatin1String(Summary), QLatin1String(Body), QStringList(), hints, -1);
    samples->us.push_back(timer.nsecsElapsed() / 1e3);
    if (!reply.isValid())
        return false;
    server->call(QDBus::NoBlock, QStringLiteral("CloseNotification"), reply.value());
    return true;
}

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        method);
}

// The raw call's message, as callNotify() sends it.
QDBusMessage notifyCall()
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QCoreApplication::applicationName());
    QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << 0u << QString() << QString::fromLatin1(Summary)
         << QString::fromLatin1(Body) << QStringList() << hints << -1;
    return call;
}

bool callNotifyAsynchronously(Samples *samples)
{
    QElapsedTimer timer;
    timer.start();
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(notifyCall()));
    bool done = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    samples->us.push_back(timer.nsecsElapsed() / 1e3);
    const QDBusPendingReply<uint> reply = watcher;
    if (!reply.isValid())
        return false;
    QDBusConnection::sessionBus().send(
        notificationsCall(QStringLiteral("CloseNotification")) << reply.value());
    return true;
}

struct Peers
{
    const Samples &libnotify, &raw, &asynchronous;
};

void printDelivery(const char *label, const Samples &samples, const Peers &peers)
{
    std::printf("  %-30s %9.1f %9.1f %9.1f %9.2fx %9.2fx %9.2fx\n", label, samples.at(0), samples.median(),
        samples.at(0.9), samples.median() / peers.libnotify.median(), samples.median() / peers.raw.median(),
        samples.median() / peers.asynchronous.median());
}

bool benchmarkDelivery(const QString &dataFolder)
{
    DunstServer dunst;
    if (!dunst.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(dunst.errorString()));
        return false;
    }
    const QString application = QStringLiteral("brellbenchpopup");
    if (!writePopupDescription(
            dataFolder + QLatin1Char('/') + NotificationFiles::descriptionFileName(application)))
        return false;
    QCoreApplication::setApplicationName(application);
    if (!notify_init(application.toUtf8().constData()))
        return false;
    QDBusInterface server(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"));
    if (!server.isValid())
        return false;

    Samples alone, answered, libnotify, raw, asynchronous;
    // The first of each reads files and makes connections: not counted.
    const int warmUp = 5;
    const int sends = 300;
    // Each send meets a server with nothing on screen, so that none waits for
    // the drawing or taking down of the one before; the order turns, so that
    // none always follows the same peer.
    auto settle = [&dunst] {
        QElapsedTimer waited;
        waited.start();
        while (dunst.displayedCount() != 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents();
    };
    for (int i = 0; i < warmUp + sends; ++i) {
        for (int peer = 0; peer < 4; ++peer) {
            settle();
            const int which = (i + peer) % 4;
            const bool sent = which == 0 ? sendPopup(&alone, &answered)
                : which == 1             ? showWithLibnotify(&libnotify)
                : which == 2             ? callNotify(&server, &raw)
                                         : callNotifyAsynchronously(&asynchronous);
            if (!sent)
                return false;
        }
    }
    for (Samples *samples : { &alone, &answered, &libnotify, &raw, &asynchronous })
        samples->us.erase(samples->us.begin(), samples->us.begin() + warmUp);
    notify_uninit();
    std::printf("\npopup to dunst, %d sends each (us)     min    median       p90   /libnotify   /raw call "
                "/async call\n",
        sends);
    const Peers peers { libnotify, raw, asynchronous };
    printDelivery("sendEvent() until the answer", answered, peers);
    printDelivery("sendEvent() alone", alone, peers);
    printDelivery("libnotify show", libnotify, peers);
    printDelivery("raw QDBusInterface Notify", raw, peers);
    printDelivery("raw asynchronous Notify", asynchronous, peers);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // Neither the user's own files nor the installed ones take part.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("configdirs"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("share"))));
    // Before anything connects to the bus: dunst takes the server's name on it.
    PrivateBus bus;
    QApplication app(argc, argv);

    const int laterSends = 2000;
    std::printf("%8s %14s %16s %16s\n", "events", "first send ms", "later median us", "later p99 us");
    for (const int count : { 100, 1000, 10000 }) {
        // An application per size, so that each first send reads its own files.
        const QString application = QStringLiteral("brellbench%1").arg(count);
        if (!writeDescription(
                root.filePath(QStringLiteral("share/") + NotificationFiles::descriptionFileName(application)),
                count)) {
            std::fprintf(stderr, "cannot write the description file\n");
            return 1;
        }
        QCoreApplication::setApplicationName(application);
        const double first = sendMilliseconds(QStringLiteral("event0"));
        std::vector<double> later;
        for (int i = 0; i < laterSends; ++i) {
            later.push_back(sendMilliseconds(QStringLiteral("event%1").arg(i * 7919 % count)));
            // Not timed: the ended notifications go.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        std::sort(later.begin(), later.end());
        std::printf("%8d %14.2f %16.2f %16.2f\n", count, first, later[later.size() / 2] * 1000.0,
            later[later.size() * 99 / 100] * 1000.0);
    }
    return benchmarkDelivery(root.filePath(QStringLiteral("share"))) ? 0 : 1;
}
