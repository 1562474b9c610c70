/*
 * Checks which icon theme ensureIconTheme() settles on for a given platform theme and list of
 * preferences. Each row gets its own sandbox holding two minimal themes, sets Qt's global theme
 * name and search path, and then compares both the returned name and the one QIcon reports.
 */
#include "xdgsandbox.h"

#include <icontheme.h>

#include <QIcon>
#include <QtTest>

class TestIconTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fallback_data();
    void fallback();
};

void TestIconTheme::fallback_data()
{
    QTest::addColumn<QString>("platformTheme");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("expected");

    const QStringList preferred = {QStringLiteral("missing"), QStringLiteral("second"), QStringLiteral("third")};
    QTest::newRow("no theme: first installed") << QString() << preferred << QStringLiteral("second");
    QTest::newRow("bare hicolor: first installed") << QStringLiteral("hicolor") << preferred << QStringLiteral("second");
    QTest::newRow("desktop's own theme stays") << QStringLiteral("desk") << preferred << QStringLiteral("desk");
    // An empty expectation means that the platform's theme name stays as it was.
    QTest::newRow("none installed") << QString() << QStringList{QStringLiteral("missing")} << QString();
}

void TestIconTheme::fallback()
{
    QFETCH(QString, platformTheme);
    QFETCH(QStringList, preferred);
    QFETCH(QString, expected);

    XdgSandbox sandbox;
    // "third" is in a lower-priority folder than "second": the order of the
    // preferences decides, not the folders'.
    XdgSandbox::writeFile(sandbox.dataDir(1) + QStringLiteral("/icons/second/index.theme"),
                          "[Icon Theme]\nName=second\nDirectories=\n");
    XdgSandbox::writeFile(sandbox.dataDir(0) + QStringLiteral("/icons/third/index.theme"),
                          "[Icon Theme]\nName=third\nDirectories=\n");
    // Qt's theme state is global and outlives a row, so path and name are both set anew before the
    // call.
    QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
    QIcon::setThemeName(platformTheme);

    QCOMPARE(ensureIconTheme(preferred), expected.isEmpty() ? platformTheme : expected);
    QCOMPARE(QIcon::themeName(), expected.isEmpty() ? platformTheme : expected);
    // The search path began with the resource folder alone, so the folder holding "second" must
    // have been added by ensureIconTheme().
    if (expected == QLatin1String("second"))
        QVERIFY(QIcon::themeSearchPaths().contains(sandbox.dataDir(1) + QStringLiteral("/icons")));
}

QTEST_MAIN(TestIconTheme)
#include "tst_icontheme.moc"
