// The status-bar texts of the dock page and its theme handler.

#include "dock_fixture.h"

#include "common/script_gate.h"
#include "common/settings_scope.h"
#include "common/wait_serving_events.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"
#include "highlevel/workspace/family_rm3.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/rm3/rm3_config.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace dock_test;

namespace {

TriggerSet statusEdge(vnt::mode_t mode, quint8 channel)
{
    TriggerSet set;
    set.mode = static_cast<quint8>(mode);
    set.channel = channel;
    return set;
}

class StatusInfo : public DockPageTest
{
protected:
    void summarise(const char* slot) { QMetaObject::invokeMethod(&page(), slot); }
};

TEST_F(StatusInfo, WithoutWorkspaceEverythingIsEmptyAndNothingIsSent)
{
    bind(nullptr);
    QSignalSpy sent(&page(), &DockPageTools::updateSignalInfo);
    page().onNeedUpdateStatusInfo();
    page().onNeedInitStatusInfo();
    EXPECT_EQ(sent.count(), 0);
    const statusbar_info_str_t info = page().getStatusInfo();
    EXPECT_TRUE(info.sampling_rate.isEmpty() && info.capture_time.isEmpty() && info.trigger.isEmpty());
    EXPECT_TRUE(page().getSamplingRate().isEmpty());
    EXPECT_TRUE(page().getCaptureTimeInfo().isEmpty());
    EXPECT_TRUE(page().getTriggerInfo().isEmpty());
}

// A KT workspace (a KT4: 100 MHz is one of its rates): the selected rate,
// the capture text, and the trigger title (no run has met it) become the
// three stored texts; clearing them sends nothing.
TEST_F(StatusInfo, KtTextsAreStoredInTheWorkspaceAndSent)
{
    auto ws = make_workspace(kt4_demo);
    bind(ws.get());
    // The rate list is the model's.
    QMetaObject::invokeMethod(&page(), "onKTCapabilitiesUpdate");
    const auto sliders = page().findChildren<Vel_widgets::Vel_bubbleslider*>();
    ASSERT_EQ(sliders.size(), 1);
    sliders[0]->setCurrentValue(100000000);
    ASSERT_EQ(sliders[0]->getCurrentText(), QStringLiteral("100 MHz"));
    EXPECT_EQ(page().getSamplingRate(), QStringLiteral("Sampling rate\n100 MHz"));
    EXPECT_TRUE(page().getCaptureTimeInfo().startsWith(QStringLiteral("Captured time\n")));

    ws->get_device()->set_trigger_set(statusEdge(vnt::mode_t::edge_rising, 0), 0);
    summarise("updateTrigInfo");
    EXPECT_EQ(page().getTriggerInfo(),
              QStringLiteral("Trigger on rising edge\nCH ") + ws->get_ui()->get_ch_number_text(0));

    QSignalSpy sent(&page(), &DockPageTools::updateSignalInfo);
    page().onNeedUpdateStatusInfo();
    EXPECT_EQ(sent.count(), 1);
    const statusbar_info_str_t stored = ws->get_ui()->get_status_info();
    EXPECT_EQ(stored.sampling_rate, page().getSamplingRate());
    EXPECT_EQ(stored.capture_time, page().getCaptureTimeInfo());
    EXPECT_EQ(stored.trigger, page().getTriggerInfo());
    EXPECT_EQ(page().getStatusInfo().trigger, stored.trigger);

    page().onNeedInitStatusInfo();
    EXPECT_EQ(sent.count(), 1);
    EXPECT_TRUE(ws->get_ui()->get_status_info().trigger.isEmpty());
    EXPECT_TRUE(ws->get_ui()->get_status_info().sampling_rate.isEmpty());

    TriggerSet external;
    external.mode = static_cast<quint8>(vnt::mode_t::external_rising);
    ws->get_device()->set_trigger_set(external, 0);
    summarise("updateTrigInfo");
    EXPECT_EQ(page().getTriggerInfo(), QStringLiteral("External trigger\n"));
}

// The heading follows the clock of the last capture, not the current one.
TEST_F(StatusInfo, Rm3CaptureHeadingFollowsTheLastCapture)
{
    auto ws = make_workspace(rm3_demo);
    bind(ws.get());
    Workspace_device& device = *ws->get_device();
    auto& family = static_cast<workspace_family::rm3_part&>(device.family());
    for (bool last_external : {true, false}) {
        rm3::config last = device.get_rm3x_config();
        last.ext_clock = last_external;
        family.set_capture_config(last);
        rm3::config now = device.get_rm3x_config();
        now.ext_clock = !last_external;
        device.set_rm3x_config(now);
        EXPECT_TRUE(page().getCaptureTimeInfo().startsWith(last_external ? QStringLiteral("Captured samples\n")
                                                                         : QStringLiteral("Captured time\n")))
            << last_external;
    }
    EXPECT_TRUE(page().getSamplingRate().startsWith(QStringLiteral("Sampling rate\n")));
}

// After a Stop the status bar tells what the store holds, never the depth
// asked for: nothing, for a demo stopped while its decoder's demo signals
// were still being built (that decoder's script held at the gate), else the
// time held; the next run that ends by itself shows its depth again.
TEST_F(StatusInfo, StoppedRunTellsWhatTheStoreHolds)
{
    test_settings::settings_scope scope;
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(gate.write_held_demo_decoder(scope.settings().userScriptFolder()));

    auto ws = make_workspace(rm3_demo);
    bind(ws.get());
    Workspace_device& device = *ws->get_device();
    rm3::config config = device.get_rm3x_config();
    config.samples = 2000000000000ULL;
    config.post_trig_samples = 1800000000000ULL;
    device.set_rm3x_config(config);
    device.get_script_manager().add_decoder(QStringLiteral("held.js"));
    ws->start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    ws->abort();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return page().getStatusInfo().capture_time == QStringLiteral("Captured time\nnothing kept");
    })) << page().getStatusInfo().capture_time.toStdString();

    // What a stopped capture kept: 1000 samples of 5 ns.
    trs::manager& store = device.get_trs_manager();
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel)
        store.get_channel_store(channel).transitions->set_end(1000, 0);
    page().onNeedUpdateStatusInfo();
    EXPECT_EQ(page().getStatusInfo().capture_time, QStringLiteral("Captured time\n5.0 µs"));

    // A run that ends by itself holds its depth: the configuration's text.
    device.get_script_manager().remove_decoder(device.get_script_manager().get_decoder(0)->get_id());
    config.samples = 4000;
    config.post_trig_samples = 3600;
    device.set_rm3x_config(config);
    // A start is taken once the device's state is back offline (the status
    // thread sets it after the stopped job's end).
    ASSERT_TRUE(test_wait::until([&] { return device.get_dev_state() == Workspace_device::offline; }));
    ws->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    page().onNeedUpdateStatusInfo();
    EXPECT_FALSE(device.last_run_stopped());
    EXPECT_NE(page().getStatusInfo().capture_time, QStringLiteral("Captured time\n5.0 µs"));
    EXPECT_EQ(store.get_available_samples(), 4000);
}

// The status bar reports a trigger met ("Trig'd") only after a run that
// armed it and met it: not before any run, not from the start of the next
// run on, and not after a run stopped before the demo delivered its capture.
TEST_F(StatusInfo, ATriggerIsReportedMetOnlyByARunThatArmedAndMetIt)
{
    test_settings::settings_scope scope;
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(gate.write_held_demo_decoder(scope.settings().userScriptFolder()));
    auto ws = make_workspace(kt2_demo);
    Workspace_device& device = *ws->get_device();
    device.get_trigger(0).mode = vnt::mode_t::edge_rising;
    device.set_trigger_set(statusEdge(vnt::mode_t::edge_rising, 0), 0);
    bind(ws.get());
    const std::string waiting = "Trigger on rising edge\nCH 1";
    const auto trigger_text = [&] { return page().getStatusInfo().trigger.toStdString(); };
    // The run has ended and the device is at rest: a start is taken at once.
    const auto run_ends = [&] {
        return test_wait::until_serving_events([&] { return !device.has_running_job(); }) &&
               test_wait::until([&] { return device.get_dev_state() == Workspace_device::offline; });
    };
    page().onNeedUpdateStatusInfo();
    EXPECT_EQ(trigger_text(), waiting) << "before any run";
    // A start is taken at once only once the status thread has seen the new
    // device at rest; before, it waits for that and the run would not have
    // begun when the test looks for its end.
    ASSERT_TRUE(test_wait::until([&] { return device.get_dev_state() == Workspace_device::offline; }));
    ws->start();
    ASSERT_TRUE(device.has_running_job());
    ASSERT_TRUE(run_ends());
    // The status thread's word of the end reaches the page through the event loop.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_text() == "Trig'd on rising edge\nCH 1"; }))
        << "a run that ended by itself: " << trigger_text();

    // A run held at its decoder's demo signals, then stopped.
    device.get_script_manager().add_decoder(QStringLiteral("held.js"));
    ws->start();
    ASSERT_TRUE(device.has_running_job());
    EXPECT_EQ(trigger_text(), waiting) << "from the start on";
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    ws->abort();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(run_ends());
    // Told again from what the device holds now, whatever word of the end
    // is still on its way.
    page().onNeedUpdateStatusInfo();
    EXPECT_EQ(trigger_text(), waiting) << "a stopped run";
}

// Two-trigger families tell their own first set slot, A then B, never the
// single-trigger section's text of another workspace (no run has met them).
TEST_F(StatusInfo, TriggerTextIsTheBoundFamilysFirstSetSlot)
{
    auto kt = make_workspace(kt2_demo);
    kt->get_device()->set_trigger_set(statusEdge(vnt::mode_t::edge_falling, 0), 0);
    bind(kt.get());
    summarise("updateTrigInfo");
    ASSERT_TRUE(page().getTriggerInfo().startsWith(QStringLiteral("Trigger on falling edge")));

    auto rm3 = make_workspace(rm3_demo);
    Workspace_device& device = *rm3->get_device();
    device.set_trigger_set(TriggerSet(), 0);
    device.set_trigger_set(statusEdge(vnt::mode_t::edge_rising, 1), 1);
    bind(rm3.get());
    summarise("updateRMxTrigInfo");
    EXPECT_EQ(page().getTriggerInfo(), QStringLiteral("Trigger on rising edge\nCH 2"));

    device.set_trigger_set(statusEdge(vnt::mode_t::edge_falling, 0), 0);
    summarise("updateRMxTrigInfo");
    EXPECT_EQ(page().getTriggerInfo(), QStringLiteral("Trigger on falling edge\nCH 1"));

    device.set_trigger_set(TriggerSet(), 0);
    device.set_trigger_set(TriggerSet(), 1);
    summarise("updateRMxTrigInfo");
    EXPECT_EQ(page().getTriggerInfo(), QStringLiteral("No trigger\n"));
}

// The theme handler re-colours the frame and builds the script rows again.
TEST_F(StatusInfo, ThemeChangeRecoloursThePageAndRebuildsTheScriptRows)
{
    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    auto* patterns = qobject_cast<OCIBuilderDockListWidget*>(probe().ociList());
    ASSERT_NE(patterns, nullptr);
    EXPECT_EQ(patterns->workspace(), ws.get());

    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::dark_theme);
    page().themeChanged();
    const QString dark = Vel_widgets::Vel_color::getColor(0).name();
    // The page standing alone carries its own rules: the column's background too.
    EXPECT_TRUE(page().styleSheet().contains(dark));
    EXPECT_TRUE(patterns->styleSheet().contains(dark));
    EXPECT_EQ(patterns->workspace(), ws.get());
}

// A trigger editor hidden at a theme change shows in the new theme when the
// user opens it.
TEST_F(StatusInfo, AnEditorHiddenAtAThemeChangeOpensInTheNewTheme)
{
    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    grabPage(page());
    Vel_widgets::Vel_color& colors = *Vel_widgets::Vel_color::instance();
    const int first = colors.getTheme();
    DockTriggerSection& trigger = probe().trigVT7G();
    ASSERT_FALSE(trigger.bubbleA->isVisible());
    colors.setTheme(1 - first);
    page().themeChanged();
    const QString background = Vel_widgets::Vel_color::getColor(0).name();

    QTest::mouseClick(trigger.editA, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return trigger.bubbleA->isVisible(); }));
    EXPECT_TRUE(trigger.editorA->styleSheet().contains(background));
    trigger.bubbleA->hide();
    colors.setTheme(first);
    page().themeChanged();
}

} // namespace
