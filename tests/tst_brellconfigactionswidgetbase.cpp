/*
 * Checks the widget form that setupUi builds on a host: the memory layout of its structure, its
 * controls and their grid cells, the translated texts, and which check box enables which field.
 * The static assertions act at compile time; the rest runs under QtTest, where each X_data slot
 * fills a table and X runs once per row. Each test builds its own host and form, so no widget
 * state passes between rows. What they do share is the process environment, which initTestCase
 * sets before the first form asks for a translation.
 */
#include <brellconfigactionswidgetbase.h>

#include <lingod.h>

#include <QtTest>

#include <cstddef>

// The form is a plain structure whose members the editor and the preview
// reach by name; keep their order.
static_assert(offsetof(Ui_BrellConfigActionsWidgetBase, gridLayout) == 0);
// Requires one member to start exactly one pointer after another. With 8-byte pointers, gridLayout
// sits at 0, Sound_check at 8 and Sound_play at 16. Chaining the pairs pins the whole order, so a
// member inserted, removed or swapped stops the build at the pair it breaks.
#define BRELL_FOLLOWS(before, after)                                                                         \
    static_assert(offsetof(Ui_BrellConfigActionsWidgetBase, after)                                           \
                  == offsetof(Ui_BrellConfigActionsWidgetBase, before) + sizeof(void *))
BRELL_FOLLOWS(gridLayout, Sound_check);
BRELL_FOLLOWS(Sound_check, Sound_play);
BRELL_FOLLOWS(Sound_play, Sound_select);
BRELL_FOLLOWS(Sound_select, Popup_check);
BRELL_FOLLOWS(Popup_check, Logfile_check);
BRELL_FOLLOWS(Logfile_check, Logfile_select);
BRELL_FOLLOWS(Logfile_select, Taskbar_check);
BRELL_FOLLOWS(Taskbar_check, Execute_check);
BRELL_FOLLOWS(Execute_check, Execute_select);
BRELL_FOLLOWS(Execute_select, TTS_check);
BRELL_FOLLOWS(TTS_check, TTS_combo);
BRELL_FOLLOWS(TTS_combo, TTS_select);
// The chain above cannot see a member added after TTS_select; the total size can. The 13 pointers
// are the layout plus twelve controls.
static_assert(sizeof(Ui_BrellConfigActionsWidgetBase) == 13 * sizeof(void *));
static_assert(std::is_base_of_v<Ui_BrellConfigActionsWidgetBase, Ui::BrellConfigActionsWidgetBase>);
// Equal sizes mean the derived class adds no data and no virtual table pointer, so the offsets
// checked above hold for it too.
static_assert(sizeof(Ui::BrellConfigActionsWidgetBase) == sizeof(Ui_BrellConfigActionsWidgetBase));
#undef BRELL_FOLLOWS

namespace {

// Controls whose enabled state the wiring tests watch. The order matters: enabledCompanions
// reports in this order and its callers compare whole lists, so expected lists must follow it too.
const QString CompanionNames[] = {QStringLiteral("Sound_play"), QStringLiteral("Sound_select"),
                                  QStringLiteral("Logfile_select"), QStringLiteral("Execute_select"),
                                  QStringLiteral("TTS_combo"), QStringLiteral("TTS_select")};

// Looks the controls up by object name, so it may be called only after setupUi has created them on
// the host. isEnabled also takes disabled parents into account; the hosts here stay enabled, so
// the answer reflects each control's own state.
QStringList enabledCompanions(const QWidget &host)
{
    QStringList enabled;
    for (const QString &name : CompanionNames) {
        if (host.findChild<QWidget *>(name)->isEnabled())
            enabled.append(name);
    }
    return enabled;
}

} // namespace

// A host with a slot named after a child and its signal, as the automatic
// connection by name would find it.
class NamedSlotHost : public QWidget
{
    Q_OBJECT

public:
    // Counts calls rather than setting a flag, so that a doubled connection would show up as 2.
    int toggles = 0;

public Q_SLOTS:
    // The name is the contract: on_, then the object name Popup_check, then the signal toggled.
    // Renaming any part stops Qt from finding the slot. It must also stay a slot in a Q_OBJECT
    // class, because the search goes through the meta-object.
    void on_Popup_check_toggled(bool)
    {
        ++toggles;
    }
};

// QtTest calls the private slots in the order declared, with initTestCase once before the others.
// A data slot is tied to its test by name alone, so both must be renamed together. In the tests
// the host owns the created widgets, while the form object holds plain pointers to them that are
// valid only as long as the host lives.
class TestBrellConfigActionsWidgetBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hostName_data();
    void hostName();
    void layout();
    void controls_data();
    void controls();
    void creationOrder();
    void initialState();
    void texts_data();
    void texts();
    void enableWiring_data();
    void enableWiring();
    void connectsSlotsByName();
};

void TestBrellConfigActionsWidgetBase::initTestCase()
{
    // The domain binds on first use, so the folder must be set before any lookup.
    qputenv(LingodLocaleDirVariable, ACTIONSFORM_TEST_LOCALEDIR);
    qputenv("LANGUAGE", "de");
    // The path is joined at compile time, so the folder macro must expand to a string literal. A
    // failure here makes QtTest skip all the tests, which points to the absent catalogue directly
    // instead of through a long row of text mismatches.
    QVERIFY(QFile::exists(QStringLiteral(ACTIONSFORM_TEST_LOCALEDIR "/de/LC_MESSAGES/brellconfig5.mo")));
}

void TestBrellConfigActionsWidgetBase::hostName_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // setupUi names the host only if it has no name yet. The second row guards the other half of
    // that rule: a name chosen by the caller survives.
    QTest::newRow("unnamed host is named") << QString() << QStringLiteral("BrellConfigActionsWidgetBase");
    QTest::newRow("named host keeps its name") << QStringLiteral("editor") << QStringLiteral("editor");
}

void TestBrellConfigActionsWidgetBase::hostName()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    QWidget host;
    host.setObjectName(before);
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);
    QCOMPARE(host.objectName(), after);
}

void TestBrellConfigActionsWidgetBase::layout()
{
    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);

    // The host is never shown, so the size compared is the one setupUi left, before a window
    // system or a layout pass could change it.
    QCOMPARE(host.size(), QSize(433, 190));
    QCOMPARE(host.layout(), ui.gridLayout);
    QCOMPARE(ui.gridLayout->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(ui.gridLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    // Seven rows follow from TTS_select standing in row 6, and four columns from the spans that
    // reach column 3. The count is of items, not cells: twelve leaves room for the twelve controls
    // and no spacer.
    QCOMPARE(ui.gridLayout->rowCount(), 7);
    QCOMPARE(ui.gridLayout->columnCount(), 4);
    QCOMPARE(ui.gridLayout->count(), 12);
}

void TestBrellConfigActionsWidgetBase::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QRect>("cell"); // x: column, y: row, width: column span, height: row span
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("horizontalPolicy");
    QTest::addColumn<int>("verticalPolicy");

    // Defaults are read from fresh widgets instead of being written out, so these rows ask that
    // the form leave the policy as Qt sets it. The policies are values and outlive the temporary
    // widgets. Creating widgets here works because the application object already exists when data
    // slots run.
    const QSizePolicy checkPolicy = QCheckBox().sizePolicy();
    const QSizePolicy toolPolicy = QToolButton().sizePolicy();
    const QSizePolicy linePolicy = QLineEdit().sizePolicy();

    QTest::newRow("Sound_check") << QStringLiteral("Sound_check") << QByteArray("QCheckBox") << QRect(0, 0, 1, 1)
                                 << true << int(checkPolicy.horizontalPolicy())
                                 << int(checkPolicy.verticalPolicy());
    QTest::newRow("Sound_play") << QStringLiteral("Sound_play") << QByteArray("QToolButton") << QRect(1, 0, 1, 1)
                                << false << int(toolPolicy.horizontalPolicy()) << int(toolPolicy.verticalPolicy());
    // Worked example: QRect(2, 0, 2, 1) means row 0, starting at column 2 and covering columns 2
    // and 3. Sound_check and Sound_play take columns 0 and 1, so the row is full.
    QTest::newRow("Sound_select") << QStringLiteral("Sound_select") << QByteArray("ZUrlRequester")
                                  << QRect(2, 0, 2, 1) << false << int(QSizePolicy::Expanding)
                                  << int(QSizePolicy::Fixed);
    QTest::newRow("Popup_check") << QStringLiteral("Popup_check") << QByteArray("QCheckBox") << QRect(0, 1, 4, 1)
                                 << true << int(checkPolicy.horizontalPolicy())
                                 << int(checkPolicy.verticalPolicy());
    QTest::newRow("Logfile_check") << QStringLiteral("Logfile_check") << QByteArray("QCheckBox")
                                   << QRect(0, 2, 1, 1) << true << int(checkPolicy.horizontalPolicy())
                                   << int(checkPolicy.verticalPolicy());
    QTest::newRow("Logfile_select") << QStringLiteral("Logfile_select") << QByteArray("ZUrlRequester")
                                    << QRect(1, 2, 3, 1) << false << int(QSizePolicy::Expanding)
                                    << int(QSizePolicy::Fixed);
    QTest::newRow("Taskbar_check") << QStringLiteral("Taskbar_check") << QByteArray("QCheckBox")
                                   << QRect(0, 3, 4, 1) << true << int(checkPolicy.horizontalPolicy())
                                   << int(checkPolicy.verticalPolicy());
    QTest::newRow("Execute_check") << QStringLiteral("Execute_check") << QByteArray("QCheckBox")
                                   << QRect(0, 4, 1, 1) << true << int(checkPolicy.horizontalPolicy())
                                   << int(checkPolicy.verticalPolicy());
    QTest::newRow("Execute_select") << QStringLiteral("Execute_select") << QByteArray("ZUrlRequester")
                                    << QRect(1, 4, 3, 1) << false << int(QSizePolicy::Expanding)
                                    << int(QSizePolicy::Fixed);
    QTest::newRow("TTS_check") << QStringLiteral("TTS_check") << QByteArray("QCheckBox") << QRect(0, 5, 1, 1)
                               << true << int(checkPolicy.horizontalPolicy()) << int(checkPolicy.verticalPolicy());
    // The policy is written out here because it differs from a fresh QComboBox, whose vertical
    // policy is Fixed. The combo also starts enabled although TTS_check starts unchecked.
    QTest::newRow("TTS_combo") << QStringLiteral("TTS_combo") << QByteArray("QComboBox") << QRect(1, 5, 3, 1)
                               << true << int(QSizePolicy::Preferred) << int(QSizePolicy::Preferred);
    QTest::newRow("TTS_select") << QStringLiteral("TTS_select") << QByteArray("QLineEdit") << QRect(1, 6, 3, 1)
                                << true << int(linePolicy.horizontalPolicy()) << int(linePolicy.verticalPolicy());
}

void TestBrellConfigActionsWidgetBase::controls()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    QFETCH(QRect, cell);
    QFETCH(bool, enabled);
    QFETCH(int, horizontalPolicy);
    QFETCH(int, verticalPolicy);

    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);

    // Converting all members to QWidget pointers lets one search cover the different control
    // types.
    QWidget *const members[] = {ui.Sound_check,   ui.Sound_play,     ui.Sound_select,  ui.Popup_check,
                                ui.Logfile_check, ui.Logfile_select, ui.Taskbar_check, ui.Execute_check,
                                ui.Execute_select, ui.TTS_check,     ui.TTS_combo,     ui.TTS_select};
    // Searching direct children only keeps a widget nested inside a compound control from
    // matching.
    QWidget *control = host.findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    // Finding the child by name proves only that it exists. This also proves that one of the
    // form's members points to it, so code using the members and code searching by name reach the
    // same object.
    QVERIFY(std::find(std::begin(members), std::end(members), control) != std::end(members));
    // Compares the exact class name, so a subclass would fail where a cast would pass.
    QCOMPARE(QByteArray(control->metaObject()->className()), className);
    QCOMPARE(control->parentWidget(), &host);

    const int index = ui.gridLayout->indexOf(control);
    QVERIFY(index >= 0);
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    ui.gridLayout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // getItemPosition reports row before column, whereas QRect wants x first, hence the swapped
    // arguments. For Logfile_select, row 2, column 1, row span 1 and column span 3 become QRect(1,
    // 2, 3, 1).
    QCOMPARE(QRect(column, row, columnSpan, rowSpan), cell);
    // No alignment flags means that the control may fill its cell instead of being held at one
    // edge.
    QCOMPARE(ui.gridLayout->itemAt(index)->alignment(), Qt::Alignment());

    QCOMPARE(control->isEnabled(), enabled);
    const QSizePolicy policy = control->sizePolicy();
    QCOMPARE(int(policy.horizontalPolicy()), horizontalPolicy);
    QCOMPARE(int(policy.verticalPolicy()), verticalPolicy);
    QCOMPARE(policy.horizontalStretch(), 0);
    QCOMPARE(policy.verticalStretch(), 0);
    QCOMPARE(policy.hasHeightForWidth(), false);
}

void TestBrellConfigActionsWidgetBase::creationOrder()
{
    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);

    QStringList names;
    // children() lists objects in the order they were attached, and Qt's default tab order follows
    // the creation order of widgets, so moving a control in setupUi can change keyboard
    // navigation. The layout comes first because it is itself a child of the host. An extra helper
    // object on the host would also break the comparison.
    for (const QObject *child : host.children())
        names.append(child->objectName());
    const QStringList expected{QStringLiteral("gridLayout"),     QStringLiteral("Sound_check"),
                               QStringLiteral("Sound_play"),     QStringLiteral("Sound_select"),
                               QStringLiteral("Popup_check"),    QStringLiteral("Logfile_check"),
                               QStringLiteral("Logfile_select"), QStringLiteral("Taskbar_check"),
                               QStringLiteral("Execute_check"),  QStringLiteral("Execute_select"),
                               QStringLiteral("TTS_check"),      QStringLiteral("TTS_combo"),
                               QStringLiteral("TTS_select")};
    QCOMPARE(names, expected);
}

void TestBrellConfigActionsWidgetBase::initialState()
{
    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);

    for (const QCheckBox *check : {ui.Sound_check, ui.Popup_check, ui.Logfile_check, ui.Taskbar_check,
                                   ui.Execute_check, ui.TTS_check})
        QVERIFY2(!check->isChecked(), qPrintable(check->objectName()));
    QCOMPARE(ui.TTS_combo->count(), 3);
    // An empty combo box selects its first item when one is inserted, so index 0 rather than -1 is
    // expected.
    QCOMPARE(ui.TTS_combo->currentIndex(), 0);
    for (int i = 0; i < 3; ++i) {
        // The items carry neither icon nor user data, so code that reads the choice has to go by
        // index or text, and the item order matters.
        QVERIFY(ui.TTS_combo->itemIcon(i).isNull());
        QVERIFY(!ui.TTS_combo->itemData(i).isValid());
    }
    // A null and an empty QString compare equal, so either passes here.
    QCOMPARE(ui.TTS_select->text(), QString());
    QCOMPARE(ui.Sound_select->text(), QString());
    QCOMPARE(ui.Logfile_select->text(), QString());
    QCOMPARE(ui.Execute_select->text(), QString());
    // Both speech fields are enabled while TTS_check is unchecked. The wiring reacts to a toggle,
    // not to the starting state, so box and combo agree only after the first change.
    QCOMPARE(enabledCompanions(host), QStringList({QStringLiteral("TTS_combo"), QStringLiteral("TTS_select")}));
}

void TestBrellConfigActionsWidgetBase::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    // The catalogue of this test gives every text as "[de] " + its source text.
    const QString de = QStringLiteral("[de] ");
    // The prefix shows that a text came through the catalogue: one that skipped translation would
    // appear without it. The ampersand marks the shortcut key and must survive translation.
    QTest::newRow("Sound_check") << QStringLiteral("Sound_check") << QStringLiteral("text")
                                 << de + QStringLiteral("Play a &sound");
    QTest::newRow("Sound_play, only an icon") << QStringLiteral("Sound_play") << QStringLiteral("text") << QString();
    QTest::newRow("Sound_select") << QStringLiteral("Sound_select") << QStringLiteral("toolTip")
                                  << de + QStringLiteral("Select the sound to play");
    QTest::newRow("Popup_check") << QStringLiteral("Popup_check") << QStringLiteral("text")
                                 << de + QStringLiteral("Show a message in a &popup");
    QTest::newRow("Logfile_check") << QStringLiteral("Logfile_check") << QStringLiteral("text")
                                   << de + QStringLiteral("&Log to a file");
    QTest::newRow("Taskbar_check") << QStringLiteral("Taskbar_check") << QStringLiteral("text")
                                   << de + QStringLiteral("Mark &taskbar entry");
    QTest::newRow("Execute_check") << QStringLiteral("Execute_check") << QStringLiteral("text")
                                   << de + QStringLiteral("Run &command");
    QTest::newRow("Execute_select") << QStringLiteral("Execute_select") << QStringLiteral("toolTip")
                                    << de + QStringLiteral("Select the command to run");
    QTest::newRow("TTS_check") << QStringLiteral("TTS_check") << QStringLiteral("text")
                               << de + QStringLiteral("Sp&eech");
    // item0 to item2 are not Qt properties. They are a notation of this table, which texts() turns
    // into an index into the combo box.
    QTest::newRow("TTS_combo item 0") << QStringLiteral("TTS_combo") << QStringLiteral("item0")
                                      << de + QStringLiteral("Speak Event Message");
    QTest::newRow("TTS_combo item 1") << QStringLiteral("TTS_combo") << QStringLiteral("item1")
                                      << de + QStringLiteral("Speak Event Name");
    QTest::newRow("TTS_combo item 2") << QStringLiteral("TTS_combo") << QStringLiteral("item2")
                                      << de + QStringLiteral("Speak Custom Text");
    // The catalogue is searched by source text, so this must match the form character for
    // character, including the double spaces between sentences. Changing the wording means
    // changing the form, the catalogue and this row together.
    QTest::newRow("TTS_combo help")
        << QStringLiteral("TTS_combo") << QStringLiteral("whatsThis")
        << de
            + QStringLiteral("<qt>Specifies how brell should speak the event when received.  If you select "
                             "\"Speak custom text\", enter the text in the box.  You may use the following "
                             "substitution strings in the text:<dl><dt>%e</dt><dd>Name of the event</dd>"
                             "<dt>%a</dt><dd>Application that sent the event</dd><dt>%m</dt><dd>The message "
                             "sent by the application</dd></dl></qt>");
    // Differs from the combo's help only in naming the speech service instead of brell, which
    // makes it a separate catalogue entry. The two cannot be merged without changing one of the
    // texts.
    QTest::newRow("TTS_select help")
        << QStringLiteral("TTS_select") << QStringLiteral("whatsThis")
        << de
            + QStringLiteral("<qt>Specifies how the speech service should speak the event when received.  If you select "
                             "\"Speak custom text\", enter the text in the box.  You may use the following "
                             "substitution strings in the text:<dl><dt>%e</dt><dd>Name of the event</dd>"
                             "<dt>%a</dt><dd>Application that sent the event</dd><dt>%m</dt><dd>The message "
                             "sent by the application</dd></dl></qt>");
    QTest::newRow("Sound_play tool tip") << QStringLiteral("Sound_play") << QStringLiteral("toolTip")
                                         << de + QStringLiteral("Play the sound");
    // The button shows no text, so the accessible name is what a screen reader can announce. It
    // repeats the tool tip, and both are checked because they are separate properties.
    QTest::newRow("Sound_play name") << QStringLiteral("Sound_play") << QStringLiteral("accessibleName")
                                     << de + QStringLiteral("Play the sound");
    QTest::newRow("Logfile_select") << QStringLiteral("Logfile_select") << QStringLiteral("toolTip")
                                    << de + QStringLiteral("Select the file to log to");
    QTest::newRow("TTS_combo name") << QStringLiteral("TTS_combo") << QStringLiteral("accessibleName")
                                    << de + QStringLiteral("What to speak");
    QTest::newRow("TTS_select name") << QStringLiteral("TTS_select") << QStringLiteral("accessibleName")
                                     << de + QStringLiteral("Custom text to speak");
}

void TestBrellConfigActionsWidgetBase::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QString, expected);

    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);
    QWidget *control = host.findChild<QWidget *>(name);
    QVERIFY(control);

    QString actual;
    // Cuts off the four letters of "item" and reads the rest as the index, so "item2" gives 2.
    // Other names go to the property system, which lets one test read text, toolTip, whatsThis and
    // accessibleName alike.
    if (property.startsWith(QLatin1String("item")))
        actual = ui.TTS_combo->itemText(property.mid(4).toInt());
    else
        actual = control->property(property.toLatin1().constData()).toString();
    QCOMPARE(actual, expected);

    // Applying the texts again changes nothing.
    ui.retranslateUi(&host);
    if (property.startsWith(QLatin1String("item")))
        QCOMPARE(ui.TTS_combo->itemText(property.mid(4).toInt()), expected);
    else
        QCOMPARE(control->property(property.toLatin1().constData()).toString(), expected);
}

void TestBrellConfigActionsWidgetBase::enableWiring_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("enabledWhenChecked");
    QTest::addColumn<QStringList>("enabledWhenUnchecked");

    const QString speech[] = {QStringLiteral("TTS_combo"), QStringLiteral("TTS_select")};
    // What enabledCompanions returns before any toggle. Most rows expect to come back to it once
    // the box is unchecked.
    const QStringList initial{speech[0], speech[1]};
    // Checking the box adds the two sound fields. They stand before the speech fields because the
    // comparison follows the order of CompanionNames, not the order of enabling.
    QTest::newRow("Sound_check") << QStringLiteral("Sound_check")
                                 << QStringList{QStringLiteral("Sound_play"), QStringLiteral("Sound_select"),
                                                speech[0], speech[1]}
                                 << initial;
    QTest::newRow("Popup_check has no companion") << QStringLiteral("Popup_check") << initial << initial;
    QTest::newRow("Logfile_check") << QStringLiteral("Logfile_check")
                                   << QStringList{QStringLiteral("Logfile_select"), speech[0], speech[1]}
                                   << initial;
    QTest::newRow("Taskbar_check has no companion") << QStringLiteral("Taskbar_check") << initial << initial;
    QTest::newRow("Execute_check") << QStringLiteral("Execute_check")
                                   << QStringList{QStringLiteral("Execute_select"), speech[0], speech[1]}
                                   << initial;
    // The combo is already enabled, so checking changes nothing visible; unchecking disables it
    // and leaves TTS_select alone in the list.
    QTest::newRow("TTS_check leaves the text field alone")
        << QStringLiteral("TTS_check") << initial << QStringList{speech[1]};
}

void TestBrellConfigActionsWidgetBase::enableWiring()
{
    QFETCH(QString, check);
    QFETCH(QStringList, enabledWhenChecked);
    QFETCH(QStringList, enabledWhenUnchecked);

    QWidget host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);
    auto *box = host.findChild<QCheckBox *>(check);
    QVERIFY(box);

    // setChecked emits toggled only on a real change, so each of the three steps has to flip the
    // state. The last one matters most for TTS_check: only there does its combo go from disabled
    // to enabled. Comparing the full list each time also catches a box that affects a field
    // belonging to another.
    box->setChecked(true);
    QCOMPARE(enabledCompanions(host), enabledWhenChecked);
    box->setChecked(false);
    QCOMPARE(enabledCompanions(host), enabledWhenUnchecked);
    box->setChecked(true);
    QCOMPARE(enabledCompanions(host), enabledWhenChecked);
}

void TestBrellConfigActionsWidgetBase::connectsSlotsByName()
{
    // The host must be this subclass: the connection by name looks for slots on the object passed
    // to setupUi, and a plain QWidget has no matching one.
    NamedSlotHost host;
    Ui::BrellConfigActionsWidgetBase ui;
    ui.setupUi(&host);

    ui.Popup_check->setChecked(true);
    // Exactly 1 shows that the slot was connected, and connected once. A second connection, for
    // instance from a repeated call to connect by name, would give 2.
    QCOMPARE(host.toggles, 1);
}

// Supplies main and creates the application object that widgets need before they can be
// constructed. The include after it brings in the generated meta-object code, needed here because
// the Q_OBJECT classes are defined in a source file and not in a header.
QTEST_MAIN(TestBrellConfigActionsWidgetBase)
#include "tst_brellconfigactionswidgetbase.moc"
