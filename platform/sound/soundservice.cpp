#include "soundservice.h"

#include "soundplayer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QThreadPool>

namespace {
Q_LOGGING_CATEGORY(SOUND_LOG, "brell.sound")

// The context lives as long as the process: destroying a libcanberra context
// unloads its output driver even while a play's thread may still be running
// in it, which can crash the program. So the player is never destroyed; at
// the application's end, the thread is only drained, so that no request runs
// on while the program's own objects go.
struct Channel {
    Channel()
    {
        // One thread: the player is used by one thread at a time, in order.
        pool.setMaxThreadCount(1);
    }

    SoundPlayer player{SOUND_LOG};
    QThreadPool pool;
    bool closed = false;
};

Channel *s_channel = nullptr;

void drain()
{
    s_channel->pool.waitForDone();
    s_channel->closed = true;
}

} // namespace

void SoundService::play(const QString &soundText)
{
    if (!s_channel) {
        s_channel = new Channel;
        qAddPostRoutine(drain);
    }
    if (s_channel->closed)
        return;
    const SoundPlayer::Application application = SoundPlayer::Application::current();
    s_channel->pool.start([soundText, application] { s_channel->player.play(soundText, application); });
}
