// Times Tiding::sendEvent for applications with 100, 1,000 and 10,000
// events: the first send, which reads the application's files, and the
// median of later sends of events spread over the whole file, which use the
// settings kept from the first. Later sends must not grow with the number of
// events. The events' action (a taskbar mark, with no window tied) does
// nothing itself, so the figures are those of finding the event's settings.

#include <tiding.h>

#include <QApplication>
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
        out << "[Event/event" << i << "]\nName=Event number " << i << "\nComment=What happens when event " << i
            << " fires\nContexts=account\nAction=Taskbar\nSound=message-new-instant.oga\n\n"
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
    tiding->setContexts({{QStringLiteral("account"), QStringLiteral("home")},
                         {QStringLiteral("account"), QStringLiteral("work")}});
    QElapsedTimer timer;
    timer.start();
    tiding->sendEvent();
    return timer.nsecsElapsed() / 1e6;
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
    QApplication app(argc, argv);

    const int laterSends = 2000;
    std::printf("%8s %14s %16s %16s\n", "events", "first send ms", "later median us", "later p99 us");
    for (const int count : {100, 1000, 10000}) {
        // An application per size, so that each first send reads its own files.
        const QString application = QStringLiteral("brellbench%1").arg(count);
        if (!writeDescription(root.filePath(QStringLiteral("share/tidings5/") + application
                                            + QStringLiteral(".brellrc")),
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
    return 0;
}
