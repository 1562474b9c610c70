/*
 * Changes or reports Do not disturb and prints or empties the list of missed notifications, all
 * from command-line arguments. One function tests the raw arguments, the other parses them in full
 * and hands over to doNotDisturb() or missed(), whose return value becomes the exit status.
 * Results go to standard output, errors to standard error. A change of state is stored first, then
 * printed, then signalled on the session bus; only that path runs the event loop, while the others
 * return directly.
 */
#include "brellsettingscommand.h"
#include "donotdisturbtext.h"

#include <donotdisturb.h>
#include <lingod.h>
#include <notificationnotices.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <sessionbus.h>
#include <tidingactions.h>
#include <tidingmissed.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

const char Domain[] = "brellconfig5";
// How long the end waits for the reload notice to leave.
const int NoticeFlushMs = 5000;

QString usage()
{
    return lingod(Domain, "Usage: brellsettings [--dnd on|off|toggle|status|DURATION|HH:MM] [--missed [clear]]")
        .toString();
}

void printLine(FILE *stream, const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    // Flushed at once, so that a reader on a pipe has the line before doNotDisturb() enters its
    // event loop.
    std::fflush(stream);
}

int badUse(const QString &what)
{
    printLine(stderr, QStringLiteral("brellsettings: ") + what);
    printLine(stderr, usage());
    return 2;
}

// The end of "90s", "45m", "2h", or of "HH:MM" when it next comes; invalid
// when the text is neither.
QDateTime endOf(const QString &text, const QDateTime &now)
{
    // Six digits at most keep the sum small for 64 bits, though not for 32: "999999h" is
    // 3599996400 seconds.
    static const QRegularExpression duration(QStringLiteral("^([0-9]{1,6})([smh])$"));
    const QRegularExpressionMatch match = duration.match(text);
    if (match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        const QChar unit = match.captured(2).at(0);
        const qint64 seconds = count * (unit == QLatin1Char('h') ? 3600 : unit == QLatin1Char('m') ? 60 : 1);
        // A count of zero, as in "0m", gives the invalid time, which the caller reports as bad
        // use.
        return seconds > 0 ? now.addSecs(seconds) : QDateTime();
    }
    static const QRegularExpression clock(QStringLiteral("^[0-9]{1,2}:[0-9]{2}$"));
    const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
    // The pattern checks the shape and QTime the range: "25:00" fits the pattern but is no valid
    // time.
    if (!clock.match(text).hasMatch() || !time.isValid())
        return QDateTime();
    QDateTime end(now.date(), time);
    // A time that is already reached means tomorrow's: at 14:30:10, "14:30" ends tomorrow and
    // "15:00" today.
    if (end <= now)
        end = QDateTime(now.date().addDays(1), time);
    return end;
}

// Needs app.exec() to run afterwards: the callback ends that loop with status. It ignores the bool
// it is given, so the outcome on the bus does not change the exit status; the settings are stored
// by then.
void announceDesktopChange(QCoreApplication &app, int status)
{
    using namespace NotificationNotices;
    SessionBus *bus = SessionBus::instance();
    bus->send(QDBusMessage::createSignal(
        QLatin1String(NoticePath), QLatin1String(NoticeInterface), QLatin1String(DesktopNotice)));
    bus->whenAnswered(&app, [bus, &app, status](bool) {
        bus->flush(NoticeFlushMs);
        app.exit(status);
    });
}

int doNotDisturb(QCoreApplication &app, const QString &stateText)
{
    // One moment serves the whole run, so that the toggle, the end time and the printed status are
    // judged by the same clock.
    const QDateTime now = QDateTime::currentDateTime();
    const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
    const DoNotDisturb::Settings settings = DoNotDisturb::read(desktop.get());
    const QString word = stateText.trimmed().toLower();
    bool on = false;
    // Stays invalid for "on" and "toggle", which name no end; only a duration or a clock time sets
    // it.
    QDateTime until;
    if (word == QLatin1String("status")) {
        printLine(stdout, doNotDisturbStatusLine(DoNotDisturb::evaluate(settings, now), now));
        return 0;
    } else if (word == QLatin1String("on")) {
        on = true;
    } else if (word == QLatin1String("off")) {
        on = false;
    } else if (word == QLatin1String("toggle")) {
        on = !DoNotDisturb::evaluate(settings, now).on;
    } else {
        until = endOf(word, now);
        if (!until.isValid())
            return badUse(lingod(Domain, "\"%1\" is not a state of Do not disturb").subs(stateText).toString());
        on = true;
    }
    if (on)
        DoNotDisturb::switchOn(desktop.get(), until);
    else
        DoNotDisturb::switchOff(desktop.get(), settings, now);
    // The change must be stored before it is printed or announced; on failure neither happens.
    if (!desktop->flush()) {
        printLine(stderr, QStringLiteral("brellsettings: ") + desktop->errorString());
        return 1;
    }
    // Read again from the settings, as those in the variable above predate the change.
    printLine(
        stdout, doNotDisturbStatusLine(DoNotDisturb::evaluate(DoNotDisturb::read(desktop.get()), now), now));
    announceDesktopChange(app, 0);
    return app.exec();
}

int missed(const QStringList &arguments)
{
    QString error;
    // value(0) is an empty string when there are no arguments, which leads on to printing the
    // list.
    if (arguments.value(0) == QLatin1String("clear")) {
        if (!TidingMissed::clear(&error)) {
            printLine(stderr, QStringLiteral("brellsettings: ") + error);
            return 1;
        }
        printLine(stdout, lingod(Domain, "The list of missed notifications is empty.").toString());
        return 0;
    }
    const QList<TidingMissed::Event> events = TidingMissed::read(&error);
    // The error text tells a failed read from an empty list, which prints nothing and returns 0.
    if (!error.isEmpty()) {
        printLine(stderr, QStringLiteral("brellsettings: ") + error);
        return 1;
    }
    QByteArray lines;
    for (const TidingMissed::Event &event : events)
        lines += TidingActions::logLine(
            { event.application, event.eventId, event.title, event.text, {} }, event.time.toLocalTime());
    // Written by length as the bytes stand, without printLine()'s conversion and added line break.
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

// Uses only the raw arguments, so it can be called before any application object exists.
bool brellSettingsCommandWanted(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : { "--dnd", "--missed", "--help", "-h", "--help-all", "--version", "-v" }) {
            const size_t length = std::strlen(option);
            // The option must end there or go on with '=': "--dnd=on" matches, "--dndx" does not.
            // That is why "--help-all" needs its own entry beside "--help".
            if (std::strncmp(argv[i], option, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '='))
                return true;
        }
    }
    return false;
}

int runBrellSettingsCommand(QCoreApplication &app)
{
    // Lives until this function returns, which covers the event loop run inside doNotDisturb().
    QTranslator qtTranslator;
    lingodInstallQtTranslator(&qtTranslator);
    QCoreApplication::setApplicationName(QStringLiteral("brellsettings"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRELL_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        lingod(Domain, "Chooses what every application's notifications do; without options, in a window.").toString());
    const QCommandLineOption dndOption(QStringLiteral("dnd"),
        lingod(Domain, "Sets Do not disturb: on, off, toggle, for a time (90s, 45m, 2h) or until HH:MM; status "
                       "only says it.")
            .toString(),
        QStringLiteral("STATE"));
    const QCommandLineOption missedOption(QStringLiteral("missed"),
        lingod(Domain, "Prints what Do not disturb held back; \"--missed clear\" empties the list.").toString());
    parser.addOptions({ dndOption, missedOption });
    // --missed takes no value, so the "clear" after it arrives as a positional argument.
    parser.addPositionalArgument(QStringLiteral("clear"), lingod(Domain, "With --missed: empties the list.").toString(),
        QStringLiteral("[clear]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // parse() only reports errors, where process() would end the program itself with another
    // status than badUse()'s. Help and version must therefore be handled here.
    if (!parser.parse(QCoreApplication::arguments()))
        return badUse(parser.errorText());
    // showHelp() and showVersion() end the process, so nothing is returned. They come before the
    // checks below, which would refuse "--help" alone.
    if (parser.isSet(helpOption))
        parser.showHelp();
    if (parser.isSet(versionOption))
        parser.showVersion();
    const QStringList positional = parser.positionalArguments();
    // Equal when both are given and when neither is; either way there is no single task to run.
    if (parser.isSet(dndOption) == parser.isSet(missedOption))
        return badUse(lingod(Domain, "give either --dnd or --missed").toString());
    if (parser.isSet(dndOption)) {
        if (!positional.isEmpty())
            return badUse(lingod(Domain, "too many arguments").toString());
        return doNotDisturb(app, parser.value(dndOption));
    }
    // missed() looks only at the first argument, so extra or unknown words have to be refused
    // here, or they would be ignored.
    if (positional.size() > 1 || (positional.size() == 1 && positional.at(0) != QLatin1String("clear")))
        return badUse(lingod(Domain, "--missed takes nothing or \"clear\"").toString());
    return missed(positional);
}
