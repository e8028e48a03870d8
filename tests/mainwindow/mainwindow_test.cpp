#include "highlevel/mainwindow/mainwindow.h"
#include "dock_helpers.h"
#include "window_fixture.h"

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/secret_store.h"
#include "common/wait_serving_events.h"
#include "vel_widgets/theme/vel_color.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These tests build windows of their own. The program's shared window
        // goes first, as in the application there is one window at a time:
        // the devices monitor calls back one window, and the end of a second
        // one would leave it calling back none.
        window_test::WindowTest::dropShared();
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
    }
    void TearDown() override { AppSettings::setGlobal(nullptr); }

    QVariant readConfig(const QString& key) const
    {
        QSettings file(folder.path() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        return file.value(key);
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
};

// The files the window was asked to open, as it logs them.
QStringList& openRequests()
{
    static QStringList requests;
    return requests;
}

void recordOpenRequests(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.startsWith(QLatin1String("MainWindow::onOpen(QString) ")))
        openRequests() << text.mid(28);
}

} // namespace

TEST_F(MainWindowTest, NormalCloseClearsTheCrashFlagAndSavesTheSettings)
{
    settings->setCrashFlag();
    auto window = std::make_unique<MainWindow>();
    EXPECT_EQ(window->windowTitle(), AppVersion::title());
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
    EXPECT_FALSE(settings->getWindowSet().geometry.isEmpty());
    EXPECT_FALSE(readConfig(QStringLiteral("ZELVAROWINDOW/geometry")).toByteArray().isEmpty());
}

TEST_F(MainWindowTest, DestroyedWindowSavesTheSettingsAndKeepsTheCrashFlag)
{
    // What happens when an exception ended the event loop: the window is
    // destroyed without being closed.
    settings->setCrashFlag();
    {
        MainWindow window;
        window.show();
        ZelvaroSet general = settings->getZelvaroSet();
        general.light_theme = 1;
        settings->setZelvaroSet(general);
    }
    EXPECT_EQ(readConfig(QStringLiteral("ZELVAROSET/light_theme")).toInt(), 1);
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
}

TEST_F(MainWindowTest, HandedOverArgumentsOpenTheirSecondEntry)
{
    MainWindow window;
    openRequests().clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordOpenRequests);
    window.anotherInstanceArguments({QStringLiteral("/usr/bin/zelvaro")});
    window.anotherInstanceArguments({QStringLiteral("/usr/bin/zelvaro"), QStringLiteral("/data/a.orbel"),
                                     QStringLiteral("/data/b.orbel")});
    qInstallMessageHandler(previous);
    EXPECT_EQ(openRequests(), QStringList{QStringLiteral("\"/data/a.orbel\"")});
}

// The panels are built in the stored theme: a window made while another theme
// is current shows the stored one everywhere, without a theme change.
TEST_F(MainWindowTest, PanelsAreBuiltInTheStoredTheme)
{
    using Vel_widgets::Vel_color;
    // Each theme set here restyles every window alive: a window shared by
    // earlier tests would be restyled four times for nothing (seconds each
    // under the sanitizers), more than the next test using it takes to
    // build it anew.
    window_test::WindowTest::dropShared();
    AppSettings::setGlobal(settings.get());
    for (const int stored : {Vel_color::light_theme, Vel_color::dark_theme}) {
        SCOPED_TRACE(stored);
        settings->setDarkThemeAlreadyShown(true);
        ZelvaroSet general = settings->getZelvaroSet();
        general.light_theme = stored;
        settings->setZelvaroSet(general);
        Vel_color::instance()->setTheme(1 - stored);

        MainWindow window;
        window.resize(1024, 800);
        window.show();
        // The picture once the dock's sections have finished opening.
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return window.isVisible() && sections_settled(window.toolsPage()); }));
        const QImage image = window.grab().toImage();
        const QColor background = Vel_color::getColor(0);
        // The empty foot of the dock's tools column.
        const QWidget& dock = window.workspaceDock();
        EXPECT_EQ(image.pixelColor(dock.mapTo(&window, QPoint(dock.width() / 2, dock.height() - 4))).name(),
                  background.name());
        EXPECT_EQ(Vel_color::instance()->getTheme(), stored);
        // The window as built in each theme, for the eye (the other render
        // tests switch the theme of a window already built).
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
            const char* suffix = stored == Vel_color::light_theme ? "light" : "dark";
            image.save(QString::fromLocal8Bit(out) + QStringLiteral("/mainwindow_built_%1.png").arg(QLatin1String(suffix)));
        }
    }
}
