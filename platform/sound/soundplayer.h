#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <cstdint>
#include <memory>

class QLoggingCategory;
class QString;
struct ca_context;

// Plays sound files through one libcanberra context, which it makes on the
// first play and keeps until it goes. A play hands the file to libcanberra
// and returns without waiting for the sound to end (though libcanberra itself
// may wait for a sound output that hangs); failures are warnings in the
// category the play names.
//
// Not thread-safe, but for waitUntilPlayed(): use one player from one thread
// at a time.
class SoundPlayer
{
public:
    // What libcanberra is told about the program playing, taken from the
    // running application. Read it on the GUI thread.
    struct Application {
        static Application current();

        QByteArray name;
        QByteArray id;
        QByteArray iconName;
    };

    using LogCategory = const QLoggingCategory &(*)();

    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Resolves soundText (resolveSoundFile) and plays what it finds. A text
    // that resolves to no local file is still asked for, with no file name,
    // so that libcanberra's answer is reported like any other.
    void play(const QString &soundText, const Application &application, LogCategory category);

    // Whether every sound played so far has ended (or failed) by the
    // deadline. From any thread.
    bool waitUntilPlayed(QDeadlineTimer deadline) const;

private:
    class Playing;

    bool makeContext(const Application &application, LogCategory category);
    static void playEnded(ca_context *context, std::uint32_t id, int result, void *playing);

    ca_context *m_context = nullptr;
    const std::shared_ptr<Playing> m_playing;
};
