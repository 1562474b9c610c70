#pragma once

#include <QObject>

class QWidget;

// Counts paints of a widget, so that a timed step ends when the user sees its result.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget);

    // Runs the event loop until the next paint; false after 30 s without one.
    bool waitForPaint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    int m_paints = 0;
};
