#include "brelleventlist.h"

#include "brelldescriptionfiles.h"

#include <lingod.h>
#include <prefstore.h>

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace {

const char TranslationDomain[] = "brellconfig5";

struct ActionSlot
{
    const char *action;
    const char *iconName;
};

// Every row keeps each action at the same place, so the slots are fixed.
// The speech slot comes last and only where speech is supported.
constexpr ActionSlot ActionSlots[] = {
    {"Sound", "media-playback-start"},
    {"Popup", "dialog-information"},
    {"Logfile", "text-x-generic"},
    {"Taskbar", "services"},
    {"Execute", "system-run"},
};
constexpr ActionSlot SpeechSlot = {"TTS", "text-speak"};

// Room between the icons, and before the first one.
constexpr int IconSpacing = 4;

QIcon slotIcon(const QStringList &actions, const ActionSlot &slot)
{
    if (!actions.contains(QLatin1String(slot.action)))
        return QIcon();
    return QIcon::fromTheme(QLatin1String(slot.iconName));
}

} // namespace

// Draws the state column as a strip of action icons, one slot per action.
class BrellEventList::BrellEventListDelegate : public QStyledItemDelegate
{
public:
    explicit BrellEventListDelegate(QObject *parent);
    ~BrellEventListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    Q_DISABLE_COPY(BrellEventListDelegate)
};

BrellEventList::BrellEventListDelegate::BrellEventListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

BrellEventList::BrellEventListDelegate::~BrellEventListDelegate() = default;

void BrellEventList::BrellEventListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                   const QModelIndex &index) const
{
    if (index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    const QString action = index.data(Qt::UserRole).toString();
    QStyledItemDelegate::paint(painter, option, index);

    // Looked up on every paint, so a change of the icon theme shows at once.
    const QStringList actions = action.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QList<QIcon> icons;
    for (const ActionSlot &slot : ActionSlots)
        icons.append(slotIcon(actions, slot));
    if (BrellConfigElement::have_tts())
        icons.append(slotIcon(actions, SpeechSlot));

    const int width = option.decorationSize.width();
    const int height = option.decorationSize.height();
    int x = option.rect.left() + IconSpacing;
    const int y = option.rect.top() + (option.rect.height() - height) / 2;
    for (const QIcon &icon : qAsConst(icons)) {
        icon.paint(painter, QRect(x, y, width, height), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        x += width + IconSpacing;
    }
}

BrellEventList::BrellEventList(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderLabels({
        lingodc(TranslationDomain, "State of the notified event", "State").toString(),
        lingodc(TranslationDomain, "Title of the notified event", "Title").toString(),
        lingodc(TranslationDomain, "Description of the notified event", "Description").toString(),
    });
    setItemDelegate(new BrellEventListDelegate(this));
    setRootIsDecorated(false);
    setAlternatingRowColors(true);

    QStyleOptionViewItem option;
    option.initFrom(this);
    const int h = option.fontMetrics.height();
    setIconSize(QSize(h - 2, h - 2));

    // Wide enough for every slot and no more: the last icon ends on the
    // column's last pixel.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->resizeSection(0, BrellConfigElement::have_tts() ? 6 * h + 12 : 5 * h + 10);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    connect(this, SIGNAL(currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)),
            this, SLOT(slotSelectionChanged(QTreeWidgetItem*,QTreeWidgetItem*)));
    connect(this, SIGNAL(itemSelectionChanged()), this, SLOT(slotSelectionCleared()));
}

// The settings object goes first; the rows follow with the tree. Their group
// handles never touch the settings object on destruction.
BrellEventList::~BrellEventList()
{
    delete config;
}

void BrellEventList::fill(const QString &appname, const QString &context_name,
                          const QString &context_value, bool loadDefaults)
{
    m_elements.clear();
    // Clearing resets the current row first, so eventSelected(nullptr) goes
    // out while the old rows and the old settings object still exist.
    clear();
    delete config;

    config = new Prefstore(BrellDescriptionFiles::userFileName(appname), Prefstore::CascadeConfig,
                           QStandardPaths::GenericConfigLocation);
    config->addConfigSources(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                       BrellDescriptionFiles::descriptionFileName(appname),
                                                       QStandardPaths::LocateFile));

    const QRegularExpression pattern = BrellDescriptionFiles::eventGroupPattern();
    const QStringList groups = config->groupNames();
    for (const QString &group : groups) {
        const QRegularExpressionMatch match = pattern.match(group);
        if (!match.hasMatch())
            continue;

        const PrefstoreGroup eventGroup(config, group);
        QString id = match.captured(1);
        if (!context_name.isEmpty()) {
            const QStringList contexts = eventGroup.readEntry("Contexts", QStringList());
            if (!contexts.contains(context_name))
                continue;
            id = BrellDescriptionFiles::contextQualifiedId(id, context_name, context_value);
        }
        const QString name = eventGroup.readEntry("Name", static_cast<const char *>(nullptr));
        const QString description = eventGroup.readEntry("Comment", static_cast<const char *>(nullptr));

        // Before the row exists, so that it shows the installed values at once.
        if (loadDefaults) {
            PrefstoreGroup settings(config, BrellDescriptionFiles::eventGroupName(id));
            const QStringList keys = settings.keyList();
            for (const QString &key : keys)
                settings.revertToDefault(key);
        }

        m_elements.append(new BrellEventListItem(this, id, name, description, config));
    }
    resizeColumnToContents(2);
}

bool BrellEventList::save()
{
    for (BrellEventListItem *item : qAsConst(m_elements))
        item->save();
    // Before the first fill there is nothing to write.
    return !config || config->flush();
}

QString BrellEventList::saveError() const
{
    return config ? config->errorString() : QString();
}

void BrellEventList::updateCurrentItem()
{
    if (auto *item = dynamic_cast<BrellEventListItem *>(currentItem()))
        item->update();
}

void BrellEventList::updateAllItems()
{
    for (BrellEventListItem *item : qAsConst(m_elements))
        item->update();
}

QSize BrellEventList::sizeHint() const
{
    const int h = fontMetrics().height();
    return QSize(48 * h, 12 * h);
}

void BrellEventList::selectEvent(const QString &eventId)
{
    for (BrellEventListItem *item : qAsConst(m_elements)) {
        if (item->configElement()->eventId() == eventId) {
            setCurrentItem(item);
            return;
        }
    }
}

bool BrellEventList::disableAllSounds()
{
    const QString actionKey = QStringLiteral("Action");
    const QString sound = QStringLiteral("Sound");
    bool changed = false;
    for (BrellEventListItem *item : qAsConst(m_elements)) {
        BrellConfigElement *element = item->configElement();
        QStringList actions = element->readEntry(actionKey).split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (actions.removeAll(sound) > 0) {
            element->writeEntry(actionKey, actions.join(QLatin1Char('|')));
            changed = true;
        }
    }
    return changed;
}

void BrellEventList::slotSelectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(current)
    auto *item = dynamic_cast<BrellEventListItem *>(currentItem());
    // A row made current by the focus alone is not selected by the view.
    if (item && !selectionModel()->isRowSelected(currentIndex().row(), QModelIndex()))
        selectCurrentRow();
    Q_EMIT eventSelected(item ? item->configElement() : nullptr);

    // Only now: the receivers may just have written into the previous row's element.
    if (auto *previousItem = dynamic_cast<BrellEventListItem *>(previous))
        previousItem->update();
}

// Ctrl+click or Ctrl+Space can deselect the current row, which the editor
// still shows: it is selected again.
void BrellEventList::slotSelectionCleared()
{
    if (currentIndex().isValid() && !selectionModel()->hasSelection())
        selectCurrentRow();
}

// The row the editor shows is always the highlighted one, so that the user
// sees which event they edit.
void BrellEventList::selectCurrentRow()
{
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

BrellEventListItem::BrellEventListItem(QTreeWidget *parent, const QString &eventName, const QString &name,
                                       const QString &description, Prefstore *config)
    : QTreeWidgetItem(parent)
    , m_config(eventName, config)
{
    setText(1, name);
    setToolTip(1, description);
    setText(2, description);
    setToolTip(2, description);
    update();
}

BrellEventListItem::~BrellEventListItem() = default;

void BrellEventListItem::save()
{
    m_config.save();
}

BrellConfigElement *BrellEventListItem::configElement()
{
    return &m_config;
}

void BrellEventListItem::update()
{
    setData(0, Qt::UserRole, m_config.readEntry(QStringLiteral("Action")));
}
