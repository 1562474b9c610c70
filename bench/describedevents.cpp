/*
 * Builds the text of notification event descriptions in memory and writes it to disk, reporting
 * failure through the returned bool alone.
 */
#include "describedevents.h"

#include <QByteArray>
#include <QFile>

QByteArray describedEvents(int events, bool withContexts)
{
    QByteArray content;
    for (int i = 0; i < events; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Counting starts at 0, so 12 events give three configurable ones: 0, 5 and 10.
        const bool contexts = withContexts && i % 5 == 0;
        content += "[Event/event" + n + "]\nName=Event number " + n + "\nName[de]=Ereignis Nummer " + n
            + "\nComment=What happens when event " + n + " fires\nComment[de]=Was geschieht, wenn Ereignis "
            + n + " eintritt\n" + (contexts ? "Contexts=account\n" : "")
            + "Action=Popup|Sound\nSound=message-new-instant.oga\n\n";
        if (contexts)
            content += "[Event/event" + n + "/account/work]\nAction=Popup\n\n";
    }
    return content;
}

bool writeWholeFile(const QString &path, const QByteArray &content)
{
    // WriteOnly on its own empties an existing file as it opens, so a failed write does not leave
    // the old content behind.
    QFile file(path);
    // Closing would drop a failed write of what is still buffered.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

bool writeDescribedEvents(const QString &path, int events, bool withContexts)
{
    return writeWholeFile(path, describedEvents(events, withContexts));
}
