#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QElapsedTimer>
#include <QTextToSpeech>
#include <QTimer>

// Says texts one after another through one speech engine, made on the first
// text. The engine cuts off what it is saying when handed a new text, so the
// next one waits here until the engine is ready again. When speech fails (no
// engine, no voice, no answer from the speech service) the queue reports
// failed() once and drops the texts waiting; a text that comes at least the
// retry interval later tries a fresh engine, so speech comes back once the
// service does. failed() is reported again only after speech has worked.
//
// Lives in a thread of its own: making the engine connects to the speech
// service and lists every voice it has, which takes seconds, and a service
// that accepts and never answers holds that thread for good.
class SpeechQueue : public QObject
{
    Q_OBJECT

public:
    explicit SpeechQueue(QObject *parent = nullptr);

    // How long to wait for the speech service before giving up on it: for a
    // text to begin, and then for it to end, beyond the first budget, per
    // character of the text.
    void setStallTimeouts(int startMs, int perCharacterMs);
    // How long after a failure texts are dropped without trying again.
    void setRetryInterval(int ms);

public Q_SLOTS:
    void enqueue(const QString &text);

Q_SIGNALS:
    void failed(const QString &reason);
    // count texts are done with: said to their end, or dropped for a failure.
    void textsEnded(int count);

private:
    void speakNext();
    void handleState(QTextToSpeech::State state);
    void fail(const QString &reason);

    QTextToSpeech *m_engine = nullptr;
    QQueue<QString> m_pending;
    bool m_speaking = false;
    int m_spokenLength = 0;
    // The speech service may first finish what other programs asked it to say.
    int m_startBudgetMs = 30000;
    // Far slower than any voice speaks.
    int m_perCharacterMs = 150;
    bool m_failed = false;
    bool m_failureReported = false;
    int m_retryIntervalMs = 5000;
    QElapsedTimer m_sinceFailure;
    // The engine reports nothing when the speech service dies mid-text; the
    // queue would wait for it for ever.
    QTimer m_stall;
};
