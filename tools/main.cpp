// brellnotify: sends an application's event from a shell script or any
// other program, and carries out what the user chose for it, as the
// library's notifications do.

#include "notificationrun.h"

#include <lingod.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTranslator>

#include <cstdio>

namespace {

// Kept apart from the 0 and 1 that NotificationRun finishes with, so a script can tell a wrong
// command line from an event that could not be sent.
const int BadUse = 2;

QString usage()
{
    return lingod("brellconfig5",
        "Usage: brellnotify [--app NAME] [--title TEXT] [--context NAME=VALUE]... [--action LABEL]... "
        "[--wait] EVENT [TEXT]")
        .toString();
}

// Returns the exit status as well as printing, so that sendEvent() can leave in one statement,
// before anything is sent.
int badUse(const QString &reason)
{
    std::fprintf(stderr, "brellnotify: %s\n%s\n", qPrintable(reason), qPrintable(usage()));
    return BadUse;
}

// The name the application's files give it, in the user's language, for the
// popup to show as its sender; empty when they give none.
QString displayName(const QString &application)
{
    const std::unique_ptr<Prefstore> settings = openNotificationSettings(application);
    return PrefstoreGroup(settings.get(), NotificationGroups::globalGroupName())
        .readEntry(QStringLiteral("Name"), QString())
        .trimmed();
}

// Works in two stages: the command line is checked completely first, then one NotificationRun does
// the sending, and its result becomes the exit status by way of the event loop.
int sendEvent(QCoreApplication &app)
{
    QTranslator qtTranslator;
    lingodInstallQtTranslator(&qtTranslator);
    // The program's own name holds while the command line is read, for the help and version texts;
    // the name given with --app replaces it below.
    QCoreApplication::setApplicationName(QStringLiteral("brellnotify"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRELL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(lingod("brellconfig5",
        "Sends an application's event, which does what the user chose for it: play a sound, show a popup, "
        "append to a log file, run a command or speak a text.")
                                         .toString());
    // Options end at the event's name: in "message --wait", --wait is taken as TEXT, so a text may
    // begin with dashes.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption appOption(QStringLiteral("app"),
        lingod("brellconfig5", "The application whose event it is (default: brellnotify).").toString(),
        QStringLiteral("NAME"), QStringLiteral("brellnotify"));
    const QCommandLineOption titleOption(QStringLiteral("title"),
        lingod("brellconfig5", "The title, instead of the event's own.").toString(), QStringLiteral("TEXT"));
    const QCommandLineOption contextOption(QStringLiteral("context"),
        lingod("brellconfig5", "Selects what the user chose for this context; may be repeated.").toString(),
        QStringLiteral("NAME=VALUE"));
    const QCommandLineOption actionOption(QStringLiteral("action"),
        lingod("brellconfig5", "Offers an action on the popup; may be repeated.").toString(),
        QStringLiteral("LABEL"));
    const QCommandLineOption waitOption(QStringLiteral("wait"),
        lingod("brellconfig5", "Waits until the popup ends, and prints the label of the action picked.")
            .toString());
    parser.addOptions({ appOption, titleOption, contextOption, actionOption, waitOption });
    parser.addPositionalArgument(QStringLiteral("EVENT"),
        lingod("brellconfig5", "The event, as the application's description file names it.").toString());
    parser.addPositionalArgument(QStringLiteral("TEXT"),
        lingod("brellconfig5", "The text to show.").toString(), QStringLiteral("[TEXT]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    // parse() only reports a wrong option, where process() would end the program itself with its
    // own message and status.
    if (!parser.parse(QCoreApplication::arguments()))
        return badUse(parser.errorText());
    // showHelp() and showVersion() end the process, so they come before the checks that demand an
    // event.
    if (parser.isSet(helpOption))
        parser.showHelp();
    if (parser.isSet(versionOption))
        parser.showVersion();

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return badUse(lingod("brellconfig5", "no event given").toString());
    if (positional.size() > 2)
        return badUse(lingod("brellconfig5", "too many arguments").toString());
    NotificationRun::Request request;
    request.eventId = positional.at(0);
    if (request.eventId.isEmpty())
        return badUse(lingod("brellconfig5", "the event is empty").toString());
    // value() gives an empty string when there is no second argument, where at() would be out of
    // range.
    request.text = positional.value(1);
    request.title = parser.value(titleOption);
    request.actions = parser.values(actionOption);
    request.wait = parser.isSet(waitOption);
    const QStringList contexts = parser.values(contextOption);
    for (const QString &context : contexts) {
        const int separator = context.indexOf(QLatin1Char('='));
        // Refuses both a missing sign (-1) and an empty name (0). Only the first sign splits:
        // "a=b=c" becomes a and b=c, and "a=" is accepted with an empty value.
        if (separator <= 0)
            return badUse(
                lingod("brellconfig5", "the context \"%1\" is not NAME=VALUE").subs(context).toString());
        request.contexts.append({ context.left(separator), context.mid(separator + 1) });
    }
    const QString application = parser.value(appOption);
    if (application.isEmpty())
        return badUse(lingod("brellconfig5", "the application's name is empty").toString());

    // What the popup, the sound and the launcher entry are named by.
    QCoreApplication::setApplicationName(application);
    // This setter and the display name's are static, so they work although the process has only a
    // QCoreApplication.
    QGuiApplication::setDesktopFileName(application);
    const QString name = displayName(application);
    if (!name.isEmpty())
        QGuiApplication::setApplicationDisplayName(name);

    NotificationRun run(request);
    // Queued, because exit() has no effect before the event loop runs: if the run finished inside
    // start(), a direct call would be lost and exec() would not return.
    QObject::connect(&run, &NotificationRun::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    run.start();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Made before sendEvent(), which needs an application object for the argument list, the
    // translator and the event loop.
    QCoreApplication app(argc, argv);
    return sendEvent(app);
}
