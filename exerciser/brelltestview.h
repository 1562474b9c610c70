/*
 * Builds a small form on a widget the caller supplies and keeps pointers to its parts. setupUi()
 * creates and names the widgets, stacks them in rows, ties labels to fields, then has
 * retranslateUi() fill in the texts and lets Qt connect the widget's slots by name. Texts are kept
 * apart from construction, so retranslateUi() needs the pointers setupUi() has set.
 */
#pragma once

#include <lingod.h>
#include <zcombobox.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

// The exerciser's form: a group chooser, a contact name, a message with its
// Read button, two send buttons and two configure buttons.
class Ui_BrellTestView
{
public:
    // None of these pointers has a value before setupUi() runs. The widgets and layouts belong to
    // the widget given to it and go when that is destroyed, so nothing here deletes them.
    QVBoxLayout *vboxLayout;
    QHBoxLayout *hboxLayout;
    QLabel *label;
    ZComboBox *c_group;
    QHBoxLayout *hboxLayout1;
    QLabel *label_2;
    QLineEdit *c_name;
    QLabel *label_3;
    QTextEdit *c_text;
    QHBoxLayout *hboxLayout2;
    QSpacerItem *spacerItem;
    QPushButton *b_read;
    QHBoxLayout *hboxLayout3;
    QLabel *label_4;
    QPushButton *b_online;
    QPushButton *b_message;
    QHBoxLayout *hboxLayout4;
    QPushButton *b_confG;
    QPushButton *b_confC;

    void setupUi(QWidget *BrellTestView)
    {
        // A name the caller has already given the widget is kept.
        if (BrellTestView->objectName().isEmpty())
            BrellTestView->setObjectName(QStringLiteral("BrellTestView"));
        BrellTestView->resize(525, 434);

        // Passing the widget makes this its top layout. A widget takes only one, so setupUi() is
        // for a widget without a layout.
        vboxLayout = new QVBoxLayout(BrellTestView);
        vboxLayout->setSpacing(6);
        vboxLayout->setContentsMargins(9, 9, 9, 9);
        vboxLayout->setObjectName(QStringLiteral("vboxLayout"));

        hboxLayout = newRow(QStringLiteral("hboxLayout"));
        label = new QLabel(BrellTestView);
        label->setObjectName(QStringLiteral("label"));
        hboxLayout->addWidget(label);
        c_group = new ZComboBox(BrellTestView);
        c_group->setObjectName(QStringLiteral("c_group"));
        hboxLayout->addWidget(c_group);
        // Adding the row hands it to the top layout, which owns it from here on.
        vboxLayout->addLayout(hboxLayout);

        hboxLayout1 = newRow(QStringLiteral("hboxLayout1"));
        label_2 = new QLabel(BrellTestView);
        label_2->setObjectName(QStringLiteral("label_2"));
        hboxLayout1->addWidget(label_2);
        c_name = new QLineEdit(BrellTestView);
        c_name->setObjectName(QStringLiteral("c_name"));
        hboxLayout1->addWidget(c_name);
        vboxLayout->addLayout(hboxLayout1);

        label_3 = new QLabel(BrellTestView);
        label_3->setObjectName(QStringLiteral("label_3"));
        vboxLayout->addWidget(label_3);
        c_text = new QTextEdit(BrellTestView);
        c_text->setObjectName(QStringLiteral("c_text"));
        // A form, not an editor: Tab moves on to the next field.
        c_text->setTabChangesFocus(true);
        vboxLayout->addWidget(c_text);

        hboxLayout2 = newRow(QStringLiteral("hboxLayout2"));
        // Takes up the row's spare width, which pushes the Read button to the far end. It is no
        // QObject; the layout it is added to deletes it.
        spacerItem = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hboxLayout2->addItem(spacerItem);
        b_read = new QPushButton(BrellTestView);
        b_read->setObjectName(QStringLiteral("b_read"));
        hboxLayout2->addWidget(b_read);
        vboxLayout->addLayout(hboxLayout2);

        hboxLayout3 = newRow(QStringLiteral("hboxLayout3"));
        label_4 = new QLabel(BrellTestView);
        label_4->setObjectName(QStringLiteral("label_4"));
        hboxLayout3->addWidget(label_4);
        b_online = new QPushButton(BrellTestView);
        b_online->setObjectName(QStringLiteral("b_online"));
        hboxLayout3->addWidget(b_online);
        b_message = new QPushButton(BrellTestView);
        b_message->setObjectName(QStringLiteral("b_message"));
        hboxLayout3->addWidget(b_message);
        vboxLayout->addLayout(hboxLayout3);

        hboxLayout4 = newRow(QStringLiteral("hboxLayout4"));
        b_confG = new QPushButton(BrellTestView);
        b_confG->setObjectName(QStringLiteral("b_confG"));
        hboxLayout4->addWidget(b_confG);
        b_confC = new QPushButton(BrellTestView);
        b_confC->setObjectName(QStringLiteral("b_confC"));
        hboxLayout4->addWidget(b_confC);
        vboxLayout->addLayout(hboxLayout4);

        // Through its label each field gets its name for screen readers and its mnemonic.
        label->setBuddy(c_group);
        label_2->setBuddy(c_name);
        label_3->setBuddy(c_text);

        // Has to follow the creation of all labels and buttons, since it uses each pointer
        // unchecked.
        retranslateUi(BrellTestView);
        // Connects slots of the widget named on_<object name>_<signal> to its children, for
        // example on_b_read_clicked() to the Read button. The object names must be set by now, and
        // renaming one breaks the match with its slot.
        QMetaObject::connectSlotsByName(BrellTestView);
    }

    // Creates nothing and leaves what the user typed or chose alone, so it can run again on a form
    // in use. The untranslated mnemonics G, N, M, R, L, C, B and X are all different; a letter
    // used twice would make its shortcut ambiguous.
    void retranslateUi(QWidget *BrellTestView)
    {
        Q_UNUSED(BrellTestView);
        label->setText(lingod("brellconfig5", "&Group:").toString());
        label_2->setText(lingod("brellconfig5", "contact &name").toString());
        label_3->setText(lingod("brellconfig5", "&message").toString());
        b_read->setText(lingod("brellconfig5", "&Read").toString());
        label_4->setText(lingod("brellconfig5", "send event").toString());
        b_online->setText(lingod("brellconfig5", "contact on&line").toString());
        b_message->setText(lingod("brellconfig5", "message re&ceived").toString());
        b_confG->setText(lingod("brellconfig5", "Configure (glo&bal)").toString());
        b_confC->setText(lingod("brellconfig5", "Configure (conte&xt)").toString());
    }

private:
    // A row layout is created without a parent, spaced and named before it is
    // added to the top layout.
    static QHBoxLayout *newRow(const QString &name)
    {
        auto *row = new QHBoxLayout();
        row->setSpacing(6);
        // The top layout already keeps a margin of 9, so rows line up with the message label and
        // field added to it directly.
        row->setContentsMargins(0, 0, 0, 0);
        row->setObjectName(name);
        return row;
    }
};

namespace Ui {
// Adds nothing of its own; it offers the form under the Ui namespace.
class BrellTestView : public Ui_BrellTestView
{
};
} // namespace Ui
