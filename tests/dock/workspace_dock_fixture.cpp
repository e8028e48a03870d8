/*
 * Keeps one dock alive across the test suites: the first suite builds it, and a global test
 * environment deletes it when the run ends. Around each test the global settings are swapped for
 * ones in a temporary folder. Afterwards the dock drops its workspace, is hidden and returns to
 * the light theme, so the next test starts from the same state.
 */
#include "workspace_dock_fixture.h"

#include "common/no_secrets.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_warningbutton.h"

#include <mutex>

namespace dock_test {

WorkspaceDock* WorkspaceDockTest::sharedDock_ = nullptr;

namespace {

// The dock goes at the end of the whole run, before the application.
class SharedDockEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { WorkspaceDockTest::dropSharedDock(); }
};

::testing::Environment* const shared_dock_environment =
    ::testing::AddGlobalTestEnvironment(new SharedDockEnvironment);

} // namespace

void WorkspaceDockTest::SetUpTestSuite()
{
    environment();
    // This runs once per suite using the fixture, so an existing dock is kept.
    if (!sharedDock_)
        sharedDock_ = new WorkspaceDock(nullptr);
}

void WorkspaceDockTest::dropSharedDock()
{
    delete sharedDock_;
    // Cleared so that a repeated run builds a new dock instead of using the deleted one.
    sharedDock_ = nullptr;
}

void WorkspaceDockTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    settings = std::make_unique<AppSettings>(folder.filePath(QStringLiteral("data")), std::make_shared<NoSecrets>());
    previousSettings = AppSettings::global();
    AppSettings::setGlobal(settings.get());
}

void WorkspaceDockTest::TearDown()
{
    tools().lockForServerMode(false);
    dock().workspaceChanged(dock().workspace(), nullptr);
    dock().hide();
    // Restyling every widget takes long: only after a theme change.
    if (Vel_widgets::Vel_color::instance()->getTheme() != Vel_widgets::Vel_color::light_theme) {
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        dock().themeChanged();
    }
    // Comes last, so that unbinding and restyling still see the test's settings.
    AppSettings::setGlobal(previousSettings);
}

void WorkspaceDockTest::show(Workspace* to)
{
    dock().workspaceChanged(dock().workspace(), to);
}

void WorkspaceDockTest::fillSamples(Workspace& ws, std::int64_t samples)
{
    trs::manager& transitions = ws.get_device()->get_trs_manager();
    for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel) {
        trs::channel_store_t store = transitions.get_channel_store(channel);
        // Held until the end of this pass, while the channel's transitions are changed.
        std::lock_guard<std::mutex> lock(*store.mutex);
        store.transitions->add(0, 0);
        store.transitions->set_end(samples, 0);
    }
}

Vel_widgets::Vel_warningbutton* WorkspaceDockTest::warning(const QString& text)
{
    for (auto* w : tools().findChildren<Vel_widgets::Vel_warningbutton*>()) {
        if (w->text() == text)
            return w;
    }
    ADD_FAILURE() << "no warning " << text.toStdString();
    // The failure is recorded but the test goes on, so callers must check for null.
    return nullptr;
}

} // namespace dock_test
