#include "categorymessages.h"
#include "silentbus.h"
#include "xdgsandbox.h"

#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <brelltestwindow.h>
#include <notificationsettings.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// On a session bus that takes the connection and never answers, what a user
// does returns at once; without the bus's room each of these waits for good
// (the test's watchdog ends it). The margin is for a sanitizer on a loaded machine.
constexpr qint64 MostReturnMs = 5000;

class TestSilentBus : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        MakeWidget,
        SaveWidget,
        OpenDialog,
        MakeSettingsWindow,
        TickDoNotDisturb,
        CloseExerciser
    };
    Q_ENUM(Step)

private Q_SLOTS:
    void initTestCase();
    void returnsAtOnce_data();
    void returnsAtOnce();
    void askedOnceWarnedOnce();

private:
    // Does it, and checks that it did what it does with a bus.
    void take(Step step);
    QString userFile(const QString &name) const;

    std::unique_ptr<SilentBus> m_bus;
    std::unique_ptr<XdgSandbox> m_sandbox;
    std::unique_ptr<CategoryMessages> m_messages;
};

void TestSilentBus::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    m_bus = std::make_unique<SilentBus>();
    m_sandbox = std::make_unique<XdgSandbox>();
    XdgSandbox::writeFile(m_sandbox->dataDir(0) + QLatin1Char('/')
            + NotificationFiles::descriptionFileName(QStringLiteral("brelltest")),
        XdgSandbox::readFile(QStringLiteral(BRELL_SOURCE_DIR "/data/brelltest.brellrc")));
    m_messages = std::make_unique<CategoryMessages>("brell");
}

QString TestSilentBus::userFile(const QString &name) const
{
    return m_sandbox->configHome() + QLatin1Char('/') + name;
}

void TestSilentBus::returnsAtOnce_data()
{
    QTest::addColumn<Step>("step");
    // In the order a user meets them; the first one reaches for the bus.
    QTest::newRow("the widget made") << Step::MakeWidget;
    QTest::newRow("the widget saved") << Step::SaveWidget;
    QTest::newRow("the ready-made dialog, opened and closed with Ok") << Step::OpenDialog;
    QTest::newRow("the settings window made") << Step::MakeSettingsWindow;
    QTest::newRow("do not disturb ticked") << Step::TickDoNotDisturb;
    QTest::newRow("the exerciser closed with a popup waiting") << Step::CloseExerciser;
}

void TestSilentBus::returnsAtOnce()
{
    QFETCH(Step, step);
    QElapsedTimer timer;
    timer.start();
    take(step);
    if (QTest::currentTestFailed())
        return;
    qInfo("returned after %lld ms", timer.elapsed());
    QVERIFY2(timer.elapsed() < MostReturnMs, qPrintable(QString::number(timer.elapsed())));
}

void TestSilentBus::take(Step step)
{
    switch (step) {
    case Step::MakeWidget: {
        BrellConfigWidget widget;
        widget.setApplication(QString(), QString(), QString());
        QVERIFY(widget.findChild<QTreeWidget *>()->topLevelItemCount() > 0);
        break;
    }
    case Step::SaveWidget: {
        BrellConfigWidget widget;
        widget.setApplication(QString(), QString(), QString());
        widget.selectEvent(QStringLiteral("online"));
        widget.findChild<QCheckBox *>(QStringLiteral("Taskbar_check"))->click();
        QVERIFY(widget.save());
        QVERIFY(
            XdgSandbox::readFile(userFile(NotificationFiles::settingsFileName(QStringLiteral("brelltest"))))
                .contains("Taskbar"));
        break;
    }
    case Step::OpenDialog: {
        QPointer<BrellConfigWidget> widget = BrellConfigWidget::configure(nullptr, QString());
        QVERIFY(widget);
        QPointer<QWidget> dialog = widget->window();
        QVERIFY(dialog->isVisible());
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY(dialog.isNull());
        break;
    }
    case Step::MakeSettingsWindow: {
        BrellSettingsWindow window;
        window.show();
        QCOMPARE(window.currentApplication(), QStringLiteral("brelltest"));
        break;
    }
    case Step::TickDoNotDisturb: {
        BrellSettingsWindow window;
        window.show();
        auto *box = window.findChild<QCheckBox *>(QStringLiteral("doNotDisturb"));
        QStyleOptionButton option;
        option.initFrom(box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
        QVERIFY(box->isChecked());
        QVERIFY(XdgSandbox::readFile(userFile(NotificationFiles::desktopFileName()))
                    .contains("[DoNotDisturb]\nEnabled=true"));
        break;
    }
    case Step::CloseExerciser: {
        BrellTestWindow window(nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        window.centralWidget()->findChild<QPushButton *>(QStringLiteral("b_message"))->click();
        // Closing takes down the notification that waits for the bus.
        QVERIFY(window.close());
        break;
    }
    }
}

// The library's room and the program's ask the bus on one connection
// between them, and Qt's never tries: the bus is warned about once.
void TestSilentBus::askedOnceWarnedOnce()
{
    const auto slowWarnings
        = [this] { return m_messages->warnings().filter(QStringLiteral("does not answer")).size(); };
    // Both rooms were asked in the first cases: a second connection would be here.
    QTRY_VERIFY_WITH_TIMEOUT(slowWarnings() > 0, 10000);
    QCOMPARE(m_bus->acceptWaiting(), 1);
    QCOMPARE(slowWarnings(), 1);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestSilentBus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_silentbus.moc"
