/*
 * Sets the delete-on-close attribute and passes captions on unchanged as window titles.
 */
#include "zmainwindow.h"

ZMainWindow::ZMainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void ZMainWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}
