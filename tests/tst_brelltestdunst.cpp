#include "dunstserver.h"
#include "privatebus.h"
#include "xdgsandbox.h"

#include <brelltestwindow.h>

#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

// The exerciser against a real notification server: dunst on Xvfb.
class TestBrellTestDunst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageArrivesWithItsText();
};

void TestBrellTestDunst::messageArrivesWithItsText()
{
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("BrellTest"));
    XdgSandbox sandbox;
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/tidings5/brelltest.brellrc"),
                          XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));
    DunstServer dunst;
    QVERIFY2(dunst.start(), qPrintable(dunst.errorString()));

    auto *window = new BrellTestWindow(nullptr);
    window->findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("Lunch at noon?"));
    window->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dunst.displayedCount(), 1, 15000);

    // dunst reports what it showed once the notification has left the screen.
    QVERIFY(dunst.closeLast());
    QTRY_COMPARE_WITH_TIMEOUT(dunst.history().size(), 1, 15000);
    const QVariantMap shown = dunst.history().constFirst();
    QCOMPARE(shown.value(QStringLiteral("appname")).toString(), QStringLiteral("BrellTest"));
    QCOMPARE(shown.value(QStringLiteral("summary")).toString(), QStringLiteral("Message received"));
    QCOMPARE(shown.value(QStringLiteral("body")).toString(), QStringLiteral("new message : Lunch at noon?"));
    delete window;
}

BRELL_PRIVATE_BUS_TEST_MAIN(TestBrellTestDunst)
#include "tst_brelltestdunst.moc"
