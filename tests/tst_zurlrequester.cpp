/*
 * Checks how ZUrlRequester turns a QUrl into the text of its line edit and that text back into a
 * QUrl, then the name of its button and its file dialog. Local paths are taken literally in both
 * directions, so percent signs, '#' and '?' survive, while text with a scheme is read as a URL.
 * The dialog test follows a click on the button through to the text and the textChanged signal.
 */
#include <zurlrequester.h>

#include <QAccessible>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestZUrlRequester : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setUrl_data();
    void setUrl();
    void url_data();
    void url();
    void urlIgnoresCurrentFolder();
    void textChanged();
    void buttonNamed_data();
    void buttonNamed();
    void fileDialog_data();
    void fileDialog();
};

void TestZUrlRequester::setUrl_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QUrl() << QString();
    // fromLocalFile() takes its argument as a plain path, so "%20" is three ordinary characters
    // here and has to be shown as such, not as a blank.
    QTest::newRow("local file as its path")
        << QUrl::fromLocalFile(QStringLiteral("/tmp/with space/a%20b.log"))
        << QStringLiteral("/tmp/with space/a%20b.log");
    QTest::newRow("local file, non-ASCII")
        << QUrl::fromLocalFile(QStringLiteral("/tmp/Gr\u00fc\u00dfe/\u00e9t\u00e9.oga"))
        << QStringLiteral("/tmp/Gr\u00fc\u00dfe/\u00e9t\u00e9.oga");
    // Parsed as URL text, '#' would start a fragment and '?' a query; fromLocalFile() keeps both
    // in the path.
    QTest::newRow("local file with '#' and '?'") << QUrl::fromLocalFile(QStringLiteral("/tmp/a#b?c.oga"))
                                                 << QStringLiteral("/tmp/a#b?c.oga");
    // A relative name must not gain a folder or a scheme on its way to the line edit.
    QTest::newRow("bare local name stays bare") << QUrl::fromLocalFile(QStringLiteral("notify-send"))
                                                << QStringLiteral("notify-send");
    QTest::newRow("file URL text") << QUrl(QStringLiteral("file:///tmp/log.txt"))
                                   << QStringLiteral("/tmp/log.txt");
    // The blank is decoded for display, while scheme, host and query stay.
    QTest::newRow("remote URL as its string") << QUrl(QStringLiteral("https://example.org/a%20b.oga?x=1"))
                                              << QStringLiteral("https://example.org/a b.oga?x=1");
    // This URL has no scheme and is parsed as a reference, so "%20" means a blank. The same
    // characters given to fromLocalFile() above stay as they are.
    QTest::newRow("path reference, decoded") << QUrl(QStringLiteral("/tmp/with space/a%20b.log"))
                                             << QStringLiteral("/tmp/with space/a b.log");
    // "%.l" is no valid escape; QUrl's tolerant parsing keeps the percent sign as a literal
    // character.
    QTest::newRow("path reference with a lone percent sign") << QUrl(QStringLiteral("/tmp/100%.log"))
                                                             << QStringLiteral("/tmp/100%.log");
    QTest::newRow("bare name reference") << QUrl(QStringLiteral("bell.oga")) << QStringLiteral("bell.oga");
}

void TestZUrlRequester::setUrl()
{
    QFETCH(QUrl, url);
    QFETCH(QString, shown);

    ZUrlRequester requester;
    requester.setUrl(url);
    QCOMPARE(requester.text(), shown);
    // The text has to be in the line edit itself, where the user sees and edits it.
    QCOMPARE(requester.lineEdit()->text(), shown);
}

void TestZUrlRequester::url_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QUrl>("url");
    // What a second requester shows when given the URL that the first one made from the typed
    // text.
    QTest::addColumn<QString>("shownAgain");

    // Empty text has to give an empty QUrl, not a file URL without a path.
    QTest::newRow("empty") << QString() << QUrl() << QString();
    QTest::newRow("absolute path") << QStringLiteral("/tmp/log.txt")
                                   << QUrl::fromLocalFile(QStringLiteral("/tmp/log.txt"))
                                   << QStringLiteral("/tmp/log.txt");
    // A typed path is not decoded: "a%20b" names a file with a percent sign, and the round trip
    // brings back the same text.
    QTest::newRow("path with blank and percent sequence")
        << QStringLiteral("/tmp/with space/a%20b.log")
        << QUrl::fromLocalFile(QStringLiteral("/tmp/with space/a%20b.log"))
        << QStringLiteral("/tmp/with space/a%20b.log");
    QTest::newRow("path with lone percent sign") << QStringLiteral("/tmp/100%.oga")
                                                 << QUrl::fromLocalFile(QStringLiteral("/tmp/100%.oga"))
                                                 << QStringLiteral("/tmp/100%.oga");
    QTest::newRow("path with '#' and '?'") << QStringLiteral("/tmp/a#b?c.oga")
                                           << QUrl::fromLocalFile(QStringLiteral("/tmp/a#b?c.oga"))
                                           << QStringLiteral("/tmp/a#b?c.oga");
    QTest::newRow("non-ASCII path") << QStringLiteral("/tmp/Gr\u00fc\u00dfe.oga")
                                    << QUrl::fromLocalFile(QStringLiteral("/tmp/Gr\u00fc\u00dfe.oga"))
                                    << QStringLiteral("/tmp/Gr\u00fc\u00dfe.oga");
    // The name stays relative, so a command such as notify-send can be entered without its folder.
    QTest::newRow("bare name") << QStringLiteral("notify-send")
                               << QUrl::fromLocalFile(QStringLiteral("notify-send"))
                               << QStringLiteral("notify-send");
    // For file URLs the round trip changes the text: the scheme goes and the path remains.
    QTest::newRow("file URL") << QStringLiteral("file:///tmp/log.txt")
                              << QUrl::fromLocalFile(QStringLiteral("/tmp/log.txt"))
                              << QStringLiteral("/tmp/log.txt");
    // URL schemes ignore case, so the capitals must not make this a path or a remote URL.
    QTest::newRow("file URL, scheme in capitals") << QStringLiteral("FILE:///tmp/log.txt")
                                                  << QUrl::fromLocalFile(QStringLiteral("/tmp/log.txt"))
                                                  << QStringLiteral("/tmp/log.txt");
    QTest::newRow("remote URL") << QStringLiteral("https://example.org/x.oga")
                                << QUrl(QStringLiteral("https://example.org/x.oga"))
                                << QStringLiteral("https://example.org/x.oga");
}

void TestZUrlRequester::url()
{
    QFETCH(QString, typed);
    QFETCH(QUrl, url);
    QFETCH(QString, shownAgain);

    ZUrlRequester requester;
    // Filled through the line edit rather than setUrl(), so that url() has only the text to work
    // from, as with typed input.
    requester.lineEdit()->setText(typed);
    QCOMPARE(requester.text(), typed);
    QCOMPARE(requester.url(), url);

    // The URL goes into a fresh requester, which knows nothing of the text typed into the first.
    ZUrlRequester again;
    again.setUrl(requester.url());
    QCOMPARE(again.text(), shownAgain);
}

void TestZUrlRequester::urlIgnoresCurrentFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // A file of the same name in the current folder would catch a url() that resolves bare names
    // against that folder and returns an absolute path.
    QFile existing(dir.filePath(QStringLiteral("notify-send")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    ZUrlRequester requester;
    requester.lineEdit()->setText(QStringLiteral("notify-send"));
    const QUrl url = requester.url();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // later tests in a temporary folder that is being removed.
    QDir::setCurrent(previous);
    QCOMPARE(url.toLocalFile(), QStringLiteral("notify-send"));
}

void TestZUrlRequester::buttonNamed_data()
{
    QTest::addColumn<QStringList>("toolTips"); // set on the requester, one after the other
    QTest::addColumn<QString>("name");

    QTest::newRow("no tool tip") << QStringList() << QStringLiteral("Choose a file");
    QTest::newRow("the requester's tool tip") << QStringList{QStringLiteral("Select the sound to play")}
                                              << QStringLiteral("Select the sound to play");
    QTest::newRow("tool tip changed") << QStringList{QStringLiteral("First"), QStringLiteral("Second")}
                                      << QStringLiteral("Second");
    // An empty tool tip has to bring back the default name, neither keeping "First" nor leaving
    // the button nameless.
    QTest::newRow("tool tip removed") << QStringList{QStringLiteral("First"), QString()}
                                      << QStringLiteral("Choose a file");
}

// The button shows only an icon: without a name a screen reader would say "…".
void TestZUrlRequester::buttonNamed()
{
    QFETCH(QStringList, toolTips);
    QFETCH(QString, name);

    ZUrlRequester requester;
    // Applied in order, so the last tool tip counts: "First" and then "Second" must leave
    // "Second".
    for (const QString &toolTip : qAsConst(toolTips))
        requester.setToolTip(toolTip);
    QToolButton *button = requester.button();
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(button->toolTip(), name);
    // Asks the interface that assistive technology uses, since a correct tool tip alone does not
    // prove that the accessible name is right.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void TestZUrlRequester::textChanged()
{
    ZUrlRequester requester;
    QSignalSpy spy(&requester, SIGNAL(textChanged(QString)));

    requester.setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/a.oga")));
    QCOMPARE(spy.count(), 1);
    // takeFirst() also empties the spy, so each count below covers one step only.
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("/tmp/a.oga"));

    // The same URL leaves the text as it is, and so no signal may come.
    requester.setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/a.oga")));
    QCOMPARE(spy.count(), 0);

    // The key has to land at the end to give "/tmp/a.ogax", so setUrl() must leave the cursor
    // behind the text.
    QTest::keyClick(requester.lineEdit(), Qt::Key_X);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("/tmp/a.ogax"));

    // Clearing the text is a change as well and is reported with an empty string.
    requester.setUrl(QUrl());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toString(), QString());
}

void TestZUrlRequester::fileDialog_data()
{
    QTest::addColumn<bool>("accept");

    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void TestZUrlRequester::fileDialog()
{
    QFETCH(bool, accept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blank in the name would show up as "%20" if the chosen URL were displayed in encoded
    // form.
    const QString chosen = dir.filePath(QStringLiteral("chosen sound.wav"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList filters{QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-wav")};

    QWidget window;
    auto *requester = new ZUrlRequester(&window);
    // Gives a cancelled dialog some text to preserve and an accepted one some text to replace.
    requester->setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/before.oga")));
    requester->setStartDir(QUrl::fromLocalFile(dir.path()));
    requester->setMimeTypeFilters(filters);
    QCOMPARE(requester->startDir(), QUrl::fromLocalFile(dir.path()));
    QCOMPARE(requester->mimeTypeFilters(), filters);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Created after setUrl(), so that only changes made through the dialog are counted.
    QSignalSpy spy(requester, SIGNAL(textChanged(QString)));

    // The click has to return while the dialog is open. A dialog run in a nested event loop would
    // block here, and nothing below could answer it.
    QTest::mouseClick(requester->button(), Qt::LeftButton);
    // QPointer turns null when the dialog is deleted, which the check after closing relies on.
    QPointer<QFileDialog> dialog = requester->findChild<QFileDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->directoryUrl(), QUrl::fromLocalFile(dir.path()));
    QCOMPARE(dialog->mimeTypeFilters(), filters);

    if (accept) {
        dialog->selectUrl(QUrl::fromLocalFile(chosen));
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog *>(dialog.data())->accept();
    } else {
        dialog->reject();
    }
    // The dialog has to be deleted, not just hidden, or each click would leave one behind.
    // QTRY_VERIFY runs the event loop that a deferred deletion needs.
    QTRY_VERIFY(!dialog);
    QCOMPARE(requester->text(), accept ? chosen : QStringLiteral("/tmp/before.oga"));
    // Accepting reports the new text once; cancelling reports nothing.
    QCOMPARE(spy.count(), accept ? 1 : 0);
}

QTEST_MAIN(TestZUrlRequester)
#include "tst_zurlrequester.moc"
