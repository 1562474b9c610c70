/*
 * Counts a widget's paint events through an event filter.
 */
#include "paintwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

PaintWatch::PaintWatch(QWidget *widget)
    : m_widget(widget)
{
    widget->installEventFilter(this);
}

bool PaintWatch::waitForPaint()
{
    // Earlier paints do not count: with 3 seen, only the fourth ends the wait.
    const int before = m_paints;
    QElapsedTimer timer;
    timer.start();
    while (m_paints == before) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool PaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Paint)
        ++m_paints;
    // False lets the event go on, so the widget still paints.
    return false;
}
