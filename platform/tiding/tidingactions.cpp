#include "tidingactions.h"

#include "tidinglauncherentry.h"
#include "tidinglog.h"

#include <notificationsettings.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString escapedField(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

QString isoTimeWithOffset(const QDateTime &localTime)
{
    const int offset = localTime.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QLocale::c().toString(localTime, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QLatin1Char(offset < 0 ? '-' : '+') + QStringLiteral("%1:%2")
                                                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The log file's path, or an empty one when the value names no local file
// or a relative one: the file the editor shows for it.
QString localLogPath(const QString &logfile)
{
    const QString path = notificationLogFile(logfile);
    return QDir::isAbsolutePath(path) ? path : QString();
}

// Only an absolute path or a bare name: a relative path would depend on the
// program's current folder.
QString programPath(const QString &command)
{
    if (!command.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(command);
    return QDir::isAbsolutePath(command) ? command : QString();
}

QString contextLines(const Tiding::ContextList &contexts)
{
    QStringList lines;
    for (const Tiding::Context &context : contexts)
        lines.append(context.first + QLatin1Char('=') + context.second);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QByteArray TidingActions::logLine(const TidingRecord &record, const QDateTime &localTime)
{
    const QStringList fields{isoTimeWithOffset(localTime), escapedField(record.application),
                             escapedField(record.eventId), escapedField(record.title), escapedField(record.text)};
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

void TidingActions::appendToLog(const QString &logfile, const TidingRecord &record)
{
    const QString path = localLogPath(logfile);
    if (path.isEmpty()) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\": \"%s\" is not a local file", qPrintable(record.eventId),
                  qPrintable(logfile));
        return;
    }
    // O_APPEND and a single write: lines of several processes never interleave.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\" to %s: %s", qPrintable(record.eventId), qPrintable(path),
                  std::strerror(errno));
        return;
    }
    const QByteArray line = logLine(record, QDateTime::currentDateTime());
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    if (written != ssize_t(line.size()))
        qCWarning(TIDING_LOG, "Cannot log the event \"%s\" to %s: %s", qPrintable(record.eventId), qPrintable(path),
                  written < 0 ? std::strerror(errno) : "short write");
    ::close(fd);
}

void TidingActions::runCommand(const QString &command, const TidingRecord &record)
{
    const QString program = programPath(command);
    if (program.isEmpty()) {
        qCWarning(TIDING_LOG, "Cannot run the command of the event \"%s\": \"%s\" is neither an absolute path nor "
                              "a program on PATH",
                  qPrintable(record.eventId), qPrintable(command));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRELL_APPLICATION"), record.application);
    environment.insert(QStringLiteral("BRELL_EVENT"), record.eventId);
    environment.insert(QStringLiteral("BRELL_TITLE"), record.title);
    environment.insert(QStringLiteral("BRELL_TEXT"), record.text);
    environment.insert(QStringLiteral("BRELL_CONTEXTS"), contextLines(record.contexts));
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        qCWarning(TIDING_LOG, "Cannot run the command of the event \"%s\": %s: %s", qPrintable(record.eventId),
                  qPrintable(program), qPrintable(process.errorString()));
}

void TidingActions::markTaskbar(QWidget *widget)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    if (!window->isActiveWindow()) {
        QApplication::alert(window);
        TidingLauncherEntry::markUrgent(window);
    }
}
