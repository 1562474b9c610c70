/*
 * Runs the settings program as a child process and checks its exit status, its output and the
 * files it leaves in a sandbox. A test prepares a settings or state file where it needs one, calls
 * run() with the arguments, and compares what came out with what it expects. QtTest calls init()
 * and cleanup() around each test function and each data row, so no row sees files written by
 * another. Success is status 0, a command line the program refuses is status 2, and run() reports
 * -1 when there is no proper exit to report.
 */
#include "xdgsandbox.h"

#include <notificationsettings.h>

#include <QProcess>
#include <QtTest>

#include <memory>

// The settings program's command line, run as scripts and key bindings run
// it: a child process without a display.
class TestBrellSettingsCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void doNotDisturb_data();
    void doNotDisturb();
    void statusLineInGerman();
    void missed();
    void helpAndVersion_data();
    void helpAndVersion();

private:
    // Returns the exit code, or -1 if the program did not start, ran past a minute or crashed. The
    // two buffers are filled only once the program has finished, and each call replaces what they
    // held.
    int run(const QStringList &arguments, QByteArray *output = nullptr, QByteArray *error = nullptr);

    std::unique_ptr<XdgSandbox> m_sandbox;
};

void TestBrellSettingsCommand::init()
{
    m_sandbox = std::make_unique<XdgSandbox>();
}

void TestBrellSettingsCommand::cleanup()
{
    m_sandbox.reset();
}

int TestBrellSettingsCommand::run(const QStringList &arguments, QByteArray *output, QByteArray *error)
{
    QProcess program;
    // Copied from this process at each call, so a variable set with qputenv() before the call
    // reaches the child; statusLineInGerman() relies on that for LANGUAGE.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The state directory lies inside the sandbox, at the same place where missed() writes its
    // file, and goes away with it.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_sandbox->root() + QStringLiteral("/state"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRELLSETTINGS_PROGRAM), arguments);
    if (!program.waitForFinished(60000))
        return -1;
    if (output)
        *output = program.readAllStandardOutput();
    if (error)
        *error = program.readAllStandardError();
    // After a crash exitCode() means nothing, so -1 stands in, which matches neither 0 nor 2 in
    // the data.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void TestBrellSettingsCommand::doNotDisturb_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("line");
    // What the file holds afterwards; empty for "unchanged".
    QTest::addColumn<QByteArray>("written");

    const QByteArray off = "[DoNotDisturb]\nEnabled=false\n";
    const QByteArray on = "[DoNotDisturb]\nEnabled=true\n";
    // Builds the two arguments of one call: args("90s") gives "--dnd" and "90s".
    const auto args = [](const char *state) { return QStringList { QStringLiteral("--dnd"), QLatin1String(state) }; };
    QTest::newRow("on") << off << args("on") << 0 << QByteArray("Do not disturb: on until switched off\n")
                        << QByteArray("Enabled=true\nUntil=\n");
    QTest::newRow("off") << on << args("off") << 0 << QByteArray("Do not disturb: off\n")
                         << QByteArray("Enabled=false\nUntil=\n");
    QTest::newRow("toggle on") << off << args("toggle") << 0 << QByteArray("Do not disturb: on until switched off\n")
                               << QByteArray("Enabled=true\n");
    QTest::newRow("toggle off") << on << args("toggle") << 0 << QByteArray("Do not disturb: off\n")
                                << QByteArray("Enabled=false\n");
    QTest::newRow("status") << on << args("status") << 0 << QByteArray("Do not disturb: on until switched off\n")
                            << QByteArray();
    // The end depends on when the test runs, so the row checks the line only up to the date and
    // the key only up to the first two digits of the year.
    QTest::newRow("seconds") << off << args("90s") << 0 << QByteArray("Do not disturb: on until ")
                             << QByteArray("Until=20");
    QTest::newRow("minutes") << off << args("45m") << 0 << QByteArray("Do not disturb: on until ")
                             << QByteArray("Until=20");
    QTest::newRow("hours") << off << args("2h") << 0 << QByteArray("Do not disturb: on until ")
                           << QByteArray("Until=20");
    QTest::newRow("time") << off << args("8:00") << 0 << QByteArray("Do not disturb: on until ")
                          << QByteArray("Until=20");
    // From here on the rows are refused: status 2, nothing on standard output, and the file as it
    // was.
    QTest::newRow("unknown state") << off << args("maybe") << 2 << QByteArray() << QByteArray();
    QTest::newRow("no length") << off << args("0m") << 2 << QByteArray() << QByteArray();
    QTest::newRow("bad time") << off << args("25:00") << 2 << QByteArray() << QByteArray();
    QTest::newRow("no state") << off << QStringList { QStringLiteral("--dnd") } << 2 << QByteArray() << QByteArray();
    QTest::newRow("both") << off << QStringList { QStringLiteral("--dnd"), QStringLiteral("on"), QStringLiteral("--missed") }
                          << 2 << QByteArray() << QByteArray();
    // The first option would be valid alone. The unchanged file shows that the whole command line
    // is checked before anything is switched.
    QTest::newRow("unknown option") << off << QStringList { QStringLiteral("--dnd=on"), QStringLiteral("--loud") } << 2
                                    << QByteArray() << QByteArray();
}

void TestBrellSettingsCommand::doNotDisturb()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, written);
    const QString file = XdgSandbox::writeFile(
        m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(), before);
    QByteArray output;
    QByteArray error;
    QCOMPARE(run(arguments, &output, &error), status);
    // The line is compared as a prefix, which an empty one always passes, so the count of line
    // ends does the work for refused calls: one for status 0, none otherwise.
    QVERIFY2(output.startsWith(line) && output.count('\n') == (status == 0 ? 1 : 0), output.constData());
    // The line end before "Usage" requires at least one line above it on standard error.
    if (status == 2)
        QVERIFY2(error.contains("\nUsage: brellsettings "), error.constData());
    const QByteArray after = XdgSandbox::readFile(file);
    if (written.isEmpty())
        QCOMPARE(after, before);
    else
        QVERIFY2(after.contains(written), after.constData());
}

// Scripts match the line's start in every language; the rest is the user's.
void TestBrellSettingsCommand::statusLineInGerman()
{
    XdgSandbox::writeFile(m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName(),
        "[DoNotDisturb]\nEnabled=false\n");
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "de");
    QByteArray output;
    const int status = run({QStringLiteral("--dnd"), QStringLiteral("on")}, &output);
    // Put back before the comparisons, since a failing QCOMPARE returns at once and would leave
    // German to the tests after this one.
    qputenv("LANGUAGE", language);
    QCOMPARE(status, 0);
    QCOMPARE(output, QByteArray("Do not disturb: on bis es ausgeschaltet wird\n"));
}

void TestBrellSettingsCommand::missed()
{
    // Five fields separated by tabs. The tab inside the last one is stored as a backslash and a
    // "t", and must come out that way too, or a script would count six fields.
    const QByteArray line = "2024-05-06T23:00:00+00:00\tchat\tmessage\tNew message\tLunch?\\tNow\n";
    XdgSandbox::writeFile(m_sandbox->root() + QStringLiteral("/state/brell/missed"), line);
    QByteArray output;
    QCOMPARE(run({ QStringLiteral("--missed") }, &output), 0);
    // Both sides are compared from their first tab on, which leaves the time out.
    QCOMPARE(output.mid(output.indexOf('\t')), line.mid(line.indexOf('\t')));
    QCOMPARE(run({ QStringLiteral("--missed"), QStringLiteral("clear") }, &output), 0);
    QCOMPARE(output.count('\n'), 1);
    // An empty list is a success with no output, not an error.
    QCOMPARE(run({ QStringLiteral("--missed") }, &output), 0);
    QCOMPARE(output, QByteArray());
    QCOMPARE(run({ QStringLiteral("--missed"), QStringLiteral("all") }), 2);
}

void TestBrellSettingsCommand::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("shown");

    const QStringList help { QStringLiteral("Usage: "), QStringLiteral("--dnd <STATE>"),
        QStringLiteral("--missed"), QStringLiteral("--version") };
    QTest::newRow("--help") << QStringLiteral("--help") << help;
    QTest::newRow("-h") << QStringLiteral("-h") << help;
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringList { QStringLiteral("brellsettings 0.") };
}

// Without a display, and without touching Do not disturb.
void TestBrellSettingsCommand::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QStringList, shown);
    QByteArray output;
    QCOMPARE(run({ option }, &output), 0);
    for (const QString &text : qAsConst(shown))
        QVERIFY2(output.contains(text.toUtf8()), output.constData());
    // init() makes a sandbox without this file, so its presence would mean the call had written
    // it.
    QVERIFY(
        !QFile::exists(m_sandbox->configHome() + QLatin1Char('/') + NotificationFiles::desktopFileName()));
}

QTEST_GUILESS_MAIN(TestBrellSettingsCommand)
#include "tst_brellsettingscommand.moc"
