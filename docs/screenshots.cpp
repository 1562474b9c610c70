#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <brelltestwindow.h>
#include <donotdisturb.h>
#include <icontheme.h>
#include <lingod.h>
#include <notificationswitches.h>
#include <prefstore.h>
#include <tidingactions.h>
#include <tidingmissed.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdio>

// Renders the README's pictures as a new user meets them: the exerciser
// window and the "Configure Notifications" dialog as they first open, the
// dialog's search in use, and the settings program's window, first as it
// opens, then with Do not disturb switched on and the exerciser's two events
// sent, which it held back. Nothing is set up beforehand: the user's own
// settings stay out of them, and so does anything a fresh start lacks.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QCoreApplication::setApplicationName(QStringLiteral("brelltest"));
    QGuiApplication::setApplicationDisplayName(lingod("brellconfig5", "BrellTest").toString());
    ensureIconTheme();

    BrellTestWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(window.sizeHint().expandedTo(QSize(525, 0)));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !window.grab().save(output + QStringLiteral("/brelltest.png")))
        return 1;

    BrellConfigWidget *widget = BrellConfigWidget::configure(&window, QString());
    widget->selectEvent(QStringLiteral("message"));
    QWidget *dialog = widget->window();
    dialog->resize(dialog->sizeHint().expandedTo(QSize(640, 0)));
    if (!QTest::qWaitForWindowExposed(dialog)
        || !dialog->grab().save(output + QStringLiteral("/configure-notifications.png")))
        return 1;
    // The search field in use: typed into, with the events it finds.
    auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    auto *list = dialog->findChild<QTreeWidget *>();
    if (!search || !list)
        return 1;
    QApplication::setActiveWindow(dialog);
    search->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(search, QStringLiteral("arrived"));
    const bool filtered = QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; });
    if (!filtered || !dialog->grab().save(output + QStringLiteral("/search-events.png")))
        return 1;
    dialog->close();

    BrellSettingsWindow settings;
    // A netbook's screen.
    settings.resize(1024, 600);
    settings.show();
    // With the first application's events in its list.
    auto *events = settings.findChild<BrellConfigWidget *>();
    auto *rows = events ? events->findChild<QTreeWidget *>() : nullptr;
    if (!QTest::qWaitForWindowExposed(&settings) || !rows
        || !QTest::qWaitFor([rows] { return rows->topLevelItemCount() > 0; })
        || !settings.grab().save(output + QStringLiteral("/brellsettings.png")))
        return 1;

    // Do not disturb for an hour, then the exerciser's two events as a user
    // sends them.
    settings.findChild<QComboBox *>(QStringLiteral("doNotDisturbLength"))->setCurrentIndex(2);
    settings.findChild<QCheckBox *>(QStringLiteral("doNotDisturb"))->click();
    const bool switchedOn = QTest::qWaitFor([] {
        const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
        return DoNotDisturb::evaluate(DoNotDisturb::read(desktop.get()), QDateTime::currentDateTime()).on;
    });
    if (!switchedOn)
        return 1;
    window.findChild<QLineEdit *>(QStringLiteral("c_name"))->setText(QStringLiteral("Alice"));
    window.findChild<QTextEdit *>(QStringLiteral("c_text"))
        ->setPlainText(QStringLiteral("See you at eight?"));
    window.findChild<QPushButton *>(QStringLiteral("b_online"))->click();
    window.findChild<QPushButton *>(QStringLiteral("b_message"))->click();
    if (!QTest::qWaitFor([] { return TidingMissed::read().size() == 2; }))
        return 1;
    // Back to the settings, which read the list again.
    QApplication::setActiveWindow(&window);
    QApplication::setActiveWindow(&settings);
    auto *missed = settings.findChild<QTreeWidget *>(QStringLiteral("missed"));
    if (!missed || !QTest::qWaitFor([missed] { return missed->topLevelItemCount() == 2; }))
        return 1;
    auto *pages = settings.findChild<QTabWidget *>(QStringLiteral("pages"));
    if (!pages)
        return 1;
    pages->setCurrentIndex(1);
    if (!settings.grab().save(output + QStringLiteral("/missed-notifications.png")))
        return 1;
    return 0;
}
