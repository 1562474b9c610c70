#include "brellconfigactionswidget.h"

#include "brellconfig_debug.h"
#include "brellconfigelement.h"

#include <QIcon>
#include <QStandardPaths>
#include <QUrl>

namespace {

enum TTSComboIndex { SpeakEventMessage = 0, SpeakEventName = 1, SpeakCustomText = 2 };

} // namespace

BrellConfigActionsWidget::BrellConfigActionsWidget(QWidget *parent)
    : QWidget(parent)
    , m_sound(BRELLCONFIG_LOG)
{
    m_ui.setupUi(this);

    const QStringList soundDirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("sounds"),
                                                            QStandardPaths::LocateDirectory);
    // The last one is the system-wide folder, where the installed sounds are.
    if (!soundDirs.isEmpty())
        m_ui.Sound_select->setStartDir(QUrl::fromLocalFile(soundDirs.last()));
    m_ui.Sound_select->setMimeTypeFilters(
        {QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-wav")});

    m_ui.Sound_play->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    m_ui.Sound_check->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    m_ui.Popup_check->setIcon(QIcon::fromTheme(QStringLiteral("dialog-information")));
    m_ui.Logfile_check->setIcon(QIcon::fromTheme(QStringLiteral("text-x-generic")));
    m_ui.Execute_check->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
    m_ui.Taskbar_check->setIcon(QIcon::fromTheme(QStringLiteral("services")));
    m_ui.TTS_check->setIcon(QIcon::fromTheme(QStringLiteral("text-speak")));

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

    m_ui.TTS_combo->setEnabled(false);

    if (!BrellConfigElement::have_tts()) {
        m_ui.TTS_check->setVisible(false);
        m_ui.TTS_select->setVisible(false);
        m_ui.TTS_combo->setVisible(false);
    }
}

BrellConfigActionsWidget::~BrellConfigActionsWidget() = default;

void BrellConfigActionsWidget::setConfigElement(BrellConfigElement *config)
{
    const bool blocked = blockSignals(true);

    const QStringList actions = config->readEntry(QStringLiteral("Action"), false).split(QLatin1Char('|'));
    m_ui.Sound_check->setChecked(actions.contains(QStringLiteral("Sound")));
    m_ui.Popup_check->setChecked(actions.contains(QStringLiteral("Popup")));
    m_ui.Logfile_check->setChecked(actions.contains(QStringLiteral("Logfile")));
    m_ui.Execute_check->setChecked(actions.contains(QStringLiteral("Execute")));
    m_ui.Taskbar_check->setChecked(actions.contains(QStringLiteral("Taskbar")));
    m_ui.TTS_check->setChecked(actions.contains(QStringLiteral("TTS")));

    // The sound is saved as the text shown. Text without a scheme is a path or
    // a bare name: parsed as a URL reference it would lose the difference
    // between "%20" and a blank in a file name, and come back as another file.
    const QString sound = config->readEntry(QStringLiteral("Sound"), true);
    QUrl soundUrl(sound, QUrl::TolerantMode);
    if (soundUrl.isRelative())
        soundUrl = QUrl::fromLocalFile(sound);
    m_ui.Sound_select->setUrl(soundUrl);
    m_ui.Logfile_select->setUrl(QUrl(config->readEntry(QStringLiteral("Logfile"), true), QUrl::TolerantMode));
    m_ui.Execute_select->setUrl(QUrl::fromLocalFile(config->readEntry(QStringLiteral("Execute"), false)));

    m_ui.TTS_select->setText(config->readEntry(QStringLiteral("TTS"), false));
    const QString tts = m_ui.TTS_select->text();
    if (tts == QLatin1String("%e"))
        m_ui.TTS_combo->setCurrentIndex(SpeakEventName);
    else if (tts == QLatin1String("%m") || tts == QLatin1String("%s"))
        m_ui.TTS_combo->setCurrentIndex(SpeakEventMessage);
    else
        m_ui.TTS_combo->setCurrentIndex(SpeakCustomText);

    blockSignals(blocked);
}

void BrellConfigActionsWidget::save(BrellConfigElement *config)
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
    config->writeEntry(QStringLiteral("Action"), actions.join(QLatin1Char('|')));

    config->writeEntry(QStringLiteral("Sound"), m_ui.Sound_select->text());
    config->writeEntry(QStringLiteral("Logfile"), m_ui.Logfile_select->url().toString());
    config->writeEntry(QStringLiteral("Execute"), m_ui.Execute_select->url().toLocalFile());

    switch (m_ui.TTS_combo->currentIndex()) {
    case SpeakEventMessage:
        config->writeEntry(QStringLiteral("TTS"), QStringLiteral("%s"));
        break;
    case SpeakEventName:
        config->writeEntry(QStringLiteral("TTS"), QStringLiteral("%e"));
        break;
    default:
        config->writeEntry(QStringLiteral("TTS"), m_ui.TTS_select->text());
        break;
    }
}

void BrellConfigActionsWidget::slotPlay()
{
    m_sound.play(m_ui.Sound_select->text(), SoundPlayer::Application::current());
}

void BrellConfigActionsWidget::slotTTSComboChanged()
{
    m_ui.TTS_select->setEnabled(m_ui.TTS_check->isChecked() && m_ui.TTS_combo->currentIndex() == SpeakCustomText);
    Q_EMIT changed();
}
