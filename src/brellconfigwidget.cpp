#include "brellconfigwidget.h"

#include "brellconfigactionswidget.h"
#include "brellconfigelement.h"
#include "brelleventlist.h"

#include <lingod.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

class BrellConfigWidgetPrivate
{
public:
    BrellEventList *eventList = nullptr;
    BrellConfigActionsWidget *actionsconfig = nullptr;
    BrellConfigElement *currentElement = nullptr;
    QString application;
    QString contextName;
    QString contextValue;
};

BrellConfigWidget::BrellConfigWidget(QWidget *parent)
    : QWidget(parent)
    , d(new BrellConfigWidgetPrivate)
{
    d->eventList = new BrellEventList(this);
    d->eventList->setAccessibleName(lingod("brellconfig5", "Events").toString());
    d->eventList->setFocus(Qt::OtherFocusReason);
    d->actionsconfig = new BrellConfigActionsWidget(this);
    d->actionsconfig->setEnabled(false);
    connect(d->eventList, SIGNAL(eventSelected(BrellConfigElement *)), this,
            SLOT(slotEventSelected(BrellConfigElement *)));
    connect(d->actionsconfig, SIGNAL(changed()), this, SLOT(slotActionChanged()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->eventList, 1);
    layout->addWidget(d->actionsconfig, 0);
}

BrellConfigWidget::~BrellConfigWidget()
{
    delete d;
}

BrellConfigWidget *BrellConfigWidget::configure(QWidget *parent, const QString &appname)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(lingod("brellconfig5", "Configure Notifications").toString());
    auto *widget = new BrellConfigWidget(dialog);

    auto *buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QPushButton *applyButton = buttonBox->button(QDialogButtonBox::Apply);
    applyButton->setEnabled(false);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(widget);
    layout->addWidget(buttonBox);

    connect(applyButton, SIGNAL(clicked()), widget, SLOT(save()));
    connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), widget, SLOT(save()));
    connect(widget, SIGNAL(changed(bool)), applyButton, SLOT(setEnabled(bool)));
    connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    widget->setApplication(appname, QString(), QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return widget;
}

void BrellConfigWidget::setApplication(const QString &app, const QString &context_name,
                                       const QString &context_value)
{
    // Cleared first so that the outgoing listing's announcement of its lost
    // row does not receive the editor's state.
    d->currentElement = nullptr;
    d->application = app.isEmpty() ? QCoreApplication::applicationName() : app;
    d->contextName = context_name;
    d->contextValue = context_value;
    d->eventList->fill(d->application, d->contextName, d->contextValue, false);
}

void BrellConfigWidget::selectEvent(const QString &eventId)
{
    d->eventList->selectEvent(eventId);
}

void BrellConfigWidget::save()
{
    if (d->currentElement)
        d->actionsconfig->save(d->currentElement);
    d->eventList->save();
    Q_EMIT changed(false);

    QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/Config"), QStringLiteral("org.orvo.tiding"),
                                                     QStringLiteral("reparseConfiguration"));
    notice.setArguments({d->application});
    QDBusConnection::sessionBus().send(notice);
}

void BrellConfigWidget::revertToDefaults()
{
    d->eventList->fill(d->application, d->contextName, d->contextValue, true);
    Q_EMIT changed(true);
}

void BrellConfigWidget::disableAllSounds()
{
    if (!d->eventList->disableAllSounds())
        return;
    if (d->currentElement)
        d->actionsconfig->setConfigElement(d->currentElement);
    d->eventList->updateAllItems();
    Q_EMIT changed(true);
}

void BrellConfigWidget::slotEventSelected(BrellConfigElement *e)
{
    if (d->currentElement)
        d->actionsconfig->save(d->currentElement);
    d->currentElement = e;
    if (e) {
        d->actionsconfig->setConfigElement(e);
        d->actionsconfig->setEnabled(true);
    } else {
        d->actionsconfig->setEnabled(false);
    }
}

void BrellConfigWidget::slotActionChanged()
{
    Q_EMIT changed(true);
    if (!d->currentElement)
        return;
    d->actionsconfig->save(d->currentElement);
    d->eventList->updateCurrentItem();
}
