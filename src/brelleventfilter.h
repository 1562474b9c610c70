#pragma once

#include <QBitArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QLineEdit;
class BrellEventList;
class QWidget;

// Narrows an event list to the rows whose title or description holds the
// text of a search field, in any letter case. Typing on only ever re-checks
// the rows still shown, so each further key costs less than the first.
class BrellEventFilter : public QObject
{
    Q_OBJECT

public:
    // Rows match by their whole stored title or description. Ctrl+F
    // (the platform's Find key) anywhere in host moves to the search field.
    BrellEventFilter(QLineEdit *edit, BrellEventList *list, QWidget *host);
    ~BrellEventFilter() override;

    // After the list was filled anew, with every row shown: applies the
    // field's text to the new rows.
    void refilter();

    // Whether the field holds a text that no row holds.
    bool nothingFound() const;

Q_SIGNALS:
    // The rows shown match the field's text.
    void filtered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void scheduleFilter();
    void applyPending();
    void focusEdit();

private:
    Q_DISABLE_COPY(BrellEventFilter)

    void apply(const QString &text);
    void keepCurrentShown(bool evenWithoutCurrent);

    QLineEdit *m_edit;
    BrellEventList *m_list;
    // The text applied last, and the rows it leaves out.
    QString m_applied;
    QBitArray m_hidden;
    int m_shown = 0;
    // The row that was current when a search hid every row: it is current
    // again once it shows, unless another was chosen meanwhile.
    int m_currentBeforeNothingFound = -1;
    // Runs the filter once the keys that came together are in.
    QTimer *m_pending;
};
