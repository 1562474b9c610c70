/*
 * Shows a modal information box unless the user has earlier chosen to hide messages of that name.
 * The choice is looked up before the box is built and written after it closes, each time through a
 * freshly opened settings file, so no state is kept in memory between calls.
 */
#include "zmessagebox.h"

#include <lingod.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(MESSAGEBOX_LOG, "brell.messagebox", QtWarningMsg)

const QLatin1String NotificationGroup("Notification Messages");

QString settingsPath()
{
    // The file is named after the application, so applicationName() must be set before the first
    // named message.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QLatin1String(".messageboxrc");
}

// The names are the application's own words and may hold any character;
// percent-encoding keeps a "/" from being taken for a sub-group.
QString keyFor(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

bool mayShow(const QString &dontShowAgainName)
{
    if (dontShowAgainName.isEmpty())
        return true;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(NotificationGroup);
    // A missing key reads as true: a message is shown until false has been stored for its name.
    return settings.value(keyFor(dontShowAgainName), true).toBool();
}

void rememberNotToShow(const QString &dontShowAgainName)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(NotificationGroup);
    settings.setValue(keyFor(dontShowAgainName), false);
    settings.endGroup();
    // Writes the file now, so that the status checked next reflects whether saving worked.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(MESSAGEBOX_LOG) << "Cannot remember to hide the message" << dontShowAgainName << "in"
                                  << settings.fileName();
}

} // namespace

void ZMessageBox::information(QWidget *parent, const QString &text, const QString &caption,
                              const QString &dontShowAgainName, Options options)
{
    if (!mayShow(dontShowAgainName))
        return;

    QMessageBox box(QMessageBox::Information,
                    caption.isEmpty() ? lingod("brellconfig5", "Information").toString() : caption, text,
                    QMessageBox::Ok, parent);
    if (options & PlainText)
        box.setTextFormat(Qt::PlainText);
    if (!dontShowAgainName.isEmpty())
        box.setCheckBox(new QCheckBox(lingod("brellconfig5", "Do not show this message again").toString()));
    if (options & Notify)
        QApplication::beep();
    box.exec();
    // Without a name there is no check box and checkBox() is null. The tick counts however the box
    // was dismissed.
    if (box.checkBox() && box.checkBox()->isChecked())
        rememberNotToShow(dontShowAgainName);
}
