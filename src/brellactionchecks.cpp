/*
 * Tests a command, a log file and a sound as the action editor holds them. Each function returns
 * at the first test that fails, so the order of the tests decides which message the user reads.
 */
#include "brellactionchecks.h"

#include <lingod.h>
#include <notificationsettings.h>
#include <soundfile.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const char TranslationDomain[] = "brellconfig5";

} // namespace

namespace BrellActionChecks {

// As delivery finds the program: a relative path would depend on its
// current folder, so only a bare name is looked up.
QString commandProblem(const QString &command)
{
    if (command.isEmpty())
        return QString();
    // "tool" is looked up on PATH and ends here; "bin/tool" and "~/tool" have a slash and fail the
    // next test; "/opt/tool" goes on to the file tests.
    if (!command.contains(QLatin1Char('/'))) {
        if (QStandardPaths::findExecutable(command).isEmpty())
            return lingod(TranslationDomain, "No program of this name is found on PATH.").toString();
        return QString();
    }
    if (!QDir::isAbsolutePath(command))
        return lingod(TranslationDomain, "Give the program's full path, or its name alone.").toString();
    const QFileInfo program(command);
    if (!program.exists())
        return lingod(TranslationDomain, "This file does not exist.").toString();
    // Folders usually carry the execute permission too, so that alone would let one pass as a
    // program.
    if (!program.isFile() || !program.isExecutable())
        return lingod(TranslationDomain, "This file is not a program that can be run.").toString();
    return QString();
}

QString logFileProblem(const QString &value)
{
    if (value.isEmpty())
        return QString();
    const QString path = notificationLogFile(value);
    if (path.isEmpty())
        return lingod(TranslationDomain, "Only a local file can be logged to.").toString();
    // Only the folder must exist: a log file that is not there yet is no problem.
    if (!QFileInfo(path).absoluteDir().exists())
        return lingod(TranslationDomain, "The folder of this file does not exist.").toString();
    return QString();
}

QString soundProblem(const QString &sound)
{
    if (sound.isEmpty() || !resolveSoundFile(sound).isEmpty())
        return QString();
    return lingod(TranslationDomain, "This sound cannot be found.").toString();
}

} // namespace BrellActionChecks
