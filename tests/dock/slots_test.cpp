// The overlay tools, the data-view buttons and the pattern generator's
// "Generate on trigger".

#include "dock_fixture.h"

#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"

#include <QSignalSpy>

using namespace dock_test;

// The same handlers are called before and after reset_editors(), which is what makes them take
// effect: onGenEdit() first leaves tool_none, later selects tool_edit.
TEST_F(DockPageTest, OverlayToolsToggleAndSwitch)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    Overlay_manager& editor = ws->get_device()->get_trs_editor();

    // Not editing: the tools change nothing and undo/redo stay off.
    probe().onGenEdit();
    EXPECT_EQ(editor.get_tool(), Overlay_manager::tool_none);
    page().onRefreshOverlay();
    EXPECT_FALSE(probe().ovlUndo()->isEnabled());
    EXPECT_FALSE(probe().ovlRedo()->isEnabled());

    editor.reset_editors();
    // Checked by hand beforehand, so that finding it unchecked afterwards is the handler's doing.
    probe().ovlEdit()->setChecked(true);
    probe().onGenEdit();
    EXPECT_EQ(editor.get_tool(), Overlay_manager::tool_edit);
    EXPECT_FALSE(probe().ovlEdit()->isChecked());
    // Calling the handler of the active tool again drops back to tool_none.
    probe().onGenEdit();
    EXPECT_EQ(editor.get_tool(), Overlay_manager::tool_none);

    // Edit is active when move is asked for, so this covers a direct switch without passing
    // through tool_none.
    probe().onGenEdit();
    probe().ovlDraw()->setChecked(true);
    probe().onGenMove();
    EXPECT_EQ(editor.get_tool(), Overlay_manager::tool_move);
    EXPECT_FALSE(probe().ovlDraw()->isChecked());

    // Undo with an empty history: nothing happens, nothing is told.
    QSignalSpy changed(ws.get(), QOverload<bool>::of(&Workspace::signalChanged));
    page().onGenUndo();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(probe().ovlUndo()->isEnabled());
    // Ends the edition while the workspace that owns the editor still exists.
    editor.stopEdition(true);
}

TEST_F(DockPageTest, ViewButtonsToggleTheirPage)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    Workspace_UI* ui = ws->get_ui();
    // Starts from no page at all, so that the first call has to show one instead of hiding it.
    ui->setSplitter(ws_splitter_page_t::none);

    probe().showHidePV(true);
    EXPECT_EQ(ui->get_splitter_page(), ws_splitter_page_t::packet);
    EXPECT_TRUE(probe().viewPacket()->isChecked());
    probe().showHideHV(true);
    EXPECT_EQ(ui->get_splitter_page(), ws_splitter_page_t::hex);
    EXPECT_TRUE(probe().viewHex()->isChecked());
    EXPECT_FALSE(probe().viewPacket()->isChecked());
    // Hex is showing here, so the first call switches to packet and only the second one closes it.
    probe().showHidePV(true);
    probe().showHidePV(true); // "PacketView" while shown: no view
    EXPECT_EQ(ui->get_splitter_page(), ws_splitter_page_t::none);
    EXPECT_FALSE(probe().viewPacket()->isChecked());

    bind(nullptr);
    EXPECT_FALSE(probe().annShowHide()->isChecked());
}

// One checkbox stands for a flag stored in each group, so every group is checked after each
// toggle.
TEST_F(DockPageTest, GenerateOnTriggerReachesEveryGroupEntry)
{
    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    Workspace_device* device = ws->get_device();
    // With a single group the loop below could not tell "every entry" from "the first entry".
    ASSERT_GT(device->get_vt7g_config().groups.size(), 1u);
    for (bool on : {false, true}) {
        // Cleared before each round, so the flag seen at its end comes from this round's toggles.
        ws->set_modified(false);
        // A checkbox signals only a change of state. Going through the opposite value first
        // guarantees a change to the wanted one, whatever the box held before.
        probe().pgGenerateOnTrigger()->setChecked(!on);
        probe().pgGenerateOnTrigger()->setChecked(on);
        for (const vt7g::group_t& group : device->get_vt7g_config().groups)
            EXPECT_EQ(group.oci_start_on_trigger, on);
        EXPECT_TRUE(modified(*ws));
    }

    // Another family: nothing is asked of a VT7G configuration.
    auto kt = make_workspace(kt2_demo);
    bind(kt.get());
    // The slot is called directly, so the KT workspace staying unmodified does not depend on the
    // checkbox changing.
    probe().onStartOCIOnTrigger(true);
    EXPECT_FALSE(modified(*kt));
}
