#include "brellsearchtextreader.h"

#include <QThread>

BrellSearchTextReader::BrellSearchTextReader(const QList<BrellApplication> &applications, QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("searchTexts"));
    // The thread gets texts of its own: an icon, say, is no thread's but this one's.
    QStringList names;
    QStringList displayNames;
    for (const BrellApplication &application : applications) {
        names.append(application.name);
        displayNames.append(application.displayName);
    }
    m_thread.reset(QThread::create([this, names, displayNames] { read(names, displayNames); }));
    m_thread->start(QThread::IdlePriority);
}

BrellSearchTextReader::~BrellSearchTextReader()
{
    m_stop = true;
    m_thread->wait();
}

bool BrellSearchTextReader::isFinished() const
{
    return m_finished;
}

void BrellSearchTextReader::read(const QStringList &names, const QStringList &displayNames)
{
    for (int i = 0; i < names.size() && !m_stop; ++i) {
        const BrellSearchTexts texts = readBrellSearchTexts(names.at(i), displayNames.at(i));
        // Queued to this object, which drops what is still queued when it goes.
        QMetaObject::invokeMethod(
            this, [this, i, texts] { emit textsRead(i, texts); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_finished = true;
            emit finished();
        },
        Qt::QueuedConnection);
}
