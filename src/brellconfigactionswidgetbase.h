/*
 * Lays out the controls in which the user chooses what an event does, and gives them their texts.
 * setupUi() makes the widgets row by row in a four-column grid, has retranslateUi() fill in the
 * texts, and only then connects the check boxes to the fields they switch. retranslateUi() works
 * on the controls already made, so it must not run before setupUi(), but it may run again when the
 * language changes. Loading and saving an event's values is left to the class that holds this one.
 */
#pragma once

#include <lingod.h>
#include <zurlrequester.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QSizePolicy>
#include <QToolButton>
#include <QWidget>

// The controls of the action editor, one row per action. Written in the form
// a UI compiler emits, so that the editor can hold it by value and reach
// every control by name.
class Ui_BrellConfigActionsWidgetBase
{
public:
    // None of these pointers is set until setupUi() has run. The widget passed there becomes the
    // parent of the layout and of each control and deletes them with itself, so the holder must
    // not.
    QGridLayout *gridLayout;
    QCheckBox *Sound_check;
    QToolButton *Sound_play;
    ZUrlRequester *Sound_select;
    QCheckBox *Popup_check;
    QCheckBox *Logfile_check;
    ZUrlRequester *Logfile_select;
    QCheckBox *Taskbar_check;
    QCheckBox *Execute_check;
    ZUrlRequester *Execute_select;
    QCheckBox *TTS_check;
    QComboBox *TTS_combo;
    QLineEdit *TTS_select;

    // Meant to run once, on a widget that has no layout yet: Qt does not install a second layout
    // on the same widget, and the pointers of a first run would be overwritten.
    void setupUi(QWidget *BrellConfigActionsWidgetBase)
    {
        // A name the caller gave the widget beforehand is kept.
        if (BrellConfigActionsWidgetBase->objectName().isEmpty())
            BrellConfigActionsWidgetBase->setObjectName(QStringLiteral("BrellConfigActionsWidgetBase"));
        // Only a starting size: a layout that holds the widget resizes it.
        BrellConfigActionsWidgetBase->resize(433, 190);
        gridLayout = new QGridLayout(BrellConfigActionsWidgetBase);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);

        // Qt's Tab order follows the order of creation, so moving a control's creation also moves
        // it for keyboard users.
        Sound_check = new QCheckBox(BrellConfigActionsWidgetBase);
        Sound_check->setObjectName(QStringLiteral("Sound_check"));
        gridLayout->addWidget(Sound_check, 0, 0, 1, 1);

        Sound_play = new QToolButton(BrellConfigActionsWidgetBase);
        Sound_play->setObjectName(QStringLiteral("Sound_play"));
        // Starts disabled to match the unticked box. toggled() is emitted only when the state
        // changes, so the connection below would otherwise leave the button usable until the first
        // tick.
        Sound_play->setEnabled(false);
        gridLayout->addWidget(Sound_play, 0, 1, 1, 1);

        Sound_select = new ZUrlRequester(BrellConfigActionsWidgetBase);
        Sound_select->setObjectName(QStringLiteral("Sound_select"));
        Sound_select->setEnabled(false);
        // Shared by the three file and command fields: they take up spare width and keep their
        // height. setSizePolicy() copies the object, so changing it for the next field leaves the
        // earlier ones alone.
        QSizePolicy sizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sizePolicy.setHorizontalStretch(0);
        sizePolicy.setVerticalStretch(0);
        // setSizePolicy() replaces the whole policy, so the field's own height-for-width flag is
        // carried over first.
        sizePolicy.setHeightForWidth(Sound_select->sizePolicy().hasHeightForWidth());
        Sound_select->setSizePolicy(sizePolicy);
        // Columns 2 and 3, since the play button takes column 1. The other fields start in column
        // 1 and span three, so all end at the same edge, column 3.
        gridLayout->addWidget(Sound_select, 0, 2, 1, 2);

        Popup_check = new QCheckBox(BrellConfigActionsWidgetBase);
        Popup_check->setObjectName(QStringLiteral("Popup_check"));
        // This action has no field beside it, so its box spans all four columns.
        gridLayout->addWidget(Popup_check, 1, 0, 1, 4);

        Logfile_check = new QCheckBox(BrellConfigActionsWidgetBase);
        Logfile_check->setObjectName(QStringLiteral("Logfile_check"));
        gridLayout->addWidget(Logfile_check, 2, 0, 1, 1);

        Logfile_select = new ZUrlRequester(BrellConfigActionsWidgetBase);
        Logfile_select->setObjectName(QStringLiteral("Logfile_select"));
        Logfile_select->setEnabled(false);
        sizePolicy.setHeightForWidth(Logfile_select->sizePolicy().hasHeightForWidth());
        Logfile_select->setSizePolicy(sizePolicy);
        gridLayout->addWidget(Logfile_select, 2, 1, 1, 3);

        Taskbar_check = new QCheckBox(BrellConfigActionsWidgetBase);
        Taskbar_check->setObjectName(QStringLiteral("Taskbar_check"));
        gridLayout->addWidget(Taskbar_check, 3, 0, 1, 4);

        Execute_check = new QCheckBox(BrellConfigActionsWidgetBase);
        Execute_check->setObjectName(QStringLiteral("Execute_check"));
        gridLayout->addWidget(Execute_check, 4, 0, 1, 1);

        Execute_select = new ZUrlRequester(BrellConfigActionsWidgetBase);
        Execute_select->setObjectName(QStringLiteral("Execute_select"));
        Execute_select->setEnabled(false);
        sizePolicy.setHeightForWidth(Execute_select->sizePolicy().hasHeightForWidth());
        Execute_select->setSizePolicy(sizePolicy);
        gridLayout->addWidget(Execute_select, 4, 1, 1, 3);

        TTS_check = new QCheckBox(BrellConfigActionsWidgetBase);
        TTS_check->setObjectName(QStringLiteral("TTS_check"));
        gridLayout->addWidget(TTS_check, 5, 0, 1, 1);

        TTS_combo = new QComboBox(BrellConfigActionsWidgetBase);
        // Three empty entries make room for the texts: retranslateUi() sets them by index, 0 to 2,
        // and setItemText() does nothing for an index that does not exist. As it replaces texts in
        // place, the current choice survives a change of language.
        TTS_combo->addItem(QString());
        TTS_combo->addItem(QString());
        TTS_combo->addItem(QString());
        TTS_combo->setObjectName(QStringLiteral("TTS_combo"));
        QSizePolicy sizePolicy1(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sizePolicy1.setHorizontalStretch(0);
        sizePolicy1.setVerticalStretch(0);
        sizePolicy1.setHeightForWidth(TTS_combo->sizePolicy().hasHeightForWidth());
        TTS_combo->setSizePolicy(sizePolicy1);
        gridLayout->addWidget(TTS_combo, 5, 1, 1, 3);

        // Below the chooser, as wide as the fields above: beside it, the
        // chooser's longer texts in some languages left it a sliver.
        TTS_select = new QLineEdit(BrellConfigActionsWidgetBase);
        TTS_select->setObjectName(QStringLiteral("TTS_select"));
        // A line edit may by default shrink well below its size hint; this keeps the grid from
        // squeezing it. The width is measured once, with the font in use now.
        TTS_select->setMinimumWidth(TTS_select->sizeHint().width());
        gridLayout->addWidget(TTS_select, 6, 1, 1, 3);

        // Comes after the last control is made, because it reaches them through the members.
        retranslateUi(BrellConfigActionsWidgetBase);

        // toggled() also fires when code changes the tick, so loading settings switches the fields
        // just as a click does. These string-based connections are checked only at run time: a
        // misspelt signature gives a warning, not a build error.
        QObject::connect(Sound_check, SIGNAL(toggled(bool)), Sound_play, SLOT(setEnabled(bool)));
        QObject::connect(Sound_check, SIGNAL(toggled(bool)), Sound_select, SLOT(setEnabled(bool)));
        QObject::connect(Logfile_check, SIGNAL(toggled(bool)), Logfile_select, SLOT(setEnabled(bool)));
        QObject::connect(Execute_check, SIGNAL(toggled(bool)), Execute_select, SLOT(setEnabled(bool)));
        QObject::connect(TTS_check, SIGNAL(toggled(bool)), TTS_combo, SLOT(setEnabled(bool)));

        // Connects slots named on_objectName_signalName, so it needs the object names set above.
        // slotPlay() and slotTTSComboChanged() do not have that form and get no connection here.
        QMetaObject::connectSlotsByName(BrellConfigActionsWidgetBase);
    }

    // The texts are the catalogue's keys: keep them character for character.
    void retranslateUi(QWidget *BrellConfigActionsWidgetBase)
    {
        Q_UNUSED(BrellConfigActionsWidgetBase);
        // The letter after "&" is the Alt shortcut. These boxes use S, P, L, T, C and E, and
        // BrellConfigWidget around them uses V and W; a repeated letter would only move between
        // its controls.
        Sound_check->setText(lingod("brellconfig5", "Play a &sound").toString());
        Sound_play->setText(QString());
        // The button shows only an icon: its name is what screen readers announce.
        Sound_play->setToolTip(lingod("brellconfig5", "Play the sound").toString());
        Sound_play->setAccessibleName(lingod("brellconfig5", "Play the sound").toString());
        Sound_select->setToolTip(lingod("brellconfig5", "Select the sound to play").toString());
        // Named on the line edit inside, as that is where the user types.
        Sound_select->lineEdit()->setAccessibleName(lingod("brellconfig5", "Sound file").toString());
        Popup_check->setText(lingod("brellconfig5", "Show a message in a &popup").toString());
        Logfile_check->setText(lingod("brellconfig5", "&Log to a file").toString());
        Logfile_select->setToolTip(lingod("brellconfig5", "Select the file to log to").toString());
        Logfile_select->lineEdit()->setAccessibleName(lingod("brellconfig5", "Log file").toString());
        Taskbar_check->setText(lingod("brellconfig5", "Mark &taskbar entry").toString());
        Execute_check->setText(lingod("brellconfig5", "Run &command").toString());
        Execute_select->setToolTip(lingod("brellconfig5", "Select the command to run").toString());
        Execute_select->lineEdit()->setAccessibleName(lingod("brellconfig5", "Command to run").toString());
        TTS_check->setText(lingod("brellconfig5", "Sp&eech").toString());
        // The index, not the translated text, identifies a choice in every language, so reordering
        // these changes what a stored or compared index means.
        TTS_combo->setItemText(0, lingod("brellconfig5", "Speak Event Message").toString());
        TTS_combo->setItemText(1, lingod("brellconfig5", "Speak Event Name").toString());
        TTS_combo->setItemText(2, lingod("brellconfig5", "Speak Custom Text").toString());
        // Its own name, not its current item's, for screen readers.
        TTS_combo->setAccessibleName(lingod("brellconfig5", "What to speak").toString());
        // The pieces join into one catalogue key, so the spaces at their ends count. %e, %a and %m
        // are shown to the user as they stand; no subs() fills them.
        TTS_combo->setWhatsThis(lingod("brellconfig5",
                                       "<qt>Specifies how brell should speak the event when received.  If you "
                                       "select \"Speak custom text\", enter the text in the box.  You may use the "
                                       "following substitution strings in the text:<dl><dt>%e</dt><dd>Name of the "
                                       "event</dd><dt>%a</dt><dd>Application that sent the event</dd><dt>%m</dt>"
                                       "<dd>The message sent by the application</dd></dl></qt>")
                                    .toString());
        // Differs from the chooser's help only in who speaks, which makes it a separate catalogue
        // entry: a change to the list of substitutions has to be made in both.
        TTS_select->setWhatsThis(lingod("brellconfig5",
                                        "<qt>Specifies how the speech service should speak the event when received.  If you "
                                        "select \"Speak custom text\", enter the text in the box.  You may use the "
                                        "following substitution strings in the text:<dl><dt>%e</dt><dd>Name of the "
                                        "event</dd><dt>%a</dt><dd>Application that sent the event</dd><dt>%m</dt>"
                                        "<dd>The message sent by the application</dd></dl></qt>")
                                     .toString());
        TTS_select->setAccessibleName(lingod("brellconfig5", "Custom text to speak").toString());
    }
};

namespace Ui {
// Adds nothing of its own; it supplies the name under which BrellConfigActionsWidget holds the
// controls as m_ui.
class BrellConfigActionsWidgetBase : public Ui_BrellConfigActionsWidgetBase
{
};
} // namespace Ui
