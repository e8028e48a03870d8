// A user's way through the page with demo workspaces (no demo dialog is
// installed): set a trigger in the editor, start a long capture with Start
// and stop it with Stop, and switch workspaces back and forth.

#include "dock_fixture.h"

#include "common/script_gate.h"
#include "common/settings_scope.h"
#include "common/wait_serving_events.h"
#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/kt/kt_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QStackedWidget>
#include <QTest>

using namespace dock_test;

namespace {

// What the page showed at each status report of a run.
struct run_record
{
    bool sawRunning = false;
    bool sawLocked = false;
};

// The workspace reports no run (ready, demo, offline or error).
bool idle(const Workspace& ws)
{
    const unsigned code = ws.get_status()->status_code();
    return code < Workspace_Status::generating || code > Workspace_Status::aborting;
}

} // namespace

TEST_F(DockPageTest, KtTriggerSetInTheEditorThenCapturedWithStart)
{
    test_settings::settings_scope scope;
    script_gate gate;
    auto ws = make_workspace(kt2_demo);
    ws_menu_state_t state;
    state.flags.fill(false);
    state.flags[1] = true;
    state.flags[4] = true;
    state.index = 5;
    ws->get_ui()->set_menu_state(state);
    // Binding shows the position the configuration holds: half the capture.
    kt::config half = ws->get_device()->get_kt_config();
    half.post_trig_depth = half.cap_depth / 2;
    ws->get_device()->set_kt_config(half);
    bind(ws.get());
    grabPage(page());
    EXPECT_TRUE(probe().ktBox()->isVisible());
    EXPECT_TRUE(probe().trigSingle().box->isVisible());

    // "Edit trigger": Edge, CH1, Rising, OK.
    DockTriggerSection& trigger = probe().trigSingle();
    QTest::mouseClick(trigger.editA, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return trigger.bubbleA->isVisible(); }));
    VarnetWidget* editor = trigger.editorA;
    QTest::mouseClick(editor->modeList()->getItem(1).lock().get(), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 1);
    PageVarnetEdge* edge = editor->edgePage();
    edge->channelBox()->setCurrentChannel(0);
    edge->polarityBox()->setCurrentIndex(edge->polarityBox()->findText(QStringLiteral("Rising")));
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !trigger.bubbleA->isVisible(); }));
    const TriggerSet set = ws->get_device()->get_trigger_set(0);
    EXPECT_EQ(set.mode, static_cast<quint8>(vnt::mode_t::edge_rising));
    EXPECT_EQ(set.channel, 0);
    EXPECT_EQ(trigger.position->value(), 5);
    EXPECT_TRUE(trigger.info->text().endsWith(QStringLiteral("Pre trigger samples: 50%")))
        << trigger.info->text().toStdString();

    // Start: while the run goes on, the reports check the button and lock
    // the menu; Stop ends it and both come back. The demo run holds at its
    // decoder's demo signals (the script waits at the gate) until the Stop,
    // so a report is served while it goes on, however slow the machine.
    run_record record;
    QObject::connect(ws->get_status(), QOverload<>::of(&Workspace_Status::report), &page(), [&] {
        if (probe().startStop()->isChecked())
            record.sawRunning = true;
        if (!probe().ktBox()->isEnabled() && !probe().trigSingle().box->isEnabled())
            record.sawLocked = true;
    });
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(gate.write_held_demo_decoder(scope.settings().userScriptFolder()));
    ws->get_device()->get_script_manager().add_decoder(QStringLiteral("held.js"));
    page().realCapture = true;
    QTest::mouseClick(probe().startStop(), Qt::LeftButton);
    EXPECT_EQ(page().starts, 1);
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return gate.reached() && record.sawRunning && record.sawLocked; }));
    QTest::mouseClick(probe().startStop(), Qt::LeftButton);
    EXPECT_EQ(page().aborts, 1);
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return idle(*ws) && !probe().startStop()->isChecked() &&
               probe().startStop()->isEnabled();
    }));
    EXPECT_TRUE(probe().ktBox()->isEnabled());
    EXPECT_TRUE(probe().trigSingle().box->isEnabled());
    // The run ended with the menu as the user left it.
    EXPECT_TRUE(probe().ktBox()->isChecked());
    EXPECT_TRUE(probe().trigSingle().box->isChecked());
    // Stopped before the demo delivered its capture: the trigger was not met.
    EXPECT_EQ(page().getTriggerInfo(), QStringLiteral("Trigger on rising edge\nCH 1"));
}

TEST_F(DockPageTest, Rm5xSwitchedAwayAndBackKeepsExpansionAndPositionWritingNothing)
{
    auto rm5 = make_workspace(rm5_demo);
    auto kt = make_workspace(kt2_demo);
    bind(rm5.get());
    grabPage(page());

    // "A then B" goes to the family's sequence slot and shows in the summary.
    EXPECT_TRUE(probe().reachesInt(probe().trigRM5x().sequenceList, &Vel_widgets::Vel_bubblelist::itemSelected,
                                   DockPageToolsProbe::rm5xSequenceSlot()));
    TriggerSet a;
    a.mode = static_cast<quint8>(vnt::mode_t::edge_rising);
    a.channel = 0;
    TriggerSet b = a;
    b.mode = static_cast<quint8>(vnt::mode_t::edge_falling);
    b.channel = 1;
    rm5->get_device()->set_trigger_set(a, 0);
    rm5->get_device()->set_trigger_set(b, 1);
    emit probe().trigRM5x().sequenceList->itemSelected(1);
    EXPECT_EQ(probe().trigRM5x().sequence->text(), QStringLiteral("Sequence: A => B"));
    EXPECT_TRUE(probe().trigRM5x().info->text().contains(QStringLiteral("\n\nTHEN\n\n")));

    probe().rm5Box()->setChecked(true);
    probe().trigRM5x().box->setChecked(false);
    probe().trigRM5x().position->setValue(3);
    const rm5::config_t set_up = rm5->get_device()->get_rm5x_config();

    bind(kt.get());
    EXPECT_FALSE(probe().rm5Box()->isVisible());
    rm5->set_modified(false);
    bind(rm5.get());
    EXPECT_TRUE(probe().rm5Box()->isChecked());
    EXPECT_FALSE(probe().trigRM5x().box->isChecked());
    EXPECT_EQ(probe().trigRM5x().position->value(), 3);
    const rm5::config_t after = rm5->get_device()->get_rm5x_config();
    EXPECT_EQ(after.post_trig_samples, set_up.post_trig_samples);
    EXPECT_EQ(after.samples, set_up.samples);
    EXPECT_FALSE(modified(*rm5));
}
