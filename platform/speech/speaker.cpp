#include "speaker.h"

#include "speechqueue.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(SPEECH_LOG, "brell.speech", QtWarningMsg)

Speaker *Speaker::instance()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    Q_ASSERT(QThread::currentThread() == application->thread());
    auto *speaker = application->findChild<Speaker *>(QString(), Qt::FindDirectChildrenOnly);
    return speaker ? speaker : new Speaker(application);
}

bool Speaker::isSaying()
{
    QCoreApplication *application = QCoreApplication::instance();
    const auto *speaker
        = application ? application->findChild<Speaker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return speaker && speaker->m_unsaid > 0;
}

namespace {
const int EndWaitMs = 1000;
}

Speaker::Speaker(QCoreApplication *application)
    : QObject(application)
    , m_thread(new QThread(this))
{
    m_thread->setObjectName(QStringLiteral("speech"));
    auto *queue = new SpeechQueue;
    queue->moveToThread(m_thread);
    // The queue and its engine end in their own thread as it finishes. A
    // deferred delete would not do: the speaker goes with the application
    // object, and Qt no longer delivers those once that is going.
    connect(
        m_thread, &QThread::finished, m_thread, [queue] { delete queue; }, Qt::DirectConnection);
    connect(this, &Speaker::textQueued, queue, &SpeechQueue::enqueue);
    connect(queue, &SpeechQueue::failed, this, &Speaker::warn);
    connect(queue, &SpeechQueue::textsEnded, this, &Speaker::textsEnded);
    m_thread->start();
}

Speaker::~Speaker()
{
    m_thread->quit();
    // Destroying a running thread would abort the program: a thread stuck in
    // the speech service is left, with its queue, for the process's end.
    if (!m_thread->wait(EndWaitMs))
        m_thread->setParent(nullptr);
}

void Speaker::say(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    ++m_unsaid;
    Q_EMIT textQueued(text);
}

void Speaker::textsEnded(int count)
{
    m_unsaid -= count;
    if (m_unsaid == 0)
        Q_EMIT allSaid();
}

void Speaker::warn(const QString &reason)
{
    qCWarning(SPEECH_LOG, "Speech is not available: %s", qUtf8Printable(reason));
}
