#include "canberraprobe.h"

#include <brellconfig_debug.h>
#include <categorymessages.h>
#include <brellconfigactionswidget.h>
#include <brellconfigelement.h>
#include <notificationgroups.h>
#include <notificationsettings.h>
#include <prefstore.h>
#include <soundservice.h>
#include <wavfile.h>
#include <xdgsandbox.h>

#include <canberra.h>
#include <dlfcn.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Properties = CanberraProbe::Properties;

using WavFile::rawSamples;
using WavFile::wav;

// The editor with its play button ready, as the user has it after ticking the sound.
struct Preview {
    Preview()
    {
        editor.findChild<QCheckBox *>(QStringLiteral("Sound_check"))->click();
    }

    void setText(const QString &text)
    {
        // The text goes into the requester's inner line edit, the place where a user would type
        // it.
        editor.findChild<ZUrlRequester *>(QStringLiteral("Sound_select"))->lineEdit()->setText(text);
    }

    // Clicks the play button and waits up to ten seconds for the sound thread, after which the
    // probe's records can be compared. QVERIFY returns from this helper only: after a failure here
    // the calling test runs on, already marked as failed.
    void play()
    {
        QToolButton *button = editor.findChild<QToolButton *>(QStringLiteral("Sound_play"));
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // The click returns at once; the sound thread has a while to hand the sound on.
        QVERIFY(SoundService::waitForIdle(10000));
    }

    // Has no parent and dies with the Preview, so a test can end the editor's life at a chosen
    // point by putting the Preview in a block.
    BrellConfigActionsWidget editor{nullptr};
};

// The whole warning expected when a play finds no file; the part after the colon is libcanberra's
// text for CA_ERROR_NOTFOUND.
const char *const NotFound = "Failed to play sound with canberra: File or data not found";

// QSKIP returns from the function it stands in, so this has to be a macro used directly in the
// test function; in a helper function it would only leave the helper.
#define REQUIRE_FRESH_CONTEXT()                                                                              \
    if (CanberraProbe::contextMadeBefore())                                                                  \
        QSKIP("Sees the process's first sound context: run it in a process of its own");

} // namespace

// Qt Test runs the slots in the order of their declaration. In a full run lookup() has therefore
// already made the process's sound context when the tests with REQUIRE_FRESH_CONTEXT() come up,
// and they skip. To check anything they have to be started by name in a process of their own, and
// applicationProperties() one data row at a time.
class TestSoundPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void lookup_data();
    void lookup();
    void realSound();
    void contextMadeOnceAndReused();
    void applicationProperties_data();
    void applicationProperties();
    void contextCreationFails();
    void propertiesFail();
    void warningsFollowLoggingRules();
    void playIsNotAnEdit();

private:
    QString outputFile() const;

    // Holds the ALSA configuration and the output file, so it has to last for the whole run, not
    // for one test.
    QTemporaryDir m_home;
    // The icon theme search path points here from initTestCase() on, so the folder has to stay
    // until the last test.
    QTemporaryDir m_iconTheme;
};

void TestSoundPreview::initTestCase()
{
    // ALSA reads its configuration on the first play: from then on, every
    // sound played lands, decoded, in one file of the test's own.
    QVERIFY(m_home.isValid());
    WavFile::routeAlsaToFile(m_home.path(), outputFile());

    // libcanberra unloads its ALSA driver when a context is destroyed, and the
    // driver's playback thread may still be running its last instructions then:
    // a race inside libcanberra that crashes a test now and then, since every
    // test destroys its editor right after the sound has ended. Keeping the
    // driver loaded for the whole run makes the unload a no-op.
    QVERIFY2(dlopen(CANBERRA_ALSA_DRIVER, RTLD_NOW | RTLD_NODELETE), dlerror());

    // A small icon theme of the test's own gives applicationProperties() a window icon that has a
    // theme name, whatever icons the machine has installed.
    QVERIFY(m_iconTheme.isValid());
    QDir root(m_iconTheme.path());
    // QImage::save() makes no folders, so the icon's folder has to be there before the image is
    // saved.
    QVERIFY(root.mkpath(QStringLiteral("brellpreview/16x16")));
    XdgSandbox::writeFile(root.filePath(QStringLiteral("brellpreview/index.theme")),
                          "[Icon Theme]\nName=brellpreview\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(root.filePath(QStringLiteral("brellpreview/16x16/brell-preview-app.png"))));
    QIcon::setThemeSearchPaths({m_iconTheme.path()});
    QIcon::setThemeName(QStringLiteral("brellpreview"));
}

// Runs before each test function and before each data row. Removing the last output makes an
// existing file proof that this test played something. The application's name, desktop file and
// icon are set back because applicationProperties() changes them for the whole process.
void TestSoundPreview::init()
{
    QFile::remove(outputFile());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brell Preview"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.brellpreview.desktop"));
    QGuiApplication::setWindowIcon(QIcon());
}

// The one place that names the output file: ALSA is told to write here, and the tests read, poll
// and remove the same path.
QString TestSoundPreview::outputFile() const
{
    return m_home.filePath(QStringLiteral("out.raw"));
}

void TestSoundPreview::lookup_data()
{
    // Where "tone.wav" lies ("home" is the user's data folder, "0" and "1"
    // the system's in priority order, "elsewhere" outside them all), what the
    // chooser shows, and which of the files is played; none: nothing found.
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("played");

    const QStringList everywhere{QStringLiteral("home"), QStringLiteral("0"), QStringLiteral("1"),
                                 QStringLiteral("elsewhere")};
    QTest::newRow("only in the lowest folder") << QStringList{QStringLiteral("1")} << QStringLiteral("tone.wav")
                                               << QStringLiteral("1");
    QTest::newRow("the user's folder first") << everywhere << QStringLiteral("tone.wav") << QStringLiteral("home");
    QTest::newRow("higher system folder first") << QStringList{QStringLiteral("0"), QStringLiteral("1")}
                                                << QStringLiteral("tone.wav") << QStringLiteral("0");
    QTest::newRow("relative path into a subfolder")
        << QStringList{QStringLiteral("1/sub")} << QStringLiteral("sub/tone.wav") << QStringLiteral("1/sub");
    QTest::newRow("non-ASCII folder name") << QStringList{QStringLiteral("1/Kl\u00e4nge")}
                                           << QStringLiteral("Kl\u00e4nge/tone.wav")
                                           << QStringLiteral("1/Kl\u00e4nge");
    // "@elsewhere" is a placeholder, because the sandbox's folder is not known until the row runs;
    // lookup() puts the real path in.
    QTest::newRow("absolute path") << everywhere << QStringLiteral("@elsewhere/tone.wav")
                                   << QStringLiteral("elsewhere");
    QTest::newRow("file URL") << everywhere << QStringLiteral("file://@elsewhere/tone.wav")
                              << QStringLiteral("elsewhere");
    QTest::newRow("absolute path to nothing") << everywhere << QStringLiteral("@elsewhere/none.wav") << QString();
    QTest::newRow("name found nowhere") << everywhere << QStringLiteral("none.wav") << QString();
    // A tone.wav lies in all the local folders here, so the row also shows that the last part of a
    // remote URL is not looked up among them.
    QTest::newRow("remote URL") << everywhere << QStringLiteral("https://example.org/tone.wav") << QString();
    QTest::newRow("empty text") << everywhere << QString() << QString();
}

void TestSoundPreview::lookup()
{
    QFETCH(QStringList, placed);
    QFETCH(QString, text);
    QFETCH(QString, played);

    XdgSandbox sandbox(2);
    const QString elsewhere = sandbox.root() + QStringLiteral("/elsewhere");
    auto folder = [&](const QString &where) -> QString {
        const QString top = where.section(QLatin1Char('/'), 0, 0);
        const QString sub = where.section(QLatin1Char('/'), 1);
        QString path = top == QLatin1String("elsewhere") ? elsewhere
            : top == QLatin1String("home")               ? sandbox.dataHome() + QStringLiteral("/sounds")
                                                         : sandbox.dataDir(top.toInt()) + QStringLiteral("/sounds");
        return sub.isEmpty() ? path : path + QLatin1Char('/') + sub;
    };
    // Each copy of the sound has samples of its own, so the output tells which one played.
    const QHash<QString, quint16> samples{{QStringLiteral("home"), 0x1111},
                                          {QStringLiteral("0"), 0x2222},
                                          {QStringLiteral("1"), 0x3333},
                                          {QStringLiteral("1/sub"), 0x4444},
                                          {QStringLiteral("1/Kl\u00e4nge"), 0x4545},
                                          {QStringLiteral("elsewhere"), 0x5555}};
    auto sample = [&samples](const QString &where) { return samples.value(where); };
    for (const QString &where : qAsConst(placed))
        XdgSandbox::writeFile(folder(where) + QStringLiteral("/tone.wav"), wav(sample(where)));

    CanberraProbe probe;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());
    {
        Preview preview;
        preview.setText(QString(text).replace(QLatin1String("@elsewhere"), elsewhere));
        preview.play();

        QCOMPARE(probe.plays.size(), 1);
        const CanberraProbe::PlayRequest request = probe.plays.first();
        const QString file = played.isEmpty() ? QString() : folder(played) + QStringLiteral("/tone.wav");
        QCOMPARE(request.properties, Properties({{"media.filename", QFile::encodeName(file)},
                                                 {"canberra.cache-control", "volatile"}}));
        QCOMPARE(request.id, 0u);
        // The player learns when the sound has ended.
        QVERIFY(request.hasCallback);
        QVERIFY(request.hasUserData);
        if (played.isEmpty()) {
            QCOMPARE(request.result, int(CA_ERROR_NOTFOUND));
            QCOMPARE(log.warnings(), QStringList{QString::fromLatin1(NotFound)});
            QVERIFY(!QFile::exists(outputFile()));
        } else {
            QCOMPARE(request.result, int(CA_SUCCESS));
            QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(sample(played)));
            QCOMPARE(log.warnings(), QStringList());
        }
    }
    QCOMPARE(log.messages().size(), log.warnings().size());
}

// Plays a real compressed sound from a subfolder of the lowest system folder, so decoding is
// covered along with the lookup. The exact samples are not known here, so the test settles for the
// amount of output.
void TestSoundPreview::realSound()
{
    XdgSandbox sandbox(2);
    const QString installed = QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga");
    // The sound has to be installed on the machine; without it the test fails rather than skips.
    QVERIFY(QFile::exists(installed));
    // QFile::copy() makes no folders, so the target's folder comes first.
    QDir().mkpath(sandbox.dataDir(1) + QStringLiteral("/sounds/freedesktop/stereo"));
    QVERIFY(QFile::copy(installed, sandbox.dataDir(1) + QStringLiteral("/sounds/freedesktop/stereo/bell.oga")));

    CanberraProbe probe;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());
    Preview preview;
    preview.setText(QStringLiteral("freedesktop/stereo/bell.oga"));
    preview.play();
    QCOMPARE(probe.plays.size(), 1);
    QCOMPARE(probe.plays.first().result, int(CA_SUCCESS));
    // Played off the GUI thread: a sound output that hangs never holds the dialog.
    QVERIFY(probe.plays.first().thread != QThread::currentThread());
    // The decoded bell lasts more than a tenth of a second at 44.1 kHz, 16-bit.
    QTRY_VERIFY(QFileInfo(outputFile()).size() > 8820);
    QCOMPARE(log.warnings(), QStringList());
}

// Follows the process's first context through three plays by two editors. Attempts, property
// changes and destroyed contexts are all counted, so a second context would show up even if the
// sound came out right.
void TestSoundPreview::contextMadeOnceAndReused()
{
    REQUIRE_FRESH_CONTEXT();
    XdgSandbox sandbox(2);
    XdgSandbox::writeFile(sandbox.dataHome() + QStringLiteral("/sounds/tone.wav"), wav(0x2345));
    CanberraProbe probe;
    {
        Preview preview;
        // Building the editor and ticking the sound must not make the context yet; it is made by
        // the first play.
        QVERIFY(probe.created.isEmpty());
        preview.setText(QStringLiteral("tone.wav"));
        preview.play();
        QCOMPARE(probe.created.size(), 1);
        QCOMPARE(probe.changedProperties.size(), 1);
        QCOMPARE(probe.changedProperties.first().first, probe.created.first());
        QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x2345));

        // The same tone is played again, so without removing the file the polling below would be
        // satisfied by the first play's output.
        QFile::remove(outputFile());
        preview.play();
        QCOMPARE(probe.createAttempts, 1);
        QCOMPARE(probe.changedProperties.size(), 1);
        QCOMPARE(probe.plays.size(), 2);
        QCOMPARE(probe.plays.at(0).context, probe.created.first());
        QCOMPARE(probe.plays.at(1).context, probe.created.first());
        QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x2345));
    }
    // One context for the process: it outlives the editor, and the next
    // editor's preview plays through it, without setting its properties again.
    QVERIFY(probe.destroyed.isEmpty());
    // Removed again for the same reason: the third play has to produce the samples itself.
    QFile::remove(outputFile());
    Preview another;
    another.setText(QStringLiteral("tone.wav"));
    another.play();
    QCOMPARE(probe.createAttempts, 1);
    QCOMPARE(probe.changedProperties.size(), 1);
    QCOMPARE(probe.plays.size(), 3);
    QCOMPARE(probe.plays.at(2).context, probe.created.first());
    QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x2345));
    QVERIFY(probe.destroyed.isEmpty());
}

// The expected id is the desktop file name without one trailing ".desktop", matched by case:
// "a.desktop.desktop" gives "a.desktop", while ".DESKTOP" stays. The icon name is expected to be
// empty when the window icon does not come from a theme.
void TestSoundPreview::applicationProperties_data()
{
    QTest::addColumn<QString>("desktopFileName");
    QTest::addColumn<bool>("themeIcon");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("iconName");

    QTest::newRow("desktop file name loses .desktop") << QStringLiteral("org.example.brellpreview.desktop")
                                                      << true << QByteArray("org.example.brellpreview")
                                                      << QByteArray("brell-preview-app");
    QTest::newRow("name without the suffix") << QStringLiteral("org.example.brellpreview") << true
                                             << QByteArray("org.example.brellpreview")
                                             << QByteArray("brell-preview-app");
    QTest::newRow("suffix in capitals stays") << QStringLiteral("org.example.brellpreview.DESKTOP") << false
                                              << QByteArray("org.example.brellpreview.DESKTOP") << QByteArray("");
    // Taking the suffix off leaves an empty id, the same as having no desktop file name at all.
    QTest::newRow("nothing but the suffix") << QStringLiteral(".desktop") << false << QByteArray("") << QByteArray("");
    QTest::newRow("suffix only once") << QStringLiteral("a.desktop.desktop") << false << QByteArray("a.desktop")
                                      << QByteArray("");
    QTest::newRow("no desktop file name") << QString() << false << QByteArray("") << QByteArray("");
}

// Checks the properties given to the new context. They are set when the first play makes the
// context, so the application's name, desktop file and icon have to be in place before play(). No
// sound is chosen, because the properties are set even if the play then finds no file.
void TestSoundPreview::applicationProperties()
{
    REQUIRE_FRESH_CONTEXT();
    QFETCH(QString, desktopFileName);
    QFETCH(bool, themeIcon);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, iconName);

    XdgSandbox sandbox;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brell Pr\u00fcfung"));
    QGuiApplication::setDesktopFileName(desktopFileName);
    if (themeIcon) {
        QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("brell-preview-app")));
    } else {
        // An icon made from a pixmap has no theme name, so the icon name is expected to be empty
        // although an icon is set.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::green);
        QGuiApplication::setWindowIcon(QIcon(pixmap));
    }

    CanberraProbe probe;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());
    Preview preview;
    preview.play();
    QCOMPARE(probe.changedProperties.size(), 1);
    QCOMPARE(probe.changedProperties.first().second,
             Properties({{"application.name", QByteArray("Brell Pr\xc3\xbc""fung")},
                         {"application.id", id},
                         {"application.icon_name", iconName}}));
    // The properties are real ones: libcanberra took them, and only the play failed.
    QCOMPARE(log.warnings(), QStringList{QString::fromLatin1(NotFound)});
}

// A failed creation must not be remembered: each click tries again and warns again, and nothing is
// played without a context. Once creation works, the same editor plays normally.
void TestSoundPreview::contextCreationFails()
{
    REQUIRE_FRESH_CONTEXT();
    XdgSandbox sandbox(2);
    XdgSandbox::writeFile(sandbox.dataHome() + QStringLiteral("/sounds/tone.wav"), wav(0x3456));
    CanberraProbe probe;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());
    {
        Preview preview;
        preview.setText(QStringLiteral("tone.wav"));
        // From here on the probe makes creating a context fail with this error, until the value is
        // set back to 0.
        probe.createFailure = CA_ERROR_OOM;

        preview.play();
        const QString failed = QStringLiteral("Failed to initialize canberra context for audio notification: ")
            + QString::fromUtf8(ca_strerror(CA_ERROR_OOM));
        QCOMPARE(log.warnings(), QStringList{failed});
        QVERIFY(probe.changedProperties.isEmpty());
        QVERIFY(probe.plays.isEmpty());

        preview.play();
        QCOMPARE(probe.createAttempts, 2);
        QCOMPARE(log.warnings(), QStringList({failed, failed}));
        QVERIFY(probe.plays.isEmpty());

        probe.createFailure = 0;
        preview.play();
        // Attempts count the two failures as well, while the list of created contexts holds only
        // the one that worked.
        QCOMPARE(probe.createAttempts, 3);
        QCOMPARE(probe.created.size(), 1);
        QCOMPARE(probe.changedProperties.size(), 1);
        QCOMPARE(probe.plays.size(), 1);
        QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x3456));
        QCOMPARE(log.warnings().size(), 2);
    }
    // The editor is destroyed by now, and the context made by its third play has to outlive it.
    QVERIFY(probe.destroyed.isEmpty());
    QCOMPARE(log.messages().size(), log.warnings().size());
}

// Failing to set the properties costs a warning but not the sound: the play goes ahead on the same
// context. The properties are not tried again on the next play, so the warning comes only once.
void TestSoundPreview::propertiesFail()
{
    REQUIRE_FRESH_CONTEXT();
    XdgSandbox sandbox(2);
    XdgSandbox::writeFile(sandbox.dataHome() + QStringLiteral("/sounds/tone.wav"), wav(0x4567));
    CanberraProbe probe;
    probe.changePropsFailure = CA_ERROR_NOTSUPPORTED;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());

    Preview preview;
    preview.setText(QStringLiteral("tone.wav"));
    preview.play();
    QCOMPARE(log.warnings(),
             QStringList{QStringLiteral("Failed to set application properties on canberra context for audio "
                                        "notification: ")
                         + QString::fromUtf8(ca_strerror(CA_ERROR_NOTSUPPORTED))});
    QCOMPARE(probe.plays.size(), 1);
    QCOMPARE(probe.plays.first().context, probe.created.first());
    QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x4567));

    QFile::remove(outputFile());
    preview.play();
    // The failed attempt is itself on the probe's list, so a size of 1 after two plays means that
    // the second play did not try again.
    QCOMPARE(probe.changedProperties.size(), 1);
    QCOMPARE(probe.plays.size(), 2);
    QCOMPARE(log.warnings().size(), 1);
    QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x4567));
}

// Goes through all three warnings with the category's warnings switched off: no context, no
// properties, no file. The last play, with the rule lifted, shows that the silence came from the
// rule.
void TestSoundPreview::warningsFollowLoggingRules()
{
    REQUIRE_FRESH_CONTEXT();
    XdgSandbox sandbox;
    CanberraProbe probe;
    CategoryMessages log(BRELLCONFIG_LOG().categoryName());
    Preview preview;

    // The rule is put together from the category's real name, so it keeps matching if the category
    // is renamed.
    QLoggingCategory::setFilterRules(QLatin1String(BRELLCONFIG_LOG().categoryName()) + QStringLiteral(".warning=false"));
    probe.createFailure = CA_ERROR_OOM;
    preview.play();
    probe.createFailure = 0;
    probe.changePropsFailure = CA_ERROR_NOTSUPPORTED;
    preview.play();
    // Lifted before the first check, because a failing QCOMPARE returns at once and would leave
    // the rule in force for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    // The first attempt failed and the second made the context, so only the second click got as
    // far as a play.
    QCOMPARE(probe.createAttempts, 2);
    QCOMPARE(probe.plays.size(), 1);
    QCOMPARE(probe.plays.first().result, int(CA_ERROR_NOTFOUND));
    QCOMPARE(log.warnings(), QStringList());

    // The context exists and its properties are not tried again, so the missing file is all that
    // is left to warn about.
    preview.play();
    QCOMPARE(log.warnings(), QStringList{QString::fromLatin1(NotFound)});
}

void TestSoundPreview::playIsNotAnEdit()
{
    XdgSandbox sandbox(2);
    XdgSandbox::writeFile(sandbox.dataHome() + QStringLiteral("/sounds/tone.wav"), wav(0x5678));
    const QString action = QStringLiteral("Sound|Popup");
    {
        Prefstore writer(NotificationFiles::settingsFileName(QStringLiteral("brelltest")));
        PrefstoreGroup group(&writer, NotificationGroups::eventGroupName(QStringLiteral("e")));
        group.writeEntry(QStringLiteral("Action"), action);
        group.writeEntry(QStringLiteral("Sound"), QStringLiteral("tone.wav"));
        QVERIFY(writer.flush());
    }
    Prefstore store(NotificationFiles::settingsFileName(QStringLiteral("brelltest")));
    BrellConfigElement element(NotificationGroups::eventGroupName(QStringLiteral("e")), &store);

    CanberraProbe probe;
    BrellConfigActionsWidget editor(nullptr);
    editor.setConfigElement(&element);
    QSignalSpy spy(&editor, SIGNAL(changed()));
    const QList<QWidget *> controls = editor.findChildren<QWidget *>();
    auto state = [&controls] {
        QStringList state;
        for (const QWidget *control : controls) {
            state.append(control->objectName() + QLatin1Char(control->isEnabled() ? '+' : '-'));
            if (auto *check = qobject_cast<const QCheckBox *>(control))
                state.append(QLatin1String(check->isChecked() ? "checked" : "unchecked"));
            if (auto *requester = qobject_cast<const ZUrlRequester *>(control))
                state.append(requester->text());
        }
        return state;
    };
    const QStringList before = state();

    QTest::mouseClick(editor.findChild<QToolButton *>(QStringLiteral("Sound_play")), Qt::LeftButton);
    QVERIFY(SoundService::waitForIdle(10000));
    QCOMPARE(probe.plays.size(), 1);
    QTRY_COMPARE(XdgSandbox::readFile(outputFile()), rawSamples(0x5678));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(state(), before);
    // The element's cache stays empty: every key still reads what the file holds.
    element.save();
    QStringList keys
        = PrefstoreGroup(&store, NotificationGroups::eventGroupName(QStringLiteral("e"))).keyList();
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("Action"), QStringLiteral("Sound")}));
    QCOMPARE(element.readEntry(QStringLiteral("Action")), action);
}

QTEST_MAIN(TestSoundPreview)
#include "tst_soundpreview.moc"
