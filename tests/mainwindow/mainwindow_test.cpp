#include "highlevel/mainwindow/mainwindow.h"

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/secret_store.h"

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
