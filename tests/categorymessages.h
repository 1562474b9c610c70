#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QtGlobal>

// Collects the messages of one logging category and of those beneath it
// ("brell" holds "brell.tiding") while it lives, so that a test can tell one
// warning from several; every other message goes on to the handler installed
// before. One at a time per process.
class CategoryMessages
{
public:
    explicit CategoryMessages(const char *category);
    ~CategoryMessages();
    CategoryMessages(const CategoryMessages &) = delete;
    CategoryMessages &operator=(const CategoryMessages &) = delete;

    // At warning level only.
    QStringList warnings() const;
    // At every level.
    QStringList messages() const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // A message handler is a plain function; it finds its collector here.
    static CategoryMessages *s_current;
    QByteArray m_category;
    QtMessageHandler m_previous;
    QList<QPair<QtMsgType, QString>> m_messages;
};
