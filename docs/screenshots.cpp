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
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdio>

// Renders the README's pictures: the exerciser window, the "Configure
// Notifications" dialog with an event selected, the dialog's search, and the
// settings program's window with Do not disturb on for an hour, a nightly
// schedule and what it held back. The user's own settings stay out of them.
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
    window.findChild<QLineEdit *>(QStringLiteral("c_name"))->setText(QStringLiteral("Alice"));
    window.findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("See you at eight?"));
    window.findChild<QComboBox *>(QStringLiteral("c_group"))->setEditText(QStringLiteral("friends"));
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
    const bool filtered = QTest::qWaitFor([&] { return list->topLevelItem(0)->isHidden(); });
    if (!filtered || !dialog->grab().save(output + QStringLiteral("/search-events.png")))
        return 1;
    dialog->close();

    {
        const std::unique_ptr<Prefstore> desktop = NotificationSwitches::openDesktopSettings();
        DoNotDisturb::switchOn(desktop.get(), QDateTime::currentDateTime().addSecs(3600));
        // Weeknights.
        DoNotDisturb::setSchedule(desktop.get(), QTime(22, 0), QTime(7, 0), 0x1f);
        if (!desktop->flush())
            return 1;
    }
    TidingMissed::append({ QStringLiteral("brelltest"), QStringLiteral("online"),
        QStringLiteral("Contact online"), QStringLiteral("Alice is online"), {} });
    TidingMissed::append({ QStringLiteral("brelltest"), QStringLiteral("message"),
        QStringLiteral("Message received"), QStringLiteral("Alice: See you at eight?"), {} });
    BrellSettingsWindow settings;
    settings.findChild<BrellConfigWidget *>()->selectEvent(QStringLiteral("message"));
    settings.findChild<QComboBox *>(QStringLiteral("doNotDisturbLength"))->setCurrentIndex(2);
    // A netbook's screen.
    settings.resize(1024, 600);
    settings.show();
    if (!QTest::qWaitForWindowExposed(&settings)
        || !settings.grab().save(output + QStringLiteral("/brellsettings.png")))
        return 1;
    auto *pages = settings.findChild<QTabWidget *>(QStringLiteral("pages"));
    if (!pages)
        return 1;
    pages->setCurrentIndex(1);
    if (!settings.grab().save(output + QStringLiteral("/missed-notifications.png")))
        return 1;
    return 0;
}
