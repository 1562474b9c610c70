/*
 * Drives the notification action editor as a user would, through its named child widgets, and
 * checks what it shows, announces and stores. A typical test makes a sandbox, writes one event's
 * entries with EventSettings, loads them into an editor with setConfigElement, clicks or types,
 * and calls the editor's save, which only updates the element in memory; EventSettings::saved then
 * carries that into the file and reads it back. The sandbox is declared first so that it outlives
 * the stores and editors that use its folders. Icon theme, LANGUAGE and locale belong to the whole
 * process, so the tests that change them set them again at their end.
 */
#include <brellconfigactionswidget.h>
#include <brellconfigelement.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>
#include <xdgsandbox.h>

#include <QAccessible>
#include <QKeySequence>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// Computed during static initialisation, before main runs and before any test has made its
// sandbox.
const QString EventGroup = NotificationGroups::eventGroupName(QStringLiteral("e"));
const QString SettingsFile = NotificationFiles::settingsFileName(QStringLiteral("brelltest"));
// The order matters: it is the order in which checkedActions reports, and the one the expected
// lists of loadAction follow. The names are also the stems of the widgets' object names, so
// "Sound" leads to "Sound_check".
const QStringList ActionNames{QStringLiteral("Sound"),   QStringLiteral("Popup"),   QStringLiteral("Logfile"),
                              QStringLiteral("Execute"), QStringLiteral("Taskbar"), QStringLiteral("TTS")};
using Entries = QMap<QString, QString>;

// One event in the user's settings file of a sandbox, written out and opened
// again, as the editor meets it in a new session.
class EventSettings
{
public:
    // A sandbox must already exist, since the settings file is written here. An empty map writes
    // no key at all, which is a different case from a key with an empty value, and the tests use
    // both.
    explicit EventSettings(const Entries &entries)
    {
        {
            // This store lives only in the inner block: it is flushed and gone before m_store
            // opens the same file, so m_store starts from what is in the file and not from
            // anything the writer still held.
            Prefstore writer(SettingsFile);
            PrefstoreGroup group(&writer, EventGroup);
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
                group.writeEntry(it.key(), it.value());
            writer.flush();
        }
        m_store = std::make_unique<Prefstore>(SettingsFile);
        m_element = std::make_unique<BrellConfigElement>(
            NotificationGroups::eventGroupName(QStringLiteral("e")), m_store.get());
    }

    // Still owned by this object, so an editor that was given the element must not use it after
    // the EventSettings is gone.
    BrellConfigElement *element() const
    {
        return m_element.get();
    }

    // The store beneath the element. Writing through it changes the settings without touching the
    // element, which is how untouchedFollowsTheSettings plays the part of another program.
    Prefstore *store() const
    {
        return m_store.get();
    }

    // Saves the element into the file, and reads the file back in a fresh store.
    Entries saved() const
    {
        // Reading back has a side effect: the element's pending changes go to the store, and from
        // there to the file. Call the editor's save first, or the result shows the element as it
        // was before the edit.
        m_element->save();
        m_store->flush();
        Prefstore reader(SettingsFile);
        PrefstoreGroup group(&reader, EventGroup);
        Entries entries;
        // Takes whatever keys the file has rather than a fixed list, so a key that the editor
        // added on its own turns up as an extra entry and breaks a comparison with the whole
        // stored map.
        for (const QString &key : group.keyList())
            entries.insert(key, group.readEntry(key, QString()));
        return entries;
    }

private:
    // Declared before the element, and therefore destroyed after it, because the element is built
    // on a plain pointer to this store.
    std::unique_ptr<Prefstore> m_store;
    std::unique_ptr<BrellConfigElement> m_element;
};

// Finds a descendant by object name and type, at any depth. Asking for a base class such as
// QWidget or QAbstractButton works when the exact type differs from case to case.
template<typename T>
T *control(const QWidget &editor, const char *name)
{
    T *found = editor.findChild<T *>(QString::fromLatin1(name));
    // A missing control ends the whole test program instead of failing one test, which is why
    // callers use the result without a null check. Renaming a widget in the editor therefore stops
    // the run here, with the name printed.
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Gives the ticked boxes in the order of ActionNames, not in the stored order: for a stored
// "Popup|Sound" the result is Sound, then Popup.
QStringList checkedActions(const QWidget &editor)
{
    QStringList checked;
    for (const QString &name : ActionNames) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole lookup.
        if (control<QCheckBox>(editor, (name + QStringLiteral("_check")).toLatin1().constData())->isChecked())
            checked.append(name);
    }
    return checked;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase once before the
// others. A slot ending in _data is not a test itself: it fills the rows with which the slot of
// the same name is then called, one call per row.
class TestBrellConfigActionsWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void construction();
    void iconButtonsNamed();
    void fieldsNamed_data();
    void fieldsNamed();
    void startFolder_data();
    void startFolder();
    void loadAction_data();
    void loadAction();
    void speechRule_data();
    void speechRule();
    void customTextThatIsAToken();
    void loadAndSave_data();
    void loadAndSave();
    void typedValues_data();
    void typedValues();
    void checksBesideFields_data();
    void checksBesideFields();
    void untouchedFollowsTheSettings();
    void loadIsSilent_data();
    void loadIsSilent();
    void userEdits_data();
    void userEdits();
    void changedSeesCompanionState();
    void speechToggles_data();
    void speechToggles();
    void loadLeavesTextFieldAlone_data();
    void loadLeavesTextFieldAlone();
    void mnemonicsAndNames_data();
    void mnemonicsAndNames();
    void ownIconsWithoutTheme();
};

void TestBrellConfigActionsWidget::initTestCase()
{
    // The tests' own icon theme has the action icons, so that the icons'
    // theme names can be checked.
    QIcon::setThemeSearchPaths({QStringLiteral(BRELL_TEST_ICONTHEME_DIR)});
    QIcon::setThemeName(QStringLiteral("brelltest"));
}

void TestBrellConfigActionsWidget::construction()
{
    XdgSandbox sandbox;
    QWidget parent;
    // The parent owns the editor and deletes it at the end of the test, before the sandbox goes.
    auto *editor = new BrellConfigActionsWidget(&parent);

    QCOMPARE(editor->parentWidget(), &parent);
    // Compared with a fresh plain child widget, so the check holds whatever flags Qt gives to
    // children by default and fails only if the editor asks for some of its own.
    QCOMPARE(editor->windowFlags(), QWidget(&parent).windowFlags());
    QCOMPARE(editor->objectName(), QStringLiteral("BrellConfigActionsWidgetBase"));

    const QMetaObject *meta = editor->metaObject();
    QCOMPARE(meta->className(), "BrellConfigActionsWidget");
    // Methods below methodOffset are inherited, so the difference counts only what the class
    // itself adds. A new signal, slot or invokable method in the editor needs a new row in the
    // table below and a new count here.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 3);
    const struct {
        const char *signature;
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
    } methods[] = {{"changed()", QMetaMethod::Signal, QMetaMethod::Public},
                   {"slotPlay()", QMetaMethod::Slot, QMetaMethod::Private},
                   {"slotTTSComboChanged()", QMetaMethod::Slot, QMetaMethod::Private}};
    // The index runs over the class's own methods in the order moc lists them: signals first, then
    // slots as declared. The table has to keep that order.
    for (int i = 0; i < 3; ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(methods[i].signature));
        QCOMPARE(method.methodType(), methods[i].type);
        QCOMPARE(method.access(), methods[i].access);
    }

    // In a new editor speech is off, so its two companions are disabled, yet they must not be
    // hidden. The editor is never shown here, so isVisible would be false for them in any case;
    // isHidden tells whether the widget itself was hidden.
    QVERIFY(!control<QComboBox>(*editor, "TTS_combo")->isEnabled());
    QVERIFY(!control<QLineEdit>(*editor, "TTS_select")->isEnabled());
    for (const char *name : {"TTS_check", "TTS_combo", "TTS_select"})
        QVERIFY2(!control<QWidget>(*editor, name)->isHidden(), name);

    QCOMPARE(control<ZUrlRequester>(*editor, "Sound_select")->mimeTypeFilters(),
             QStringList({QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-wav")}));

    const struct {
        const char *control;
        const char *icon;
    } icons[] = {{"Sound_play", "media-playback-start"}, {"Sound_check", "media-playback-start"},
                 {"Popup_check", "dialog-information"},  {"Logfile_check", "text-x-generic"},
                 {"Execute_check", "system-run"},         {"Taskbar_check", "services"},
                 {"TTS_check", "text-speak"}};
    // An icon has a name only when it was taken from a theme, so this depends on the theme that
    // initTestCase installs.
    for (const auto &icon : icons)
        QCOMPARE(control<QAbstractButton>(*editor, icon.control)->icon().name(), QString::fromLatin1(icon.icon));
}

// Asks the accessibility interface, as a screen reader does, and not the widget's accessibleName
// property, so names that Qt derives from a button's text or from a label count as well. A widget
// without an interface yields an empty name, which matches none of the names the tests expect.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Every button that shows only an icon says what it does, to the eye and to a screen reader.
void TestBrellConfigActionsWidget::iconButtonsNamed()
{
    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    const QList<QToolButton *> buttons = editor.findChildren<QToolButton *>();
    // The count guards the loop: a further tool button fails here until someone has looked at its
    // name and tool tip.
    QCOMPARE(buttons.size(), 4); // the play button and one per chooser
    for (QToolButton *button : buttons) {
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        const QString name = accessibleName(button);
        // Qt falls back to a button's text when it has no accessible name. A name equal to the
        // text would thus be that fallback, not a description of what the button does.
        QVERIFY2(!name.isEmpty() && name != button->text(), qPrintable(button->objectName()));
    }
    QCOMPARE(accessibleName(control<QToolButton>(editor, "Sound_play")), QStringLiteral("Play the sound"));
    QCOMPARE(control<QToolButton>(editor, "Sound_play")->toolTip(), QStringLiteral("Play the sound"));
    // A chooser's button says what it chooses.
    const struct {
        const char *chooser;
        const char *name;
    } choosers[] = {{"Sound_select", "Select the sound to play"},
                    {"Logfile_select", "Select the file to log to"},
                    {"Execute_select", "Select the command to run"}};
    for (const auto &chooser : choosers)
        QCOMPARE(accessibleName(control<ZUrlRequester>(editor, chooser.chooser)->button()),
                 QString::fromLatin1(chooser.name));
}

// Covers the four free text inputs: three are the line edits inside choosers, the fourth is a
// plain line edit.
void TestBrellConfigActionsWidget::fieldsNamed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");

    QTest::newRow("sound") << QStringLiteral("Sound_select") << QStringLiteral("Sound file");
    QTest::newRow("log file") << QStringLiteral("Logfile_select") << QStringLiteral("Log file");
    QTest::newRow("command") << QStringLiteral("Execute_select") << QStringLiteral("Command to run");
    QTest::newRow("custom speech text") << QStringLiteral("TTS_select") << QStringLiteral("Custom text to speak");
}

void TestBrellConfigActionsWidget::fieldsNamed()
{
    QFETCH(QString, field);
    QFETCH(QString, name);

    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    // Looked up as a QWidget because the rows mix ZUrlRequester and QLineEdit; the cast below
    // sorts them out.
    QWidget *target = control<QWidget>(editor, qPrintable(field));
    // A chooser is announced through its text field, which takes its focus.
    if (auto *requester = qobject_cast<ZUrlRequester *>(target))
        target = requester->lineEdit();
    QCOMPARE(accessibleName(target), name);
}

void TestBrellConfigActionsWidget::startFolder_data()
{
    QTest::addColumn<QStringList>("withSounds"); // "home", "0", "1": the data folders that have "sounds"
    QTest::addColumn<QString>("expected");

    // An empty expectation stands for no start folder at all, which the test turns into an empty
    // QUrl.
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("only the user's") << QStringList{QStringLiteral("home")} << QStringLiteral("home");
    QTest::newRow("one system folder") << QStringList{QStringLiteral("0")} << QStringLiteral("0");
    // The folders count in the order home, 0, 1, and the last one that has "sounds" wins. With all
    // three present that is "1"; with home and 0 it is "0", so the user's folder is used only when
    // no system folder has sounds.
    QTest::newRow("several: the last one") << QStringList{QStringLiteral("home"), QStringLiteral("0"),
                                                          QStringLiteral("1")}
                                           << QStringLiteral("1");
    QTest::newRow("user's and first system folder") << QStringList{QStringLiteral("home"), QStringLiteral("0")}
                                                    << QStringLiteral("0");
}

void TestBrellConfigActionsWidget::startFolder()
{
    QFETCH(QStringList, withSounds);
    QFETCH(QString, expected);

    XdgSandbox sandbox(2);
    // Turns a row's short name into a path: "home" becomes the user's data folder plus "/sounds",
    // while "1" is converted to a number and becomes the second system data folder plus "/sounds".
    auto folder = [&sandbox](const QString &which) -> QString {
        return (which == QLatin1String("home") ? sandbox.dataHome() : sandbox.dataDir(which.toInt()))
            + QStringLiteral("/sounds");
    };
    // The folders have to exist before the editor is made, as its start folder is read straight
    // after construction with no load in between.
    for (const QString &which : qAsConst(withSounds))
        QVERIFY(QDir().mkpath(folder(which)));

    BrellConfigActionsWidget editor(nullptr);
    const QUrl startDir = control<ZUrlRequester>(editor, "Sound_select")->startDir();
    QCOMPARE(startDir, expected.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder(expected)));
}

void TestBrellConfigActionsWidget::loadAction_data()
{
    QTest::addColumn<Entries>("stored");
    QTest::addColumn<QStringList>("checked");
    // The value of Action after one click on the Taskbar box. The click toggles, so the name is
    // added where it was absent and removed where it was present.
    QTest::addColumn<QString>("savedAfterTaskbarClick");

    // This row and the next look the same in the editor but differ in the file: here there is no
    // Action key, there it exists and is empty. Saving without an edit has to keep that
    // difference.
    QTest::newRow("no entries at all") << Entries() << QStringList() << QStringLiteral("Taskbar");
    QTest::newRow("empty") << Entries{{QStringLiteral("Action"), QString()}} << QStringList()
                           << QStringLiteral("Taskbar");
    QTest::newRow("out of order") << Entries{{QStringLiteral("Action"), QStringLiteral("Popup|Sound")}}
                                  << QStringList{QStringLiteral("Sound"), QStringLiteral("Popup")}
                                  << QStringLiteral("Sound|Popup|Taskbar");
    // The empty part between the two bars is neither an action nor an unknown name worth keeping,
    // so the edit drops it: "Sound||TTS" becomes "Sound|Taskbar|TTS".
    QTest::newRow("empty part") << Entries{{QStringLiteral("Action"), QStringLiteral("Sound||TTS")}}
                                << QStringList{QStringLiteral("Sound"), QStringLiteral("TTS")}
                                << QStringLiteral("Sound|Taskbar|TTS");
    // Names are matched with their case. "sound" ticks no box, counts as an unknown name, and is
    // kept behind the known ones once the value is rewritten.
    QTest::newRow("lower case is no action")
        << Entries { { QStringLiteral("Action"), QStringLiteral("sound|Popup") } }
        << QStringList { QStringLiteral("Popup") } << QStringLiteral("Popup|Taskbar|sound");
    // Taskbar is ticked although it is stored twice, and the click removes both copies. " Execute"
    // with its leading blank is not the action Execute, so it survives beside "Beep", blank
    // included, and the result is "Beep| Execute".
    QTest::newRow("unknown, repeated and padded names")
        << Entries { { QStringLiteral("Action"), QStringLiteral("Beep|Taskbar|Taskbar| Execute") } }
        << QStringList { QStringLiteral("Taskbar") } << QStringLiteral("Beep| Execute");
    QTest::newRow("all six, reversed")
        << Entries{{QStringLiteral("Action"), QStringLiteral("TTS|Taskbar|Execute|Logfile|Popup|Sound")}}
        << ActionNames << QStringLiteral("Sound|Popup|Logfile|Execute|TTS");
}

void TestBrellConfigActionsWidget::loadAction()
{
    QFETCH(Entries, stored);
    QFETCH(QStringList, checked);
    QFETCH(QString, savedAfterTaskbarClick);

    XdgSandbox sandbox;
    EventSettings settings(stored);
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    QCOMPARE(checkedActions(editor), checked);
    // Only the editor's own signals are blocked while loading: the companions follow.
    QCOMPARE(control<ZUrlRequester>(editor, "Sound_select")->isEnabled(), checked.contains(QStringLiteral("Sound")));
    QCOMPARE(control<QComboBox>(editor, "TTS_combo")->isEnabled(), checked.contains(QStringLiteral("TTS")));

    // Handed back untouched, the value keeps its stored form, odd names included.
    editor.save(settings.element());
    // Compares the whole map, so it also fails if the save added a key that was not stored, such
    // as an empty Sound or TTS.
    QCOMPARE(settings.saved(), stored);

    // An edit stores the checked names in the fixed order, and the names
    // that have no box after them.
    control<QCheckBox>(editor, "Taskbar_check")->click();
    // The same editor saves a second time. The first save, which changed nothing, must not keep
    // the later click from being stored.
    editor.save(settings.element());
    QCOMPARE(settings.saved().value(QStringLiteral("Action")), savedAfterTaskbarClick);
}

void TestBrellConfigActionsWidget::speechRule_data()
{
    // Each row gives the stored entries, the mode and text shown after loading, an optional choice
    // by the user, and the value of TTS that is stored in the end.
    QTest::addColumn<Entries>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("chosen"); // the mode the user picks afterwards; -1: none
    QTest::addColumn<QString>("saved");

    const QString tts = QStringLiteral("TTS");
    // Both "%m" and "%s" select the message mode, but only "%s" is written when the user picks
    // that mode. An untouched "%m" therefore has to stay "%m" and not turn into "%s".
    QTest::newRow("%m reads as the message, and stays when untouched")
        << Entries{{tts, QStringLiteral("%m")}} << 0 << QStringLiteral("%m") << -1 << QStringLiteral("%m");
    // Picking a mode replaces the old value by that mode's token: index 1 writes "%e", and index 0
    // writes "%s" as in a later row.
    QTest::newRow("%m, the name chosen") << Entries{{tts, QStringLiteral("%m")}} << 0 << QStringLiteral("%m") << 1
                                         << QStringLiteral("%e");
    QTest::newRow("%s") << Entries{{tts, QStringLiteral("%s")}} << 0 << QStringLiteral("%s") << -1
                        << QStringLiteral("%s");
    QTest::newRow("%s, the name chosen") << Entries{{tts, QStringLiteral("%s")}} << 0 << QStringLiteral("%s") << 1
                                         << QStringLiteral("%e");
    QTest::newRow("%e") << Entries{{tts, QStringLiteral("%e")}} << 1 << QStringLiteral("%e") << -1
                        << QStringLiteral("%e");
    QTest::newRow("%e, the message chosen") << Entries{{tts, QStringLiteral("%e")}} << 1 << QStringLiteral("%e") << 0
                                            << QStringLiteral("%s");
    // A token selects a mode only when it is the whole value. "%e from %a: %m" contains tokens and
    // is still custom text, index 2, and the same strictness makes "%E" and "%s " custom in the
    // rows below.
    QTest::newRow("sentence holding %e")
        << Entries{{tts, QStringLiteral("%e from %a: %m")}} << 2 << QStringLiteral("%e from %a: %m") << -1
        << QStringLiteral("%e from %a: %m");
    QTest::newRow("sentence, the message chosen")
        << Entries{{tts, QStringLiteral("%e from %a: %m")}} << 2 << QStringLiteral("%e from %a: %m") << 0
        << QStringLiteral("%s");
    QTest::newRow("token in capitals is custom") << Entries{{tts, QStringLiteral("%E")}} << 2 << QStringLiteral("%E")
                                                 << -1 << QStringLiteral("%E");
    QTest::newRow("token with a blank is custom") << Entries{{tts, QStringLiteral("%s ")}} << 2
                                                  << QStringLiteral("%s ") << -1 << QStringLiteral("%s ");
    // Nothing to say: delivery speaks the message, and so the editor shows.
    QTest::newRow("empty reads as the message")
        << Entries { { tts, QString() } } << 0 << QString() << -1 << QString();
    // No TTS key at all reads back as an empty string, so shown and saved values are the same as
    // for the empty entry above.
    QTest::newRow("missing reads as the message") << Entries() << 0 << QString() << -1 << QString();
    QTest::newRow("missing, the name chosen") << Entries() << 0 << QString() << 1 << QStringLiteral("%e");
}

void TestBrellConfigActionsWidget::speechRule()
{
    QFETCH(Entries, stored);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(int, chosen);
    QFETCH(QString, saved);

    XdgSandbox sandbox;
    EventSettings settings(stored);
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    auto *combo = control<QComboBox>(editor, "TTS_combo");
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(control<QLineEdit>(editor, "TTS_select")->text(), field);
    // Changing the index in code emits the combo box's change signal just as a pick by the user
    // does, but only if the index really differs. In each row with a choice it does.
    if (chosen >= 0)
        combo->setCurrentIndex(chosen);

    editor.save(settings.element());
    // Checked twice: first what the editor's save left in the element, then what comes back from
    // the file. A failure thus shows on which side the value was lost.
    QCOMPARE(settings.element()->readEntry(QStringLiteral("TTS")), saved);
    QCOMPARE(settings.saved().value(QStringLiteral("TTS")), saved);
}

// The custom mode is not stored as such. Typing "%e" as custom text saves the plain token, and the
// next editor shows it as the event name, index 1, instead of custom text.
void TestBrellConfigActionsWidget::customTextThatIsAToken()
{
    XdgSandbox sandbox;
    EventSettings settings({{QStringLiteral("Action"), QStringLiteral("TTS")}});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    auto *combo = control<QComboBox>(editor, "TTS_combo");
    auto *field = control<QLineEdit>(editor, "TTS_select");
    combo->setCurrentIndex(2);
    // Key events sent to a disabled widget have no effect, so this confirms that the stored TTS
    // action and the custom mode together have enabled the field before the typing.
    QVERIFY(field->isEnabled());
    QTest::keyClicks(field, QStringLiteral("%e"));

    editor.save(settings.element());
    QCOMPARE(settings.element()->readEntry(QStringLiteral("TTS")), QStringLiteral("%e"));

    BrellConfigActionsWidget next(nullptr);
    next.setConfigElement(settings.element());
    QCOMPARE(control<QComboBox>(next, "TTS_combo")->currentIndex(), 1);
}

void TestBrellConfigActionsWidget::loadAndSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    const QStringList values{QString(),
                             QStringLiteral("bell.oga"),
                             QStringLiteral("/usr/share/sounds/x.oga"),
                             QStringLiteral("file:///tmp/log.txt"),
                             QStringLiteral("/tmp/log.txt"),
                             QStringLiteral("/tmp/with space/a%20b.log"),
                             QStringLiteral("/usr/bin/notify-send"),
                             QStringLiteral("notify-send"),
                             QStringLiteral("/tmp/Gr\u00fc\u00dfe/\u00e9t\u00e9 \u65e5\u672c.oga"),
                             QStringLiteral("/tmp/100%.oga"),
                             QStringLiteral("file:///tmp/a%2520b.log"),
                             QStringLiteral("https://example.org/a%20b.oga"),
                             // Shaped like URLs: a scheme, a drive, a mail address.
                             QStringLiteral("a:b"),
                             QStringLiteral("C:foo"),
                             QStringLiteral("C:\\sounds\\Bell.oga"),
                             QStringLiteral("mailto:me@example.org"),
                             QStringLiteral("HTTP://Example.org/Bell.oga"),
                             QStringLiteral("x-foo:/a b")};
    // Every value is tried for all three keys, which makes 54 rows from 18 values. The values
    // enter the row name as arguments and not as part of the format, so the percent sign in
    // "/tmp/100%.oga" does no harm.
    for (const QString &key : {QStringLiteral("Sound"), QStringLiteral("Logfile"), QStringLiteral("Execute")}) {
        for (const QString &value : values)
            QTest::addRow("%s \"%s\"", qPrintable(key), qPrintable(value)) << key << value;
    }
}

// A value the user did not edit comes back exactly as it was stored.
void TestBrellConfigActionsWidget::loadAndSave()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);

    XdgSandbox sandbox;
    EventSettings settings({{key, stored}});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    // The sound and the command are shown as stored, too.
    if (key != QLatin1String("Logfile"))
        QCOMPARE(control<ZUrlRequester>(editor, qPrintable(key + QStringLiteral("_select")))->text(), stored);

    // Handed back twice, as when another box is ticked and then another event selected.
    control<QCheckBox>(editor, "Popup_check")->click();
    editor.save(settings.element());
    control<QCheckBox>(editor, "Taskbar_check")->click();
    editor.save(settings.element());
    QCOMPARE(settings.element()->readEntry(key, true), stored);
    QCOMPARE(settings.saved().value(key), stored);
}

// Unlike loadAndSave, where nothing is typed, these rows fix how text entered by the user is
// converted for each key.
void TestBrellConfigActionsWidget::typedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");

    // The sound is kept as typed and the command is a local path, whatever it looks like.
    for (const QString &key : {QStringLiteral("Sound"), QStringLiteral("Execute")}) {
        for (const QString &value : {QStringLiteral("/usr/bin/notify-send"), QStringLiteral("a:b"),
                                     QStringLiteral("C:foo"), QStringLiteral("mailto:me@example.org")})
            QTest::addRow("%s \"%s\"", qPrintable(key), qPrintable(value)) << key << value << value;
    }
    // The log file is stored as a URL.
    const QString logfile = QStringLiteral("Logfile");
    QTest::newRow("Logfile path") << logfile << QStringLiteral("/tmp/x.log") << QStringLiteral("file:///tmp/x.log");
    QTest::newRow("Logfile path with a blank") << logfile << QStringLiteral("/tmp/a b.log")
                                               << QStringLiteral("file:///tmp/a b.log");
    QTest::newRow("Logfile URL") << logfile << QStringLiteral("file:///tmp/y.log")
                                 << QStringLiteral("file:///tmp/y.log");
}

void TestBrellConfigActionsWidget::typedValues()
{
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, saved);

    XdgSandbox sandbox;
    // Starts from a different value, so that the expected one can only come from the typing.
    EventSettings settings({{key, QStringLiteral("/old/value")}});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    // The chooser is disabled while its action is off and would ignore the keys, so the box is
    // ticked before anything is typed.
    control<QCheckBox>(editor, qPrintable(key + QStringLiteral("_check")))->click();
    QLineEdit *field = control<ZUrlRequester>(editor, qPrintable(key + QStringLiteral("_select")))->lineEdit();
    field->clear();
    QTest::keyClicks(field, typed);

    editor.save(settings.element());
    QCOMPARE(settings.saved().value(key), saved);

    // Shown again, the saved value is taken as it is.
    BrellConfigActionsWidget next(nullptr);
    next.setConfigElement(settings.element());
    next.save(settings.element());
    QCOMPARE(settings.saved().value(key), saved);
}

void TestBrellConfigActionsWidget::checksBesideFields_data()
{
    QTest::addColumn<QString>("key");
    // "<dir>" stands for a folder with a program, a text file and a folder.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");

    // A command with a slash is treated as a path and must be absolute; a bare name is looked up
    // on PATH. The row with "sh" therefore relies on the machine running the tests having a shell
    // there.
    const QString command = QStringLiteral("Execute");
    const QString notRunnable = QStringLiteral("This file is not a program that can be run.");
    QTest::newRow("a program") << command << QStringLiteral("<dir>/program") << QString();
    QTest::newRow("a program on PATH") << command << QStringLiteral("sh") << QString();
    QTest::newRow("a text file") << command << QStringLiteral("<dir>/notes.txt") << notRunnable;
    // A folder normally has its execute bit set too, so looking at permissions alone would let it
    // pass as a program.
    QTest::newRow("a folder") << command << QStringLiteral("<dir>/folder") << notRunnable;
    QTest::newRow("no such file") << command << QStringLiteral("<dir>/missing")
                                  << QStringLiteral("This file does not exist.");
    QTest::newRow("a relative path") << command << QStringLiteral("folder/program")
                                     << QStringLiteral("Give the program's full path, or its name alone.");
    QTest::newRow("no such program on PATH") << command << QStringLiteral("no-such-brell-program")
                                             << QStringLiteral("No program of this name is found on PATH.");

    const QString log = QStringLiteral("Logfile");
    // The log file itself need not exist: no test file "brell.log" is created, and only its folder
    // is checked.
    QTest::newRow("a log file in a folder") << log << QStringLiteral("<dir>/brell.log") << QString();
    QTest::newRow("a log file's folder missing") << log << QStringLiteral("<dir>/missing/brell.log")
                                                 << QStringLiteral("The folder of this file does not exist.");
    QTest::newRow("a log file elsewhere") << log << QStringLiteral("https://example.org/brell.log")
                                          << QStringLiteral("Only a local file can be logged to.");

    const QString sound = QStringLiteral("Sound");
    const QString noSound = QStringLiteral("This sound cannot be found.");
    // A bare name is searched in the "sounds" data folders, where the test puts "bell.oga". For a
    // path only the file's existence counts, which is why a text file raises no problem in the
    // next row.
    QTest::newRow("a sound by name") << sound << QStringLiteral("bell.oga") << QString();
    QTest::newRow("a sound by path") << sound << QStringLiteral("<dir>/notes.txt") << QString();
    QTest::newRow("no sound of that name") << sound << QStringLiteral("missing.oga") << noSound;
    QTest::newRow("no sound at that path") << sound << QStringLiteral("<dir>/missing.oga") << noSound;
}

// Said under the field as it is chosen, to screen readers with the field,
// and only while its action is ticked.
void TestBrellConfigActionsWidget::checksBesideFields()
{
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, problem);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/sounds/bell.oga"), "OggS");
    QTemporaryDir dir;
    XdgSandbox::writeFile(dir.filePath(QStringLiteral("program")), "#!/bin/sh\n");
    // The execute permission is what sets "program" apart from "notes.txt", which gets none.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("program")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    XdgSandbox::writeFile(dir.filePath(QStringLiteral("notes.txt")), "notes\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    EventSettings settings({});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    auto *line = control<QLabel>(editor, qPrintable(key + QStringLiteral("_problem")));
    QLineEdit *field
        = control<ZUrlRequester>(editor, qPrintable(key + QStringLiteral("_select")))->lineEdit();
    auto *check = control<QCheckBox>(editor, qPrintable(key + QStringLiteral("_check")));
    // Ticked first, because an unticked action leaves the field disabled and shows no problem.
    check->click();
    // The folder's path is known only at run time, after the rows have been made, so the
    // placeholder is filled in here. The keys arrive one by one, and the text on the way can have
    // problems of its own; what counts is the state after the last key.
    QTest::keyClicks(field, QString(typed).replace(QLatin1String("<dir>"), dir.path()));
    QCOMPARE(line->isHidden(), problem.isEmpty());
    QCOMPARE(line->text(), problem);
    // Compared in the rows without a problem too, where the description must be empty, so that an
    // intermediate message does not linger for screen readers.
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), problem);

    // Unticking hides the line whatever the field holds. Ticking again has to restore the earlier
    // state with no new typing, so the message must not depend on a text change alone.
    check->click();
    QVERIFY(line->isHidden());
    check->click();
    QCOMPARE(line->isHidden(), problem.isEmpty());
}

// Another program may change what the editor shows; handed back untouched,
// the editor does not put the old values back.
void TestBrellConfigActionsWidget::untouchedFollowsTheSettings()
{
    XdgSandbox sandbox;
    EventSettings settings({{QStringLiteral("Action"), QStringLiteral("Popup")},
                            {QStringLiteral("Sound"), QStringLiteral("a.oga")}});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    // Writes beneath the element, into the store it reads from, while the editor still shows Popup
    // and "a.oga".
    PrefstoreGroup group(settings.store(), EventGroup);
    group.writeEntry(QStringLiteral("Action"), QStringLiteral("Taskbar"));
    group.writeEntry(QStringLiteral("Sound"), QStringLiteral("b.oga"));

    editor.save(settings.element());
    QCOMPARE(settings.element()->readEntry(QStringLiteral("Action")), QStringLiteral("Taskbar"));
    QCOMPARE(settings.element()->readEntry(QStringLiteral("Sound"), true), QStringLiteral("b.oga"));

    // What the user does change is written.
    control<QCheckBox>(editor, "Sound_check")->click();
    editor.save(settings.element());
    // The new list is built from the boxes in the editor, where Popup was still ticked, so it
    // becomes "Sound|Popup" and replaces the outside "Taskbar". The sound's text was not edited,
    // so the outside "b.oga" stays.
    QCOMPARE(settings.element()->readEntry(QStringLiteral("Action")), QStringLiteral("Sound|Popup"));
    QCOMPARE(settings.element()->readEntry(QStringLiteral("Sound"), true), QStringLiteral("b.oga"));
}

void TestBrellConfigActionsWidget::loadIsSilent_data()
{
    // Whether the caller had already blocked the editor's signals. The load has to put back the
    // state it found; simply unblocking at the end would pass the first row and fail the second.
    QTest::addColumn<bool>("blockedBefore");

    QTest::newRow("signals open") << false;
    QTest::newRow("signals already blocked") << true;
}

void TestBrellConfigActionsWidget::loadIsSilent()
{
    QFETCH(bool, blockedBefore);

    XdgSandbox sandbox;
    // Every entry differs from what a new editor shows, so each control really changes during the
    // load.
    EventSettings settings({{QStringLiteral("Action"), QStringLiteral("Sound|Popup|Logfile|Execute|Taskbar|TTS")},
                            {QStringLiteral("Sound"), QStringLiteral("bell.oga")},
                            {QStringLiteral("Logfile"), QStringLiteral("file:///tmp/log.txt")},
                            {QStringLiteral("Execute"), QStringLiteral("/usr/bin/true")},
                            {QStringLiteral("TTS"), QStringLiteral("hello")}});
    BrellConfigActionsWidget editor(nullptr);
    QSignalSpy spy(&editor, SIGNAL(changed()));
    editor.blockSignals(blockedBefore);

    editor.setConfigElement(settings.element());
    QCOMPARE(editor.signalsBlocked(), blockedBefore);
    // Signals emitted while blocked are dropped and not queued, so opening them now cannot make
    // the spy count anything from the load.
    editor.blockSignals(false);
    QCOMPARE(spy.count(), 0);
    // Everything did change, so the load had something to be silent about.
    QCOMPARE(checkedActions(editor), ActionNames);
    QCOMPARE(control<ZUrlRequester>(editor, "Sound_select")->text(), QStringLiteral("bell.oga"));
    QCOMPARE(control<ZUrlRequester>(editor, "Logfile_select")->text(), QStringLiteral("/tmp/log.txt"));
    QCOMPARE(control<ZUrlRequester>(editor, "Execute_select")->text(), QStringLiteral("/usr/bin/true"));
    QCOMPARE(control<QLineEdit>(editor, "TTS_select")->text(), QStringLiteral("hello"));
    QCOMPARE(control<QComboBox>(editor, "TTS_combo")->currentIndex(), 2);
}

void TestBrellConfigActionsWidget::userEdits_data()
{
    QTest::addColumn<QString>("edit");

    // One row for each check box, followed by the three choosers, the speech text and the speech
    // mode: eleven ways to edit, each of which has to be reported.
    for (const QString &name : ActionNames)
        QTest::newRow(qPrintable(name + QStringLiteral("_check"))) << name + QStringLiteral("_check");
    QTest::newRow("Sound_select text") << QStringLiteral("Sound_select");
    QTest::newRow("Logfile_select text") << QStringLiteral("Logfile_select");
    QTest::newRow("Execute_select text") << QStringLiteral("Execute_select");
    QTest::newRow("TTS_select text") << QStringLiteral("TTS_select");
    QTest::newRow("TTS_combo index") << QStringLiteral("TTS_combo");
}

void TestBrellConfigActionsWidget::userEdits()
{
    QFETCH(QString, edit);

    XdgSandbox sandbox;
    // All actions are on and the speech text is custom, so that every field is enabled and takes
    // keys, and the speech mode starts at index 2.
    EventSettings settings({{QStringLiteral("Action"), QStringLiteral("Sound|Popup|Logfile|Execute|Taskbar|TTS")},
                            {QStringLiteral("TTS"), QStringLiteral("hello")}});
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(settings.element());
    // Created after the load, so that only the edit is counted.
    QSignalSpy spy(&editor, SIGNAL(changed()));

    QWidget *target = control<QWidget>(editor, edit.toLatin1().constData());
    if (auto *check = qobject_cast<QCheckBox *>(target)) {
        check->click();
    } else if (auto *requester = qobject_cast<ZUrlRequester *>(target)) {
        // A single key makes a single text change, which keeps the expected count at one.
        QTest::keyClick(requester->lineEdit(), Qt::Key_A);
    } else if (auto *field = qobject_cast<QLineEdit *>(target)) {
        QTest::keyClick(field, Qt::Key_A);
    } else if (auto *combo = qobject_cast<QComboBox *>(target)) {
        // The mode goes from 2 to 1. Setting the index it already has would emit nothing.
        combo->setCurrentIndex(1);
    }
    // Exactly one signal per edit, even where the edit also enables or disables companions; those
    // follow-up changes must not be reported on their own.
    QCOMPARE(spy.count(), 1);

    // The editor writes into an element only when asked to save.
    QCOMPARE(settings.element()->readEntry(QStringLiteral("Action")),
             QStringLiteral("Sound|Popup|Logfile|Execute|Taskbar|TTS"));
    QCOMPARE(settings.element()->readEntry(QStringLiteral("TTS")), QStringLiteral("hello"));
}

// A listener may look at the editor from within the changed signal, so the companions have to be
// updated before it is emitted.
void TestBrellConfigActionsWidget::changedSeesCompanionState()
{
    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    auto *select = control<ZUrlRequester>(editor, "Sound_select");
    auto *play = control<QToolButton>(editor, "Sound_play");
    QList<bool> seen;
    // Called directly during the click, so it records the state at the moment of the signal. The
    // list would hold false if the signal came too early, and two values if it came twice.
    connect(&editor, &BrellConfigActionsWidget::changed, this,
            [&] { seen.append(select->isEnabled() && play->isEnabled()); });

    control<QCheckBox>(editor, "Sound_check")->click();
    QCOMPARE(seen, QList<bool>{true});
}

void TestBrellConfigActionsWidget::speechToggles_data()
{
    // The mode chosen before speech is ticked, and whether the text field is then enabled. That
    // takes both conditions, the box ticked and index 2.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("fieldWhenChecked");

    QTest::newRow("Speak Event Message") << 0 << false;
    QTest::newRow("Speak Event Name") << 1 << false;
    QTest::newRow("Speak Custom Text") << 2 << true;
}

void TestBrellConfigActionsWidget::speechToggles()
{
    QFETCH(int, index);
    QFETCH(bool, fieldWhenChecked);

    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    auto *check = control<QCheckBox>(editor, "TTS_check");
    auto *combo = control<QComboBox>(editor, "TTS_combo");
    auto *field = control<QLineEdit>(editor, "TTS_select");
    // Set while speech is still off and before the spy exists, so that the counts below are those
    // of the two clicks alone.
    combo->setCurrentIndex(index);
    QSignalSpy spy(&editor, SIGNAL(changed()));

    check->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(combo->isEnabled());
    QCOMPARE(field->isEnabled(), fieldWhenChecked);

    // Unticking disables the text field in the custom mode as well, and again counts as one change
    // although two widgets may follow.
    check->click();
    QCOMPARE(spy.count(), 2);
    QVERIFY(!combo->isEnabled());
    QVERIFY(!field->isEnabled());
}

void TestBrellConfigActionsWidget::loadLeavesTextFieldAlone_data()
{
    QTest::addColumn<Entries>("stored");
    QTest::addColumn<bool>("fieldEnabled");

    // A new editor has speech off, index 0 and the field disabled with it.
    QTest::newRow("same speech state and index: untouched")
        << Entries{{QStringLiteral("TTS"), QStringLiteral("%s")}} << false;
    QTest::newRow("nothing to say: untouched") << Entries() << false;
    // The mode becomes custom, index 2, but speech stays off because no Action is stored, so the
    // field remains disabled. Only the last row meets both conditions.
    QTest::newRow("index changes: rule applied") << Entries{{QStringLiteral("TTS"), QStringLiteral("hi")}} << false;
    QTest::newRow("speech turns on with index 0: rule applied")
        << Entries{{QStringLiteral("Action"), QStringLiteral("TTS")}, {QStringLiteral("TTS"), QStringLiteral("%m")}}
        << false;
    QTest::newRow("speech on, custom text")
        << Entries{{QStringLiteral("Action"), QStringLiteral("TTS")}, {QStringLiteral("TTS"), QStringLiteral("hi")}}
        << true;
}

void TestBrellConfigActionsWidget::loadLeavesTextFieldAlone()
{
    QFETCH(Entries, stored);
    QFETCH(bool, fieldEnabled);

    XdgSandbox sandbox;
    EventSettings settings(stored);
    BrellConfigActionsWidget editor(nullptr);
    // The starting point that the rows rely on: the rows expecting false say that the field is
    // still off, and the one expecting true that the load turned it on.
    QVERIFY(!control<QLineEdit>(editor, "TTS_select")->isEnabled());
    editor.setConfigElement(settings.element());
    QCOMPARE(control<QLineEdit>(editor, "TTS_select")->isEnabled(), fieldEnabled);
}

void TestBrellConfigActionsWidget::mnemonicsAndNames_data()
{
    // An empty language means that LANGUAGE is removed, which leaves the texts of the source; "de"
    // asks for the German catalogue. GNU gettext ignores LANGUAGE while the locale is "C", so the
    // German row needs some other locale in the environment.
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("English") << QByteArray();
    QTest::newRow("German") << QByteArray("de");
}

// Each action's check box has a key of its own, and a screen reader tells
// the sound's check box from its play button.
void TestBrellConfigActionsWidget::mnemonicsAndNames()
{
    QFETCH(QByteArray, language);

    if (language.isEmpty())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", language);
    // gettext takes the language anew once the locale is set again.
    std::setlocale(LC_ALL, "");
    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    QSet<QString> keys;
    for (const QString &name : ActionNames) {
        const auto *box
            = control<QCheckBox>(editor, (name + QStringLiteral("_check")).toLatin1().constData());
        // Yields the shortcut for the letter after the ampersand: "&Log to a file" gives Alt+L and
        // "In eine Datei &protokollieren" gives Alt+P. A text without an ampersand gives an empty
        // sequence, which the next check refuses.
        const QString key = QKeySequence::mnemonic(box->text()).toString();
        QVERIFY2(!key.isEmpty(), qPrintable(box->text()));
        // Translators choose their own letters, so two boxes can clash in one language and not in
        // another; hence the test runs for both.
        QVERIFY2(!keys.contains(key), qPrintable(box->text()));
        keys.insert(key);
    }
    // Fixes the exact text, which also proves that the wanted language was in effect. Otherwise
    // the German row could pass on English texts.
    QCOMPARE(control<QCheckBox>(editor, "Logfile_check")->text(),
        language.isEmpty() ? QStringLiteral("&Log to a file")
                           : QStringLiteral("In eine Datei &protokollieren"));
    const QString checkName = accessibleName(control<QCheckBox>(editor, "Sound_check"));
    const QString playName = accessibleName(control<QToolButton>(editor, "Sound_play"));
    QVERIFY(!checkName.isEmpty());
    // Compared without regard to case, as two names that differ only in capitals sound the same
    // when read out.
    QVERIFY2(checkName.compare(playName, Qt::CaseInsensitive) != 0, qPrintable(playName));
    // The speech chooser's name is its own, not its current item's; on Linux
    // screen readers take it from the chooser's label.
    auto *chooser = control<QComboBox>(editor, "TTS_combo");
    const QString speechName
        = language.isEmpty() ? QStringLiteral("What to speak") : QStringLiteral("Was gesprochen wird");
    QCOMPARE(chooser->accessibleName(), speechName);
    QStringList labels;
    // Each relation pairs an interface with the kind of relation it has, so first is the label
    // itself. The comparison below wants exactly one label, with the same words as the accessible
    // name.
    for (const auto &relation : QAccessible::queryAccessibleInterface(chooser)->relations(QAccessible::Label))
        labels.append(relation.first->text(QAccessible::Name));
    QCOMPARE(labels, QStringList { speechName });
    // The environment and the locale are shared by the process, so the language is taken back
    // before the next test creates an editor.
    qunsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "");
}

// With no icon theme to be found (a plain Qt program), the library's own
// icons stand in for every action and for the play button.
void TestBrellConfigActionsWidget::ownIconsWithoutTheme()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // An empty folder and a bare theme name leave Qt no theme icon to find. This has to come
    // before the editor is made, since its icons are looked at right after construction.
    QIcon::setThemeSearchPaths({ empty.path() });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    // Qt also searches these folders for loose icons outside any theme, so they are emptied as
    // well, and kept in order to be put back.
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    QIcon::setFallbackSearchPaths({});
    XdgSandbox sandbox;
    BrellConfigActionsWidget editor(nullptr);
    const char *const buttons[] = { "Sound_play", "Sound_check", "Popup_check", "Logfile_check",
        "Execute_check", "Taskbar_check", "TTS_check" };
    for (const char *name : buttons) {
        // The theme name is of no use here, so the icon is rendered and its pixels are searched
        // for one that is not fully transparent. An icon without a picture gives an image of
        // height 0, the loops do not run, and the check fails with the button's name.
        const QImage image = control<QAbstractButton>(editor, name)->icon().pixmap(16, 16).toImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY2(drawn, name);
    }
    QIcon::setFallbackSearchPaths(fallbackPaths);
    // The same search path and theme name as in initTestCase, which runs only once and would not
    // repair them for a later test.
    QIcon::setThemeSearchPaths({ QStringLiteral(BRELL_TEST_ICONTHEME_DIR) });
    QIcon::setThemeName(QStringLiteral("brelltest"));
}

// Supplies the main function with the QApplication that widgets need. The class is declared in a
// source file, so the moc output is included after it, where the full declaration is known.
QTEST_MAIN(TestBrellConfigActionsWidget)
#include "tst_brellconfigactionswidget.moc"
