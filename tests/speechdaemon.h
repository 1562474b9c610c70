#pragma once

#include "childprocess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A speech-dispatcher of one test's own, with espeak-ng's English voice, its own
// configuration, runtime and log folders, and its sound going into a file
// through ALSA's file sink. While it lives, SPEECHD_ADDRESS points the
// process's speech clients at it, and SPEECHD_CMD keeps them from starting
// the machine's own daemon when it is not there.
//
// What it was asked to say, and how each text ended, is read back from the
// daemon's own log, which records every line a client sends and every event
// it reports.
class SpeechDaemon
{
public:
    SpeechDaemon();
    ~SpeechDaemon();
    SpeechDaemon(const SpeechDaemon &) = delete;
    SpeechDaemon &operator=(const SpeechDaemon &) = delete;

    // Starts the daemon and waits until it takes clients.
    bool start();
    QString errorString() const;

    // The texts clients asked it to say, in the order they came.
    QStringList receivedTexts() const;
    // How many texts it began to say, said to their end, and cut off.
    int startedCount() const;
    int finishedCount() const;
    int cancelledCount() const;
    // The sound it has played so far.
    qint64 audioBytes() const;

    // Ends the daemon at once, as a crash would: it tells its clients nothing.
    void crash();

private:
    QByteArray log() const;

    QTemporaryDir m_dir;
    ChildProcess m_daemon;
    QString m_error;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};
