/*
 * start() fills a temporary folder with configuration, voice data and a home, launches
 * speech-dispatcher on a socket there, and points the process's clients at it only once that
 * socket takes connections. What is asked later comes from files in the same folder: texts and
 * event counts from the log, the amount of sound from the audio file. Each query reads its file
 * anew, so a test can poll while speech goes on. The constructor saves the two variables before
 * start() changes them; the destructor ends the daemon before it restores them.
 */
#include "speechdaemon.h"

#include "wavfile.h"
#include "xdgsandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int StartTimeoutMs = 30000;

// Makes a real connection and drops it at once: a socket file alone does not prove that someone is
// listening.
bool accepts(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero needs room as well. With Linux's 108-byte sun_path, a path of 107 bytes
    // passes and one of 108 is refused.
    if (path.size() >= int(sizeof address.sun_path))
        return false;
    qstrcpy(address.sun_path, path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Counts every place where the pattern begins, since the search resumes one byte after each hit:
// "aa" is found twice in "aaa". The patterns used below cannot overlap themselves.
int count(const QByteArray &log, const char *pattern)
{
    int result = 0;
    for (int at = log.indexOf(pattern); at >= 0; at = log.indexOf(pattern, at + 1))
        ++result;
    return result;
}

} // namespace

SpeechDaemon::SpeechDaemon()
{
    // A null array marks a variable that was not set, and the destructor tells it from an empty
    // one by isNull().
    for (const char *name : { "SPEECHD_ADDRESS", "SPEECHD_CMD" })
        m_saved.append({ name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray() });
}

SpeechDaemon::~SpeechDaemon()
{
    // After crash(), or when start() did not get as far as launching it, there is no process to
    // end.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished()) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    for (const auto &variable : qAsConst(m_saved)) {
        if (variable.second.isNull())
            qunsetenv(variable.first.constData());
        else
            qputenv(variable.first.constData(), variable.second);
    }
}

bool SpeechDaemon::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    const QByteArray logDir = QFile::encodeName(dir.filePath(QStringLiteral("log")));
    QDir().mkpath(QString::fromLocal8Bit(logDir));
    // LogLevel 5 records every line a client sends, and every event reported back.
    XdgSandbox::writeFile(dir.filePath(QStringLiteral("config/speechd.conf")),
        "LogLevel 5\nLogDir \"" + logDir
            + "\"\nAudioOutputMethod \"alsa\"\n"
              "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
              "DefaultModule espeak-ng\nDefaultLanguage \"en\"\n");
    XdgSandbox::writeFile(
        dir.filePath(QStringLiteral("config/modules/espeak-ng.conf")), "EspeakIndexing 1\n");
    // The daemon gets this folder as its HOME below, so ALSA finds the file there and the sound
    // ends up in audio.raw, which audioBytes() measures.
    XdgSandbox::writeFile(dir.filePath(QStringLiteral("home/.asoundrc")),
        WavFile::alsaFileSink(dir.filePath(QStringLiteral("audio.raw"))));
    // espeak-ng's data with its English voice alone (everything else is
    // linked): clients list every voice on connecting, which takes seconds
    // for all of them.
    const QDir data(QStringLiteral(ESPEAK_NG_DATA_DIR));
    const QDir ownData(dir.filePath(QStringLiteral("espeak/espeak-ng-data")));
    // lang and voices are real folders rather than links, because a link to either would bring in
    // all of its content. voices stays empty, and lang receives the English file only.
    ownData.mkpath(QStringLiteral("lang/gmw"));
    ownData.mkpath(QStringLiteral("voices"));
    const QStringList entries = data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry != QLatin1String("lang") && entry != QLatin1String("voices"))
            QFile::link(data.filePath(entry), ownData.filePath(entry));
    }
    QFile::link(
        data.filePath(QStringLiteral("lang/gmw/en")), ownData.filePath(QStringLiteral("lang/gmw/en")));

    // The daemon creates its socket in this folder, so the folder has to exist first.
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    const QString socketPath = dir.filePath(QStringLiteral("runtime/speechd.sock"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its own locale: the one under test may be one that the machine lacks.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // espeak-ng looks for a folder named espeak-ng-data beneath this path, so it names the parent
    // of ownData.
    environment.insert(QStringLiteral("ESPEAK_DATA_PATH"), dir.filePath(QStringLiteral("espeak")));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home/.local/share")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, error output lands in this file too; start() quotes it when the
    // daemon does not come up.
    m_daemon.setStandardOutputFile(dir.filePath(QStringLiteral("daemon.out")));
    // --run-single keeps the daemon in the foreground as the direct child, so state(), terminate()
    // and kill() act on the daemon itself. The timeout of 0 keeps it from leaving when no client
    // is connected.
    m_daemon.start(QStringLiteral("speech-dispatcher"),
        { QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
            QStringLiteral("--config-dir"), dir.filePath(QStringLiteral("config")),
            QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
            QStringLiteral("--socket-path"), socketPath });
    if (!m_daemon.waitForStarted()) {
        m_error = m_daemon.errorString();
        return false;
    }
    // The wait also ends when the process dies, instead of running out the 30 seconds. The second
    // look at the state then tells a death from a socket that answers.
    if (!QTest::qWaitFor(
            [&] { return m_daemon.state() != QProcess::Running || accepts(socketPath); }, StartTimeoutMs)
        || m_daemon.state() != QProcess::Running) {
        QFile out(dir.filePath(QStringLiteral("daemon.out")));
        out.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("speech-dispatcher did not start: ") + QString::fromLocal8Bit(out.readAll());
        return false;
    }
    // Set only after success, so a failed start() leaves the process's own variables as they were.
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socketPath));
    qputenv("SPEECHD_CMD", "/bin/false");
    return true;
}

QString SpeechDaemon::errorString() const
{
    return m_error;
}

QStringList SpeechDaemon::receivedTexts() const
{
    // A client sends "speak", then the text, then a line holding a dot; the
    // log shows each as "<fd>:DATA:|<line>\r".
    static const QRegularExpression dataLine(QStringLiteral("\\d+:DATA:\\|([^\\r\\n]*)\\r"));
    QStringList texts;
    // Tells commands from text: the lines "SPEAK", "Hello", "." yield just "Hello", and other
    // commands are passed over. Each line becomes an entry of its own, so a text of two lines
    // gives two.
    bool inText = false;
    QRegularExpressionMatchIterator lines = dataLine.globalMatch(QString::fromUtf8(log()));
    while (lines.hasNext()) {
        const QString line = lines.next().captured(1);
        if (!inText) {
            inText = line.compare(QLatin1String("speak"), Qt::CaseInsensitive) == 0;
        } else if (line == QLatin1String(".")) {
            inText = false;
        } else {
            texts.append(line);
        }
    }
    return texts;
}

int SpeechDaemon::startedCount() const
{
    // The log's prefix is part of the pattern, so the same digits inside a spoken text do not
    // count.
    return count(log(), ":REPLY:|701-");
}

int SpeechDaemon::finishedCount() const
{
    return count(log(), ":REPLY:|702-");
}

int SpeechDaemon::cancelledCount() const
{
    return count(log(), ":REPLY:|703-");
}

qint64 SpeechDaemon::audioBytes() const
{
    // A missing file has size 0, so this is 0 before any sound was written. The QFileInfo is made
    // anew each time because it caches the size.
    return QFileInfo(QDir(m_dir.path()).filePath(QStringLiteral("audio.raw"))).size();
}

void SpeechDaemon::crash()
{
    // The kill signal cannot be caught, so the daemon has no chance to say goodbye. The variables
    // keep pointing at its socket until the destructor runs.
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QByteArray SpeechDaemon::log() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("log/speech-dispatcher.log")));
    // A log that cannot be opened reads as empty, which gives no texts and counts of 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
