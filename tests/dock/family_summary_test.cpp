// The capture summaries of the device families: list entries, button
// captions, the trigger-position item, the device boxes and the texts the
// status bar reads, from real demo workspaces.

#include "summary_probe.h"

#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"

#include <functional>

using namespace dock_test;

namespace {

// Adds one thing to the page fixture, a probe on its page. The tests set the device's
// configuration, call the matching update method through the probe and then compare the widgets,
// so each expectation refers to a configuration the test has just written.
class FamilySummary : public DockPageTest
{
protected:
    // Builds a new probe around the fixture's page on each call. A probe stays usable when another
    // workspace is bound, and tests with several workspaces rely on that.
    DockPageSummaryProbe sp() { return DockPageSummaryProbe(page()); }
};

// One family's sample counts, written into its configuration, and what
// shows them.
struct counts_row
{
    const char* name;
    QString serial;
    // The arguments are the samples after the trigger and then the total, in that order. Swapping
    // them still compiles, because both are qint64.
    std::function<void(Workspace_device&, qint64 post, qint64 total)> store;
    // KT and PA2 return the same section, single, while the other families each have their own.
    std::function<DockTriggerSection*(DockPageSummaryProbe&)> section;
    std::function<void(DockPageSummaryProbe&)> summary;
};

// Each store function reads the whole configuration, changes the two counts and writes it back, so
// the other settings of the demo workspace stay as they were. A new family needs one more row here
// to go through the shared test below.
std::vector<counts_row> countRows()
{
    return {
        {"KT", kt2_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             kt::config c = d.get_kt_config();
             c.cap_depth = static_cast<std::uint64_t>(total);
             c.post_trig_depth = static_cast<std::uint64_t>(post);
             d.set_kt_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.single; }, [](DockPageSummaryProbe& s) { s.updateKTInfo(); }},
        {"RMx", rm3_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             rm3::config c = d.get_rm3x_config();
             c.samples = static_cast<std::uint64_t>(total);
             c.post_trig_samples = static_cast<std::uint64_t>(post);
             d.set_rm3x_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.rmx; }, [](DockPageSummaryProbe& s) { s.updateRMxInfo(); }},
        {"VT7G", vt7l_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             vt7g::config c = d.get_vt7g_config();
             c.total_samples = static_cast<std::uint64_t>(total);
             c.post_trig_samples = static_cast<std::uint64_t>(post);
             d.set_vt7g_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.vt7g; }, [](DockPageSummaryProbe& s) { s.updateVT7GInfo(); }},
        {"RM5x", rm5_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             rm5::config_t c = d.get_rm5x_config();
             c.samples = static_cast<std::uint64_t>(total);
             c.post_trig_samples = static_cast<std::uint64_t>(post);
             d.set_rm5x_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.rm5x; }, [](DockPageSummaryProbe& s) { s.updateRM5xInfo(); }},
        {"PE6", pe6_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             pe6::config_t c = d.get_pe6_config();
             // PE6 takes the counts as they come, while the other families cast them to an
             // unsigned 64-bit type. A negative count would therefore wrap to a huge number there.
             c.samples = total;
             c.post_trig_samples = post;
             d.set_pe6_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.pe6; }, [](DockPageSummaryProbe& s) { s.updatePE6Info(); }},
        {"PA2", pa2_demo,
         [](Workspace_device& d, qint64 post, qint64 total) {
             pa2::config c = d.get_pa2_config();
             c.total_samples = static_cast<std::uint64_t>(total);
             c.post_trigger_samples = static_cast<std::uint64_t>(post);
             d.set_pa2_config(c);
         },
         [](DockPageSummaryProbe& s) { return s.single; }, [](DockPageSummaryProbe& s) { s.updatePA2Info(); }},
    };
}

} // namespace

TEST_F(FamilySummary, EngineeringTexts)
{
    // The second argument is the number of significant digits: with 3 digits, 20000000 becomes
    // 20.0 MSa and 0.000000005 becomes 5.00 ns.
    EXPECT_EQ(DockPageSummaryProbe::engineering(200000000, 3, QStringLiteral("Hz")), QStringLiteral("200 MHz"));
    EXPECT_EQ(DockPageSummaryProbe::engineering(0.000000005, 3, QStringLiteral("s")), QStringLiteral("5.00 ns"));
    EXPECT_EQ(DockPageSummaryProbe::engineering(20000000, 3, QStringLiteral("Sa")), QStringLiteral("20.0 MSa"));
    // A period of no frequency has no text (and does not throw).
    EXPECT_TRUE(DockPageSummaryProbe::engineering(1.0 / 0.0, 3, QStringLiteral("s")).isEmpty());
}

// Every family puts the item on the whole tenths before the trigger; equal
// counts give 0, which the item ignores; no samples give position 1 instead
// of a division by zero. The trigger mode selects its list entry and
// captions the mode button.
TEST_F(FamilySummary, TriggerPositionAndModeFromTheStoredConfiguration)
{
    for (const counts_row& row : countRows()) {
        SCOPED_TRACE(row.name);
        auto ws = make_workspace(row.serial);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        Workspace_device& device = *ws->get_device();
        // The item is fetched once and kept across all the summaries below, so these must update
        // it in place and not replace it.
        item_triggerposition* item = row.section(s)->position;

        // 700 of 1000 samples lie after the trigger, so 300 lie before it, which is 3 tenths.
        row.store(device, 700, 1000);
        row.summary(s);
        EXPECT_EQ(item->value(), 3);
        // The exact tenth is a rounding trap: in doubles 1 - 0.8 comes out slightly below 0.2, so
        // cutting off ten times that would give 1 and not 2.
        row.store(device, 800, 1000); // exactly two tenths
        row.summary(s);
        EXPECT_EQ(item->value(), 2);
        // Nothing lies before the trigger, which gives 0. The expected 2 is what the step before
        // left in the item, so these steps can't be reordered on their own.
        row.store(device, 1000, 1000);
        row.summary(s);
        EXPECT_EQ(item->value(), 2);
        // The item still holds 2 here, so reading 1 afterwards proves that the summary did set it
        // for the empty capture.
        row.store(device, 0, 0);
        row.summary(s);
        EXPECT_EQ(item->value(), 1);

        DockTriggerSection* section = row.section(s);
        for (bool normal : {true, false}) {
            // Normal mode is entry 1 and single mode entry 0. Going through both values makes sure
            // that at least one of them needs a real change of the list and the caption.
            device.set_trigger_mode(normal);
            row.summary(s);
            EXPECT_EQ(section->modeList->getCurrentIndex(), normal ? 1 : 0);
            EXPECT_EQ(section->mode->text(), normal ? QStringLiteral("Mode: Normal") : QStringLiteral("Mode: Single"));
        }
        // Showing is not changing.
        EXPECT_FALSE(modified(*ws));
        // Takes the page off the workspace before ws goes out of scope at the end of this round.
        bind(nullptr);
    }
}

// For KT the summary can also write: a voltage that the list does not offer is replaced in the
// configuration itself, not just on screen. The rows cover a replaced value, values that are kept,
// and a device whose voltage is fixed.
TEST_F(FamilySummary, KtTargetVoltage)
{
    struct row
    {
        QString serial;
        double stored;
        double after; // the configuration after the summary
        int entry;
        bool enabled;
        QString caption;
    };
    // On kt2_demo 2.5 V is not offered, so the stored value becomes 3.3 and entry 2 is selected.
    // Entry 0 is 1.8 V and entry 4 is 5 V. The last row keeps its stored 1.8 although the button
    // reads 3.3 V, so there the display and the configuration differ on purpose.
    const row rows[] = {
        {kt2_demo, 2.5, 3.3, 2, true, QStringLiteral("Target voltage: 3.3 V")},
        {kt2_demo, 1.8, 1.8, 0, true, QStringLiteral("Target voltage: 1.8 V")},
        {kt4_demo, 5.0, 5.0, 4, true, QStringLiteral("Target voltage: 5 V")},
        // Not adjustable: 3.3 V is shown whatever is stored.
        {kt1_demo, 1.8, 1.8, 2, false, QStringLiteral("Target voltage: 3.3 V")},
    };
    for (const row& r : rows) {
        // The voltage is part of the trace because two rows share the same serial.
        SCOPED_TRACE(r.serial.toStdString() + " " + std::to_string(r.stored));
        auto ws = make_workspace(r.serial);
        kt::config c = ws->get_device()->get_kt_config();
        c.target_voltage = r.stored;
        // The voltage is stored before the workspace is bound, so the page meets the unlisted
        // value on a workspace that is new to it.
        ws->get_device()->set_kt_config(c);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        s.updateKTInfo();
        // This compares doubles exactly, so the replacement has to be the very value of the
        // literal 3.3 and not the result of a calculation close to it.
        EXPECT_EQ(ws->get_device()->get_kt_config().target_voltage, r.after);
        EXPECT_EQ(s.ktVoltageList->getCurrentIndex(), r.entry);
        EXPECT_EQ(s.ktVoltage->isEnabled(), r.enabled);
        EXPECT_EQ(s.ktVoltage->text(), r.caption);
        // Replacing an unlisted value while showing the workspace is no edit.
        EXPECT_FALSE(modified(*ws));
        bind(nullptr);
    }
}

// Both generator modes share list entry 1 and the same captions, and only the "loop" or "once"
// line of the box tells them apart.
TEST_F(FamilySummary, KtModeAndBox)
{
    struct row
    {
        kt::opmode mode;
        int entry;
        QString modeCaption;
        QString inOut;
        // Just the beginning of the box. Its end, the resolution, is checked separately, and
        // whatever stands between the two is left open.
        QString boxStart;
    };
    const row rows[] = {
        {kt::opmode::capture, 0, QStringLiteral("Mode: Capture mode"), QStringLiteral("Config Inputs"),
         QStringLiteral("Capture time: 1 ms\n")},
        {kt::opmode::gen, 1, QStringLiteral("Mode: Generator mode"), QStringLiteral("Config Outputs"),
         QStringLiteral("Generator time: 2 ms\nGenerator mode: loop\n")},
        {kt::opmode::gen_once, 1, QStringLiteral("Mode: Generator mode"), QStringLiteral("Config Outputs"),
         QStringLiteral("Generator time: 2 ms\nGenerator mode: once\n")},
        {kt::opmode::mixed, 2, QStringLiteral("Mode: Mixed mode"), QStringLiteral("Config I/O"),
         QStringLiteral("Capture time: 1 ms\nGenerator time: 2 ms\n")},
    };
    // One workspace serves all rows, so each row also checks that nothing of the previous mode
    // remains in the captions.
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    for (const row& r : rows) {
        SCOPED_TRACE(r.modeCaption.toStdString());
        kt::config c = ws->get_device()->get_kt_config();
        c.mode = r.mode;
        // At 100 ns a sample, 10000 captured samples last 1 ms and 20000 generated samples last 2
        // ms. The two depths differ so that mixing them up would show in the texts.
        c.clk = 10000000; // 100 ns
        c.cap_depth = 10000;
        c.gen_depth = 20000;
        c.post_trig_depth = 5000;
        ws->get_device()->set_kt_config(c);
        s.updateKTInfo();
        EXPECT_EQ(s.ktModeList->getCurrentIndex(), r.entry);
        EXPECT_EQ(s.ktMode->text(), r.modeCaption);
        EXPECT_EQ(s.ktInOut->text(), r.inOut);
        EXPECT_TRUE(s.ktInfo->text().startsWith(r.boxStart)) << s.ktInfo->text().toStdString();
        // The expected period comes from the slider's own conversion, which ties the wording in
        // the box to the one the slider uses for the same rate.
        EXPECT_TRUE(s.ktInfo->text().endsWith(QStringLiteral("Resolution: ") +
                                              Vel_widgets::Vel_bubbleslider::getPeriodText(QStringLiteral("10 MHz"))))
            << s.ktInfo->text().toStdString();
        EXPECT_EQ(s.ktRate->text(), QStringLiteral("Sampling rate: 10 MHz"));
        // Both durations are checked in each mode, so the generator text must read 2 ms even in
        // capture mode, and the capture text 1 ms in the generator modes.
        EXPECT_EQ(s.ktCaptureText(), QStringLiteral("1 ms"));
        EXPECT_EQ(s.ktGeneratorText(), QStringLiteral("2 ms"));
    }
    // The status bar text is a heading, a line break and the capture duration. It is read after
    // the last row, so the device is in mixed mode here.
    EXPECT_EQ(page().getCaptureTimeInfo(), QStringLiteral("Captured time\n1 ms"));
    EXPECT_FALSE(modified(*ws));
}

// A VT7G with one group names its sampling clock; an external clock shows
// the capture length in samples and disables the rate button.
TEST_F(FamilySummary, Vt7gClockOfOneGroup)
{
    using m = vt7g::state_clk_mode_t;
    using c = vt7g::state_clk_source_t;
    struct row
    {
        m edge;
        c channel;
        int entry;
        QString clockText;
        QString caption;
    };
    // Entry 0 is the internal clock, entries 1 to 3 are the falling, rising and dual edge of CH9,
    // and 4 to 6 the same edges of CH18. The first row keeps ch18 as its source and still selects
    // entry 0, so the mode decides before the channel does. The button shortens the edge to three
    // letters, as in "Fal.(9)".
    const row rows[] = {
        {m::internal, c::ch18, 0, QStringLiteral("default : 100 MHz"), QStringLiteral("Sampling clock: default")},
        {m::falling, c::ch9, 1, QStringLiteral("Ext. Falling Edge (CH9)"), QStringLiteral("Sampling clock: Fal.(9)")},
        {m::rising, c::ch9, 2, QStringLiteral("Ext. Rising Edge (CH9)"), QStringLiteral("Sampling clock: Ris.(9)")},
        {m::dual_edge, c::ch9, 3, QStringLiteral("Ext. Dual Edge (CH9)"), QStringLiteral("Sampling clock: Dua.(9)")},
        {m::falling, c::ch18, 4, QStringLiteral("Ext. Falling Edge (CH18)"),
         QStringLiteral("Sampling clock: Fal.(18)")},
        {m::rising, c::ch18, 5, QStringLiteral("Ext. Rising Edge (CH18)"), QStringLiteral("Sampling clock: Ris.(18)")},
        {m::dual_edge, c::ch18, 6, QStringLiteral("Ext. Dual Edge (CH18)"), QStringLiteral("Sampling clock: Dua.(18)")},
    };
    auto ws = make_workspace(vt7l_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    // The rows hold for a single group only, because with several groups the clock button is
    // hidden. If the demo workspace had more, going on would just produce misleading failures.
    ASSERT_EQ(ws->get_device()->get_vt7g_config().groups.size(), 1u);
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        vt7g::config cfg = ws->get_device()->get_vt7g_config();
        // 100 MHz gives 10 ns a sample, and 2000000 samples of 10 ns last 20 ms. With an external
        // clock the same count is shown as 2.00 MSa, since its period is not known.
        cfg.sampling_rate = 100000000;
        cfg.total_samples = 2000000;
        cfg.master_group().state_clk_mode = r.edge;
        cfg.master_group().state_clk_source = r.channel;
        ws->get_device()->set_vt7g_config(cfg);
        s.updateVT7GInfo();
        const bool internal = r.edge == m::internal;
        // isHidden() asks whether this widget itself was hidden. isVisible() would also be false
        // as long as a parent window is not shown.
        EXPECT_FALSE(s.vt7Clock->isHidden());
        EXPECT_EQ(s.vt7ClockList->getCurrentIndex(), r.entry);
        EXPECT_EQ(s.vt7Clocktext(), r.clockText);
        EXPECT_EQ(s.vt7Clock->text(), r.caption);
        EXPECT_EQ(s.vt7Rate->isEnabled(), internal);
        if (internal) {
            EXPECT_EQ(s.vt7Info->text(), QStringLiteral("Sampling clock: default : 100 MHz\nResolution: 10.0 ns\n"
                                                        "Capture period: 20 ms"));
        } else {
            // An external clock has no known period, so the resolution text is empty and the box
            // leaves out that line.
            EXPECT_TRUE(s.vt7ResolutionText().isEmpty());
            EXPECT_EQ(s.vt7Info->text(),
                      QStringLiteral("Sampling clock: %1\nCapture length: 2.00 MSa").arg(r.clockText));
        }
        // The status bar shows the clock text in place of a plain rate, for the internal clock
        // too, where it reads "default : 100 MHz".
        EXPECT_EQ(page().getSamplingRate(), QStringLiteral("Sampling rate\n") + r.clockText);
    }
    EXPECT_FALSE(modified(*ws));
}

// Several groups: the clock button hides and the internal clock shows; the
// probe set follows the master group.
TEST_F(FamilySummary, Vt7gGroupsAndProbeSet)
{
    struct row
    {
        QString serial;
        std::size_t groups;
    };
    // The number of groups is given with each workspace and asserted below, because the loop over
    // the possible masters depends on it.
    for (const row& r : {row{vt7m_demo, 2}, row{vt7h_demo, 3}}) {
        SCOPED_TRACE(r.serial.toStdString());
        auto ws = make_workspace(r.serial);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        vt7g::config cfg = ws->get_device()->get_vt7g_config();
        ASSERT_EQ(cfg.groups.size(), r.groups);
        for (std::size_t i = 0; i < r.groups; ++i) {
            // Each round starts from the untouched cfg, so neither the master flag nor the clock
            // mode of the round before carries over. The master flags are cleared first so that
            // exactly one group has it.
            vt7g::config c = cfg;
            for (vt7g::group_t& g : c.groups)
                g.master = false;
            c.group(static_cast<int>(100 + i)).master = true;
            // The new master asks for an external rising edge, yet the checks below expect entry 0
            // and an enabled rate button. With several groups the summary must pass over this
            // setting.
            c.group(static_cast<int>(100 + i)).state_clk_mode = vt7g::state_clk_mode_t::rising;
            ws->get_device()->set_vt7g_config(c);
            s.updateVT7GInfo();
            EXPECT_TRUE(s.vt7Clock->isHidden());
            EXPECT_EQ(s.vt7ClockList->getCurrentIndex(), 0);
            EXPECT_TRUE(s.vt7Clocktext().startsWith(QStringLiteral("default : ")));
            EXPECT_TRUE(s.vt7Rate->isEnabled());
            EXPECT_EQ(s.vt7g->probeSetList->getCurrentIndex(), static_cast<int>(i));
            // Each group stands for two letters: i = 0 gives AB, 1 gives CD and 2 gives EF. The
            // closing 0 is required, as QLatin1String takes the array as a C string.
            const char letters[] = {char('A' + 2 * i), char('B' + 2 * i), 0};
            EXPECT_EQ(s.vt7g->probeSet->text(), QStringLiteral("Probe set: ") + QLatin1String(letters));
        }
        bind(nullptr);
    }
}

// The three families store the output differently: RMx as a number for one of three edges, RM5x as
// 0 or 1 for a pulse level, VT7G as a bool. Each stored value must lead to its own caption.
TEST_F(FamilySummary, TrigOutCaptions)
{
    auto rm3 = make_workspace(rm3_demo);
    bind(rm3.get());
    // This one probe reads all three families. Binding the next workspace is enough, since the
    // probe belongs to the page and not to the workspace.
    DockPageSummaryProbe s = sp();
    const QString rmx[] = {QStringLiteral("Falling edge"), QStringLiteral("Rising edge"), QStringLiteral("Dual edge")};
    // The stored number is also the index into the captions above, so 0 is falling, 1 rising and 2
    // dual. The loop bound must match the length of that array.
    for (std::uint8_t edge = 0; edge < 3; ++edge) {
        rm3::config c = rm3->get_device()->get_rm3x_config();
        c.trig_out_level = edge;
        rm3->get_device()->set_rm3x_config(c);
        s.updateRMxInfo();
        EXPECT_EQ(s.rmx->trigOut->text(), QStringLiteral("Trig'out: ") + rmx[edge]);
    }

    auto rm5 = make_workspace(rm5_demo);
    bind(rm5.get());
    // 0 stands for the low level pulse and 1 for the high level pulse. These are levels, unlike
    // the edges in the RMx loop.
    for (std::uint8_t level : {0, 1}) {
        rm5::config_t c = rm5->get_device()->get_rm5x_config();
        c.trig_out_level = level;
        rm5->get_device()->set_rm5x_config(c);
        s.updateRM5xInfo();
        EXPECT_EQ(s.rm5x->trigOut->text(),
                  QStringLiteral("Trig'out: ") + (level ? QStringLiteral("High level pulse") : QStringLiteral("Low level pulse")));
    }

    auto vt7 = make_workspace(vt7l_demo);
    bind(vt7.get());
    // true means the rising edge, so going from false to true makes the caption change between the
    // two rounds.
    for (bool rising : {false, true}) {
        vt7g::config c = vt7->get_device()->get_vt7g_config();
        c.global_trigger.trig_out_polarity = rising;
        vt7->get_device()->set_vt7g_config(c);
        s.updateVT7GInfo();
        EXPECT_EQ(s.vt7g->trigOut->text(),
                  QStringLiteral("Trig'out: ") + (rising ? QStringLiteral("Rising edge") : QStringLiteral("Falling edge")));
    }
}

// The RMx clock: the internal clock gives a box with resolution and a
// capture duration, an external one the clock alone and the sample label.
TEST_F(FamilySummary, RmxClock)
{
    struct row
    {
        bool external;
        std::uint8_t edge;
        int entry;
        QString clockText;
        QString caption;
    };
    // For an external clock the entry is the edge number plus one, as entry 0 belongs to the
    // internal clock. The first row stores edge 1 as well, which must have no effect while
    // ext_clock is false. The button shows just "Ext." for the three edges, and only the clock
    // text names them.
    const row rows[] = {
        {false, 1, 0, QStringLiteral("200MHz (default)"), QStringLiteral("Sampling clock: 200MHz")},
        {true, 0, 1, QStringLiteral("Ext. Falling Edge"), QStringLiteral("Sampling clock: Ext.")},
        {true, 1, 2, QStringLiteral("Ext. Rising Edge"), QStringLiteral("Sampling clock: Ext.")},
        {true, 2, 3, QStringLiteral("Ext. Dual Edge"), QStringLiteral("Sampling clock: Ext.")},
    };
    auto ws = make_workspace(rm3i_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        rm3::config c = ws->get_device()->get_rm3x_config();
        c.ext_clock = r.external;
        c.ext_clock_edge = r.edge;
        // At 5 ns a sample, 200000000 samples last one second. The count also has to be one the
        // slider can show, since its text is expected to be "200M" below.
        c.samples = 200000000;
        c.post_trig_samples = 100000000;
        ws->get_device()->set_rm3x_config(c);
        s.updateRMxInfo();
        EXPECT_EQ(s.rmxClockList->getCurrentIndex(), r.entry);
        EXPECT_EQ(s.rmxClockText(), r.clockText);
        EXPECT_EQ(s.rmxClock->text(), r.caption);
        EXPECT_EQ(s.rmxSamplesSlider->getCurrentText(), QStringLiteral("200M"));
        if (r.external) {
            // Without a known period there is no duration to show, so the label falls back to the
            // sample count as the slider words it.
            EXPECT_EQ(s.rmxCaptureText(), QStringLiteral("200M"));
            EXPECT_EQ(s.rmxInfo->text(), QStringLiteral("Sampling clock: ") + r.clockText);
        } else {
            // The expected duration is the slider's own value text, so this checks that label,
            // slider and box agree and does not fix the wording.
            EXPECT_EQ(s.rmxCaptureText(), s.rmxSamplesSlider->getValueText(true));
            EXPECT_EQ(s.rmxInfo->text(), QStringLiteral("Sampling clock: %1\nResolution: 5 ns\nTotal capture time: %2")
                                             .arg(r.clockText, s.rmxCaptureText()));
        }
    }
    // Showing the count applied nothing.
    EXPECT_EQ(ws->get_device()->get_rm3x_config().samples, 200000000u);
    // Covers the slider and the clock list together: both were moved by the summaries, and neither
    // may pass that on as an edit by the user.
    EXPECT_FALSE(modified(*ws));
}

TEST_F(FamilySummary, Rm5xClockAndPe6Rate)
{
    struct row
    {
        std::uint32_t mode;
        int entry;
        QString clockText;
        QString caption;
        QString box;
    };
    // The stored number and the list entry do not run in step: mode 1 is the rising edge at entry
    // 2, and mode 2 the falling edge at entry 1. Using the mode directly as an index would swap
    // the two.
    const row rows[] = {
        {0, 0, QStringLiteral("default : 125 MHz"), QStringLiteral("Sampling clock: 125 MHz"),
         QStringLiteral("Sampling clock: default : 125 MHz\nResolution: 8.00 ns\nCapture period: 8.0 ms")},
        {1, 2, QStringLiteral("Ext. Rising Edge"), QStringLiteral("Sampling clock: Ext."),
         QStringLiteral("Sampling clock: Ext. Rising Edge")},
        {2, 1, QStringLiteral("Ext. Falling Edge"), QStringLiteral("Sampling clock: Ext."),
         QStringLiteral("Sampling clock: Ext. Falling Edge")},
        {3, 3, QStringLiteral("Ext. Dual Edge"), QStringLiteral("Sampling clock: Ext."),
         QStringLiteral("Sampling clock: Ext. Dual Edge")},
    };
    auto rm5 = make_workspace(rm5_demo);
    bind(rm5.get());
    DockPageSummaryProbe s = sp();
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        rm5::config_t c = rm5->get_device()->get_rm5x_config();
        c.ext_clock = r.mode;
        // 125 MHz gives 8 ns a sample, so 1000000 samples last 8 ms. With an external clock the
        // capture text changes to the count, 1.00 MSa.
        c.sample_clock.set_frequency(125000000);
        c.samples = 1000000;
        rm5->get_device()->set_rm5x_config(c);
        s.updateRM5xInfo();
        EXPECT_EQ(s.rm5ClockList->getCurrentIndex(), r.entry);
        EXPECT_EQ(s.rm5ClockText(), r.clockText);
        EXPECT_EQ(s.rm5Clock->text(), r.caption);
        EXPECT_EQ(s.rm5Info->text(), r.box);
        // The rate can be chosen only while the internal clock, mode 0, is in use.
        EXPECT_EQ(s.rm5Rate->isEnabled(), r.mode == 0);
        EXPECT_EQ(s.rm5CaptureText(), r.mode == 0 ? QStringLiteral("8.0 ms") : QStringLiteral("1.00 MSa"));
    }

    auto pe6 = make_workspace(pe6_demo);
    bind(pe6.get());
    pe6::config_t c = pe6->get_device()->get_pe6_config();
    // 250 MHz gives 4 ns a sample, and 500000 of them last 2 ms.
    c.sample_clock.set_frequency(250000000);
    c.samples = 500000;
    pe6->get_device()->set_pe6_config(c);
    s.updatePE6Info();
    EXPECT_EQ(s.pe6Info->text(), QStringLiteral("Sampling clock: 250 MHz\nResolution: 4.00 ns\nCapture period: 2.0 ms"));
    EXPECT_TRUE(s.pe6Rate->isEnabled());
    // The page's own texts follow the workspace bound last, so they must now describe the PE6 and
    // show nothing of the RM5x bound before it.
    EXPECT_EQ(page().getSamplingRate(), QStringLiteral("Sampling rate\n250 MHz"));
    EXPECT_EQ(page().getCaptureTimeInfo(), QStringLiteral("Captured time\n2.0 ms"));
}

// PA2: an unlisted rate or voltage is replaced by 1 MHz and 3.3 V; listed
// values select their entries.
TEST_F(FamilySummary, Pa2RateAndVoltage)
{
    struct row
    {
        std::uint32_t rate;
        std::uint16_t millivolts;
        std::uint32_t rateAfter;
        std::uint16_t millivoltsAfter;
        int rateEntry;
        int voltageEntry;
        QString rateText;
        QString voltageCaption;
    };
    // The first row has both values unlisted: 2000000 becomes 1000000 at entry 3, and 1234 becomes
    // 3300 at entry 2. The rate list runs downwards, with 25 MHz at entry 0, while the voltages
    // run upwards from 1.8 V. Voltages are whole millivolts here, not volts in a double as for KT.
    const row rows[] = {
        {2000000, 1234, 1000000, 3300, 3, 2, QStringLiteral("1 MHz"), QStringLiteral("Target voltage: 3.3 V")},
        {25000000, 1800, 25000000, 1800, 0, 0, QStringLiteral("25 MHz"), QStringLiteral("Target voltage: 1.8 V")},
        {5000000, 2500, 5000000, 2500, 2, 1, QStringLiteral("5 MHz"), QStringLiteral("Target voltage: 2.5 V")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.rate);
        auto ws = make_workspace(pa2_demo);
        pa2::config c = ws->get_device()->get_pa2_config();
        c.sampling_rate = r.rate;
        c.target_voltage = r.millivolts;
        c.total_samples = 1000000;
        c.post_trigger_samples = 500000;
        // Stored before binding, so the workspace comes to the page with the unlisted values
        // already in it.
        ws->get_device()->set_pa2_config(c);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        s.updatePA2Info();
        // The configuration is read again because c is a local copy, which would not show what the
        // summary replaced.
        const pa2::config after = ws->get_device()->get_pa2_config();
        EXPECT_EQ(after.sampling_rate, r.rateAfter);
        EXPECT_EQ(after.target_voltage, r.millivoltsAfter);
        EXPECT_EQ(s.pa2RateList->getCurrentIndex(), r.rateEntry);
        EXPECT_EQ(s.pa2VoltageList->getCurrentIndex(), r.voltageEntry);
        EXPECT_EQ(s.pa2RateText(), r.rateText);
        EXPECT_EQ(s.pa2Rate->text(), QStringLiteral("Sampling rate: ") + r.rateText);
        EXPECT_EQ(s.pa2Voltage->text(), r.voltageCaption);
        // The texts must use the rate after the replacement. For the first row that is 1 MHz,
        // although 2 MHz was stored.
        EXPECT_TRUE(s.pa2Info->text().startsWith(QStringLiteral("Sampling clock: ") + r.rateText +
                                                 QStringLiteral("\nResolution: ")))
            << s.pa2Info->text().toStdString();
        // 500000 of 1000000 samples lie before the trigger, which is 5 tenths. Replacing the rate
        // must not touch the counts.
        EXPECT_EQ(s.single->position->value(), 5);
        // The replacement while showing the workspace is no edit of the user.
        EXPECT_FALSE(modified(*ws));
        bind(nullptr);
    }
}

// A summary of another family, or without a workspace, leaves the page as
// it is.
TEST_F(FamilySummary, OtherFamilyLeavesThePage)
{
    DockPageSummaryProbe s = sp();
    // The text is taken before any workspace is bound, and is compared again after the calls
    // without a workspace and with a foreign one.
    const QString before = s.rm5Info->text();
    s.updateRM5xInfo(); // no workspace
    auto ws = make_workspace(pe6_demo);
    bind(ws.get());
    // These are the update methods of the five families that are not bound, and updatePE6Info is
    // left out because it would rightly write to the page. Each method has to check the family of
    // the bound device itself, so that a caller may call it at any time.
    s.updateKTInfo();
    s.updateRMxInfo();
    s.updateVT7GInfo();
    s.updateRM5xInfo();
    s.updatePA2Info();
    EXPECT_EQ(s.rm5Info->text(), before);
    EXPECT_FALSE(modified(*ws));
}
