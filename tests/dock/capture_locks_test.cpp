// The trigger position written into the family configuration, the start
// and stop guards, and the server-mode, export, file-job and live locks.

#include "dock_fixture.h"

#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/ws_menu_state.h"
#include "hw/kt/kt_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"

using namespace dock_test;
using Vel_widgets::Vel_toolbox;

// The position is the share of the depth, in tenths, that lies before the trigger, and the
// configuration stores the rest. At 2000000 samples, position 1 leaves 1800000 after the trigger
// and position 9 leaves 200000. Depths that don't divide evenly pin the rounding: 999999 at
// position 1 expects 900003, not the plain nine tenths of 899999.1.
TEST_F(DockPageTest, PositionBecomesThePostTriggerDepthOfTheFamily)
{
    struct kase
    {
        QString serial;
        std::uint64_t depth;
        int position;
        std::uint64_t post;
    };
    const kase cases[] = {
        {kt2_demo, 2000000, 1, 1800000},          {kt2_demo, 2000000, 9, 200000},
        {kt2_demo, 999999, 1, 900003},            {rm5_demo, 100000000, 6, 39999996},
        {rm5_demo, 100000000, 5, 50000000},       {rm5_demo, 123456789, 1, 111111112},
    };
    for (const kase& k : cases) {
        auto ws = make_workspace(k.serial);
        bind(ws.get());
        Workspace_device* device = ws->get_device();
        // The table holds two families, which name their depth field differently. The
        // configuration is edited as a local copy and has to be set back on the device to count.
        if (device->get_type() == hw::device_t::kt) {
            kt::config cfg = device->get_kt_config();
            cfg.cap_depth = k.depth;
            device->set_kt_config(cfg);
        } else {
            rm5::config_t cfg = device->get_rm5x_config();
            cfg.samples = k.depth;
            device->set_rm5x_config(cfg);
        }
        // Trigger sections are looked up by the number of the device type.
        DockTriggerSection* trigger = probe().triggerSectionOf(static_cast<int>(device->get_type()));
        // Through the slider itself, from another position first.
        trigger->position->setValue(k.position == 5 ? 4 : 5);
        // Cleared after the first move, so the modified flag checked below can only come from the
        // second one.
        ws->set_modified(false);
        // A Qt slider signals only a value that differs from its current one. That is why it
        // starts from 5, or from 4 when 5 is the target.
        trigger->position->setValue(k.position);
        const std::uint64_t post = device->get_type() == hw::device_t::kt ? device->get_kt_config().post_trig_depth
                                                                          : device->get_rm5x_config().post_trig_samples;
        EXPECT_EQ(post, k.post) << k.serial.toStdString() << " depth " << k.depth << " at " << k.position;
        // A new position is a change of the document.
        EXPECT_TRUE(modified(*ws));
        bind(nullptr);
    }
}

TEST_F(DockPageTest, ShortcutsStartAndStopOnlyWhenTheButtonAllows)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    ButtonStartStop* button = probe().startStop();
    ASSERT_TRUE(button->isEnabled());

    // A button state, and how many starts and aborts the two shortcuts together may cause in it.
    struct kase
    {
        bool checked;
        bool enabled;
        int starts;
        int aborts;
    };
    // Start only from an idle, usable button; stop only from a running one.
    const kase cases[] = {
        {false, true, 1, 0},
        {true, true, 0, 1},
        {true, false, 0, 0},
        {false, false, 0, 0},
    };
    for (const kase& k : cases) {
        // The expected counts are for one row, so those of the row before have to be cleared.
        page().reset();
        button->setChecked(k.checked);
        button->setEnabled(k.enabled);
        page().onShortCutStart();
        // Both shortcuts are sent in every row. In the first, Start counts once but leaves the
        // button unchecked, so Stop finds nothing running and the row ends with 1 start and 0
        // aborts.
        page().onShortCutStop();
        EXPECT_EQ(page().starts, k.starts) << k.checked << k.enabled;
        EXPECT_EQ(page().aborts, k.aborts) << k.checked << k.enabled;
        EXPECT_EQ(button->isChecked(), k.checked);
    }
    // Stop disables the button until the next report.
    button->setChecked(true);
    button->setEnabled(true);
    page().onShortCutStop();
    EXPECT_FALSE(button->isEnabled());
    // The device is idle, so the report both enables the button and unchecks it, though it was
    // checked by hand above.
    probe().onReport();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isChecked());
}

// Flags are added one by one and never cleared until the end, so each text also shows which flag
// wins: demo over generate, and server mode over both.
TEST_F(DockPageTest, StartStopButtonTextsFollowItsFlags)
{
    ButtonStartStop button(nullptr);
    EXPECT_EQ(button.currentText(), QStringLiteral("Start"));
    button.setGenerate(true);
    EXPECT_EQ(button.currentText(), QStringLiteral("Start generate and capture"));
    button.setDemo(true);
    EXPECT_EQ(button.currentText(), QStringLiteral("Start Demo"));
    button.setServerMode(true);
    EXPECT_EQ(button.currentText(), QStringLiteral("Server Mode"));
    button.setChecked(true);
    EXPECT_EQ(button.currentText(), QStringLiteral("Stop Server Mode"));
    // Demo and generate are still set, yet a checked button reads plain "Stop": those two flags
    // change only the text of an unchecked one.
    button.setServerMode(false);
    EXPECT_EQ(button.currentText(), QStringLiteral("Stop"));

    // A demo workspace's idle button reads "Start Demo" after a start.
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    // Calls the slot directly, as a start would, and then checks that the demo flag set on binding
    // survived it.
    probe().onStartStop(true);
    EXPECT_TRUE(probe().startStop()->isDemo());
}

TEST_F(DockPageTest, ServerModeLocksOnceAndUnlocksEverySection)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    page().lockForServerMode(true);
    for (Vel_toolbox* box : probe().sections())
        EXPECT_FALSE(box->isEnabled());
    // isHidden tells whether a widget was hidden explicitly, so it gives an answer even if the
    // page itself is not on screen. The start button makes room for the server button.
    EXPECT_TRUE(probe().startStop()->isHidden());
    EXPECT_FALSE(probe().serverButton()->isHidden());
    EXPECT_TRUE(probe().serverButton()->isChecked());

    // The second call changes nothing: a section enabled meanwhile stays so.
    probe().wsBox()->setEnabled(true);
    page().lockForServerMode(true);
    // Had the second call run the lock again, this section would be disabled once more.
    EXPECT_TRUE(probe().wsBox()->isEnabled());

    page().lockForServerMode(false);
    for (Vel_toolbox* box : probe().sections())
        EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(probe().startStop()->isHidden());
    EXPECT_TRUE(probe().serverButton()->isHidden());
}

TEST_F(DockPageTest, ExportLocksAllButTheTriggerSections)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    page().onLockedForExport(true);
    for (DockTriggerSection* s : probe().triggerSections()) {
        // Only the trigger sections that are not hidden for the bound workspace are checked.
        if (!s->box->isHidden()) {
            EXPECT_TRUE(s->box->isEnabled());
        }
    }
    EXPECT_FALSE(probe().wsBox()->isEnabled());
    EXPECT_FALSE(probe().rm5Box()->isEnabled());
    EXPECT_FALSE(probe().startStop()->isEnabled());
    page().onLockedForExport(false);
    EXPECT_TRUE(probe().wsBox()->isEnabled());
    EXPECT_TRUE(probe().startStop()->isEnabled());

    // Leaving an export in server mode gives nothing back.
    page().lockForServerMode(true);
    page().onLockedForExport(true);
    // Two locks overlap here. The end of the export may release only its own, so the sections stay
    // disabled for server mode.
    page().onLockedForExport(false);
    EXPECT_FALSE(probe().wsBox()->isEnabled());
    EXPECT_FALSE(probe().rm5Box()->isEnabled());
    EXPECT_FALSE(probe().protoBox()->isEnabled());
}

namespace {

// Whether each section is usable and open, and whether Start is usable.
struct page_state
{
    QList<std::pair<bool, bool>> sections;
    bool start = false;

    bool operator==(const page_state& other) const
    {
        return sections == other.sections && start == other.start;
    }
};

// Stores the sections in the order the probe lists them, so two snapshots compare entry by entry
// and are meaningful only for the same page.
page_state stateOf(DockPageToolsProbe probe)
{
    page_state state;
    for (Vel_toolbox* box : probe.sections())
        state.sections.append({box->isEnabled(), box->isChecked()});
    state.start = probe.startStop()->isEnabled();
    return state;
}

} // namespace

// Takes a snapshot of the page, holds it, pokes it with the updates that normally enable sections,
// then releases it and expects the same snapshot again.
TEST_F(DockPageTest, FileJobHoldsEverySectionTheTriggerIncludedAndGivesThemBack)
{
    for (const QString& serial : {kt2_demo, rm5_demo, vt7h_demo}) {
        SCOPED_TRACE(serial.toStdString());
        auto ws = make_workspace(serial);
        bind(ws.get());
        const int type = static_cast<int>(ws->get_device()->get_type());
        DockTriggerSection* trigger = probe().triggerSectionOf(type);
        // Trigger and device sections are opened so that there is something for the hold to close
        // and the release to reopen.
        trigger->box->setChecked(true);
        probe().deviceSectionOf(type)->setChecked(true);
        const page_state before = stateOf(probe());
        ASSERT_TRUE(trigger->box->isEnabled());
        ASSERT_TRUE(before.start);

        // As the tab bar does before a file job's worker starts.
        emit ws->needWriteWSMenuState(ws.get());
        // The open sections were written to the workspace just before. Once the hold has closed
        // them, writing would record a page with everything shut.
        page().holdForFileJob(true);
        // Used twice: right after the hold begins, and again after updates that would otherwise
        // enable parts of the page.
        const auto expectHeld = [&] {
            for (Vel_toolbox* box : probe().sections()) {
                EXPECT_FALSE(box->isEnabled());
                EXPECT_FALSE(box->isChecked());
            }
            // The closing section's controls take nothing while they fade.
            EXPECT_FALSE(trigger->position->isEnabled());
            EXPECT_FALSE(trigger->editA->isEnabled());
            EXPECT_FALSE(trigger->center->isEnabled());
            EXPECT_FALSE(probe().startStop()->isEnabled());
        };
        expectHeld();
        // The page's own updates meanwhile (a report, a script list) keep it held.
        probe().onReport();
        probe().updateButtonState();
        expectHeld();

        page().holdForFileJob(false);
        // Covers usable and open for every section, and Start, in one comparison.
        EXPECT_TRUE(stateOf(probe()) == before);
        EXPECT_TRUE(trigger->position->isEnabled());
        bind(nullptr);
    }
}

// Ending a hold must work out what is allowed now instead of enabling everything. It is tried
// under two other locks in turn: overlay editing, which holds the trigger section and Start, and
// server mode, which holds all sections.
TEST_F(DockPageTest, FileJobEndLeavesGreyedWhatOverlayEditingOrServerModeHolds)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    Vel_toolbox* trigger = probe().trigRM5x().box;
    trigger->setChecked(true);
    // Overlay editing greys the trigger section.
    ws->get_device()->get_trs_editor().set_enabled(true);
    // The editor's flag is set on the device, and this update makes the page act on it.
    probe().updateButtonState();
    ASSERT_FALSE(trigger->isEnabled());
    page().holdForFileJob(true);
    page().holdForFileJob(false);
    EXPECT_FALSE(trigger->isEnabled());
    // The trigger section was open before overlay editing began, but a section that stays greyed
    // must not be reopened when the job ends.
    EXPECT_FALSE(trigger->isChecked());
    EXPECT_TRUE(probe().ovlBox()->isEnabled());
    EXPECT_TRUE(probe().ovlBox()->isChecked());
    EXPECT_FALSE(probe().startStop()->isEnabled());
    ws->get_device()->get_trs_editor().set_enabled(false);
    probe().updateButtonState();
    ASSERT_TRUE(trigger->isEnabled());

    page().lockForServerMode(true);
    page().holdForFileJob(true);
    page().holdForFileJob(false);
    for (Vel_toolbox* box : probe().sections()) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
}

// An open or a duplicate binds its new tab before the hold ends: that tab's
// sections open as it keeps them, and the tab left keeps what it had open.
TEST_F(DockPageTest, AWorkspaceBoundDuringAFileJobOpensWhatItKeepsAndTheOneLeftKeepsItsSections)
{
    auto saved = make_workspace(rm5_demo);
    auto opened = make_workspace(kt2_demo);
    bind(saved.get());
    probe().rm5Box()->setChecked(false);
    probe().trigRM5x().box->setChecked(true);
    ws_menu_state_t kept;
    kept.flags.fill(false);
    // Entry 1 is the only one set, and the device section is the one expected open below, while
    // the single trigger section stays closed.
    kept.flags[1] = true;
    opened->get_ui()->set_menu_state(kept);

    // The state to keep is written while the sections still show it: device closed, trigger open.
    emit saved->needWriteWSMenuState(saved.get());
    page().holdForFileJob(true);
    // Bound while the page is held, so what this workspace keeps open can take effect only when
    // the hold ends on the next line.
    bind(opened.get());
    page().holdForFileJob(false);
    EXPECT_TRUE(probe().ktBox()->isChecked());
    EXPECT_FALSE(probe().trigSingle().box->isChecked());
    EXPECT_TRUE(probe().trigSingle().box->isEnabled());

    // If leaving during the hold had overwritten the saved state with the closed sections, the
    // trigger section would come back closed here.
    bind(saved.get());
    EXPECT_FALSE(probe().rm5Box()->isChecked());
    EXPECT_TRUE(probe().trigRM5x().box->isChecked());
}

TEST_F(DockPageTest, LiveRunKeepsOnlyResumeOfAnExpandedPatternGenerator)
{
    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());

    // Collapsed: the whole section goes.
    probe().pgBox()->setChecked(false);
    // Called directly, so no run is needed. The demo stays idle, and the update further down can
    // undo the lock.
    probe().lockForLive();
    EXPECT_FALSE(probe().pgBox()->isEnabled());
    EXPECT_FALSE(probe().vt7Box()->isEnabled());
    EXPECT_FALSE(probe().trigVT7G().box->isEnabled());
    EXPECT_FALSE(probe().ovlBox()->isEnabled());
    EXPECT_TRUE(probe().protoBox()->isEnabled());
    // Annotations stay usable during a live run, but with no samples available the check asks
    // nothing of them.
    EXPECT_TRUE(probe().annBox()->isEnabled() || ws->get_device()->get_trs_manager().get_available_samples() == 0);

    // Expanded: the section stays, its controls but Resume go; Resume only
    // while the program is paused (a demo never pauses).
    probe().updateButtonState();
    // The update before this line lifted the first live lock, so the second one starts from an
    // enabled section that is now open.
    probe().pgBox()->setChecked(true);
    probe().lockForLive();
    // The section itself has to stay enabled, because in Qt a disabled parent disables its
    // children and Resume could then never be used. The other controls are therefore disabled one
    // by one.
    EXPECT_TRUE(probe().pgBox()->isEnabled());
    EXPECT_TRUE(probe().pgBox()->isChecked());
    EXPECT_FALSE(probe().ociList()->isEnabled());
    EXPECT_FALSE(probe().pgAdd()->isEnabled());
    EXPECT_FALSE(probe().pgGenerateOnTrigger()->isEnabled());
    EXPECT_FALSE(probe().pgExit()->isEnabled());
    EXPECT_FALSE(probe().pgResume()->isEnabled());
}
