#include "brellapplicationdelegate.h"
#include "brellsettingsicons.h"

#include <lingod.h>

#include <QApplication>
#include <QListWidgetItem>
#include <QPainter>

namespace {

const char TranslationDomain[] = "brellconfig5";

// How much of the text's contrast a switched-off application's name keeps.
const int GreyedTextPercent = 60;

enum SwitchRole {
    SwitchedOffRole = Qt::UserRole + 1,
    InterruptsRole,
};

} // namespace

BrellApplicationDelegate::BrellApplicationDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void BrellApplicationDelegate::setSwitches(QListWidgetItem *item, bool enabled, bool interruptsDoNotDisturb)
{
    QStringList state;
    if (!enabled)
        state.append(lingod(TranslationDomain, "Off").toString());
    if (interruptsDoNotDisturb)
        state.append(lingod(TranslationDomain, "Interrupts Do not disturb").toString());
    item->setData(SwitchedOffRole, !enabled);
    item->setData(InterruptsRole, interruptsDoNotDisturb);
    item->setData(Qt::AccessibleDescriptionRole, state.join(QStringLiteral(", ")));
}

void BrellApplicationDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Names are one line (brellOneLine()): the state goes below, laid out in
    // the list's own direction.
    const QString state = index.data(Qt::AccessibleDescriptionRole).toString();
    if (!state.isEmpty())
        option->text += QChar(QChar::LineSeparator) + state;
    // Greyed as a blend of the text toward the background, legible on any
    // palette, dark or light: disabled text is too faint in some.
    if (index.data(SwitchedOffRole).toBool()) {
        const QColor text = option->palette.color(QPalette::Text);
        const QColor base = option->palette.color(QPalette::Base);
        const auto blend = [](int from, int to) {
            return (from * GreyedTextPercent + to * (100 - GreyedTextPercent)) / 100;
        };
        const QColor greyed(blend(text.red(), base.red()), blend(text.green(), base.green()),
            blend(text.blue(), base.blue()));
        option->palette.setColor(QPalette::Text, greyed);
    }
}

void BrellApplicationDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(InterruptsRole).toBool())
        return;
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
    // On the icon's lower corner on the text's side.
    const int side = qMax(8, icon.width() / 2);
    const QRect mark
        = QStyle::alignedRect(item.direction, Qt::AlignRight | Qt::AlignBottom, QSize(side, side), icon);
    // Looked up when first drawn: few applications interrupt, and its image
    // may need an icon engine of its own loaded.
    if (m_interruptsMark.isNull())
        m_interruptsMark = brellSettingsIcon(QStringLiteral("interrupts-do-not-disturb"));
    m_interruptsMark.paint(painter, mark);
}
