#include "soundservice.h"

#include "soundplayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QString>
#include <QWaitCondition>

#include <thread>

namespace {
Q_LOGGING_CATEGORY(SOUND_LOG, "brell.sound")

const int ExitWaitMs = 1000;

struct Request
{
    QString soundText;
    SoundPlayer::Application application;
    SoundPlayer::LogCategory category;
};

// The channel and its thread live as long as the process: destroying a
// libcanberra context unloads its output driver even while a play's thread
// may still be running in it, which can crash the program, and a thread stuck
// in a sound output that hangs cannot be ended at all. So neither is ever
// destroyed; at the application's end the channel only stops taking requests.
struct Channel
{
    void run()
    {
        QMutexLocker locker(&mutex);
        for (;;) {
            while (queue.isEmpty())
                requested.wait(&mutex);
            const Request request = queue.dequeue();
            playing = true;
            locker.unlock();
            player.play(request.soundText, request.application, request.category);
            locker.relock();
            playing = false;
            if (queue.isEmpty())
                idle.wakeAll();
        }
    }

    bool waitForIdle(QDeadlineTimer deadline)
    {
        QMutexLocker locker(&mutex);
        while (playing || !queue.isEmpty()) {
            if (!idle.wait(&mutex, deadline))
                return false;
        }
        return true;
    }

    SoundPlayer player;
    QMutex mutex;
    QWaitCondition requested;
    QWaitCondition idle;
    QQueue<Request> queue;
    bool playing = false;
    bool closed = false;
};

Channel *s_channel = nullptr;

void close()
{
    {
        QMutexLocker locker(&s_channel->mutex);
        s_channel->closed = true;
        s_channel->queue.clear();
    }
    s_channel->waitForIdle(QDeadlineTimer(ExitWaitMs));
}

} // namespace

const QLoggingCategory &SoundService::category()
{
    return SOUND_LOG();
}

void SoundService::play(const QString &soundText, const QLoggingCategory &(*category)())
{
    if (!s_channel) {
        s_channel = new Channel;
        std::thread([] { s_channel->run(); }).detach();
        qAddPostRoutine(close);
    }
    const SoundPlayer::Application application = SoundPlayer::Application::current();
    QMutexLocker locker(&s_channel->mutex);
    if (s_channel->closed)
        return;
    if (s_channel->queue.size() >= MaxPending)
        s_channel->queue.dequeue();
    s_channel->queue.enqueue({ soundText, application, category });
    s_channel->requested.wakeOne();
}

bool SoundService::waitForIdle(int timeoutMs)
{
    return !s_channel || s_channel->waitForIdle(QDeadlineTimer(timeoutMs));
}

bool SoundService::waitUntilPlayed(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    return !s_channel || (s_channel->waitForIdle(deadline) && s_channel->player.waitUntilPlayed(deadline));
}
