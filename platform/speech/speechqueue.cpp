#include "speechqueue.h"

#include <limits>

#include <pthread.h>
#include <signal.h>

namespace {

// Qt 6's speech-dispatcher engine reports a configuration error when the
// user's language has no voice, and speaks all the same: only its other
// errors end speech.
bool engineFailed(const QTextToSpeech *engine)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return engine->state() == QTextToSpeech::Error
        && engine->errorReason() != QTextToSpeech::ErrorReason::Configuration;
#else
    return engine->state() == QTextToSpeech::BackendError;
#endif
}

// The speech library writes to the daemon's socket from the thread that
// speaks: once the daemon has died, such a write would end the whole process
// with SIGPIPE. Blocked in this thread, the write fails and the engine
// reports it instead.
void blockBrokenPipeSignal()
{
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

} // namespace

SpeechQueue::SpeechQueue(QObject *parent)
    : QObject(parent)
    , m_stall(this)
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("the speech service stopped answering")); });
}

void SpeechQueue::setStallTimeouts(int startMs, int perCharacterMs)
{
    m_startBudgetMs = startMs;
    m_perCharacterMs = perCharacterMs;
}

void SpeechQueue::setRetryInterval(int ms)
{
    m_retryIntervalMs = ms;
}

void SpeechQueue::enqueue(const QString &text)
{
    if (m_failed) {
        if (m_sinceFailure.elapsed() < m_retryIntervalMs) {
            Q_EMIT textsEnded(1);
            return;
        }
        // The service may be back: a fresh engine connects again.
        m_failed = false;
        delete m_engine;
        m_engine = nullptr;
    }
    m_pending.enqueue(text);
    speakNext();
}

void SpeechQueue::speakNext()
{
    if (m_speaking || m_pending.isEmpty())
        return;
    if (!m_engine) {
        blockBrokenPipeSignal();
        // The desktop's speech service, whatever other engines are installed.
        m_engine = new QTextToSpeech(QStringLiteral("speechd"), this);
        connect(m_engine, &QTextToSpeech::stateChanged, this, &SpeechQueue::handleState);
        if (engineFailed(m_engine)) {
            fail(QStringLiteral("no connection to the speech service"));
            return;
        }
        // Voices are listed for the user's language only; speech works with
        // another language's voice all the same.
        if (m_engine->availableLocales().isEmpty()) {
            fail(QStringLiteral("the speech service has no voice"));
            return;
        }
    }
    if (engineFailed(m_engine)) {
        fail(QStringLiteral("the speech service failed"));
        return;
    }
    const QString text = m_pending.dequeue();
    m_speaking = true;
    m_spokenLength = text.size();
    m_stall.start(m_startBudgetMs);
    m_engine->say(text);
}

void SpeechQueue::handleState(QTextToSpeech::State state)
{
    if (!m_speaking)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        m_stall.start(int(qMin<qint64>(
            m_startBudgetMs + qint64(m_perCharacterMs) * m_spokenLength, std::numeric_limits<int>::max())));
        break;
    case QTextToSpeech::Ready:
        m_stall.stop();
        m_speaking = false;
        m_failureReported = false;
        Q_EMIT textsEnded(1);
        speakNext();
        break;
    case QTextToSpeech::Paused:
        break;
    default:
        if (engineFailed(m_engine))
            fail(QStringLiteral("the speech service failed"));
        break;
    }
}

void SpeechQueue::fail(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_sinceFailure.start();
    const int dropped = (m_speaking ? 1 : 0) + m_pending.size();
    m_speaking = false;
    m_stall.stop();
    m_pending.clear();
    if (!m_failureReported) {
        m_failureReported = true;
        Q_EMIT failed(reason);
    }
    if (dropped > 0)
        Q_EMIT textsEnded(dropped);
}
