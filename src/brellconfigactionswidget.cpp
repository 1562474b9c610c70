#include "brellconfigactionswidget.h"

#include "brellactionchecks.h"
#include "brellconfig_debug.h"
#include "brellconfigelement.h"
#include "brellconfigicons.h"

#include <notificationsettings.h>

#include <soundservice.h>

#include <QIcon>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QUrl>

namespace {

enum TTSComboIndex { SpeakEventMessage = 0, SpeakEventName = 1, SpeakCustomText = 2 };

// The keys the editor writes, in the order it writes them.
const char *const ValueKeys[] = {"Action", "Sound", "Logfile", "Execute", "TTS"};

} // namespace

BrellConfigActionsWidget::BrellConfigActionsWidget(QWidget *parent)
    : QWidget(parent)
{
    m_ui.setupUi(this);
    m_soundCheck = addCheckLine(m_ui.Sound_select, "Sound_problem");
    m_logfileCheck = addCheckLine(m_ui.Logfile_select, "Logfile_problem");
    m_executeCheck = addCheckLine(m_ui.Execute_select, "Execute_problem");

    const QStringList soundDirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("sounds"),
                                                            QStandardPaths::LocateDirectory);
    // The last one is the system-wide folder, where the installed sounds are.
    if (!soundDirs.isEmpty())
        m_ui.Sound_select->setStartDir(QUrl::fromLocalFile(soundDirs.last()));
    m_ui.Sound_select->setMimeTypeFilters(
        {QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-wav")});

    const BrellConfigIcons icons;
    m_ui.Sound_play->setIcon(icons.icon(QStringLiteral("media-playback-start")));
    m_ui.Sound_check->setIcon(icons.icon(QStringLiteral("media-playback-start")));
    m_ui.Popup_check->setIcon(icons.icon(QStringLiteral("dialog-information")));
    m_ui.Logfile_check->setIcon(icons.icon(QStringLiteral("text-x-generic")));
    m_ui.Execute_check->setIcon(icons.icon(QStringLiteral("system-run")));
    m_ui.Taskbar_check->setIcon(icons.icon(QStringLiteral("services")));
    m_ui.TTS_check->setIcon(icons.icon(QStringLiteral("text-speak")));

    // The form's enable connections come first, so a receiver of changed()
    // already sees the companions' new enabled state.
    connect(m_ui.Execute_check, SIGNAL(toggled(bool)), this, SIGNAL(changed()));
    connect(m_ui.Sound_check, SIGNAL(toggled(bool)), this, SIGNAL(changed()));
    connect(m_ui.Popup_check, SIGNAL(toggled(bool)), this, SIGNAL(changed()));
    connect(m_ui.Logfile_check, SIGNAL(toggled(bool)), this, SIGNAL(changed()));
    connect(m_ui.Taskbar_check, SIGNAL(toggled(bool)), this, SIGNAL(changed()));
    connect(m_ui.TTS_check, SIGNAL(toggled(bool)), this, SLOT(slotTTSComboChanged()));
    connect(m_ui.Execute_select, SIGNAL(textChanged(QString)), this, SIGNAL(changed()));
    connect(m_ui.Sound_select, SIGNAL(textChanged(QString)), this, SIGNAL(changed()));
    connect(m_ui.Logfile_select, SIGNAL(textChanged(QString)), this, SIGNAL(changed()));
    connect(m_ui.Sound_play, SIGNAL(clicked()), this, SLOT(slotPlay()));
    connect(m_ui.TTS_select, SIGNAL(textChanged(QString)), this, SIGNAL(changed()));
    connect(m_ui.TTS_combo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotTTSComboChanged()));

    for (QCheckBox *check : { m_ui.Sound_check, m_ui.Logfile_check, m_ui.Execute_check })
        connect(check, &QCheckBox::toggled, this, [this] { updateChecks(); });
    for (ZUrlRequester *field : { m_ui.Sound_select, m_ui.Logfile_select, m_ui.Execute_select })
        connect(field, &ZUrlRequester::textChanged, this, [this] { updateChecks(); });

    m_ui.TTS_combo->setEnabled(false);
    // With speech off the custom text cannot apply; the first event shown
    // may not move the combo box, which is what updates the field.
    m_ui.TTS_select->setEnabled(false);

    // Screen readers on Linux name a combo box by its current item and find
    // its own name through a label: one that only they see.
    auto *speechLabel = new QLabel(m_ui.TTS_combo->accessibleName(), this);
    speechLabel->setObjectName(QStringLiteral("TTS_label"));
    speechLabel->setBuddy(m_ui.TTS_combo);
    speechLabel->hide();

    if (!BrellConfigElement::have_tts()) {
        m_ui.TTS_check->setVisible(false);
        m_ui.TTS_select->setVisible(false);
        m_ui.TTS_combo->setVisible(false);
    }
}

BrellConfigActionsWidget::~BrellConfigActionsWidget() = default;

QLabel *BrellConfigActionsWidget::addCheckLine(ZUrlRequester *field, const char *name)
{
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    m_ui.gridLayout->getItemPosition(m_ui.gridLayout->indexOf(field), &row, &column, &rowSpan, &columnSpan);
    m_ui.gridLayout->removeWidget(field);
    auto *line = new QLabel(this);
    line->setObjectName(QLatin1String(name));
    line->setWordWrap(true);
    // It may quote nothing, but stays plain like every line of ours.
    line->setTextFormat(Qt::PlainText);
    line->hide();
    auto *stack = new QVBoxLayout;
    stack->setSpacing(0);
    stack->addWidget(field);
    stack->addWidget(line);
    m_ui.gridLayout->addLayout(stack, row, column, rowSpan, columnSpan);
    return line;
}

void BrellConfigActionsWidget::showCheck(
    QLabel *line, ZUrlRequester *field, bool ticked, const QString &problem)
{
    const QString shown = ticked ? problem : QString();
    line->setText(shown);
    line->setVisible(!shown.isEmpty());
    // Said with the field, where a screen reader is.
    field->lineEdit()->setAccessibleDescription(shown);
}

void BrellConfigActionsWidget::updateChecks()
{
    showCheck(m_soundCheck, m_ui.Sound_select, m_ui.Sound_check->isChecked(),
        BrellActionChecks::soundProblem(m_ui.Sound_select->text()));
    showCheck(m_logfileCheck, m_ui.Logfile_select, m_ui.Logfile_check->isChecked(),
        BrellActionChecks::logFileProblem(m_ui.Logfile_select->url().toString()));
    showCheck(m_executeCheck, m_ui.Execute_select, m_ui.Execute_check->isChecked(),
        BrellActionChecks::commandProblem(m_ui.Execute_select->text()));
}

void BrellConfigActionsWidget::setConfigElement(BrellConfigElement *config)
{
    m_loadedValues = {
        {QStringLiteral("Action"), config->readEntry(QStringLiteral("Action"), false)},
        {QStringLiteral("Sound"), config->readEntry(QStringLiteral("Sound"), true)},
        {QStringLiteral("Logfile"), config->readEntry(QStringLiteral("Logfile"), true)},
        {QStringLiteral("Execute"), config->readEntry(QStringLiteral("Execute"), false)},
        {QStringLiteral("TTS"), config->readEntry(QStringLiteral("TTS"), false)},
    };
    showLoadedValues();
}

void BrellConfigActionsWidget::clear()
{
    m_loadedValues.clear();
    showLoadedValues();
}

void BrellConfigActionsWidget::showLoadedValues()
{
    const bool blocked = blockSignals(true);

    const QStringList actions = m_loadedValues.value(QStringLiteral("Action")).split(QLatin1Char('|'));
    m_ui.Sound_check->setChecked(actions.contains(QStringLiteral("Sound")));
    m_ui.Popup_check->setChecked(actions.contains(QStringLiteral("Popup")));
    m_ui.Logfile_check->setChecked(actions.contains(QStringLiteral("Logfile")));
    m_ui.Execute_check->setChecked(actions.contains(QStringLiteral("Execute")));
    m_ui.Taskbar_check->setChecked(actions.contains(QStringLiteral("Taskbar")));
    m_ui.TTS_check->setChecked(actions.contains(QStringLiteral("TTS")));

    // The sound is kept as the text shown and the command is a local path,
    // whatever either looks like: read as URLs, "C:foo" would lose its case
    // or gain a slash, and "mailto:x" would lose everything.
    m_ui.Sound_select->setText(m_loadedValues.value(QStringLiteral("Sound")));
    // The log file as delivery reads it: a hand-written "a%20b.log" is that
    // name, and "~/" the home folder.
    const QString logValue = m_loadedValues.value(QStringLiteral("Logfile"));
    const QString logFile = notificationLogFile(logValue);
    m_ui.Logfile_select->setUrl(
        logFile.isEmpty() ? QUrl(logValue, QUrl::TolerantMode) : QUrl::fromLocalFile(logFile));
    m_ui.Execute_select->setText(m_loadedValues.value(QStringLiteral("Execute")));

    m_ui.TTS_select->setText(m_loadedValues.value(QStringLiteral("TTS")));
    const QString tts = m_ui.TTS_select->text();
    if (tts == QLatin1String("%e"))
        m_ui.TTS_combo->setCurrentIndex(SpeakEventName);
    else if (tts.isEmpty() || tts == QLatin1String("%m") || tts == QLatin1String("%s"))
        // Nothing to say reads as the message, which delivery then speaks.
        m_ui.TTS_combo->setCurrentIndex(SpeakEventMessage);
    else
        m_ui.TTS_combo->setCurrentIndex(SpeakCustomText);

    m_shownValues = controlValues();
    m_editedKeys.clear();
    updateChecks();

    blockSignals(blocked);
}

// Only what the user changed since the event was shown is written. A value
// left alone stays what the settings hold, also when another program changed
// it meanwhile; a value changed and then set back gets its stored spelling
// (its order of action names, its URL form, "%m") again.
void BrellConfigActionsWidget::save(BrellConfigElement *config)
{
    const QMap<QString, QString> values = controlValues();
    for (const char *name : ValueKeys) {
        const QString key = QLatin1String(name);
        const QString value = values.value(key);
        const bool asShown = value == m_shownValues.value(key);
        if (!asShown)
            m_editedKeys.insert(key);
        if (m_editedKeys.contains(key))
            config->writeEntry(key, asShown ? m_loadedValues.value(key) : value);
    }
}

QMap<QString, QString> BrellConfigActionsWidget::controlValues() const
{
    QStringList actions;
    if (m_ui.Sound_check->isChecked())
        actions.append(QStringLiteral("Sound"));
    if (m_ui.Popup_check->isChecked())
        actions.append(QStringLiteral("Popup"));
    if (m_ui.Logfile_check->isChecked())
        actions.append(QStringLiteral("Logfile"));
    if (m_ui.Execute_check->isChecked())
        actions.append(QStringLiteral("Execute"));
    if (m_ui.Taskbar_check->isChecked())
        actions.append(QStringLiteral("Taskbar"));
    if (m_ui.TTS_check->isChecked())
        actions.append(QStringLiteral("TTS"));

    QString speech;
    switch (m_ui.TTS_combo->currentIndex()) {
    case SpeakEventMessage:
        speech = QStringLiteral("%s");
        break;
    case SpeakEventName:
        speech = QStringLiteral("%e");
        break;
    default:
        speech = m_ui.TTS_select->text();
        break;
    }

    return {
        {QStringLiteral("Action"), actions.join(QLatin1Char('|'))},
        {QStringLiteral("Sound"), m_ui.Sound_select->text()},
        {QStringLiteral("Logfile"), m_ui.Logfile_select->url().toString()},
        {QStringLiteral("Execute"), m_ui.Execute_select->text()},
        {QStringLiteral("TTS"), speech},
    };
}

void BrellConfigActionsWidget::slotPlay()
{
    // Through the process's one sound channel: a sound output that hangs
    // holds its thread, never the dialog.
    SoundService::play(m_ui.Sound_select->text(), BRELLCONFIG_LOG);
}

void BrellConfigActionsWidget::slotTTSComboChanged()
{
    m_ui.TTS_select->setEnabled(m_ui.TTS_check->isChecked() && m_ui.TTS_combo->currentIndex() == SpeakCustomText);
    Q_EMIT changed();
}
