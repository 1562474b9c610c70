/*
 * Puts a static function in place as Qt's message handler and sorts messages by category: matching
 * ones are kept in the order they come, the rest go to the handler it displaced. Constructor and
 * destructor bracket the capture, and s_current links the static handler to the one live object.
 */
#include "categorymessages.h"

CategoryMessages *CategoryMessages::s_current = nullptr;

CategoryMessages::CategoryMessages(const char *category)
    : m_category(category)
{
    Q_ASSERT(!s_current);
    s_current = this;
    m_previous = qInstallMessageHandler(&CategoryMessages::handle);
}

CategoryMessages::~CategoryMessages()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList CategoryMessages::warnings() const
{
    QStringList result;
    for (const auto &message : m_messages) {
        if (message.first == QtWarningMsg)
            result.append(message.second);
    }
    return result;
}

QStringList CategoryMessages::messages() const
{
    QStringList result;
    for (const auto &message : m_messages)
        result.append(message.second);
    return result;
}

void CategoryMessages::clear()
{
    m_messages.clear();
}

void CategoryMessages::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The dot keeps "brellsettings" out when "brell" is wanted, while "brell.settings" passes. A
    // message without a category is not collected.
    const auto collected = [](const QByteArray &wanted, const char *category) {
        return category
            && (wanted == category || QByteArray(category).startsWith(QByteArray(wanted).append('.')));
    };
    if (s_current && collected(s_current->m_category, context.category))
        s_current->m_messages.append({type, message});
    else if (s_current && s_current->m_previous)
        s_current->m_previous(type, context, message);
}
