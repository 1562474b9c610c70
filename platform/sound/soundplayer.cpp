/*
 * Turns a sound text into a libcanberra play request. Each play resolves its text first, then
 * makes sure there is a context, and passes the file name in a property list built for that one
 * request. The application's properties go to the context when it is made, so those given to later
 * plays have no effect while it lives.
 */
#include "soundplayer.h"

#include "soundfile.h"

#include <canberra.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>

SoundPlayer::Application SoundPlayer::Application::current()
{
    QString id = QGuiApplication::desktopFileName();
    // The 8 is the length of the suffix: "org.demo.app.desktop" becomes "org.demo.app".
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return {QGuiApplication::applicationDisplayName().toUtf8(), id.toUtf8(),
            QGuiApplication::windowIcon().name().toUtf8()};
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
    // After a failed creation m_context is null again, so the next play makes a new attempt.
    if (!m_context && !makeContext(application, category))
        return;

    ca_proplist *props = nullptr;
    ca_proplist_create(&props);
    // A remote location has no local path: libcanberra then reports that it found nothing.
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, QFile::encodeName(soundURL.toLocalFile()).constData());
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
    // With a null callback nothing is reported when the sound ends; the result tells only whether
    // the request was accepted.
    const int played = ca_context_play_full(m_context, 0, props, nullptr, nullptr);
    ca_proplist_destroy(props);
    if (played != CA_SUCCESS)
        qCWarning(category) << "Failed to play sound with canberra:" << ca_strerror(played);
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
