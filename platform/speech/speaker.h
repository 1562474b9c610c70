#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class QCoreApplication;

// The process's voice: says texts in the order they come, each to its end,
// without ever making the caller wait. When speech is not available, one
// warning is logged and texts are dropped quietly; a text a few seconds after
// the failure tries the speech service again (see SpeechQueue).
//
// There is one per process: making a speech engine connects to the speech
// service and lists every voice it has (seconds, and megabytes), and two
// engines would not wait for each other, so one would cut the other off. It
// is a child of the application object rather than a static, so it is made on
// first use and ends with the application, before Qt's own statics go. Its
// end waits about a second for the speech thread; a thread stuck on a speech
// service that never answers is left to the end of the process.
class Speaker : public QObject
{
    Q_OBJECT

public:
    // The application's speaker, made on the first call; null without an
    // application object. Call from the application's thread.
    static Speaker *instance();
    // Whether the application's speaker has texts that have not ended yet
    // (said to their end, or dropped because speech failed): for a program
    // that must not cut its speech short by ending. Never makes a speaker.
    static bool isSaying();

    void say(const QString &text);

Q_SIGNALS:
    void textQueued(const QString &text);
    // The last text that was not ended has ended.
    void allSaid();

private:
    explicit Speaker(QCoreApplication *application);
    ~Speaker() override;
    void warn(const QString &reason);
    void textsEnded(int count);

    QThread *m_thread;
    int m_unsaid = 0;
};
