#include "window_fixture.h"

#include "highlevel/mainwindow/dock/button_start_stop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace window_test {

QTemporaryDir* WindowTest::folder_ = nullptr;
AppSettings* WindowTest::settings_ = nullptr;
MainWindow* WindowTest::window_ = nullptr;
first_start WindowTest::first_;

namespace {

// The window and its settings go before the application object does, at the
// end of the whole run.
class SharedWindowEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { WindowTest::dropShared(); }
};

::testing::Environment* const shared_window_environment =
    ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

// A window hidden with the pointer over it (a popup closed by a key) gets a
// leave from the window system on X11; the offscreen platform sends none, so
// the window and the widgets in it stay marked under the pointer. Qt takes
// that mark, when the window is next shown and a click lands outside it, for
// the pointer leaving it, and passes the leave to the widget the pointer is
// on: the row that opened the popup loses its hover. Each hidden window gets
// the leave here, innermost widget first, as the window system's arrives.
void leaveHiddenWindows()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            continue;
        QList<QWidget*> chain = top->findChildren<QWidget*>();
        chain.prepend(top);
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            if (!(*it)->testAttribute(Qt::WA_UnderMouse))
                continue;
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(*it, &leave);
        }
    }
}

} // namespace

ButtonStartStop* start_button(MainWindow& window)
{
    for (ButtonStartStop* button : window.toolsPage().findChildren<ButtonStartStop*>()) {
        if (button->isVisibleTo(&window.toolsPage()))
            return button;
    }
    return nullptr;
}

void WindowTest::SetUp()
{
    environment();
    if (folder_ == nullptr) {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        settings_ = new AppSettings(folder_->path(), std::make_shared<NoSecrets>());
        ZelvaroSet general = settings_->getZelvaroSet();
        general.enable_update_app = false;
        general.enable_update_dec = false;
        general.enable_demo_workspace = false;
        settings_->setZelvaroSet(general);
    }
    AppSettings::setGlobal(settings_);
}

void WindowTest::TearDown()
{
    if (window_ != nullptr) {
        // A file operation still reading a workspace keeps it open until it ends.
        EXPECT_TRUE(file_job_ended(*window_));
        while (window_->tabBar().tabCount() > 0)
            window_->tabBar().closeTabWithoutQuestion(0);
        // A closed workspace goes once its capture and scripts have ended:
        // the next test starts without one still going.
        EXPECT_TRUE(test_wait::until_serving_events([] { return window_->tabBar().closingCount() == 0; }));
        window_->setRestartOnClose(false);
        // A test that moved the focus with Tab leaves the shared window
        // drawing focus frames; the next one starts as a window used with the
        // mouse does.
        window_->setAttribute(Qt::WA_KeyboardFocusChange, false);
        // A popup the test closed with the pointer over it starts the next
        // test as the window system leaves it: not under the pointer.
        leaveHiddenWindows();
    }
}

MainWindow& WindowTest::window()
{
    if (window_ == nullptr) {
        window_ = new MainWindow;
        first_.size = window_->size();
        first_.themeField = settings_->getZelvaroSet().light_theme;
        first_.theme = Vel_widgets::Vel_color::instance()->getTheme();
        // The question about the dark theme is start-up's, after the first show.
        settings_->setDarkThemeAlreadyShown(true);
    }
    if (!window_->isVisible())
        window_->show();
    return *window_;
}

void WindowTest::destroyWindow()
{
    delete window_;
    window_ = nullptr;
}

void WindowTest::dropShared()
{
    destroyWindow();
    AppSettings::setGlobal(nullptr);
    delete settings_;
    settings_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

QVariant WindowTest::readConfig(const QString& key)
{
    QSettings file(folder_->path() + QStringLiteral("/config.ini"), QSettings::IniFormat);
    return file.value(key);
}

QString WindowTest::path(const QString& name)
{
    return folder_->path() + QLatin1Char('/') + name;
}

} // namespace window_test
