#include "brelleventfilter.h"

#include "brelleventlist.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

BrellEventFilter::BrellEventFilter(QLineEdit *edit, BrellEventList *list, QWidget *host)
    : QObject(edit)
    , m_edit(edit)
    , m_list(list)
    , m_pending(new QTimer(this))
{
    setObjectName(QStringLiteral("eventFilter"));
    auto *find = new QShortcut(QKeySequence::Find, host);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, SIGNAL(activated()), this, SLOT(focusEdit()));
    m_pending->setSingleShot(true);
    connect(m_pending, SIGNAL(timeout()), this, SLOT(applyPending()));
    connect(m_edit, SIGNAL(textChanged(QString)), this, SLOT(scheduleFilter()));
    m_edit->installEventFilter(this);
}

BrellEventFilter::~BrellEventFilter() = default;

void BrellEventFilter::refilter()
{
    m_pending->stop();
    m_list->showAllRows();
    m_applied.clear();
    m_hidden = QBitArray(m_list->topLevelItemCount());
    m_shown = m_hidden.size();
    m_currentBeforeNothingFound = -1;
    const QString text = m_edit->text();
    apply(text);
    // A list filled afresh starts with no event chosen, unless a search hides some.
    keepCurrentShown(!text.isEmpty());
    Q_EMIT filtered();
}

void BrellEventFilter::scheduleFilter()
{
    // Keys that arrive together (a paste, a burst from an input method) are
    // filtered once, as soon as the event loop has taken them all.
    m_pending->start(0);
}

void BrellEventFilter::applyPending()
{
    m_pending->stop();
    apply(m_edit->text());
    keepCurrentShown(true);
    Q_EMIT filtered();
}

void BrellEventFilter::apply(const QString &text)
{
    const int count = m_list->eventCount();
    if (m_hidden.size() != count) {
        m_applied.clear();
        m_hidden = QBitArray(count);
        m_shown = count;
    }
    // A row without the shorter text cannot hold the longer one, and a row
    // with the longer text holds the shorter.
    const bool narrowing = !m_applied.isEmpty() && text.contains(m_applied, Qt::CaseInsensitive);
    const bool widening = m_applied.contains(text, Qt::CaseInsensitive);
    const BrellTextMatcher matcher(text);
    bool changed = false;
    for (int row = 0; row < count; ++row) {
        const bool wasHidden = m_hidden.testBit(row);
        if ((narrowing && wasHidden) || (widening && !wasHidden))
            continue;
        const bool hide = !matcher.isEmpty() && !m_list->rowHolds(row, matcher);
        if (hide == wasHidden)
            continue;
        m_hidden.setBit(row, hide);
        m_shown += hide ? -1 : 1;
        changed = true;
    }
    m_applied = text;
    if (!changed)
        return;
    // The current row comes back when a search lists it again.
    const int current = m_list->currentRow();
    if (m_shown == 0 && current >= 0)
        m_currentBeforeNothingFound = current;
    m_list->showRows(m_hidden);
}

bool BrellEventFilter::nothingFound() const
{
    return !m_applied.isEmpty() && m_shown == 0;
}

// The event in the editor stays while it shows; otherwise the first shown
// one takes its place, or none when nothing shows. The one a search that
// found nothing took away comes back when it shows again (after Escape, say).
void BrellEventFilter::keepCurrentShown(bool evenWithoutCurrent)
{
    // The list takes the current row out of the view with the others.
    if (m_list->currentRow() >= 0) {
        m_currentBeforeNothingFound = -1;
        m_list->scrollTo(m_list->currentIndex());
        return;
    }
    if (!evenWithoutCurrent || m_shown == 0)
        return;
    int row = m_currentBeforeNothingFound;
    m_currentBeforeNothingFound = -1;
    if (row < 0 || row >= m_hidden.size() || m_hidden.testBit(row)) {
        row = 0;
        while (m_hidden.testBit(row))
            ++row;
    }
    m_list->setCurrentRow(row);
}

void BrellEventFilter::focusEdit()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

bool BrellEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape clears the field first; only an empty field lets it close the dialog.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_edit->text().isEmpty()) {
        if (event->type() == QEvent::KeyPress)
            m_edit->clear();
        event->accept();
        return true;
    }
    // Down goes on to the events found, as in a search box with its results.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier
        && event->type() == QEvent::KeyPress) {
        if (m_pending->isActive())
            applyPending();
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
