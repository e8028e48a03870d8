// The workspace dock drawn with a VT7H workspace of three probe sets, in
// each theme. With ZELVARO_RENDER_DIR set the
// pictures are written there to be looked at.

#include "workspace_dock_fixture.h"

#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

using namespace dock_test;

namespace {

// The workspace is local to this function, so the dock is bound to it, drawn and unbound again
// within one call.
void renderDock(WorkspaceDock& dock, DockPageTools& tools, int theme, const char* name)
{
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    auto ws = make_workspace(vt7h_demo);
    vt7g::config cfg = ws->get_device()->get_vt7g_config();
    // Takes just the groups of a three-group config; the demo's other device settings stay.
    cfg.groups = vt7g::config(3).groups;
    ws->get_device()->set_vt7g_config(cfg);
    ws_menu_state_t state;
    state.flags.fill(false);
    state.flags[4] = true;
    state.index = 3;
    ws->get_ui()->set_menu_state(state);

    dock.workspaceChanged(nullptr, ws.get());
    // Done after binding, so the restyling also reaches what the dock built for this workspace.
    if (Vel_widgets::Vel_color::instance()->getTheme() != theme) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        dock.themeChanged();
    }
    dock.resize(250, 700);
    dock.show();
    const QImage picture = grabPage(tools);
    ASSERT_FALSE(picture.isNull());
    // A background pixel near the corner shows that the theme reached the page, even when no
    // picture is saved.
    EXPECT_EQ(picture.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb());
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QStringLiteral("%1/workspace_dock_vt7h_%2.png").arg(folder, QLatin1String(name))));
    }
    // The dock must let go of the workspace before it is destroyed on return.
    dock.workspaceChanged(ws.get(), nullptr);
}

} // namespace

TEST_F(WorkspaceDockTest, RendersInTheLightTheme)
{
    renderDock(dock(), tools(), Vel_widgets::Vel_color::light_theme, "light");
}

TEST_F(WorkspaceDockTest, RendersInTheDarkTheme)
{
    renderDock(dock(), tools(), Vel_widgets::Vel_color::dark_theme, "dark");
}
