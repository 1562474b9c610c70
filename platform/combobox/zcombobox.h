#pragma once

#include <QComboBox>

// A combo box that is editable unless asked otherwise: the user may type a
// value that no entry offers.
class ZComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ZComboBox(QWidget *parent = nullptr);
    ZComboBox(bool rw, QWidget *parent);
};
