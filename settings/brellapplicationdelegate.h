#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class QListWidgetItem;

// Shows each application of the list with its switches: switched off, its
// name greyed with "Off" on a second line; let through Do not disturb, a
// mark on its icon and "Interrupts Do not disturb" on that line. A screen
// reader reads the same line as the item's description.
class BrellApplicationDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit BrellApplicationDelegate(QObject *parent = nullptr);

    static void setSwitches(QListWidgetItem *item, bool enabled, bool interruptsDoNotDisturb);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    mutable QIcon m_interruptsMark;
};
