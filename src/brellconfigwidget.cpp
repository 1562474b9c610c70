#include "brellconfigwidget.h"

#include "brellconfigactionswidget.h"
#include "brellconfigelement.h"
#include "brelleventfilter.h"
#include "brelleventlist.h"

#include <lingod.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char TranslationDomain[] = "brellconfig5";
} // namespace

// The ready-made dialog's answers to its buttons: Ok closes it only once
// everything is saved, and a failed save shows why above the buttons.
class BrellConfigDialogButtons : public QObject
{
    Q_OBJECT
public:
    BrellConfigDialogButtons(QDialog *dialog, BrellConfigWidget *widget, QLabel *message);

public Q_SLOTS:
    void apply();
    void accept();
    void showFailure(const QString &reason);

private:
    QDialog *m_dialog;
    BrellConfigWidget *m_widget;
    QLabel *m_message;
};

BrellConfigDialogButtons::BrellConfigDialogButtons(QDialog *dialog, BrellConfigWidget *widget, QLabel *message)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_widget(widget)
    , m_message(message)
{
}

void BrellConfigDialogButtons::apply()
{
    if (m_widget->save())
        m_message->hide();
}

void BrellConfigDialogButtons::accept()
{
    if (m_widget->save())
        m_dialog->accept();
}

void BrellConfigDialogButtons::showFailure(const QString &reason)
{
    m_message->setText(reason);
    m_message->show();
}

class BrellConfigWidgetPrivate
{
public:
    QLineEdit *filterEdit = nullptr;
    BrellEventList *eventList = nullptr;
    BrellEventFilter *filter = nullptr;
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
    // Before the list, so that Tab reaches it first.
    d->filterEdit = new QLineEdit(this);
    d->filterEdit->setObjectName(QStringLiteral("filterEdit"));
    d->filterEdit->setPlaceholderText(lingod(TranslationDomain, "Search titles and descriptions").toString());
    d->filterEdit->setAccessibleName(lingod(TranslationDomain, "Search events").toString());
    d->eventList = new BrellEventList(this);
    d->eventList->setAccessibleName(lingod(TranslationDomain, "Events").toString());
    d->eventList->setFocus(Qt::OtherFocusReason);
    d->actionsconfig = new BrellConfigActionsWidget(this);
    d->actionsconfig->setEnabled(false);
    d->filter = new BrellEventFilter(d->filterEdit, d->eventList, this);
    connect(d->eventList, SIGNAL(eventSelected(BrellConfigElement *)), this,
            SLOT(slotEventSelected(BrellConfigElement *)));
    connect(d->actionsconfig, SIGNAL(changed()), this, SLOT(slotActionChanged()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->filterEdit, 0);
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
    dialog->setWindowTitle(lingod(TranslationDomain, "Configure Notifications").toString());
    auto *widget = new BrellConfigWidget(dialog);

    // Stays hidden until a save fails.
    auto *message = new QLabel(dialog);
    message->setObjectName(QStringLiteral("saveFailure"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setFrameShape(QFrame::StyledPanel);
    message->setMargin(message->fontMetrics().height() / 2);
    message->hide();

    auto *buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QPushButton *applyButton = buttonBox->button(QDialogButtonBox::Apply);
    applyButton->setEnabled(false);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(widget);
    layout->addWidget(message);
    layout->addWidget(buttonBox);

    auto *buttons = new BrellConfigDialogButtons(dialog, widget, message);
    connect(applyButton, SIGNAL(clicked()), buttons, SLOT(apply()));
    connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), buttons, SLOT(accept()));
    connect(widget, SIGNAL(changed(bool)), applyButton, SLOT(setEnabled(bool)));
    connect(widget, SIGNAL(saveFailed(QString)), buttons, SLOT(showFailure(QString)));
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
    d->filter->refilter();
}

void BrellConfigWidget::selectEvent(const QString &eventId)
{
    d->eventList->selectEvent(eventId);
}

bool BrellConfigWidget::save()
{
    if (d->currentElement)
        d->actionsconfig->save(d->currentElement);
    // A failure is no save: no changed(false), no notice. The edits stay in
    // the elements' caches and the settings object for the next try.
    if (!d->eventList->save()) {
        Q_EMIT saveFailed(lingod(TranslationDomain, "The notification settings could not be saved: %1")
                              .subs(d->eventList->saveError())
                              .toString());
        return false;
    }
    Q_EMIT changed(false);

    QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/Config"), QStringLiteral("org.orvo.tiding"),
                                                     QStringLiteral("reparseConfiguration"));
    notice.setArguments({d->application});
    QDBusConnection::sessionBus().send(notice);
    return true;
}

void BrellConfigWidget::revertToDefaults()
{
    d->eventList->fill(d->application, d->contextName, d->contextValue, true);
    d->filter->refilter();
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

#include "brellconfigwidget.moc"
