#pragma once

#include "brelltestview.h"

#include <menuloomwindow.h>

#include <QPointer>

class Tiding;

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

private:
    Ui::BrellTestView view;
    QPointer<Tiding> m_readNotif;
    int m_nbNewMessage = 0;
};
