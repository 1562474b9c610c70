#pragma once

#include "brellconfigelement.h"

#include <prefstoreplaceindex.h>

#include <QBitArray>
#include <QElapsedTimer>
#include <QList>
#include <QStringMatcher>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVector>

#include <memory>

class Prefstore;
class PrefstoreLock;
class BrellEventListItem;

// Finds a text in others in any letter case, as QString::contains() with
// Qt::CaseInsensitive does, in Latin-1 or UTF-16 characters alike, without
// making a string of either: the search field tries every row's texts on
// each key.
class BrellTextMatcher
{
public:
    explicit BrellTextMatcher(const QString &text);

    bool isEmpty() const
    {
        return m_folded.isEmpty();
    }
    bool isFoundIn(const PrefstoreTextView &text) const;

private:
    bool isFoundIn(QLatin1String text) const;
    bool isFoundIn(QStringView text) const;

    QStringMatcher m_utf16;
    // The text folded, and each Latin-1 character folded.
    QVector<ushort> m_folded;
    ushort m_latin1Folded[256];
};

// Finds a row by its event id without going through the rows.
class BrellEventRowsById
{
public:
    void rebuild(const QList<BrellEventListItem *> &rows);
    // The same with each row's hashOf() its group name, which a caller that
    // has just read the names makes without going back through the rows.
    void rebuild(const QList<BrellEventListItem *> &rows, const QVector<uint> &hashes);
    static uint hashOf(const QString &groupName);
    // The first row with that id, or -1.
    int find(const QList<BrellEventListItem *> &rows, const QString &eventId) const;

private:
    // The row numbers, by their group names.
    PrefstorePlaceIndex m_rows;
};

// The events of one application, one row each: the action icons, the title
// and the description. Owns the application's settings object and, through
// the tree, every row and the row's settings element.
class BrellEventList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit BrellEventList(QWidget *parent = nullptr);
    ~BrellEventList() override;

    // Replaces every row (and every unsaved edit) with the events of appname.
    // With a context name only the events configurable for it are listed,
    // under their context-qualified ids.
    void fill(const QString &appname, const QString &context_name, const QString &context_value,
              bool loadDefaults);
    // Hands every row's edits to the settings object; whether anything is
    // then waiting to be written.
    bool stageEdits();
    // The lock that save() takes, for a caller that waits for it on its own;
    // null before the first fill.
    std::unique_ptr<PrefstoreLock> makeLock() const;
    // Writes every row's edits and the settings file, under lock when given
    // (see Prefstore::flush); false when the file could not be written, with
    // every edit still pending for a later save. After a success the rows
    // hold no edits: a later save writes only what is edited from then on.
    bool save(PrefstoreLock *lock = nullptr);
    // The same for edits that stageEdits() handed over already.
    bool writeStaged(PrefstoreLock *lock);
    // Why the last save() failed.
    QString saveError() const;
    // The application's switch, as its settings were read last (true before
    // the first fill).
    bool applicationEnabled() const;
    void updateCurrentItem();
    void updateAllItems();
    QSize sizeHint() const override;
    void selectEvent(const QString &eventId);
    // Whether any event lost its sound.
    bool disableAllSounds();
    // Moves the rows whose title or description contains text (in any case)
    // above the others, each part in the files' order; an empty text brings
    // back the files' order. The current row stays current.
    void moveMatchingFirst(const QString &text);
    // Whether the row's whole title or description, as stored (not cut as
    // shown), holds text in any case.
    bool rowHolds(int row, const BrellTextMatcher &text) const;
    void keyboardSearch(const QString &search) override;
    // Keeps in the view only the rows whose bits in out are clear, in their
    // order, and takes the others out of it, all in one step: a hidden row
    // costs the view a persistent index, and a look-up on every layout,
    // while a row out of the view costs nothing. Rows are counted as in
    // eventCount(), in the view or out of it. The current row stays current
    // while it stays in; otherwise it is cleared first, which reports no event
    // selected while every row is still there.
    void showRows(const QBitArray &out);
    void showAllRows();
    // The current row as counted in showRows(), or -1.
    int currentRow() const;
    // Makes a row current if it is in the view.
    void setCurrentRow(int row);
    // The rows, in the view or out of it.
    int eventCount() const
    {
        return m_elements.size();
    }
    // Found without the view's walk through the rows from the one it looked
    // at last, which takes milliseconds in a long list.
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void eventSelected(BrellConfigElement *element);

protected:
    void changeEvent(QEvent *event) override;
    void drawRow(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private Q_SLOTS:
    void slotSelectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void slotSelectionCleared();

private:
    Q_DISABLE_COPY(BrellEventList)

    class BrellEventListDelegate;

    BrellEventListDelegate *delegate() const;
    // Lets the view take the first row's height for every row when no row
    // needs another, so that reaching a row does not sum the rows above it.
    void chooseRowHeights(const QVector<int> &rowsToMeasure);
    // The rows' texts may have changed place: measured afresh.
    void remeasureRows();
    int rowsOnScreen() const;
    void selectCurrentRow();
    bool holds(BrellEventListItem *item, const BrellTextMatcher &text) const;
    // The row's place among the rows shown, when every row is as tall as
    // m_rowHeight; -1 when not known.
    int shownPlace(const QModelIndex &index) const;
    // The view's row of an event's row, -1 when it is out of the view.
    int viewRow(int row) const;
    QList<BrellEventListItem *> rowsOutOfView() const;

    std::unique_ptr<Prefstore> config;
    QList<BrellEventListItem *> m_elements;
    // The rows in the files' order, whatever moveMatchingFirst() did.
    QList<BrellEventListItem *> m_fileOrder;
    BrellEventRowsById m_rowsById;
    // Every row's height when all are equally tall, else 0.
    int m_rowHeight = 0;
    // Whether showRows() took rows out of the view; the rows it left in,
    // ascending, while it did. The list never hides a row.
    bool m_rowsOut = false;
    QVector<int> m_rowsInView;
    // What type-ahead has gathered, and since when.
    QString m_typeAhead;
    QElapsedTimer m_typeAheadTime;
};

// One row of the event list; column 0 carries the event's "Action" value for
// the icon painter.
class BrellEventListItem : public QTreeWidgetItem
{
public:
    // groupName: the event's group, or for a context-qualified row its context's.
    BrellEventListItem(QTreeWidget *parent, const QString &groupName, Prefstore *config);
    ~BrellEventListItem() override;

    void save();
    void forgetSavedEdits();
    BrellConfigElement *configElement();
    // Shows the element's current actions.
    void update();
    // The same without announcing the change; true when it changed.
    bool refreshAction();

    // Column 0 carries the "Action" value as Qt::UserRole, the title as its
    // text for screen readers, and the actions' names as their description
    // and its tooltip; column 1 shows
    // the name, column 2 the description; both carry the description as
    // their tooltip.
    QVariant data(int column, int role) const override;

private:
    Q_DISABLE_COPY(BrellEventListItem)

    const QString &shownAction() const;

    BrellConfigElement m_config;
    // The "Action" value the row shows, once read: apart, so that the many
    // rows never shown cost a pointer for it.
    mutable std::unique_ptr<QString> m_action;
};
