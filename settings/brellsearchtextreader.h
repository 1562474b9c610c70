#pragma once

#include "brellapplications.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Reads what the application search looks through (readBrellSearchTexts())
// for a list of applications, one after the other on a thread of its own,
// below the window's thread's priority, so that neither the window's first
// paint nor a key waits for the description files. Each application's
// texts are announced on this object's thread as they come.
class BrellSearchTextReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)

public:
    // Starts reading at once.
    explicit BrellSearchTextReader(const QList<BrellApplication> &applications, QObject *parent = nullptr);
    // Waits for the file being read, if any, and leaves the rest unread.
    ~BrellSearchTextReader() override;

    // Whether every application's texts were announced.
    bool isFinished() const;

Q_SIGNALS:
    // The texts of the application at that place in the list given.
    void textsRead(int index, const BrellSearchTexts &texts);
    void finished();

private:
    void read(const QStringList &names, const QStringList &displayNames);

    bool m_finished = false;
    std::atomic<bool> m_stop { false };
    std::unique_ptr<QThread> m_thread;
};
