/*
 * Runs ZMessageBox::information() and checks what its box shows and when the box stays away. The
 * call blocks while the box is open, so a BoxAnswerer has to exist beforehand: its timer fires
 * inside the box's event loop, copies what is shown and clicks OK. Both tests create an XdgSandbox
 * first, so that each row starts with an empty config folder.
 */
#include <zmessagebox.h>

#include <xdgsandbox.h>

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

namespace {

// Answers the next modal message box as a user would: notes what it shows,
// ticks its check box when asked to, and presses OK.
class BoxAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit BoxAnswerer(bool tick)
        : m_tick(tick)
    {
        // A zero timer needs a running event loop, so nothing happens before the box opens one. If
        // no box opens, the timer waits for the next loop, such as the one inside QTRY_VERIFY.
        QTimer::singleShot(0, this, &BoxAnswerer::answer);
    }

    // Set even when no box is found, which tells "looked and saw none" apart from "has not looked
    // yet".
    bool answered = false;
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString checkBoxText;
    QWidget *parent = nullptr;

private:
    void answer()
    {
        answered = true;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = true;
        // Copied before the click, since the box need not outlive the call that opened it.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        // Without a check box, checkBoxText stays null and equals the QString() that the unnamed
        // rows expect.
        if (box->checkBox()) {
            checkBoxText = box->checkBox()->text();
            box->checkBox()->setChecked(m_tick);
        }
        // Closing the box ends its event loop; otherwise information() would not return.
        box->button(QMessageBox::Ok)->click();
    }

    bool m_tick;
};

} // namespace

class TestZMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void information_data();
    void information();
    void dontShowAgain_data();
    void dontShowAgain();
};

void TestZMessageBox::information_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedCheckBox");

    QTest::newRow("caption, no name") << QStringLiteral("reading message") << QString()
                                      << QStringLiteral("reading message") << QString();
    QTest::newRow("no caption") << QString() << QString() << QStringLiteral("Information") << QString();
    QTest::newRow("named") << QStringLiteral("Tip") << QStringLiteral("tip")
                           << QStringLiteral("Tip") << QStringLiteral("Do not show this message again");
}

void TestZMessageBox::information()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedCheckBox);

    XdgSandbox sandbox;
    QWidget window;
    const QString text = QStringLiteral("new message : <b>hello</b>\nsecond line");
    BoxAnswerer user(false);
    ZMessageBox::information(&window, text, caption, name, ZMessageBox::Notify);

    QVERIFY(user.shown);
    QCOMPARE(user.text, text);
    QCOMPARE(user.title, expectedTitle);
    QCOMPARE(user.icon, QMessageBox::Information);
    QCOMPARE(user.parent, &window);
    QCOMPARE(user.checkBoxText, expectedCheckBox);
    // An unticked box remembers nothing, so nothing is written either.
    QVERIFY(QDir(sandbox.configHome()).isEmpty());
}

void TestZMessageBox::dontShowAgain_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("shownAgain");

    // Only a tick together with the same name keeps the second box away; changing either one
    // brings it back.
    QTest::newRow("ticked, same name") << true << QStringLiteral("reading/hint") << false;
    QTest::newRow("ticked, other name") << true << QStringLiteral("other") << true;
    QTest::newRow("not ticked") << false << QStringLiteral("reading/hint") << true;
}

void TestZMessageBox::dontShowAgain()
{
    QFETCH(bool, tick);
    QFETCH(QString, secondName);
    QFETCH(bool, shownAgain);

    XdgSandbox sandbox;
    const QString name = QStringLiteral("reading/hint");
    {
        BoxAnswerer user(tick);
        ZMessageBox::information(nullptr, QStringLiteral("first"), QString(), name);
        QVERIFY(user.shown);
    }
    const QString settingsFile =
        sandbox.configHome() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1String(".messageboxrc");
    // The file exists only if there was something to remember, so its presence has to match the
    // tick.
    QCOMPARE(QFile::exists(settingsFile), tick);

    BoxAnswerer user(false);
    ZMessageBox::information(nullptr, QStringLiteral("second"), QString(), secondName);
    // A suppressed box may mean that no event loop has run yet. QTRY_VERIFY processes events until
    // the timer has fired, and only then is shown meaningful.
    QTRY_VERIFY(user.answered);
    QCOMPARE(user.shown, shownAgain);
}

QTEST_MAIN(TestZMessageBox)
#include "tst_zmessagebox.moc"
