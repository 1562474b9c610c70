#pragma once

#include "brellconfigactionswidgetbase.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

class BrellConfigElement;
class QLabel;
class ZUrlRequester;

// The panel in which the user edits what happens for one event: shows an
// element's settings in the controls, writes them back on request, and
// announces every edit by the user with changed().
class BrellConfigActionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BrellConfigActionsWidget(QWidget *parent);
    ~BrellConfigActionsWidget() override;

    // Loads without emitting changed(); the editor keeps no reference to config.
    void setConfigElement(BrellConfigElement *config);
    // Shows no event: every action off, every field empty; changed() stays quiet.
    void clear();
    void save(BrellConfigElement *config);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void slotPlay();
    void slotTTSComboChanged();

private:
    Q_DISABLE_COPY(BrellConfigActionsWidget)

    // Says under each field what is wrong with it.
    void updateChecks();
    // A line under field, in its place in the grid, for what is wrong with it.
    QLabel *addCheckLine(ZUrlRequester *field, const char *name);
    // Shows problem under field while its action is ticked.
    static void showCheck(QLabel *line, ZUrlRequester *field, bool ticked, const QString &problem);
    // Puts m_loadedValues into the controls.
    void showLoadedValues();
    // The five values as the controls give them, key by key.
    QMap<QString, QString> controlValues() const;

    Ui::BrellConfigActionsWidgetBase m_ui;
    QLabel *m_soundCheck;
    QLabel *m_logfileCheck;
    QLabel *m_executeCheck;
    // The shown element's values as read, what the controls gave right after
    // loading them, and the keys the user has changed since.
    QMap<QString, QString> m_loadedValues;
    QMap<QString, QString> m_shownValues;
    QSet<QString> m_editedKeys;
};
