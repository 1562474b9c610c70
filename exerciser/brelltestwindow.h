#pragma once

#include "brelltestview.h"

#include <menuloomwindow.h>

#include <QList>
#include <QPointer>

class BrellNotification;

// The exerciser's main window: raises the sample notifications "online" and
// "message" and opens the notification settings, globally or for one group.
class BrellTestWindow : public MenuloomWindow
{
    Q_OBJECT
public:
    explicit BrellTestWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    void slotSendOnlineEvent();
    void slotSendMessageEvent();
    void slotMessageRead();
    void slotConfigureG();
    void slotConfigureC();

protected:
    // Takes down the notifications still shown: the program that offers
    // their actions is going away.
    void closeEvent(QCloseEvent *event) override;

private:
    void track(BrellNotification *notification);

    Ui::BrellTestView view;
    // Every notification sent that has not ended yet.
    QList<QPointer<BrellNotification>> m_open;
    QPointer<BrellNotification> m_readNotif;
    int m_nbNewMessage = 0;
};
