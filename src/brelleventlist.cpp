#include "brelleventlist.h"

#include "brellconfigicons.h"

#include <lingod.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <prefstorelock.h>

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>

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

QIcon slotIcon(const QStringList &actions, const ActionSlot &slot, const BrellConfigIcons &icons)
{
    if (!actions.contains(QLatin1String(slot.action)))
        return QIcon();
    return icons.icon(QLatin1String(slot.iconName));
}

// What a screen reader says for a slot's action, and its tool tip shows.
QString actionName(const ActionSlot &slot)
{
    const QLatin1String action(slot.action);
    if (action == QLatin1String("Sound"))
        return lingodc(TranslationDomain, "An action in the state column's list", "Sound").toString();
    if (action == QLatin1String("Popup"))
        return lingodc(TranslationDomain, "An action in the state column's list", "Popup").toString();
    if (action == QLatin1String("Logfile"))
        return lingodc(TranslationDomain, "An action in the state column's list", "Log file").toString();
    if (action == QLatin1String("Taskbar"))
        return lingodc(TranslationDomain, "An action in the state column's list", "Taskbar entry").toString();
    if (action == QLatin1String("Execute"))
        return lingodc(TranslationDomain, "An action in the state column's list", "Command").toString();
    return lingodc(TranslationDomain, "An action in the state column's list", "Speech").toString();
}

// The state cell in words: the names of the actions whose icons it shows.
QString actionNames(const QString &action)
{
    const QStringList actions = action.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QStringList names;
    for (const ActionSlot &slot : ActionSlots) {
        if (actions.contains(QLatin1String(slot.action)))
            names.append(actionName(slot));
    }
    if (BrellConfigElement::have_tts() && actions.contains(QLatin1String(SpeechSlot.action)))
        names.append(actionName(SpeechSlot));
    if (names.isEmpty())
        return lingodc(TranslationDomain, "The state column's list of actions", "No action").toString();
    return names.join(QStringLiteral(", "));
}

// A title or description is shown up to this many characters: laying out a
// cell of megabytes takes seconds, and no screen shows more.
constexpr int LongestShownText = 1000;

QString shownText(const QString &text)
{
    if (text.size() <= LongestShownText)
        return text;
    // Never half a surrogate pair.
    const int cut = text.at(LongestShownText - 1).isHighSurrogate() ? LongestShownText - 1 : LongestShownText;
    return text.left(cut) + QChar(0x2026);
}

// With more rows than this whose texts may make them taller, those rows are
// not measured one by one: the view then measures every row itself.
constexpr int MostRowsMeasured = 256;

// Whether a text is drawn as one line in the primary font alone, and so
// exactly as tall as any other such text. Line breaks, control characters
// and characters of fallback fonts can make a row taller.
class OneLineInFont
{
public:
    explicit OneLineInFont(const QFont &font)
        : m_font(QRawFont::fromFont(font))
    {
        for (int c = 0; c < 128; ++c)
            m_ascii[c] = c >= 0x20 && c < 0x7f && m_font.supportsCharacter(QChar(c));
        m_printableAscii = std::all_of(m_ascii + 0x20, m_ascii + 0x7f, [](bool supported) { return supported; });
        // A text beyond the length shown is cut, and ends in an ellipsis.
        m_holdsPrintableAscii = m_printableAscii && holdsChar(QChar(0x2026));
    }

    // Whether it holds any text of printable ASCII alone, whatever its length.
    bool holdsPrintableAscii() const
    {
        return m_holdsPrintableAscii;
    }

    bool holds(const QString &text) const
    {
        return holdsChars(text.constData(), text.constData() + text.size());
    }

    // The same for a text as shown, which may be cut.
    bool holds(const PrefstoreTextView &text) const
    {
        if (text.size() > LongestShownText)
            return holds(shownText(text.toString()));
        return text.read([this](auto chars) { return holdsChars(chars.begin(), chars.end()); });
    }

private:
    // Characters as QChars or as Latin-1 bytes.
    template<typename Char> bool holdsChars(const Char *at, const Char *end) const
    {
        // Eight bytes at a time while all are printable ASCII, as most
        // titles are throughout: a character below ' ' borrows into the top
        // bit of its byte or 16 bits, one beyond '~' carries into it.
        constexpr quint64 Ones = sizeof(Char) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
        constexpr quint64 Top = 1ull << (8 * sizeof(Char) - 1);
        constexpr quint64 Highs = Ones * Top;
        constexpr quint64 ToBeyond = Ones * (Top - 0x7f);
        constexpr int Step = int(8 / sizeof(Char));
        for (; m_printableAscii && end - at >= Step; at += Step) {
            quint64 lanes;
            std::memcpy(&lanes, at, sizeof lanes);
            const quint64 below = (lanes - Ones * 0x20) & ~lanes;
            const quint64 beyond = (lanes + ToBeyond) | lanes;
            if ((below | beyond) & Highs)
                break;
        }
        for (; at != end; ++at) {
            if (!holdsChar(QChar(unicodeOf(*at))))
                return false;
        }
        return true;
    }

    static ushort unicodeOf(QChar c)
    {
        return c.unicode();
    }
    static ushort unicodeOf(char latin1)
    {
        return uchar(latin1);
    }

    bool holdsChar(QChar c) const
    {
        const ushort u = c.unicode();
        if (u < 128)
            return m_ascii[u];
        return !(c.isSurrogate() || c.category() == QChar::Other_Control
                 || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
                 || !m_font.supportsCharacter(c));
    }

    QRawFont m_font;
    bool m_ascii[128];
    // Whether the font has every character from ' ' to '~'.
    bool m_printableAscii;
    bool m_holdsPrintableAscii;
};

} // namespace

// Draws the state column as a strip of action icons, one slot per action.
class BrellEventList::BrellEventListDelegate : public QStyledItemDelegate
{
public:
    explicit BrellEventListDelegate(QObject *parent);
    ~BrellEventListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The text columns never change after a fill, while the view asks for
    // their sizes again on every layout: each cell is measured once.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void forgetSizes();

private:
    Q_DISABLE_COPY(BrellEventListDelegate)

    mutable QHash<quint64, QSize> m_textSizes;
    const BrellConfigIcons m_icons;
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
        icons.append(slotIcon(actions, slot, m_icons));
    if (BrellConfigElement::have_tts())
        icons.append(slotIcon(actions, SpeechSlot, m_icons));

    const int width = option.decorationSize.width();
    const int height = option.decorationSize.height();
    int x = option.rect.left() + IconSpacing;
    const int y = option.rect.top() + (option.rect.height() - height) / 2;
    for (const QIcon &icon : qAsConst(icons)) {
        icon.paint(painter, QRect(x, y, width, height), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        x += width + IconSpacing;
    }
}

QSize BrellEventList::BrellEventListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    if (index.column() == 0 || index.parent().isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    // Known by its row's item, which keeps its texts wherever a search or a
    // reordering puts it; items are aligned, which leaves room for the column.
    const auto *list = static_cast<const BrellEventList *>(parent());
    const quint64 cell = quint64(quintptr(list->itemFromIndex(index))) | quint64(index.column());
    auto known = m_textSizes.constFind(cell);
    if (known == m_textSizes.constEnd())
        known = m_textSizes.insert(cell, QStyledItemDelegate::sizeHint(option, index));
    return *known;
}

void BrellEventList::BrellEventListDelegate::forgetSizes()
{
    m_textSizes.clear();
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

// The rows out of the view and the settings object go first; the rows in it
// follow with the tree. Their group handles never touch the settings object
// on destruction.
BrellEventList::~BrellEventList()
{
    // Rows out of the view are not the tree's to delete.
    qDeleteAll(rowsOutOfView());
}

void BrellEventList::fill(const QString &appname, const QString &context_name,
                          const QString &context_value, bool loadDefaults)
{
    // Rows out of the view are not the tree's to delete.
    const QList<BrellEventListItem *> out = rowsOutOfView();
    m_rowsOut = false;
    m_elements.clear();
    m_fileOrder.clear();
    m_rowsById.rebuild(m_elements);
    // Clearing resets the current row first, so eventSelected(nullptr) goes
    // out while the old rows and the old settings object still exist.
    clear();
    qDeleteAll(out);
    // The description files it read are taken over where unchanged.
    const std::unique_ptr<Prefstore> earlier = std::move(config);
    config = openNotificationSettings(appname, earlier.get());

    delegate()->forgetSizes();
    const OneLineInFont oneLine(font());
    QVector<int> rowsToMeasure;
    QList<QTreeWidgetItem *> rows;
    const QString nameKey = QStringLiteral("Name");
    const QString commentKey = QStringLiteral("Comment");
    QVector<uint> rowHashes;
    // The store's own names, which the rows' handles share; gone through
    // where they lie: a list of them would be one more array of a million
    // names (24 MB on Qt 6) to fill and free.
    config->forEachGroupName([&](const QString &group) {
        if (!NotificationGroups::isEventGroup(group))
            return;

        // The group the row's settings go to: the event's, or its context's.
        QString contextGroup;
        if (!context_name.isEmpty()) {
            const QStringList contexts
                = PrefstoreGroup(config.get(), group).readEntry("Contexts", QStringList());
            if (!contexts.contains(context_name))
                return;
            QString id;
            NotificationGroups::eventIdOfGroup(group, &id);
            contextGroup = NotificationGroups::eventGroupName(
                NotificationGroups::contextQualifiedId(id, context_name, context_value));
        }
        const QString &rowGroup = context_name.isEmpty() ? group : contextGroup;

        // Before the row exists, so that it shows the installed values at once.
        if (loadDefaults)
            PrefstoreGroup(config.get(), rowGroup).revertToDefaults();

        // Looked at where the settings hold them, when the settings cannot
        // tell without reading the group: the rows read them when shown.
        if (rowsToMeasure.size() <= MostRowsMeasured
            && !(oneLine.holdsPrintableAscii() && config->holdsOnlyPrintableAscii(group))
            && !(oneLine.holds(config->entryView(group, nameKey))
                && oneLine.holds(config->entryView(group, commentKey))))
            rowsToMeasure.append(rows.size());
        // Built apart and added at once: the view then takes in all rows in
        // one step instead of one per row and value.
        auto *row = new BrellEventListItem(nullptr, rowGroup, config.get());
        m_elements.append(row);
        rows.append(row);
        // While the name's characters are at hand.
        rowHashes.append(BrellEventRowsById::hashOf(rowGroup));
    });
    addTopLevelItems(rows);
    m_rowsInView.clear();
    m_fileOrder = m_elements;
    m_rowsById.rebuild(m_elements, rowHashes);
    chooseRowHeights(rowsToMeasure);
    // Both text columns fit the rows a view can show, not the thousand rows
    // the header measures by default: the title column whenever the list is
    // laid out, the description column (the user's to resize) once here.
    header()->setResizeContentsPrecision(rowsOnScreen());
    resizeColumnToContents(2);
}

int BrellEventList::rowsOnScreen() const
{
    const QScreen *shownOn = screen();
    const int rowHeight = m_elements.isEmpty() ? 0 : indexRowSizeHint(model()->index(0, 0));
    if (!shownOn || rowHeight <= 0)
        return header()->resizeContentsPrecision();
    return shownOn->availableGeometry().height() / rowHeight + 1;
}

void BrellEventList::changeEvent(QEvent *event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange)
        return;
    remeasureRows();
}

void BrellEventList::remeasureRows()
{
    // Every row is measured in the view, and the search's rows alone are left in.
    QBitArray out;
    if (m_rowsOut) {
        out = QBitArray(m_elements.size(), true);
        for (const int row : qAsConst(m_rowsInView))
            out.clearBit(row);
        showAllRows();
    }
    delegate()->forgetSizes();
    const OneLineInFont oneLine(font());
    QVector<int> rowsToMeasure;
    for (int row = 0; row < m_elements.size() && rowsToMeasure.size() <= MostRowsMeasured; ++row) {
        const QTreeWidgetItem *item = m_elements.at(row);
        if (!oneLine.holds(item->text(1)) || !oneLine.holds(item->text(2)))
            rowsToMeasure.append(row);
    }
    chooseRowHeights(rowsToMeasure);
    if (!out.isEmpty())
        showRows(out);
}

BrellEventList::BrellEventListDelegate *BrellEventList::delegate() const
{
    return static_cast<BrellEventListDelegate *>(itemDelegate());
}

void BrellEventList::chooseRowHeights(const QVector<int> &rowsToMeasure)
{
    setUniformRowHeights(false);
    m_rowHeight = 0;
    if (m_elements.isEmpty() || rowsToMeasure.size() > MostRowsMeasured)
        return;
    // The rows outside rowsToMeasure are all equally tall: the first of them
    // stands for the others.
    int oneLineRow = 0;
    while (oneLineRow < rowsToMeasure.size() && rowsToMeasure.at(oneLineRow) == oneLineRow)
        ++oneLineRow;
    QVector<int> measured = rowsToMeasure;
    if (oneLineRow < m_elements.size())
        measured.append(oneLineRow);
    const int height = indexRowSizeHint(model()->index(0, 0));
    for (const int row : qAsConst(measured)) {
        if (indexRowSizeHint(model()->index(row, 0)) != height)
            return;
    }
    // The view takes the first row's height for every row, as measured here.
    setUniformRowHeights(true);
    m_rowHeight = height;
}

bool BrellEventList::stageEdits()
{
    for (BrellEventListItem *item : qAsConst(m_elements))
        item->save();
    return config && config->hasPendingChanges();
}

std::unique_ptr<PrefstoreLock> BrellEventList::makeLock() const
{
    return config ? std::make_unique<PrefstoreLock>(config->lockPath()) : nullptr;
}

bool BrellEventList::save(PrefstoreLock *lock)
{
    stageEdits();
    return writeStaged(lock);
}

bool BrellEventList::writeStaged(PrefstoreLock *lock)
{
    // Before the first fill there is nothing to write.
    if (!config)
        return true;
    if (!(lock ? config->flush(lock) : config->flush()))
        return false;
    // What the rows held is in the file now; what nobody edits since reads
    // the file, so that a later save cannot undo another program's change.
    for (BrellEventListItem *item : qAsConst(m_elements))
        item->forgetSavedEdits();
    return true;
}

QString BrellEventList::saveError() const
{
    return config ? config->errorString() : QString();
}

bool BrellEventList::applicationEnabled() const
{
    return !config || NotificationSwitches::applicationEnabled(config.get());
}

void BrellEventList::updateCurrentItem()
{
    if (auto *item = dynamic_cast<BrellEventListItem *>(currentItem()))
        item->update();
}

void BrellEventList::updateAllItems()
{
    // One announcement for the changed rows in the view: one per row would
    // make the model look up each row's number among all rows.
    int first = -1;
    int last = -1;
    for (int row = 0; row < m_elements.size(); ++row) {
        if (!m_elements.at(row)->refreshAction())
            continue;
        const int place = viewRow(row);
        if (place < 0)
            continue;
        if (first < 0)
            first = place;
        last = place;
    }
    if (first >= 0)
        Q_EMIT model()->dataChanged(model()->index(first, 0), model()->index(last, columnCount() - 1));
}

QSize BrellEventList::sizeHint() const
{
    const int h = fontMetrics().height();
    return QSize(48 * h, 12 * h);
}

void BrellEventList::selectEvent(const QString &eventId)
{
    const int row = m_rowsById.find(m_elements, eventId);
    if (row >= 0)
        setCurrentRow(row);
}

bool BrellEventList::disableAllSounds()
{
    const QString actionKey = QStringLiteral("Action");
    const QString sound = QStringLiteral("Sound");
    bool changed = false;
    for (BrellEventListItem *item : qAsConst(m_elements)) {
        BrellConfigElement *element = item->configElement();
        // Empty parts name no action, and a save drops them too.
        QStringList actions = element->readEntry(actionKey).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (actions.removeAll(sound) > 0) {
            element->writeEntry(actionKey, actions.join(QLatin1Char('|')));
            changed = true;
        }
    }
    return changed;
}

void BrellEventList::moveMatchingFirst(const QString &text)
{
    // From the files' order each time, so that the order never depends on
    // what was searched before.
    QList<BrellEventListItem *> order;
    if (text.isEmpty()) {
        order = m_fileOrder;
    } else {
        const BrellTextMatcher matcher(text);
        QList<BrellEventListItem *> others;
        for (BrellEventListItem *item : qAsConst(m_fileOrder))
            (holds(item, matcher) ? order : others).append(item);
        order += others;
    }
    if (order == m_elements)
        return;
    QTreeWidgetItem *current = currentItem();
    // Taking the rows out clears the current row, which reports no event
    // selected while every row still exists.
    const QList<QTreeWidgetItem *> taken = invisibleRootItem()->takeChildren();
    Q_UNUSED(taken)
    m_elements = order;
    m_rowsById.rebuild(m_elements);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_elements.size());
    for (BrellEventListItem *item : qAsConst(m_elements))
        rows.append(item);
    addTopLevelItems(rows);
    m_rowsOut = false;
    m_rowsInView.clear();
    remeasureRows();
    if (current)
        setCurrentItem(current);
}

bool BrellEventList::rowHolds(int row, const BrellTextMatcher &text) const
{
    return holds(m_elements.at(row), text);
}

// Read where the settings hold the texts: no copy of each, and none cut.
bool BrellEventList::holds(BrellEventListItem *item, const BrellTextMatcher &text) const
{
    const QString group = item->configElement()->eventGroupName();
    return text.isFoundIn(config->entryView(group, QStringLiteral("Name")))
        || text.isFoundIn(config->entryView(group, QStringLiteral("Comment")));
}

// Type-ahead goes by the title, whichever cell is current (the state cell
// has no text), among the rows shown.
void BrellEventList::keyboardSearch(const QString &search)
{
    const bool goOn = m_typeAheadTime.isValid()
        && !m_typeAheadTime.hasExpired(QApplication::keyboardInputInterval()) && !search.isEmpty();
    m_typeAhead = goOn ? m_typeAhead + search : search;
    // An empty search ends the one gathered so far.
    if (search.isEmpty()) {
        m_typeAheadTime.invalidate();
        return;
    }
    m_typeAheadTime.start();
    // Among the rows in the view.
    const int count = topLevelItemCount();
    if (count == 0)
        return;
    const int current = currentIndex().isValid() ? currentIndex().row() : count - 1;
    // A longer text may still match the current row; a new one looks further on.
    const int first = goOn ? current : current + 1;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = topLevelItem((first + i) % count);
        if (item->text(1).startsWith(m_typeAhead, Qt::CaseInsensitive)) {
            setCurrentItem(item);
            return;
        }
    }
}

void BrellEventList::showRows(const QBitArray &out)
{
    Q_ASSERT(out.size() == m_elements.size());
    QTreeWidgetItem *current = currentItem();
    const int currentRow = this->currentRow();
    const bool currentStays = currentRow >= 0 && !out.testBit(currentRow);
    if (current && !currentStays)
        setCurrentItem(nullptr);
    QList<QTreeWidgetItem *> rows;
    QVector<int> inView;
    for (int row = 0; row < m_elements.size(); ++row) {
        if (!out.testBit(row)) {
            rows.append(m_elements.at(row));
            inView.append(row);
        }
    }
    {
        // The current row leaves the view only for the moment of the swap:
        // nobody hears of it.
        const QSignalBlocker quiet(currentStays ? this : nullptr);
        const QList<QTreeWidgetItem *> taken = invisibleRootItem()->takeChildren();
        Q_UNUSED(taken)
        addTopLevelItems(rows);
        m_rowsOut = rows.size() < m_elements.size();
        m_rowsInView = m_rowsOut ? inView : QVector<int>();
        if (currentStays)
            setCurrentItem(current);
    }
}

void BrellEventList::showAllRows()
{
    if (m_rowsOut)
        showRows(QBitArray(m_elements.size()));
}

int BrellEventList::currentRow() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return -1;
    return m_rowsOut ? m_rowsInView.at(current.row()) : current.row();
}

void BrellEventList::setCurrentRow(int row)
{
    const int place = viewRow(row);
    if (place >= 0)
        setCurrentItem(topLevelItem(place));
}

int BrellEventList::viewRow(int row) const
{
    if (!m_rowsOut)
        return row >= 0 && row < m_elements.size() ? row : -1;
    const auto found = std::lower_bound(m_rowsInView.cbegin(), m_rowsInView.cend(), row);
    return found != m_rowsInView.cend() && *found == row ? int(found - m_rowsInView.cbegin()) : -1;
}

QList<BrellEventListItem *> BrellEventList::rowsOutOfView() const
{
    QList<BrellEventListItem *> out;
    if (!m_rowsOut)
        return out;
    int next = 0;
    for (int row = 0; row < m_elements.size(); ++row) {
        if (next < m_rowsInView.size() && m_rowsInView.at(next) == row)
            ++next;
        else
            out.append(m_elements.at(row));
    }
    return out;
}

// The list never hides a row, so that a row's place is its number.
int BrellEventList::shownPlace(const QModelIndex &index) const
{
    if (m_rowHeight <= 0 || !uniformRowHeights() || !index.isValid() || index.model() != model()
        || index.parent().isValid() || isRightToLeft())
        return -1;
    return index.row();
}

QRect BrellEventList::visualRect(const QModelIndex &index) const
{
    const int place = shownPlace(index);
    if (place < 0 || isColumnHidden(index.column()))
        return QTreeWidget::visualRect(index);
    const int scrolled = verticalScrollBar()->value();
    const int top = verticalScrollMode() == ScrollPerItem ? (place - scrolled) * m_rowHeight
                                                          : place * m_rowHeight - scrolled;
    return QRect(columnViewportPosition(index.column()), top, columnWidth(index.column()), m_rowHeight);
}

// As the view scrolls, for rows of one height.
void BrellEventList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const int place = shownPlace(index);
    if (place < 0 || isColumnHidden(index.column())) {
        QTreeWidget::scrollTo(index, hint);
        return;
    }
    executeDelayedItemsLayout();
    updateGeometries();
    QScrollBar *vertical = verticalScrollBar();
    const int area = viewport()->height();
    if (verticalScrollMode() == ScrollPerItem) {
        const int top = vertical->value();
        if (hint == EnsureVisible && place >= top && place < top + vertical->pageStep()) {
            // Shown already.
        } else if (hint == PositionAtTop || (hint == EnsureVisible && place < top)) {
            vertical->setValue(place);
        } else {
            // The rows that fit above it, the row itself counted.
            const int space = hint == PositionAtCenter ? area / 2 + m_rowHeight - 1 : area;
            vertical->setValue(space > m_rowHeight ? place - space / m_rowHeight + 1 : place);
        }
    } else {
        const int top = place * m_rowHeight - vertical->value();
        const int bottom = top + m_rowHeight - 1;
        const bool above = hint == EnsureVisible && (top < 0 || area < m_rowHeight);
        const bool below = hint == EnsureVisible && bottom > area - 1 && m_rowHeight < area;
        if (hint == PositionAtTop || above)
            vertical->setValue(vertical->value() + top);
        else if (hint == PositionAtBottom || below)
            // A pixel short of the bottom, as the view itself scrolls.
            vertical->setValue(vertical->value() + bottom - area);
        else if (hint == PositionAtCenter)
            vertical->setValue(vertical->value() + top - (area - m_rowHeight) / 2);
    }
    const int width = viewport()->width();
    const int left = header()->sectionPosition(index.column());
    const int cell = columnWidth(index.column());
    QScrollBar *horizontal = horizontalScrollBar();
    if (hint == PositionAtCenter)
        horizontal->setValue(left - (width - cell) / 2);
    else if (left - header()->offset() < 0 || cell > width)
        horizontal->setValue(left);
    else if (left - header()->offset() + cell > width)
        horizontal->setValue(left - width + cell);
}

// The style marks the focus on the current cell only, which is the small,
// text-less state cell: a frame round the whole row shows it plainly, dark
// outside and light inside, on any background.
void BrellEventList::drawRow(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (!hasFocus() || index.parent().isValid() || index.row() != currentIndex().row())
        return;
    QRect row = option.rect;
    row.setLeft(-header()->offset());
    row.setWidth(header()->length());
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
    painter->drawRect(row.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1));
    painter->drawRect(row.adjusted(1, 1, -2, -2));
    painter->restore();
}

// The view repaints only the current cell; the focus frame spans the row.
void BrellEventList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeWidget::currentChanged(current, previous);
    for (const QModelIndex &index : { previous, current }) {
        if (index.isValid()) {
            const QRect cell = visualRect(index);
            viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
        }
    }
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

BrellTextMatcher::BrellTextMatcher(const QString &text)
    : m_utf16(text, Qt::CaseInsensitive)
{
    // Folded one UTF-16 unit at a time, for Latin-1 texts alone: no Latin-1
    // character folds to a surrogate, so a pair matches none of them either way.
    m_folded.reserve(text.size());
    for (const QChar c : text)
        m_folded.append(QChar::toCaseFolded(c.unicode()));
    for (int c = 0; c < 256; ++c)
        m_latin1Folded[c] = QChar::toCaseFolded(ushort(c));
}

bool BrellTextMatcher::isFoundIn(const PrefstoreTextView &text) const
{
    return text.read([this](auto chars) { return isFoundIn(chars); });
}

bool BrellTextMatcher::isFoundIn(QLatin1String text) const
{
    const int length = m_folded.size();
    if (length == 0)
        return true;
    const auto *chars = reinterpret_cast<const uchar *>(text.data());
    const ushort *folded = m_folded.constData();
    const ushort first = folded[0];
    for (int at = 0, last = text.size() - length; at <= last; ++at) {
        if (m_latin1Folded[chars[at]] != first)
            continue;
        int i = 1;
        while (i < length && m_latin1Folded[chars[at + i]] == folded[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool BrellTextMatcher::isFoundIn(QStringView text) const
{
    return m_utf16.indexIn(text) >= 0;
}

void BrellEventRowsById::rebuild(const QList<BrellEventListItem *> &rows)
{
    // The names' hashes first, through the rows in the order they lie in
    // memory.
    QVector<uint> hashes;
    hashes.reserve(rows.size());
    for (BrellEventListItem *row : rows)
        hashes.append(hashOf(row->configElement()->groupName()));
    rebuild(rows, hashes);
}

void BrellEventRowsById::rebuild(const QList<BrellEventListItem *> &rows, const QVector<uint> &hashes)
{
    Q_ASSERT(hashes.size() == rows.size());
    m_rows.clear();
    m_rows.reserve(rows.size());
    // The table's slots of a long list lie far apart: each is asked for
    // some rows ahead, so that the waits for them overlap.
    constexpr int Ahead = 16;
    // From the last row back: a later row of the same id gives way to the first.
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (row >= Ahead)
            m_rows.prefetch(hashes.at(row - Ahead));
        m_rows.insert(hashes.at(row), row, [&](int other) {
            return rows.at(other)->configElement()->groupName() == rows.at(row)->configElement()->groupName();
        });
    }
}

uint BrellEventRowsById::hashOf(const QString &groupName)
{
    return PrefstorePlaceIndex::mix(qHash(groupName, PrefstorePlaceIndex::Seed));
}

int BrellEventRowsById::find(const QList<BrellEventListItem *> &rows, const QString &eventId) const
{
    const QString name = NotificationGroups::eventGroupName(eventId);
    return m_rows.find(
        hashOf(name), [&](int row) { return rows.at(row)->configElement()->groupName() == name; });
}

BrellEventListItem::BrellEventListItem(QTreeWidget *parent, const QString &groupName, Prefstore *config)
    : QTreeWidgetItem(parent)
    , m_config(groupName, config)
{
}

QVariant BrellEventListItem::data(int column, int role) const
{
    // The action lives in a string instead of a value in the row's storage,
    // and the title and the description are read from the settings when
    // asked for, since a list may hold a great many rows and shows few.
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (column == 0 && role == Qt::UserRole)
        return shownAction();
    // The state cell is the one current as the user moves through the
    // rows: a screen reader says the event's title, then its actions.
    if (column == 0 && role == Qt::AccessibleTextRole)
        return shownText(m_config.eventEntry(QStringLiteral("Name")));
    if (column == 0 && (role == Qt::AccessibleDescriptionRole || role == Qt::ToolTipRole))
        return actionNames(shownAction());
    if (column == 1 && text)
        return shownText(m_config.eventEntry(QStringLiteral("Name")));
    if ((column == 1 && role == Qt::ToolTipRole) || (column == 2 && (text || role == Qt::ToolTipRole)))
        return shownText(m_config.eventEntry(QStringLiteral("Comment")));
    return QTreeWidgetItem::data(column, role);
}

BrellEventListItem::~BrellEventListItem() = default;

void BrellEventListItem::save()
{
    m_config.save();
}

void BrellEventListItem::forgetSavedEdits()
{
    m_config.forgetSavedEdits();
}

BrellConfigElement *BrellEventListItem::configElement()
{
    return &m_config;
}

void BrellEventListItem::update()
{
    // As a change of the row's stored value would: the view repaints the
    // row only when the value changed.
    if (refreshAction())
        emitDataChanged();
}

bool BrellEventListItem::refreshAction()
{
    const QString key = QStringLiteral("Action");
    // A row not shown yet shows what the settings hold, from which an edit
    // always differs: no need to read that too.
    if (!m_action) {
        if (!m_config.isEdited(key))
            return false;
        m_action = std::make_unique<QString>(m_config.readEntry(key));
        return true;
    }
    const QString action = m_config.readEntry(key);
    if (action == *m_action && action.isNull() == m_action->isNull())
        return false;
    *m_action = action;
    return true;
}

// A row shows the actions the settings held until it is refreshed, also
// when the edits came before it was first shown: a list of many rows reads
// them for the few it shows.
const QString &BrellEventListItem::shownAction() const
{
    if (!m_action)
        m_action = std::make_unique<QString>(m_config.storedEntry(QStringLiteral("Action")));
    return *m_action;
}
