#include "soundplayer.h"

#include "soundfile.h"

#include <canberra.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

// How many sounds libcanberra is playing for the player. It reports each end
// on a thread of its own, and may do so after the player has gone.
class SoundPlayer::Playing
{
public:
    void started()
    {
        QMutexLocker locker(&m_mutex);
        ++m_count;
    }

    void ended()
    {
        QMutexLocker locker(&m_mutex);
        if (--m_count == 0)
            m_allEnded.wakeAll();
    }

    bool waitUntilNone(QDeadlineTimer deadline)
    {
        QMutexLocker locker(&m_mutex);
        while (m_count > 0) {
            if (!m_allEnded.wait(&m_mutex, deadline))
                return m_count == 0;
        }
        return true;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_allEnded;
    int m_count = 0;
};

SoundPlayer::Application SoundPlayer::Application::current()
{
    QString id = QGuiApplication::desktopFileName();
    // The 8 is the length of the suffix: "org.demo.app.desktop" becomes "org.demo.app".
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return {QGuiApplication::applicationDisplayName().toUtf8(), id.toUtf8(),
            QGuiApplication::windowIcon().name().toUtf8()};
}

SoundPlayer::SoundPlayer()
    : m_playing(std::make_shared<Playing>())
{
}

SoundPlayer::~SoundPlayer()
{
    // Still null when nothing was played or no context could be made.
    if (m_context)
        ca_context_destroy(m_context);
}

void SoundPlayer::play(const QString &soundText, const Application &application, LogCategory category)
{
    const QUrl soundURL = resolveSoundFile(soundText);
    if (!m_context && !makeContext(application, category))
        return;

    ca_proplist *props = nullptr;
    ca_proplist_create(&props);
    // A remote location has no local path: libcanberra then reports that it found nothing.
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, QFile::encodeName(soundURL.toLocalFile()).constData());
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
    // libcanberra calls back exactly once for a play it has taken, never for one it refused.
    auto playing = std::make_unique<std::shared_ptr<Playing>>(m_playing);
    m_playing->started();
    const int played = ca_context_play_full(m_context, 0, props, &SoundPlayer::playEnded, playing.get());
    ca_proplist_destroy(props);
    if (played == CA_SUCCESS) {
        // The callback owns it now.
        playing.release();
        return;
    }
    m_playing->ended();
    qCWarning(category) << "Failed to play sound with canberra:" << ca_strerror(played);
}

bool SoundPlayer::waitUntilPlayed(QDeadlineTimer deadline) const
{
    return m_playing->waitUntilNone(deadline);
}

void SoundPlayer::playEnded(ca_context *context, std::uint32_t id, int result, void *playing)
{
    Q_UNUSED(context)
    Q_UNUSED(id)
    Q_UNUSED(result)
    const std::unique_ptr<std::shared_ptr<Playing>> told(static_cast<std::shared_ptr<Playing> *>(playing));
    (*told)->ended();
}

bool SoundPlayer::makeContext(const Application &application, LogCategory category)
{
    const int created = ca_context_create(&m_context);
    if (created != CA_SUCCESS) {
        qCWarning(category) << "Failed to initialize canberra context for audio notification:"
                            << ca_strerror(created);
        m_context = nullptr;
        return false;
    }
    // Set once per context; a failure leaves the context usable without them.
    const int propsChanged = ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, application.name.constData(),
                                                     CA_PROP_APPLICATION_ID, application.id.constData(),
                                                     CA_PROP_APPLICATION_ICON_NAME,
                                                     application.iconName.constData(), nullptr);
    if (propsChanged != CA_SUCCESS)
        qCWarning(category)
            << "Failed to set application properties on canberra context for audio notification:"
            << ca_strerror(propsChanged);
    return true;
}
