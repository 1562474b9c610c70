#pragma once

#include <QFlags>
#include <QString>

class QWidget;

// Modal message boxes of the desktop's kind.
class ZMessageBox
{
public:
    enum Option {
        // Rings the desktop's bell as the box appears, so that a box the user
        // is not looking at is still noticed.
        Notify = 1,
        // Shows the text as it is, never as markup: for text that others wrote.
        PlainText = 2,
    };
    Q_DECLARE_FLAGS(Options, Option)

    ZMessageBox() = delete;

    // Shows text in a modal information box and returns once the user has
    // dismissed it. With a dontShowAgainName the box offers "Do not show this
    // message again"; once the user has ticked it, later calls with that name
    // return at once. The choice is kept in "<application name>.messageboxrc"
    // in the user's configuration folder. An empty caption gives the
    // standard one.
    static void information(QWidget *parent, const QString &text, const QString &caption = QString(),
                            const QString &dontShowAgainName = QString(), Options options = Notify);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZMessageBox::Options)
