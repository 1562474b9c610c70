/*
 * Tests a list widget of notification events against event files written into a sandbox for each
 * case. The usual path is to write an installed file, perhaps a user's file too, fill the list
 * from both, act on the list, then compare its rows, signals, pixels or the user's file after a
 * save. Helpers at the top turn painted pixels back into icon names, so the painter is checked by
 * colour instead of by stored pictures. Icon theme and language are state of the whole process,
 * set afresh before each test and to be changed before the list under test is built.
 */
#include "localeenvironment.h"
#include "xdgsandbox.h"

#include <brelleventlist.h>
#include <lingod.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QtTest>

#include <clocale>
#include <memory>

// Needed so that the pointer an eventSelected signal carries can be held in a QVariant: QSignalSpy
// records it that way, and selectEvent() unpacks it with value<BrellConfigElement *>(). The
// run-time registration follows in initTestCase().
Q_DECLARE_METATYPE(BrellConfigElement *)

namespace {

// gettext keeps its choice of language until the locale is set again.
void setLanguage(const QByteArray &language)
{
    // An empty argument removes the variable instead of setting it to an empty text, so the
    // language comes from the locale alone again. The setlocale() call has to follow the change of
    // the variable, as it is what makes the change felt.
    if (language.isEmpty())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", language);
    std::setlocale(LC_ALL, "");
}

const QString App = QStringLiteral("brellapp");
// Names Execute before Taskbar, while the painter's slots hold Taskbar fourth and Execute fifth.
// Painting this value therefore also shows that the order inside the "Action" text has no
// influence on the place of an icon.
const QString AllSix = QStringLiteral("Sound|Popup|Logfile|Execute|Taskbar|TTS");

// The painter's slots in drawing order, by the theme name of their icon.
const QStringList SlotIcons = {
    QStringLiteral("media-playback-start"), QStringLiteral("dialog-information"),
    QStringLiteral("text-x-generic"),       QStringLiteral("services"),
    QStringLiteral("system-run"),           QStringLiteral("text-speak"),
};

// Where the theme lacks an icon, the library's own drawing stands in.
const QString OwnIcon = QStringLiteral("<own>");

// Whether anything but the background shows inside the rectangle.
bool drawnOn(const QImage &image, const QRect &rect, const QColor &background)
{
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the comparisons
    // with <=. With < the last row and column would go unlooked at.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) != background)
                return true;
        }
    }
    return false;
}

// The solid colour of each icon of the fixture themes under icontheme/.
QColor iconColour(const QString &iconName)
{
    // These colours must match the pictures of the fixture themes and differ from each other and
    // from the backgrounds used, since a colour is how an icon is recognised in a painted image.
    const QHash<QString, QColor> colours = {
        {QStringLiteral("media-playback-start"), QColor(0xd0, 0x10, 0x10)},
        {QStringLiteral("dialog-information"), QColor(0x10, 0xa0, 0x10)},
        {QStringLiteral("text-x-generic"), QColor(0x10, 0x10, 0xd0)},
        {QStringLiteral("services"), QColor(0xd0, 0xd0, 0x10)},
        {QStringLiteral("system-run"), QColor(0xd0, 0x10, 0xd0)},
        {QStringLiteral("text-speak"), QColor(0x10, 0xd0, 0xd0)},
    };
    // An unknown name gives an invalid QColor, which equals no pixel read from an image, so a
    // misspelt icon name shows up as a mismatch and not as an empty slot.
    return colours.value(iconName);
}

// Data folder 0 is the one most tests use; listedEvents() also writes into folder 1 to show that
// the events of both folders are listed together.
QString installedFile(const XdgSandbox &sandbox, int dataDir = 0)
{
    return sandbox.dataDir(dataDir) + QLatin1Char('/') + NotificationFiles::descriptionFileName(App);
}

QString userFile(const XdgSandbox &sandbox)
{
    return sandbox.configHome() + QLatin1Char('/') + NotificationFiles::settingsFileName(App);
}

// The row is counted among the rows in the view, so after showRows() the same number can mean
// another event. A number out of range, or an item of another type, gives a null pointer; the
// callers use the result unchecked and must pass a row that exists.
BrellEventListItem *rowAt(const BrellEventList &list, int row)
{
    return dynamic_cast<BrellEventListItem *>(list.topLevelItem(row));
}

// Walks the view from top to bottom, so the result shows the order as well as the choice of rows.
// Rows taken out by showRows() do not appear in it.
QStringList rowIds(const BrellEventList &list)
{
    QStringList ids;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        ids.append(rowAt(list, i)->configElement()->eventId());
    return ids;
}

// Reads the copy of the "Action" value that the row itself holds and the painter draws from. It
// can lag behind configElement()->readEntry("Action"): an edit of the element arrives here when
// the row is refreshed, and several tests compare the two for that reason.
QString stateOf(const QTreeWidgetItem *row)
{
    return row->data(0, Qt::UserRole).toString();
}

// The user's file alone, without the installed files beneath it.
QString userValue(const QString &group, const QString &key)
{
    Prefstore userOnly(NotificationFiles::settingsFileName(App), Prefstore::SimpleConfig);
    return PrefstoreGroup(&userOnly, group).readEntry(key, QStringLiteral("<none>"));
}

// Compares a strip of slots of the given size, painted from (left, top),
// against the expected icon names ("" for an empty slot, OwnIcon for the
// library's own drawing). The fixture's icons are square, so a filled slot
// must cover exactly the square centred in it; an empty one shows the
// background.
QString stripMismatch(const QImage &image, int left, int top, QSize slotSize, const QStringList &expected,
                      const QColor &background)
{
    // The icon is as large as the shorter side of its slot allows. A slot of 19 by 13 starting at
    // x 4 gives a square of 13, and alignedRect() puts it at x 7 to 19; the next slot starts at 4
    // + 23 = 27.
    const int side = qMin(slotSize.width(), slotSize.height());
    for (int i = 0; i < expected.size(); ++i) {
        // Each slot has a gap of 4 before it and none follows the last one. For slots 13 wide and
        // left 0 they start at 4, 21, 38, 55, 72 and 89; the last ends at pixel 101, the right
        // edge of a cell 102 wide.
        const QRect slot(left + 4 + i * (slotSize.width() + 4), top, slotSize.width(), slotSize.height());
        const QRect square = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(side, side), slot);
        // The pixels of the library's own drawing are not known here, so it is enough that
        // something other than the background appears in the square.
        if (expected.at(i) == OwnIcon) {
            if (!drawnOn(image, square, background))
                return QStringLiteral("slot %1 is empty").arg(i + 1);
            continue;
        }
        // An empty slot is expected to show the background at its centre. It gets no corner or
        // outside points, since nothing has an edge there.
        const QColor colour = expected.at(i).isEmpty() ? background : iconColour(expected.at(i));
        QVector<QPoint> inside = {square.center()};
        QVector<QPoint> outside;
        // The four corners show that the icon fills its square, and the four points one pixel
        // beyond the middle of each side show that it does not reach further. Together they pin
        // down size and position without a comparison of each pixel.
        if (!expected.at(i).isEmpty()) {
            inside += {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()};
            const QPoint c = square.center();
            outside = {{square.left() - 1, c.y()}, {square.right() + 1, c.y()},
                       {c.x(), square.top() - 1}, {c.x(), square.bottom() + 1}};
        }
        for (const QPoint &p : qAsConst(inside)) {
            if (image.pixelColor(p) != colour)
                return QStringLiteral("slot %1 at (%2, %3): %4 instead of %5")
                    .arg(i + 1).arg(p.x()).arg(p.y()).arg(image.pixelColor(p).name(), colour.name());
        }
        // The points outside are compared with the icon's colour and not with the background,
        // because they may lie beyond the cell. With a cell at y 40 and an icon top of 39, the
        // point above is at y 38, where the image is still white.
        for (const QPoint &p : qAsConst(outside)) {
            if (image.pixelColor(p) == colour)
                return QStringLiteral("slot %1 spills over to (%2, %3)").arg(i + 1).arg(p.x()).arg(p.y());
        }
    }
    // An empty text means that the strip matches. The tests compare the result with QString(), so
    // that on a failure the text naming the slot and the point appears in the test's output.
    return QString();
}

// A model of one row: the "Action" value in column 0, texts in the others,
// and a background that the painter must keep beneath its icons.
std::unique_ptr<QStandardItemModel> stateModel(const QString &action, const QColor &background)
{
    // The caller owns the model and must keep it for as long as it uses an index from it. Columns
    // 1 and 2 hold no "Action" value, so a test that wants one there adds it itself.
    auto model = std::make_unique<QStandardItemModel>(1, 3);
    model->setData(model->index(0, 0), action, Qt::UserRole);
    model->setData(model->index(0, 0), background, Qt::BackgroundRole);
    model->setData(model->index(0, 1), QStringLiteral("Title text"));
    model->setData(model->index(0, 2), QStringLiteral("Description text"));
    return model;
}

// Calls the delegate directly, without a view, so that a test can choose cell, icon size and state
// freely. The image starts at the origin and not at the cell, which lets a cell at (30, 40) be
// checked with the same coordinates it was painted with.
QImage paintCell(const QAbstractItemDelegate *delegate, const QModelIndex &index, const QRect &rect,
                 QSize decoration, const QWidget *widget = nullptr, QStyle::State extraState = {})
{
    // Leaves 19 pixels beyond the cell's right and bottom edges, so that anything painted outside
    // the cell lands in the image and can be found against the white.
    QImage image(rect.right() + 20, rect.bottom() + 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    // initFrom() fills in the rectangle, palette and state of the widget. It must therefore run
    // before the fields below are set, or the widget's own rectangle would replace the cell's; the
    // state is extended with |= so that what came from the widget is kept.
    if (widget)
        option.initFrom(widget);
    option.widget = widget;
    option.rect = rect;
    option.decorationSize = decoration;
    option.state |= QStyle::State_Enabled | extraState;
    QPainter painter(&image);
    delegate->paint(&painter, option, index);
    return image;
}

// Positions from visualRect() and visualItemRect() are relative to the viewport, so they can be
// used as pixel positions in this picture. The conversion gives the picture one fixed pixel
// format.
QImage grabViewport(BrellEventList &list)
{
    return list.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The icon names that a state cell of the shown list holds, by pixel colour.
QStringList shownIcons(BrellEventList &list, int row)
{
    const QImage image = grabViewport(list);
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    const int w = list.iconSize().width();
    // The middle line of the icons. In a cell 20 high with icons of 13, it lies (20 - 13) / 2 + 13
    // / 2 = 3 + 6 = 9 pixels below the cell's top.
    const int y = cell.top() + (cell.height() - list.iconSize().height()) / 2 + list.iconSize().height() / 2;
    QStringList icons;
    for (int i = 0; i < SlotIcons.size(); ++i) {
        const QColor colour = image.pixelColor(cell.left() + 4 + i * (w + 4) + w / 2, y);
        // A slot counts as filled if its centre has the colour of the very icon that belongs
        // there. Another icon in that place is reported as an empty slot, so a wrong order cannot
        // pass as a right one.
        icons.append(colour == iconColour(SlotIcons.at(i)) ? SlotIcons.at(i) : QString());
    }
    return icons;
}

QStringList noIcons()
{
    QStringList icons;
    for (int i = 0; i < SlotIcons.size(); ++i)
        icons.append(QString());
    return icons;
}

// Takes slot numbers counted from 1, as in the failure texts of stripMismatch(); they must lie
// between 1 and 6. For example {1, 6} gives the sound icon's name, four empty texts and the speech
// icon's name.
QStringList iconsOf(std::initializer_list<int> slotNumbers)
{
    QStringList icons = noIcons();
    for (int slot : slotNumbers)
        icons[slot - 1] = SlotIcons.at(slot - 1);
    return icons;
}

// Starts from the application's font, so that the family stays the same and the size alone varies.
// Pixel sizes do not depend on the screen's resolution.
QFont fontOfPixelSize(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each line of the table, with
// init() before each run.
class TestBrellEventList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listedEvents_data();
    void listedEvents();
    void rowContent_data();
    void rowContent();
    void hugeTextsCut();
    void geometry_data();
    void geometry();
    void rowHeights_data();
    void rowHeights();
    void textColumnsFollowFont();
    void fontChangeMeasuresRowsOut();
    void translatedHeaders();
    void oneLanguage_data();
    void oneLanguage();
    void previousRowRefreshedAfterReceivers();
    void fillAnnouncesNullFirst_data();
    void fillAnnouncesNullFirst();
    void fillDropsEdits();
    void loadDefaults_data();
    void loadDefaults();
    void disableAllSounds_data();
    void disableAllSounds();
    void updateItems();
    void updateItemsNeverShown();
    void selectEvent_data();
    void selectEvent();
    void selectEventAmongMany();
    void rowPlacesAmongRowsOut_data();
    void rowPlacesAmongRowsOut();
    void rowsTakenOutAndBack();
    void columnsFitRowsShown();
    void rowHoldsInAnyCase_data();
    void rowHoldsInAnyCase();
    void save();
    void destroyedWithCurrentEditedRow();

    void painterSlots_data();
    void painterSlots();
    void painterGeometry_data();
    void painterGeometry();
    void painterLeavesOtherColumns_data();
    void painterLeavesOtherColumns();
    void stateInWords_data();
    void stateInWords();
    void typeAheadFindsTitles();
    void focusFramesCurrentRow();
};

void TestBrellEventList::initTestCase()
{
    // QSignalSpy can record an argument of this type only once the type is registered, so this has
    // to happen before the first spy is created.
    qRegisterMetaType<BrellConfigElement *>();
    // The icons come from the fixture themes in the source of the tests, not from those of the
    // desktop, whose pictures have no known colours.
    QIcon::setThemeSearchPaths({QStringLiteral(BRELL_TEST_ICONTHEME_DIR)});
    // No stray unthemed icon of the machine's may fill a slot that must stay empty.
    QIcon::setFallbackSearchPaths({});
    // The domain binds on first use, so the folder must be set before any lookup.
    qputenv(LingodLocaleDirVariable, EVENTLIST_TEST_LOCALEDIR);
    // Without this catalogue the German cases would get English texts and fail one by one with
    // puzzling differences. A failure here ends the whole run at once, with the reason.
    QVERIFY(QFile::exists(QStringLiteral(EVENTLIST_TEST_LOCALEDIR "/de/LC_MESSAGES/brellconfig5.mo")));
}

// Undoes what an earlier test left behind: painterSlots() changes the icon theme and
// translatedHeaders() ends with German still set. Putting it here also covers a test that stopped
// half way at a failed check.
void TestBrellEventList::init()
{
    QIcon::setThemeName(QStringLiteral("brelltest"));
    setLanguage(QByteArray());
}

void TestBrellEventList::listedEvents_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("lowerInstalled");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("contextName");
    QTest::addColumn<QString>("contextValue");
    QTest::addColumn<QStringList>("expectedIds");

    // Made for the context cases below. Event a knows two contexts and b one of them, c has none,
    // and d has names that differ from "account" by a capital letter or an added "s" and must not
    // match it.
    const QByteArray withContexts = "[Event/a]\nContexts=account,folder\n\n"
                                    "[Event/b]\nContexts=folder\n\n"
                                    "[Event/c]\nName=No contexts\n\n"
                                    "[Event/d]\nContexts=Account,accounts\n";

    QTest::newRow("nothing installed, no user's file")
        << QByteArray() << QByteArray() << QByteArray() << QString() << QString() << QStringList();
    // Of these groups just [Event/a] is an event of its own. Any further slash after the id
    // disqualifies a group, whether one as in [Event/e/f] or two as in [Event/b/x/y], and the word
    // "Event" counts in exactly this spelling.
    QTest::newRow("plain event only: no qualified group, no other name")
        << QByteArray("[Event/a]\nName=A\n\n[Event/b/x/y]\nAction=Sound\n\n[Global]\nName=G\n\n"
                      "[Events/c]\nName=C\n\n[Event]\nName=E\n\n[event/d]\nName=D\n\n[Event/e/f]\nName=F\n")
        << QByteArray() << QByteArray() << QString() << QString() << QStringList{QStringLiteral("a")};
    // The expectation is a list of one empty id, not an empty list as in the first case: the event
    // gets a row although its id has no characters.
    QTest::newRow("nothing after the slash: empty id")
        << QByteArray("[Event/]\nName=Nameless\n") << QByteArray() << QByteArray() << QString() << QString()
        << QStringList{QString()};
    QTest::newRow("in the order of the files")
        << QByteArray("[Event/zeta]\n\n[Event/alpha]\n\n[Event/mu]\n") << QByteArray() << QByteArray()
        << QString() << QString()
        << QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mu")};
    // The user's file may add an event that no installed file has, and its row comes after the
    // installed ones. The qualified group of the same event adds no second row.
    QTest::newRow("every data folder, and the user's own groups")
        << QByteArray("[Event/a]\n") << QByteArray("[Event/b]\n")
        << QByteArray("[Event/u]\nAction=Sound\n\n[Event/u/account/home]\nAction=Popup\n") << QString()
        << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("u")};
    // With a context, the id of a row is built as event, context name and context value joined by
    // slashes, here a/account/home. Events that do not name the context in "Contexts" are left
    // out.
    QTest::newRow("context filters and qualifies")
        << withContexts << QByteArray() << QByteArray() << QStringLiteral("account") << QStringLiteral("home")
        << QStringList{QStringLiteral("a/account/home")};
    QTest::newRow("context with an empty value keeps both slashes")
        << withContexts << QByteArray() << QByteArray() << QStringLiteral("account") << QString()
        << QStringList{QStringLiteral("a/account/")};
    QTest::newRow("second context name")
        << withContexts << QByteArray() << QByteArray() << QStringLiteral("folder") << QStringLiteral("inbox")
        << QStringList{QStringLiteral("a/folder/inbox"), QStringLiteral("b/folder/inbox")};
    // "acc" is the beginning of "account" and still matches nothing, so the context names are
    // compared whole.
    QTest::newRow("context known to no event")
        << withContexts << QByteArray() << QByteArray() << QStringLiteral("acc") << QStringLiteral("home")
        << QStringList();
    // The value "home" without a context name has no effect: the events are listed with their
    // plain ids, with or without a "Contexts" entry.
    QTest::newRow("no context name: no filter, no qualification")
        << withContexts << QByteArray() << QByteArray() << QString() << QStringLiteral("home")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
}

void TestBrellEventList::listedEvents()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, lowerInstalled);
    QFETCH(QByteArray, user);
    QFETCH(QString, contextName);
    QFETCH(QString, contextValue);
    QFETCH(QStringList, expectedIds);

    XdgSandbox sandbox;
    // An empty column stands for a file that does not exist, so nothing is written; a file of no
    // content would be another case.
    if (!installed.isEmpty())
        XdgSandbox::writeFile(installedFile(sandbox, 0), installed);
    if (!lowerInstalled.isEmpty())
        XdgSandbox::writeFile(installedFile(sandbox, 1), lowerInstalled);
    if (!user.isEmpty())
        XdgSandbox::writeFile(userFile(sandbox), user);
    // Another application's events never show.
    XdgSandbox::writeFile(sandbox.dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("other")),
        "[Event/other]\n");

    BrellEventList list;
    // The last argument is false here, which loads the user's settings over the installed ones.
    // loadDefaults() passes true to get the installed settings alone.
    list.fill(App, contextName, contextValue, false);

    QCOMPARE(rowIds(list), expectedIds);
}

void TestBrellEventList::hugeTextsCut()
{
    // Laid out whole, a title of megabytes kept the list from showing for seconds.
    XdgSandbox sandbox;
    // The bytes before index 999 are plain letters, and the four bytes put in at 999 replace four
    // others, so the length stays the same. In UTF-16 the special character takes the units 999
    // and 1000, and a plain cut after 1000 units would leave half of it.
    QByteArray huge(10 * 1024 * 1024, 'x');
    huge.replace(999, 4, "\xf0\x9f\x94\x94"); // a character of two UTF-16 units across the cut
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=" + huge + "\nComment=" + huge + "\n");

    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QTreeWidgetItem *row = list.topLevelItem(0);
    // Title, description and tool tip are each cut to 1000 units: 999 letters and an ellipsis in
    // the place where the split character began. The tool tip is included as it is laid out from
    // the same long text.
    for (const QString &shown : { row->text(1), row->text(2), row->toolTip(1) }) {
        QCOMPARE(shown.size(), 1000);
        QCOMPARE(shown.left(999), QString(999, QLatin1Char('x')));
        QCOMPARE(shown.at(999), QChar(0x2026));
    }
}

// The third case has no [Event/a/account/work] group in the file, so the row falls back to the
// action of [Event/a].
void TestBrellEventList::rowContent_data()
{
    QTest::addColumn<QString>("contextName");
    QTest::addColumn<QString>("contextValue");
    QTest::addColumn<QString>("expectedState");

    QTest::newRow("plain group") << QString() << QString() << QStringLiteral("Popup");
    QTest::newRow("qualified group") << QStringLiteral("account") << QStringLiteral("home")
                                     << QStringLiteral("Sound|TTS");
    QTest::newRow("qualified group not written yet: the event's own")
        << QStringLiteral("account") << QStringLiteral("work") << QStringLiteral("Popup");
}

// Separates two sources within one row: the state follows the qualified group, while title and
// description come from the event's own group even if the qualified one has a "Name" and a
// "Comment".
void TestBrellEventList::rowContent()
{
    QFETCH(QString, contextName);
    QFETCH(QString, contextValue);
    QFETCH(QString, expectedState);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
                          "[Event/a]\nName=Mail arrived\nComment=A new mail is in the inbox\n"
                          "Contexts=account\nAction=Popup\n\n"
                          "[Event/a/account/home]\nName=Not this title\nComment=Nor this one\nAction=Sound|TTS\n");

    BrellEventList list;
    list.fill(App, contextName, contextValue, false);

    QCOMPARE(list.topLevelItemCount(), 1);
    const QTreeWidgetItem *row = list.topLevelItem(0);
    QCOMPARE(stateOf(row), expectedState);
    // The state column carries no text. Its value sits under Qt::UserRole and is turned into icons
    // by the delegate.
    QCOMPARE(row->text(0), QString());
    QCOMPARE(row->text(1), QStringLiteral("Mail arrived"));
    QCOMPARE(row->toolTip(1), QStringLiteral("A new mail is in the inbox"));
    QCOMPARE(row->text(2), QStringLiteral("A new mail is in the inbox"));
    QCOMPARE(row->toolTip(2), QStringLiteral("A new mail is in the inbox"));
}

void TestBrellEventList::geometry_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("iconSide");
    QTest::addColumn<int>("stateWidth");
    QTest::addColumn<QSize>("sizeHint");

    // The one font height whose figures are known by heart.
    int pixelSizeOf15 = -1;
    // Looks for the smallest pixel size that gives a line height of 15, as this differs from font
    // to font. If none of the sizes from 6 to 39 does, the value stays -1 and geometry() fails
    // with a message of its own.
    for (int pixelSize = 6; pixelSize < 40 && pixelSizeOf15 < 0; ++pixelSize) {
        if (QFontMetrics(fontOfPixelSize(pixelSize)).height() == 15)
            pixelSizeOf15 = pixelSize;
    }
    // The numbers are written out so that they check the formulas used below: 15 - 2 = 13 for an
    // icon, 6 * 15 + 12 = 102 for the state column, and 48 * 15 by 12 * 15 = 720 by 180 for the
    // size hint.
    QTest::newRow("font height 15") << pixelSizeOf15 << 13 << 102 << QSize(720, 180);

    for (int pixelSize : {9, 20, 31}) {
        const int h = QFontMetrics(fontOfPixelSize(pixelSize)).height();
        // The state column's width is that of six icons with a gap of 4 each: 6 * (h - 2 + 4) is 6
        // * h + 12. If the icon size or the gap changes, the column width and stripMismatch() have
        // to change with it.
        QTest::newRow(qPrintable(QStringLiteral("font height %1").arg(h)))
            << pixelSize << h - 2 << 6 * h + 12 << QSize(48 * h, 12 * h);
    }
}

void TestBrellEventList::geometry()
{
    QFETCH(int, pixelSize);
    QFETCH(int, iconSide);
    QFETCH(int, stateWidth);
    QFETCH(QSize, sizeHint);
    QVERIFY2(pixelSize > 0, "no pixel size of the default font gives a height of 15");

    // The list takes its font from its parent, and the icon size is derived from it when the list
    // is built. The parent's font must therefore be set before the list is created.
    QWidget host;
    host.setFont(fontOfPixelSize(pixelSize));
    BrellEventList list(&host);

    QCOMPARE(list.columnCount(), 3);
    const QTreeWidgetItem *labels = list.headerItem();
    QCOMPARE(QStringList({labels->text(0), labels->text(1), labels->text(2)}),
             QStringList({QStringLiteral("State"), QStringLiteral("Title"), QStringLiteral("Description")}));
    QVERIFY(!list.rootIsDecorated());
    QVERIFY(list.alternatingRowColors());

    QCOMPARE(list.iconSize(), QSize(iconSide, iconSide));
    QCOMPARE(list.header()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(list.header()->sectionSize(0), stateWidth);
    QCOMPARE(list.header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    // Asks a plain tree for its resize mode instead of naming one, which shows that the list
    // leaves the description column as Qt sets it up.
    QTreeWidget plain;
    plain.setColumnCount(3);
    QCOMPARE(list.header()->sectionResizeMode(2), plain.header()->sectionResizeMode(2));
    QCOMPARE(list.sizeHint(), sizeHint);

    // The hint follows the font; the icons and their column keep their size.
    const QFont larger = fontOfPixelSize(pixelSize * 2);
    list.setFont(larger);
    const int h = QFontMetrics(larger).height();
    QCOMPARE(list.sizeHint(), QSize(48 * h, 12 * h));
    QCOMPARE(list.iconSize(), QSize(iconSide, iconSide));
    QCOMPARE(list.header()->sectionSize(0), stateWidth);
}

void TestBrellEventList::rowHeights_data()
{
    // Descriptions as the file spells them, one event each.
    QTest::addColumn<QList<QByteArray>>("descriptions");
    // The index of the row that has two lines, or -1 if there is none.
    QTest::addColumn<int>("tallRow");

    QTest::newRow("one line each") << QList<QByteArray>({"Short", "A longer description", "Third"}) << -1;
    // The doubled backslash puts a backslash and an "n" into the file, which the reader of the
    // settings turns into a line break. A real line break here would end the entry instead.
    QTest::newRow("a later row of two lines") << QList<QByteArray>({"Short", "First\\nSecond", "Third"}) << 1;
    QTest::newRow("the first row of two lines") << QList<QByteArray>({"First\\nSecond", "Short", "Third"}) << 0;
    // The three bytes are the Unicode line separator in UTF-8. It breaks a line when laid out just
    // as a newline does, so the row needs the height of two lines.
    QTest::newRow("a line separator") << QList<QByteArray>({"Short", "Third", "One\xe2\x80\xa8Two"}) << 2;
    // Past the first characters, which are looked at several at a time.
    QTest::newRow("a late line break") << QList<QByteArray>({"Short", "Line one, longer\\nTwo", "Third"}) << 1;
    QTest::newRow("a late line separator") << QList<QByteArray>({"Short", "Third", "Line one\xe2\x80\xa8Two"}) << 2;
}

void TestBrellEventList::rowHeights()
{
    QFETCH(QList<QByteArray>, descriptions);
    QFETCH(int, tallRow);

    XdgSandbox sandbox;
    QByteArray content;
    for (int i = 0; i < descriptions.size(); ++i)
        content += "[Event/e" + QByteArray::number(i) + "]\nName=Event\nComment=" + descriptions.at(i) + "\n";
    XdgSandbox::writeFile(installedFile(sandbox), content);

    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    // The same rows in a plain tree, which measures every row on its own.
    QTreeWidget plain;
    plain.setColumnCount(3);
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        new QTreeWidgetItem(&plain, {QString(), list.topLevelItem(i)->text(1), list.topLevelItem(i)->text(2)});
    // Both trees are shown at the same size, because the rows get their heights when the view is
    // laid out.
    for (QTreeWidget *tree : {static_cast<QTreeWidget *>(&list), &plain}) {
        tree->resize(1000, 400);
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree));
    }

    // The height of a row known to have one line serves as the measure. Row 0 is taken unless it
    // is the tall one itself; then it is row 1.
    const int oneLine = list.visualItemRect(list.topLevelItem(tallRow == 0 ? 1 : 0)).height();
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const int height = list.visualItemRect(list.topLevelItem(i)).height();
        // One height for all rows would be measured from a single row and would cut a taller one.
        // Agreement with the plain tree shows that each row has the height it needs.
        QCOMPARE(height, plain.visualItemRect(plain.topLevelItem(i)).height());
        if (i == tallRow)
            QVERIFY2(height > oneLine, "the row of two lines is cut to one");
        else
            QCOMPARE(height, oneLine);
    }
    // The one height for all is what keeps reaching a row cheap in long lists.
    QCOMPARE(list.uniformRowHeights(), tallRow < 0);
}

void TestBrellEventList::textColumnsFollowFont()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=Mail arrived\nComment=A new mail is in the inbox\n");
    QWidget host;
    host.setFont(fontOfPixelSize(12));
    BrellEventList list(&host);
    list.fill(App, QString(), QString(), false);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Taken after the window is exposed, so that the first layout with the small font has been
    // done and there is something to compare with.
    const int title = list.columnWidth(1);
    const int rowHeight = list.visualItemRect(list.topLevelItem(0)).height();

    host.setFont(fontOfPixelSize(24));
    // The new column width and row height arrive with a later layout, so the check repeats while
    // events are processed instead of looking once.
    QTRY_VERIFY(list.columnWidth(1) > title);
    QTRY_VERIFY(list.visualItemRect(list.topLevelItem(0)).height() > rowHeight);
}

// The rows a search took out of the view are measured in the new font as
// well, and the view is left as the search left it.
void TestBrellEventList::fontChangeMeasuresRowsOut()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
        "[Event/a]\nName=A\n\n[Event/b]\nName=B\n\n[Event/c]\nName=C\nComment=First\\nSecond\n\n"
        "[Event/d]\nName=D\n");
    QWidget host;
    host.setFont(fontOfPixelSize(12));
    BrellEventList list(&host);
    list.fill(App, QString(), QString(), false);
    const QStringList ids = rowIds(list);
    // One bit for each event in the order of the fill; a set bit takes that row out of the view.
    // Here it is row 2, the one row with two lines.
    QBitArray out(ids.size());
    out.setBit(2);
    list.showRows(out);
    // setCurrentRow() and currentRow() count all events as they were filled, not the rows in the
    // view. Event d keeps the number 3 although it is now the third row shown.
    list.setCurrentRow(3);

    // The row of two lines is out of the view at this moment. If the list measured just the rows
    // in view, it would take each row for one line high and event c would be cut once it comes
    // back.
    host.setFont(fontOfPixelSize(24));
    QCOMPARE(rowIds(list), (QStringList { ids.at(0), ids.at(1), ids.at(3) }));
    QCOMPARE(list.currentRow(), 3);
    list.showAllRows();
    // The row of two lines keeps every row measured on its own.
    QVERIFY(!list.uniformRowHeights());
}

void TestBrellEventList::translatedHeaders()
{
    // The catalogue translates each header text also without its context,
    // differently, so only the right context gives these.
    setLanguage("de");
    BrellEventList list;
    const QTreeWidgetItem *labels = list.headerItem();
    QCOMPARE(QStringList({labels->text(0), labels->text(1), labels->text(2)}),
             QStringList({QStringLiteral("Zustand"), QStringLiteral("Titel"), QStringLiteral("Beschreibung")}));
}

void TestBrellEventList::oneLanguage_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("name");

    const QString german = QStringLiteral("Titel");
    const QString english = QStringLiteral("Title");
    QTest::newRow("German locale") << QByteArray("de_DE.UTF-8") << QByteArray() << true << german
                                   << QStringLiteral("Nachricht");
    // Here neither the interface nor the event may be German. If the event names followed the
    // variable alone while gettext followed the locale, the list would mix an English header with
    // a German title.
    QTest::newRow("German locale not installed") << QByteArray("de_DE.UTF-8") << QByteArray() << false << english
                                                 << QStringLiteral("Message");
    QTest::newRow("LANGUAGE under C.UTF-8") << QByteArray("C.UTF-8") << QByteArray("de") << false << german
                                            << QStringLiteral("Nachricht");
}

void TestBrellEventList::oneLanguage()
{
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, language);
    QFETCH(bool, installed);
    QFETCH(QString, header);
    QFETCH(QString, name);

    // The interface's texts and the events' translated names in one language.
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=Message\nName[de]=Nachricht\nAction=Popup\n");
    // Has to stand before the list, since the header texts and the event names are read while the
    // list is built and filled. It stays in place until the end of the test.
    const LocaleEnvironment locale(QByteArray(), lang, language, installed);
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    QCOMPARE(list.headerItem()->text(1), header);
    QCOMPARE(rowAt(list, 0)->text(1), name);
}

void TestBrellEventList::previousRowRefreshedAfterReceivers()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Popup\n\n[Event/b]\nAction=Sound\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    BrellEventListItem *rowA = rowAt(list, 0);
    BrellEventListItem *rowB = rowAt(list, 1);
    // Done before the connection is made, so that the receiver hears of the change from a to b and
    // not of this first choice.
    list.setCurrentItem(rowA);
    QCOMPARE(shownIcons(list, 0), iconsOf({2}));

    // Plays the configuration widget: hands the editor's state to the
    // outgoing element while the list announces the incoming one.
    QList<BrellConfigElement *> announced;
    QString stateOfOutgoingMeanwhile;
    connect(&list, &BrellEventList::eventSelected, this, [&](BrellConfigElement *element) {
        announced.append(element);
        rowA->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Logfile|TTS"));
        stateOfOutgoingMeanwhile = stateOf(rowA);
    });

    // This runs the order under test: the signal goes out first, the receiver writes into the
    // element of the row being left, and then the list refreshes that row. If the row were
    // refreshed before the signal, it would go on showing "Popup" after the edit to "Logfile|TTS".
    list.setCurrentItem(rowB);

    QCOMPARE(announced, QList<BrellConfigElement *>{rowB->configElement()});
    // The old value during the signal shows that the row does not follow its element by itself;
    // the refresh afterwards is what brings the edit into view.
    QCOMPARE(stateOfOutgoingMeanwhile, QStringLiteral("Popup"));
    QCOMPARE(stateOf(rowA), QStringLiteral("Logfile|TTS"));
    QCOMPARE(shownIcons(list, 0), iconsOf({3, 6}));
    QCOMPARE(shownIcons(list, 1), iconsOf({1}));
}

void TestBrellEventList::fillAnnouncesNullFirst_data()
{
    QTest::addColumn<bool>("rowCurrent");

    QTest::newRow("a row current") << true;
    QTest::newRow("no row current") << false;
}

void TestBrellEventList::fillAnnouncesNullFirst()
{
    QFETCH(bool, rowCurrent);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Sound\n\n[Event/b]\nAction=Popup\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    // Belongs to the rows of the first fill and is good until the second fill deletes them, so it
    // is read inside the receiver and not after it.
    BrellConfigElement *outgoing = rowAt(list, 1)->configElement();
    if (rowCurrent)
        list.setCurrentItem(rowAt(list, 1));

    // What the receiver finds of the old rows while it is told; under
    // AddressSanitizer a read of a deleted element or settings object fails here.
    QList<BrellConfigElement *> announced;
    // Stays -1 if the receiver is never called, which cannot be mistaken for a count of rows.
    int rowsMeanwhile = -1;
    QString outgoingActionMeanwhile;
    connect(&list, &BrellEventList::eventSelected, this, [&](BrellConfigElement *element) {
        announced.append(element);
        rowsMeanwhile = list.topLevelItemCount();
        outgoingActionMeanwhile = outgoing->readEntry(QStringLiteral("Action"));
        // A receiver may also write to the element it is leaving, as a settings page does with its
        // last input. The element and its settings object must therefore both still exist while
        // the signal is delivered.
        outgoing->writeEntry(QStringLiteral("TTS"), QStringLiteral("%e"));
    });

    list.fill(App, QString(), QString(), false);

    // With a current row there is exactly one announcement, a null pointer, sent while the two old
    // rows still stand. Without one there is nothing to let go of, and no signal is sent.
    if (rowCurrent) {
        QCOMPARE(announced, QList<BrellConfigElement *>{nullptr});
        QCOMPARE(rowsMeanwhile, 2);
        QCOMPARE(outgoingActionMeanwhile, QStringLiteral("Popup"));
    } else {
        QVERIFY(announced.isEmpty());
    }
    QCOMPARE(rowIds(list), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(list.currentItem(), nullptr);
}

// An edit lives in the list's own settings object until save(). A new fill reads the files again,
// so the edit must vanish from the row, from the element and from what a later save writes.
void TestBrellEventList::fillDropsEdits()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Popup\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    rowAt(list, 0)->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    list.updateAllItems();
    QCOMPARE(stateOf(rowAt(list, 0)), QStringLiteral("Sound"));

    list.fill(App, QString(), QString(), false);
    QCOMPARE(stateOf(rowAt(list, 0)), QStringLiteral("Popup"));
    QCOMPARE(rowAt(list, 0)->configElement()->readEntry(QStringLiteral("Action")), QStringLiteral("Popup"));

    list.save();
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("a")), QStringLiteral("Action")),
        QStringLiteral("<none>"));
}

void TestBrellEventList::loadDefaults_data()
{
    QTest::addColumn<QString>("contextName");
    QTest::addColumn<QString>("contextValue");
    QTest::addColumn<QString>("expectedState");
    QTest::addColumn<QString>("plainActionAfterSave");
    QTest::addColumn<QString>("qualifiedActionAfterSave");

    // The two last columns are what the user's file holds after the save. For the plain event its
    // own entry is gone, while "Logfile" in the qualified group, which was not listed, is still
    // there.
    QTest::newRow("plain event") << QString() << QString() << QStringLiteral("Popup|Execute")
                                 << QStringLiteral("<none>") << QStringLiteral("Logfile");
    // Only the qualified group is reverted; the user's plain settings stay.
    QTest::newRow("context-qualified event") << QStringLiteral("account") << QStringLiteral("home")
                                             << QStringLiteral("Taskbar") << QStringLiteral("Sound")
                                             << QStringLiteral("<none>");
}

void TestBrellEventList::loadDefaults()
{
    QFETCH(QString, contextName);
    QFETCH(QString, contextValue);
    QFETCH(QString, expectedState);
    QFETCH(QString, plainActionAfterSave);
    QFETCH(QString, qualifiedActionAfterSave);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=A\nContexts=account\nAction=Popup|Execute\n\n"
                                                  "[Event/a/account/home]\nAction=Taskbar\n");
    const QByteArray user = "[Event/a]\nAction=Sound\nSound=/mine.wav\n\n"
                            "[Event/a/account/home]\nAction=Logfile\nLogfile=file:///tmp/mine.log\n";
    XdgSandbox::writeFile(userFile(sandbox), user);

    BrellEventList list;
    list.fill(App, contextName, contextValue, true);

    QCOMPARE(stateOf(rowAt(list, 0)), expectedState);
    QCOMPARE(rowAt(list, 0)->text(1), QStringLiteral("A"));
    // Filling with the defaults leaves the user's file byte for byte as it was. The reverts wait
    // in memory, so the user can still walk away from them.
    QCOMPARE(XdgSandbox::readFile(userFile(sandbox)), user);

    // No element holds an edit: what reaches the file are the reverts alone.
    list.save();
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("a")), QStringLiteral("Action")),
        plainActionAfterSave);
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("a/account/home")),
                 QStringLiteral("Action")),
        qualifiedActionAfterSave);
}

void TestBrellEventList::disableAllSounds_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<QStringList>("expectedActions");

    // A null entry is an event without an "Action" key; "<none>" in the
    // expectation means that the row's value was not written.
    const QString none = QStringLiteral("<none>");
    // The third entry is a null QString and the fourth an empty one: an event without the key, and
    // an event with an empty "Action=". Neither has a sound, so the result is false and nothing is
    // written.
    QTest::newRow("no sound anywhere")
        << QStringList{QStringLiteral("Popup"), QStringLiteral("Logfile|Execute"), QString(), QStringLiteral("")}
        << false << QStringList{none, none, none, none};
    QTest::newRow("sound alone becomes empty") << QStringList{QStringLiteral("Sound")} << true
                                               << QStringList{QStringLiteral("")};
    QTest::newRow("sound twice loses both") << QStringList{QStringLiteral("Sound|Popup|Sound")} << true
                                            << QStringList{QStringLiteral("Popup")};
    // Splitting "Sound||Popup|" gives Sound, an empty part, Popup and another empty part. The
    // empty ones go together with the sound, and "Popup" is written without stray bars.
    QTest::newRow("empty parts dropped")
        << QStringList { QStringLiteral("Sound||Popup|") } << true << QStringList { QStringLiteral("Popup") };
    // Just the exact name "Sound" is taken away. "sound" and "SOUND" are other names here, as they
    // are for the painter.
    QTest::newRow("other letter case and other names stay")
        << QStringList{QStringLiteral("sound|Beep|Sound|SOUND")} << true
        << QStringList{QStringLiteral("sound|Beep|SOUND")};
    QTest::newRow("only the rows with sound are written")
        << QStringList{QStringLiteral("Sound|TTS"), QStringLiteral("Popup"), QStringLiteral("Popup|Sound")} << true
        << QStringList{QStringLiteral("TTS"), none, QStringLiteral("Popup")};
}

void TestBrellEventList::disableAllSounds()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, expectedResult);
    QFETCH(QStringList, expectedActions);

    XdgSandbox sandbox;
    QByteArray installed;
    for (int i = 0; i < actions.size(); ++i) {
        installed += "[Event/e" + QByteArray::number(i) + "]\n";
        // isNull() and not isEmpty(), so that an empty text still writes an "Action=" line and the
        // two cases stay apart.
        if (!actions.at(i).isNull())
            installed += "Action=" + actions.at(i).toUtf8() + '\n';
    }
    XdgSandbox::writeFile(installedFile(sandbox), installed);
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    QCOMPARE(list.topLevelItemCount(), actions.size());

    QCOMPARE(list.disableAllSounds(), expectedResult);

    for (int i = 0; i < actions.size(); ++i) {
        // A row that was not written must still read as it was installed; any other must read as
        // the expectation says.
        const QString written = expectedActions.at(i) == QStringLiteral("<none>") ? actions.at(i) : expectedActions.at(i);
        QCOMPARE(rowAt(list, i)->configElement()->readEntry(QStringLiteral("Action")), QString(written));
        // The rows are refreshed by whoever asked, not here.
        QCOMPARE(stateOf(rowAt(list, i)), QString(actions.at(i)));
    }
    // A written row reaches the user's file on save, even when the value is empty.
    list.save();
    for (int i = 0; i < actions.size(); ++i)
        QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("e%1")).arg(i),
                     QStringLiteral("Action")),
            expectedActions.at(i));
}

void TestBrellEventList::updateItems()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Popup\n\n[Event/b]\nAction=Popup\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    BrellEventListItem *rowA = rowAt(list, 0);
    BrellEventListItem *rowB = rowAt(list, 1);
    rowA->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    rowB->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));

    // With no current row there is nothing to refresh, and both rows keep the state from the fill
    // although their elements have been edited.
    list.updateCurrentItem();
    QCOMPARE(stateOf(rowA), QStringLiteral("Popup"));
    QCOMPARE(stateOf(rowB), QStringLiteral("Popup"));

    list.setCurrentItem(rowB);
    list.updateCurrentItem();
    QCOMPARE(stateOf(rowA), QStringLiteral("Popup"));
    QCOMPARE(stateOf(rowB), QStringLiteral("TTS"));

    list.updateAllItems();
    QCOMPARE(stateOf(rowA), QStringLiteral("Sound"));
    QCOMPARE(stateOf(rowB), QStringLiteral("TTS"));

    // Every changed row in one announcement, which the view repaints from.
    rowA->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    rowB->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Popup"));
    // The spy starts after the refreshes above, so it counts the signals of the next
    // updateAllItems() alone.
    QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
    list.updateAllItems();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), list.model()->index(0, 0));
    // The signal covers both rows and the full width of the list, up to the last column. One
    // signal for each row would be a repaint request for each event in a long list.
    QCOMPARE(changed.at(0).at(1).toModelIndex(), list.model()->index(1, list.columnCount() - 1));
    QCOMPARE(stateOf(rowA), QStringLiteral("Popup"));
    QCOMPARE(stateOf(rowB), QStringLiteral("Popup"));
}

// Rows that nothing has shown yet: an edit shows once they are refreshed,
// as one announcement of the rows it changed, and not before.
void TestBrellEventList::updateItemsNeverShown()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
        "[Event/a]\nAction=Popup\n\n[Event/b]\nAction=Popup\n\n[Event/c]\nAction=Popup\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    rowAt(list, 1)->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Sound"));
    rowAt(list, 2)->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));
    QCOMPARE(stateOf(rowAt(list, 2)), QStringLiteral("Popup"));
    QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);

    // Row 0 was not edited, so the range announced starts at row 1 and ends at row 2. A signal for
    // the whole list would be wrong here even if the states came out right.
    list.updateAllItems();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), list.model()->index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), list.model()->index(2, list.columnCount() - 1));
    QCOMPARE(stateOf(rowAt(list, 0)), QStringLiteral("Popup"));
    QCOMPARE(stateOf(rowAt(list, 1)), QStringLiteral("Sound"));
    QCOMPARE(stateOf(rowAt(list, 2)), QStringLiteral("TTS"));
}

void TestBrellEventList::selectEvent_data()
{
    QTest::addColumn<QString>("contextName");
    QTest::addColumn<QString>("eventId");
    // -1 stands for an id that is not found, which leaves the current row where it was.
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("plain id") << QString() << QStringLiteral("b") << 1;
    QTest::newRow("empty id") << QString() << QString() << 2;
    QTest::newRow("qualified id under its context") << QStringLiteral("account")
                                                    << QStringLiteral("b/account/home") << 1;
    // Under a context the rows carry qualified ids, so the plain "b" does not name the row
    // b/account/home. The next case is the same the other way round.
    QTest::newRow("plain id under a context") << QStringLiteral("account") << QStringLiteral("b") << -1;
    QTest::newRow("qualified id without a context") << QString() << QStringLiteral("b/account/home") << -1;
    QTest::newRow("other letter case") << QString() << QStringLiteral("B") << -1;
    QTest::newRow("unknown id") << QString() << QStringLiteral("zzz") << -1;
}

void TestBrellEventList::selectEvent()
{
    QFETCH(QString, contextName);
    QFETCH(QString, eventId);
    QFETCH(int, expectedRow);

    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
                          "[Event/a]\nContexts=account\n\n[Event/b]\nContexts=account\n\n[Event/]\nContexts=account\n");
    BrellEventList list;
    list.fill(App, contextName, QStringLiteral("home"), false);
    // A row other than the expected one has to be current first. That shows both that a hit moves
    // the current row with one signal and that a miss neither moves nor clears it.
    list.setCurrentItem(rowAt(list, 0));
    QSignalSpy selected(&list, &BrellEventList::eventSelected);

    list.selectEvent(eventId);

    if (expectedRow < 0) {
        QCOMPARE(list.currentItem(), rowAt(list, 0));
        QCOMPARE(selected.count(), 0);
    } else {
        QCOMPARE(list.currentItem(), rowAt(list, expectedRow));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).value<BrellConfigElement *>(), rowAt(list, expectedRow)->configElement());
    }
}

void TestBrellEventList::selectEventAmongMany()
{
    // Enough rows for ids to share places in the lookup, and a refill that
    // must forget the old rows.
    XdgSandbox sandbox;
    QByteArray content;
    for (int i = 0; i < 500; ++i)
        content += "[Event/e" + QByteArray::number(i) + "]\n";
    XdgSandbox::writeFile(installedFile(sandbox), content);
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    list.fill(App, QString(), QString(), false);

    // Goes from the last row to the first, so each step has to change the current row. It ends at
    // e0, which is why the search for the unknown e500 must leave row 0 current.
    for (int i = 499; i >= 0; --i) {
        list.selectEvent(QStringLiteral("e%1").arg(i));
        QCOMPARE(list.currentItem(), rowAt(list, i));
    }
    list.selectEvent(QStringLiteral("e500"));
    QCOMPARE(list.currentItem(), rowAt(list, 0));
}

void TestBrellEventList::rowPlacesAmongRowsOut_data()
{
    QTest::addColumn<int>("scrollMode");
    QTest::addColumn<int>("hint");

    const std::pair<const char *, int> modes[] = { { "by row", QAbstractItemView::ScrollPerItem },
        { "by pixel", QAbstractItemView::ScrollPerPixel } };
    const std::pair<const char *, int> hints[] = { { "ensure visible", QAbstractItemView::EnsureVisible },
        { "at top", QAbstractItemView::PositionAtTop }, { "at bottom", QAbstractItemView::PositionAtBottom },
        { "at center", QAbstractItemView::PositionAtCenter } };
    // Two scroll modes and four hints give eight cases. They are stored as plain numbers, as the
    // test table needs no type registration for int, and are turned back into the enums when used.
    for (const auto &mode : modes) {
        for (const auto &hint : hints)
            QTest::addRow("%s, %s", mode.first, hint.first) << mode.second << hint.second;
    }
}

// The list finds a row's place itself; a plain tree with the rows that the
// list leaves out hidden, which the view places on its own, must agree.
void TestBrellEventList::rowPlacesAmongRowsOut()
{
    QFETCH(int, scrollMode);
    QFETCH(int, hint);

    XdgSandbox sandbox;
    QByteArray content;
    const int rows = 300;
    for (int i = 0; i < rows; ++i)
        content += "[Event/e" + QByteArray::number(i) + "]\nName=Event " + QByteArray::number(i) + "\n";
    XdgSandbox::writeFile(installedFile(sandbox), content);
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    QVERIFY(list.uniformRowHeights());
    QTreeWidget plain;
    plain.setColumnCount(3);
    plain.setRootIsDecorated(false);
    plain.setUniformRowHeights(true);
    for (int i = 0; i < rows; ++i)
        new QTreeWidgetItem(&plain, { QString(), list.topLevelItem(i)->text(1), QString() });
    // Every third row and a block in the middle.
    QBitArray out(rows);
    QVector<int> inView;
    for (int row = 0; row < rows; ++row) {
        // Hides rows 1, 4, 7 and so on, and the whole block from 100 to 159. That leaves 67 rows
        // before row 100 and 93 from row 160 on, 160 in the view.
        const bool hide = row % 3 == 1 || (row >= 100 && row < 160);
        out.setBit(row, hide);
        plain.setRowHidden(row, QModelIndex(), hide);
        // Maps a place in the list to a row of the plain tree, which keeps its hidden rows and so
        // its full numbering. Place 3, for example, is row 5, after rows 0, 2 and 3.
        if (!hide)
            inView.append(row);
    }
    list.showRows(out);
    QCOMPARE(list.topLevelItemCount(), inView.size());
    for (QTreeWidget *tree : { static_cast<QTreeWidget *>(&list), &plain }) {
        tree->setVerticalScrollMode(QAbstractItemView::ScrollMode(scrollMode));
        tree->resize(400, 300);
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree));
    }
    // A difference in the height of one row would add up over the places compared below, so it is
    // ruled out first.
    QCOMPARE(list.visualRect(list.model()->index(0, 0)).height(),
        plain.visualRect(plain.model()->index(0, 0)).height());

    // Far down, back up, past the block left out, the first and the last row.
    for (const int place : { 150, 3, 101, 66, 0, 159, 158 }) {
        list.scrollTo(list.model()->index(place, 1), QAbstractItemView::ScrollHint(hint));
        plain.scrollTo(plain.model()->index(inView.at(place), 1), QAbstractItemView::ScrollHint(hint));
        // The scroll bar is compared before the rectangles, because these depend on it: if it
        // differs, each rectangle differs as well.
        QCOMPARE(list.verticalScrollBar()->value(), plain.verticalScrollBar()->value());
        // Places 66 and 67 lie on both sides of the hidden block; they are rows 99 and 161 of the
        // plain tree. A place worked out without regard to the rows left out would be wrong from
        // there on.
        for (const int other : { place, 0, 2, 67, 159 }) {
            QCOMPARE(list.topLevelItem(other)->text(1), plain.topLevelItem(inView.at(other))->text(1));
            const QRect ours = list.visualRect(list.model()->index(other, 1));
            const QRect theirs = plain.visualRect(plain.model()->index(inView.at(other), 1));
            QCOMPARE(ours.top(), theirs.top());
            QCOMPARE(ours.height(), theirs.height());
        }
    }
}

// A search keeps the rows it lists in the view, in their order, and takes
// the others out; they come back whole, with their edits. The current row
// stays while it is listed, without a word to anyone.
void TestBrellEventList::rowsTakenOutAndBack()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
        "[Event/mail]\nName=New mail\nAction=Popup\n[Event/battery]\nName=Battery low\nAction=Popup\n"
        "[Event/call]\nName=Incoming call\nAction=Sound\n[Event/news]\nName=News\nAction=Popup\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    const QStringList ids = rowIds(list);
    list.selectEvent(QStringLiteral("call"));
    // Kept as a pointer, since battery is about to leave the view and can then no longer be
    // reached through rowAt(). The item itself lives on while it is out.
    BrellEventListItem *battery = rowAt(list, 1);
    QSignalSpy selected(&list, &BrellEventList::eventSelected);

    QBitArray out(ids.size());
    out.setBit(1);
    list.showRows(out);
    QCOMPARE(rowIds(list), (QStringList { ids.at(0), ids.at(2), ids.at(3) }));
    QCOMPARE(list.eventCount(), ids.size());
    // Event call is number 2 in the order of the fill but stands in row 1 of the view now that
    // battery is out. currentRow() gives the first number and rowAt() takes the second.
    QCOMPARE(list.currentRow(), 2);
    QCOMPARE(list.currentItem(), rowAt(list, 1));
    QVERIFY(list.selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(selected.count(), 0);
    // A row out of the view is not listed: neither selected nor announced,
    // though its state follows; the rows in the view are counted as they stand.
    list.selectEvent(QStringLiteral("battery"));
    QCOMPARE(list.currentRow(), 2);
    list.setCurrentRow(3);
    QCOMPARE(list.currentItem(), rowAt(list, 2));
    list.setCurrentRow(2);
    // One of the two edited rows is out of the view. The announcement below names row 1 alone,
    // since a row out of the view has no index in the model.
    for (BrellEventListItem *row : { battery, rowAt(list, 1) })
        row->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Taskbar"));
    QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
    list.updateAllItems();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), list.model()->index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), list.model()->index(1, list.columnCount() - 1));

    // Nothing listed: the current row is cleared first, and typing finds nothing.
    selected.clear();
    // The signals of the two setCurrentRow() calls have just been cleared, so the one counted here
    // is the null announcement for the row that leaves the view.
    list.showRows(QBitArray(ids.size(), true));
    QCOMPARE(list.topLevelItemCount(), 0);
    QCOMPARE(list.currentItem(), nullptr);
    QCOMPARE(list.currentRow(), -1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).value<BrellConfigElement *>(), nullptr);
    // These two calls have no row to work on. They must cope with an empty view and leave nothing
    // current.
    list.updateAllItems();
    list.keyboardSearch(QStringLiteral("n"));
    QCOMPARE(list.currentItem(), nullptr);
    // rowHolds() takes the number from the fill and also answers for rows out of the view; a
    // search could otherwise never bring a row back once it had dropped it. Number 2 is "Incoming
    // call".
    QVERIFY(list.rowHolds(2, BrellTextMatcher(QStringLiteral("CALL"))));

    list.showAllRows();
    QCOMPARE(rowIds(list), ids);
    // battery was out of the view when updateAllItems() ran, and still has its new state on coming
    // back.
    QCOMPARE(stateOf(battery), QStringLiteral("Taskbar"));
    QCOMPARE(stateOf(rowAt(list, 2)), QStringLiteral("Taskbar"));
    // Rows out of the view are the list's to delete, on a fill as on destruction.
    list.showRows(out);
    list.fill(App, QString(), QString(), false);
    QCOMPARE(rowIds(list), ids);
    // Leaves each row out of the view when the test ends, so the list is destroyed while it alone
    // holds them.
    list.showRows(QBitArray(ids.size(), true));
}

// The title column takes the width of the titles listed, whichever rows a
// search leaves in the view.
void TestBrellEventList::columnsFitRowsShown()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
        "[Event/news]\nName=News\nAction=Popup\n"
        "[Event/call]\nName=Incoming call from a caller with a long name\nAction=Sound\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    const QString longTitle = rowAt(list, 1)->text(1);
    QCOMPARE(longTitle, QStringLiteral("Incoming call from a caller with a long name"));
    QBitArray out(2);
    // Takes out the row with the short title and leaves the long one, which moves up from row 1 to
    // row 0.
    out.setBit(0);
    list.resize(1000, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const int shortTitle = list.fontMetrics().horizontalAdvance(QStringLiteral("News"));
    // The width of the bare text is the least the column can have, without the margins that the
    // style adds, hence >= and not an exact width.
    QTRY_VERIFY(list.header()->sectionSize(1) >= list.fontMetrics().horizontalAdvance(longTitle));
    // Measured in place: the long title now stands in the row where the short one stood.
    list.showRows(out);
    QCOMPARE(list.topLevelItemCount(), 1);
    // Makes sure the case means something: if both titles had the same width, a column still
    // fitted to "News" would pass the check below.
    QVERIFY(shortTitle < list.fontMetrics().horizontalAdvance(longTitle));
    // As the view's next layout does.
    list.header()->resizeSections(QHeaderView::ResizeToContents);
    QVERIFY2(list.header()->sectionSize(1) >= list.fontMetrics().horizontalAdvance(longTitle),
        qPrintable(QString::number(list.header()->sectionSize(1))));
}

void TestBrellEventList::rowHoldsInAnyCase_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("holds");

    // The settings keep a text of Latin-1 characters as bytes, any other as UTF-16.
    QTest::newRow("Latin-1, other case")
        << QStringLiteral("\u00c9cole du soir") << QStringLiteral("\u00e9COLE") << true;
    QTest::newRow("Latin-1, at the end") << QStringLiteral("Ecole du soir") << QStringLiteral("SOIR") << true;
    QTest::newRow("Latin-1, longer than the text")
        << QStringLiteral("Soir") << QStringLiteral("soirs") << false;
    // The first three digits agree and the last does not, so a search that stops comparing too
    // early would find it.
    QTest::newRow("Latin-1, a near miss") << QStringLiteral("Event 1234") << QStringLiteral("1235") << false;
    // The micro sign and the Greek capital mu are the same letter once case is folded. A text kept
    // in Latin-1 can thus hold a search word that is not Latin-1, so such words cannot be turned
    // down by their range alone.
    QTest::newRow("Latin-1 micro sign, Greek search")
        << QStringLiteral("5 \u00b5s") << QStringLiteral("\u039cS") << true;
    // The Kelvin sign folds to a plain "k", another match from outside Latin-1. The letter U+0100
    // in the next case has no such counterpart and must not be found.
    QTest::newRow("Latin-1, Kelvin sign search") << QStringLiteral("5 k") << QStringLiteral("\u212a") << true;
    QTest::newRow("Latin-1, a search beyond it")
        << QStringLiteral("Soir") << QStringLiteral("\u0100") << false;
    QTest::newRow("UTF-16, other case") << QStringLiteral("\u03a3\u0399\u03a3\u03a5\u03a6\u039f\u03a3")
                                        << QStringLiteral("\u03c3\u03c5\u03c6") << true;
    QTest::newRow("UTF-16, Kelvin sign") << QStringLiteral("5 \u212a") << QStringLiteral("k") << true;
    // Each of these letters takes two UTF-16 units, and the capital and the small form differ in
    // the second. Folding single units would miss the match.
    QTest::newRow("UTF-16, surrogate pair")
        << QString::fromUcs4(U"Deseret \U00010400!") << QString::fromUcs4(U"\U00010428!") << true;
    QTest::newRow("UTF-16, missing") << QStringLiteral("\u03a3\u0399") << QStringLiteral("\u03c3x") << false;
}

void TestBrellEventList::rowHoldsInAnyCase()
{
    QFETCH(QString, title);
    QFETCH(QString, search);
    QFETCH(bool, holds);

    // As QString itself finds it.
    QCOMPARE(title.contains(search, Qt::CaseInsensitive), holds);
    XdgSandbox sandbox;
    // The description contains none of the search words, so a hit can come from the title alone.
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/e]\nName=" + title.toUtf8() + "\nComment=Other\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    QCOMPARE(list.rowHolds(0, BrellTextMatcher(search)), holds);
}

void TestBrellEventList::save()
{
    XdgSandbox sandbox;
    BrellEventList unfilled;
    // A list that was never filled has no settings to write, and saving it must not leave an empty
    // file behind.
    unfilled.save();
    QVERIFY(!QFile::exists(userFile(sandbox)));

    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Popup\n\n[Event/b]\nAction=Popup\n");
    // A group that belongs to no event stands in the user's file beforehand. The save has to merge
    // its changes into the file and keep this group.
    XdgSandbox::writeFile(userFile(sandbox), "[Other]\nKept=yes\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    rowAt(list, 1)->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("Execute"));
    rowAt(list, 1)->configElement()->writeEntry(QStringLiteral("Execute"), QStringLiteral("/bin/true"));

    list.save();

    // Event a was listed but not edited, so nothing of it goes into the user's file. Copying the
    // installed value there would hide later changes of the installed file.
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("a")), QStringLiteral("Action")),
        QStringLiteral("<none>"));
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("b")), QStringLiteral("Action")),
        QStringLiteral("Execute"));
    QCOMPARE(userValue(NotificationGroups::eventGroupName(QStringLiteral("b")), QStringLiteral("Execute")),
        QStringLiteral("/bin/true"));
    QCOMPARE(userValue(QStringLiteral("Other"), QStringLiteral("Kept")), QStringLiteral("yes"));
}

void TestBrellEventList::destroyedWithCurrentEditedRow()
{
    // The settings object dies before the rows and their group handles;
    // AddressSanitizer reports any touch of it from a dying row.
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nAction=Popup\n\n[Event/b]\nAction=Sound\n");
    // Created with new so that the moment of its end can be chosen, while the spy is still there
    // to count the signals.
    auto *list = new BrellEventList;
    list->fill(App, QString(), QString(), true);
    list->setCurrentItem(rowAt(*list, 1));
    rowAt(*list, 1)->configElement()->writeEntry(QStringLiteral("Action"), QStringLiteral("TTS"));
    QSignalSpy selected(list, &BrellEventList::eventSelected);

    delete list;

    // A current row is normally announced as gone with a null pointer. During destruction nothing
    // may be sent, as the receivers could be half gone themselves.
    QCOMPARE(selected.count(), 0);
    // Destruction saves nothing.
    QVERIFY(!QFile::exists(userFile(sandbox)));
}

void TestBrellEventList::painterSlots_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expectedIcons");

    const QString theme = QStringLiteral("brelltest");
    QTest::newRow("empty: six empty slots") << theme << QString() << noIcons();
    QTest::newRow("all six in slot order") << theme << AllSix << iconsOf({1, 2, 3, 4, 5, 6});
    QTest::newRow("sound and speech keep their places")
        << theme << QStringLiteral("Sound|TTS") << iconsOf({1, 6});
    QTest::newRow("taskbar then execute") << theme << QStringLiteral("Taskbar|Execute") << iconsOf({4, 5});
    QTest::newRow("execute then taskbar") << theme << QStringLiteral("Execute|Taskbar") << iconsOf({4, 5});
    QTest::newRow("lower case draws nothing")
        << theme << QStringLiteral("sound|popup|logfile|execute|taskbar|tts") << noIcons();
    // "Sound" followed by a blank is not the name "Sound", so just the popup icon in slot 2
    // appears. The names are compared as they stand, without trimming.
    QTest::newRow("blanks around names draw nothing") << theme << QStringLiteral("Sound |Popup") << iconsOf({2});
    QTest::newRow("empty parts and other names ignored")
        << theme << QStringLiteral("|Beep||Logfile|") << iconsOf({3});
    QStringList ownServices = iconsOf({ 1, 2, 3, 5, 6 });
    // Index 3 is slot 4, the taskbar icon "services", which this theme does not have. The other
    // five must still come from the theme.
    ownServices[3] = OwnIcon;
    QTest::newRow("theme without one icon: our own in its place")
        << QStringLiteral("brelltest-noservices") << AllSix << ownServices;
    QStringList allOwn;
    for (int slot = 0; slot < SlotIcons.size(); ++slot)
        allOwn.append(OwnIcon);
    QTest::newRow("no such theme: all our own") << QStringLiteral("absent") << AllSix << allOwn;
}

void TestBrellEventList::painterSlots()
{
    QFETCH(QString, theme);
    QFETCH(QString, action);
    QFETCH(QStringList, expectedIcons);

    // Set before the list is built, so that icons looked up at any time from then on come from
    // this theme. init() puts the usual theme back before the next case.
    QIcon::setThemeName(theme);
    BrellEventList list;
    const QColor background(0x80, 0x80, 0x80);
    const auto model = stateModel(action, background);
    const QRect cell(0, 0, 6 * 15 + 12, 20);

    const QImage image = paintCell(list.itemDelegate(), model->index(0, 0), cell, QSize(13, 13));

    // The strip starts 3 pixels below the cell's top: (20 - 13) / 2 is 3 in whole numbers.
    QCOMPARE(stripMismatch(image, cell.left(), 3, QSize(13, 13), expectedIcons, background), QString());
    // Nothing outside the cell's own rectangle.
    QCOMPARE(image.pixelColor(cell.right() + 1, 10), QColor(Qt::white));
}

void TestBrellEventList::painterGeometry_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<int>("expectedTop");

    QTest::newRow("height 20, icon 13: 3 below the top") << QRect(0, 0, 102, 20) << QSize(13, 13) << 3;
    // (22 - 13) / 2 is 4.5 and becomes 4, while the cell of height 21 in the next case gives 4
    // without a remainder.
    QTest::newRow("odd remainder truncated") << QRect(0, 0, 102, 22) << QSize(13, 13) << 4;
    QTest::newRow("even remainder") << QRect(0, 0, 102, 21) << QSize(13, 13) << 4;
    QTest::newRow("cell away from the origin") << QRect(30, 40, 102, 20) << QSize(13, 13) << 43;
    // Top: 11 + (30 - 20) / 2 = 16. The cell is 6 * 22 + 12 = 144 wide, which is six icons of 20
    // with a gap of 4 each.
    QTest::newRow("larger icons") << QRect(7, 11, 6 * 22 + 12, 30) << QSize(20, 20) << 16;
    // Slots advance by their width, and a square icon sits in the middle of each.
    QTest::newRow("wide slots") << QRect(0, 5, 6 * 19 + 24, 20) << QSize(19, 13) << 8;
    // (10 - 13) / 2 is -1.5, which whole-number division in C++ turns into -1, so the top is 40 -
    // 1 = 39. Rounding down would give 38.
    QTest::newRow("icon taller than the cell: truncated toward zero")
        << QRect(5, 40, 102, 10) << QSize(13, 13) << 39;
}

void TestBrellEventList::painterGeometry()
{
    QFETCH(QRect, cell);
    QFETCH(QSize, icon);
    QFETCH(int, expectedTop);

    BrellEventList list;
    const QColor background(0x80, 0x80, 0x80);
    const auto model = stateModel(AllSix, background);

    const QImage image = paintCell(list.itemDelegate(), model->index(0, 0), cell, icon);

    QCOMPARE(stripMismatch(image, cell.left(), expectedTop, icon, iconsOf({1, 2, 3, 4, 5, 6}), background),
             QString());
}

void TestBrellEventList::painterLeavesOtherColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("selected");

    QTest::newRow("title") << 1 << false;
    QTest::newRow("title, selected") << 1 << true;
    QTest::newRow("description") << 2 << false;
    QTest::newRow("description, selected") << 2 << true;
}

// Outside the state column the delegate has to paint exactly what Qt's standard delegate paints.
// Both images are made with the same list as widget, hence with the same palette and style, so any
// difference comes from the delegate.
void TestBrellEventList::painterLeavesOtherColumns()
{
    QFETCH(int, column);
    QFETCH(bool, selected);

    BrellEventList list;
    const QStyledItemDelegate standard;
    // An "Action" value in these columns too, which the painter must not draw.
    const auto model = stateModel(AllSix, Qt::white);
    model->setData(model->index(0, column), AllSix, Qt::UserRole);
    const QRect cell(0, 0, 200, 20);
    const QStyle::State state = selected ? QStyle::State_Selected : QStyle::State_None;

    const QImage painted = paintCell(list.itemDelegate(), model->index(0, column), cell, list.iconSize(), &list, state);
    const QImage expected = paintCell(&standard, model->index(0, column), cell, list.iconSize(), &list, state);

    QCOMPARE(painted, expected);
}

void TestBrellEventList::stateInWords_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");

    // The words follow the order of the icon slots and not that of the "Action" text, so what is
    // read aloud agrees with what is seen.
    QTest::newRow("two, in the icons' order")
        << QByteArray() << QStringLiteral("Logfile|Sound") << QStringLiteral("Sound, Log file");
    QTest::newRow("all six") << QByteArray() << AllSix
                             << QStringLiteral("Sound, Popup, Log file, Taskbar entry, Command, Speech");
    QTest::newRow("none") << QByteArray() << QString() << QStringLiteral("No action");
    // Names that draw no icon are not spoken either. If none is left, the text is the same as for
    // an empty value.
    QTest::newRow("unknown names only")
        << QByteArray() << QStringLiteral("sound|Beep") << QStringLiteral("No action");
    QTest::newRow("in German") << QByteArray("de") << QStringLiteral("Sound|Logfile")
                               << QStringLiteral("Klang, Protokolldatei");
}

// What a screen reader says for a state cell, and what its tool tip shows:
// the event's title and the names of the actions whose icons it holds.
void TestBrellEventList::stateInWords()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, action);
    QFETCH(QString, expected);

    // Comes before the list is built, so that the words are looked up in this language wherever
    // the list does so.
    setLanguage(language);
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=Alarm\nAction=" + action.toUtf8() + "\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    const QModelIndex cell = list.model()->index(0, 0);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), expected);

    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&list);
    // The cell is reached through the table interface, the way a screen reader goes, so the check
    // covers the list's accessible side and not just the model's data.
    QVERIFY(tree && tree->tableInterface());
    QAccessibleInterface *stateCell = tree->tableInterface()->cellAt(0, 0);
    QVERIFY(stateCell);
    // Moving through the rows, the event's title comes first, then its actions.
    QCOMPARE(stateCell->text(QAccessible::Name), QStringLiteral("Alarm"));
    QCOMPARE(stateCell->text(QAccessible::Description), expected);
    setLanguage(QByteArray());
}

// Type-ahead goes by the titles of the rows shown, whichever column is current.
void TestBrellEventList::typeAheadFindsTitles()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox),
        "[Event/a]\nName=Alarm\n\n[Event/b]\nName=Battery low\nComment=Alarm\n\n"
        "[Event/c]\nName=Backup done\n\n[Event/d]\nName=Bell\n");
    BrellEventList list;
    list.fill(App, QString(), QString(), false);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // Makes the state column current. It has no text, so a search in the current column would find
    // nothing here.
    list.setCurrentItem(rowAt(list, 0), 0);

    // Event b is the first whose title starts with "ba". Its description "Alarm" is there to show
    // that descriptions play no part.
    QTest::keyClicks(&list, QStringLiteral("ba"));
    QCOMPARE(list.currentItem(), rowAt(list, 1));
    // A new search moves on to the next title that starts with it.
    list.keyboardSearch(QString());
    QTest::keyClicks(&list, QStringLiteral("ba"));
    QCOMPARE(list.currentItem(), rowAt(list, 2));
    // Rows out of the view are passed over, and the search wraps round.
    QBitArray out(4);
    out.setBit(1);
    list.showRows(out);
    // Gives an empty text if no row is current, so that a failed search ends in a failed
    // comparison and not in a null pointer.
    const auto currentTitle = [&] { return list.currentItem() ? list.currentItem()->text(1) : QString(); };
    // From "Backup done" the first "b" goes on to "Bell". The second passes the end and "Alarm",
    // skips "Battery low", which is out of the view, and is back at "Backup done".
    for (const QString &title : { QStringLiteral("Bell"), QStringLiteral("Backup done") }) {
        list.keyboardSearch(QString());
        QTest::keyClicks(&list, QStringLiteral("b"));
        QCOMPARE(currentTitle(), title);
    }
}

// With the focus in the list, a frame round the whole current row shows
// where it is; without the focus, none.
void TestBrellEventList::focusFramesCurrentRow()
{
    XdgSandbox sandbox;
    XdgSandbox::writeFile(installedFile(sandbox), "[Event/a]\nName=A\n\n[Event/b]\nName=B\nComment=Second\n");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A second widget that can take the focus, needed at the end to draw it away from the list.
    auto *elsewhere = new QLineEdit(&window);
    auto *list = new BrellEventList(&window);
    layout->addWidget(elsewhere);
    layout->addWidget(list);
    list->fill(App, QString(), QString(), false);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentItem(rowAt(*list, 1));
    // The focus may arrive a little later than asked for, so this waits for it before any pixel is
    // looked at.
    QTRY_VERIFY(list->hasFocus());

    const QColor frame = list->palette().color(QPalette::Text);
    const auto framed = [&](int row) {
        const QImage image = grabViewport(*list);
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // The last pixel of the last column. The frame is expected to end with the columns and not
        // with the viewport.
        const int right = list->header()->length() - 1;
        // Top and bottom edges at both ends of the row, and its right edge.
        return image.pixelColor(1, rect.top()) == frame && image.pixelColor(right - 1, rect.bottom()) == frame
            && image.pixelColor(right, rect.center().y()) == frame;
    };
    QVERIFY(framed(1));
    QVERIFY(!framed(0));

    // The frame has to move with the current row, which means that the old row must be repainted
    // without it as well.
    list->setCurrentItem(rowAt(*list, 0));
    QVERIFY(framed(0));
    QVERIFY(!framed(1));

    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!list->hasFocus());
    // Row 0 is still the current row, so the loss of the focus alone must take the frame away.
    QVERIFY(!framed(0));
}

// Provides main() with an application object, which the widgets here need. The .moc file has to be
// included after the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestBrellEventList)
#include "tst_brelleventlist.moc"
