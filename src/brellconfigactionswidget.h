#pragma once

#include "brellconfigactionswidgetbase.h"

#include <soundplayer.h>

#include <QWidget>

class BrellConfigElement;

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
    void save(BrellConfigElement *config);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void slotPlay();
    void slotTTSComboChanged();

private:
    Q_DISABLE_COPY(BrellConfigActionsWidget)

    Ui::BrellConfigActionsWidgetBase m_ui;
    // Its libcanberra context is made by the first sound preview and kept
    // until the editor goes.
    SoundPlayer m_sound;
};
