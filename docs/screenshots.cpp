/*
 * Opens the windows one after another, fills in sample input and saves a grab of each as a PNG in
 * the folder given as the only argument. Each window must be exposed before its first grab, and
 * the search picture also waits for the filtered list. A wrong argument count ends with 2; a
 * window not exposed in time, a missing search field or list, or a failed save ends with 1.
 */
#include <brellconfigwidget.h>
#include <brellsettingswindow.h>
#include <brelltestwindow.h>
#include <icontheme.h>
#include <lingod.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdio>

// Renders the README's pictures: the exerciser window, the "Configure
// Notifications" dialog with an event selected, the dialog's search, and the
// settings program's window.
int main(int argc, char **argv)
{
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
    // The window lives on the stack, so Qt must not delete it on close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.findChild<QLineEdit *>(QStringLiteral("c_name"))->setText(QStringLiteral("Alice"));
    window.findChild<QTextEdit *>(QStringLiteral("c_text"))->setPlainText(QStringLiteral("See you at eight?"));
    window.findChild<QComboBox *>(QStringLiteral("c_group"))->setEditText(QStringLiteral("friends"));
    // Only the width has a minimum: a hint of 480 by 430 becomes 525 by 430.
    window.resize(window.sizeHint().expandedTo(QSize(525, 0)));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !window.grab().save(output + QStringLiteral("/brelltest.png")))
        return 1;

    BrellConfigWidget *widget = BrellConfigWidget::configure(&window, QString());
    widget->selectEvent(QStringLiteral("message"));
    // The widget is only the dialog's content; window() finds the top-level window to size and
    // grab.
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
    // A field gets keyboard focus only in the active window.
    QApplication::setActiveWindow(dialog);
    search->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(search, QStringLiteral("arrived"));
    // Filtering may come later than the keystrokes, so the first row's disappearance serves as the
    // sign that it has run.
    const bool filtered = QTest::qWaitFor([&] { return list->topLevelItem(0)->isHidden(); });
    if (!filtered || !dialog->grab().save(output + QStringLiteral("/search-events.png")))
        return 1;
    dialog->close();

    BrellSettingsWindow settings;
    settings.findChild<BrellConfigWidget *>()->selectEvent(QStringLiteral("message"));
    settings.resize(1000, 560);
    settings.show();
    if (!QTest::qWaitForWindowExposed(&settings)
        || !settings.grab().save(output + QStringLiteral("/brellsettings.png")))
        return 1;
    return 0;
}
