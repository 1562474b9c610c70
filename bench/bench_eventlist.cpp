// Fills the event list from description files of 100, 1,000 and 10,000
// events and prints the median time of fill per event, so that a cost that
// grows faster than the number of events shows as a rising figure.

#include <brelleventlist.h>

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

const QString App = QStringLiteral("brellbench");

// Points the XDG folders into a temporary folder, so that neither the
// user's own files nor the installed ones take part.
class Sandbox
{
public:
    Sandbox()
    {
        for (const char *sub : {"config", "data", "share", "configdirs"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("share")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path("configdirs")));
        QDir().mkpath(path("share") + QStringLiteral("/tidings5"));
    }

    bool isValid() const { return m_dir.isValid(); }

    QString path(const char *sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }

    QString installedFile() const { return path("share") + QStringLiteral("/tidings5/") + App + QStringLiteral(".brellrc"); }

    QString userFile() const { return path("config") + QLatin1Char('/') + App + QStringLiteral(".brellrc"); }

private:
    QTemporaryDir m_dir;
};

bool writeFile(const QString &path, const QString &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = content.toUtf8();
    return file.write(bytes) == bytes.size();
}

// Every event with a title, a description, default actions and contexts,
// and every tenth one with the user's own choice on top, as a real
// application's files look.
bool writeEvents(const Sandbox &sandbox, int count)
{
    QString installed;
    QString user;
    QTextStream in(&installed);
    QTextStream mine(&user);
    for (int i = 0; i < count; ++i) {
        in << "[Event/event" << i << "]\n"
           << "Name=Event number " << i << "\n"
           << "Comment=What happens when event " << i << " fires\n"
           << "Contexts=account,folder\n"
           << "Action=Sound|Popup\n"
           << "Sound=message-new-instant.oga\n\n";
        if (i % 10 == 0)
            mine << "[Event/event" << i << "]\nAction=Popup|Logfile\nLogfile=file:///tmp/event" << i << ".log\n\n";
    }
    in.flush();
    mine.flush();
    return writeFile(sandbox.installedFile(), installed) && writeFile(sandbox.userFile(), user);
}

double medianMilliseconds(BrellEventList &list, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        list.fill(App, QString(), QString(), false);
        times.push_back(timer.nsecsElapsed() / 1e6);
        // Between runs, not timed: whatever the view deferred.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Sandbox sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }

    BrellEventList list;
    list.resize(list.sizeHint());
    list.show();

    std::printf("%8s %6s %12s %14s\n", "events", "runs", "median ms", "us per event");
    for (const int count : {100, 1000, 10000}) {
        if (!writeEvents(sandbox, count)) {
            std::fprintf(stderr, "cannot write the description files\n");
            return 1;
        }
        const int runs = count >= 10000 ? 5 : 9;
        const double ms = medianMilliseconds(list, runs);
        if (list.topLevelItemCount() != count) {
            std::fprintf(stderr, "listed %d events instead of %d\n", list.topLevelItemCount(), count);
            return 1;
        }
        std::printf("%8d %6d %12.2f %14.2f\n", count, runs, ms, ms * 1000.0 / count);
    }
    return 0;
}
