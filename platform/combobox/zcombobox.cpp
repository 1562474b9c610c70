/*
 * Passes the default constructor on to the other with editing enabled.
 */
#include "zcombobox.h"

ZComboBox::ZComboBox(QWidget *parent)
    : ZComboBox(true, parent)
{
}

ZComboBox::ZComboBox(bool rw, QWidget *parent)
    : QComboBox(parent)
{
    setEditable(rw);
}
