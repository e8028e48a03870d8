// The settings the device and trigger sections store without a popup, and
// the KT device section, on real demo workspaces.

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
#include "vel_widgets/controls/vel_toolbutton.h"

#include <QLabel>
#include <QSignalSpy>

#include <functional>

using namespace dock_test;

namespace {

// Adds a probe for the page's slots, lists and labels. The probe works on the shared page and not
// on a workspace, so a test can make one copy and go on using it after binding another workspace.
class QuickSettings : public DockPageTest
{
protected:
    DockPageSummaryProbe sp() { return DockPageSummaryProbe(page()); }
};

kt::config ktConfig(Workspace& ws)
{
    return ws.get_device()->get_kt_config();
}

// Reads the whole configuration, changes the copy and writes it back, so the fields a test does
// not name keep their values. It goes straight to the device and not through a slot of the page;
// tests that check the modified mark afterwards reset it first.
void setKt(Workspace& ws, const std::function<void(kt::config&)>& change)
{
    kt::config c = ws.get_device()->get_kt_config();
    change(c);
    ws.get_device()->set_kt_config(c);
}

} // namespace

// Applying a sample count stores the post-trigger samples of the section's
// position: position 3 of 1000000 samples keeps 700000 after the trigger.
TEST_F(QuickSettings, SampleApplyStoresThePostTriggerSamples)
{
    // Each family has its own configuration type and slot, so the row wraps them in functions and
    // the loop below stays the same for all. The RMx slot takes the count as an argument, which is
    // why its setSamples does nothing; the other slots read the count already stored in the
    // configuration.
    struct row
    {
        const char* name;
        QString serial;
        std::function<DockTriggerSection*(DockPageSummaryProbe&)> section;
        std::function<void(Workspace_device&)> setSamples;
        std::function<void(DockPageSummaryProbe&)> apply;
        // Returned as qint64 so that one comparison serves every family, whatever integer type its
        // configuration uses.
        std::function<qint64(Workspace_device&)> post;
    };
    const row rows[] = {
        {"RMx", rm3_demo, [](DockPageSummaryProbe& s) { return s.rmx; }, [](Workspace_device&) {},
         [](DockPageSummaryProbe& s) { s.onRMxsampleApply(1000000); },
         [](Workspace_device& d) { return qint64(d.get_rm3x_config().post_trig_samples); }},
        {"VT7G", vt7h_demo, [](DockPageSummaryProbe& s) { return s.vt7g; },
         [](Workspace_device& d) {
             vt7g::config c = d.get_vt7g_config();
             c.total_samples = 1000000;
             d.set_vt7g_config(c);
         },
         [](DockPageSummaryProbe& s) { s.onVT7GsampleApply(); },
         [](Workspace_device& d) { return qint64(d.get_vt7g_config().post_trig_samples); }},
        {"RM5x", rm5_demo, [](DockPageSummaryProbe& s) { return s.rm5x; },
         [](Workspace_device& d) {
             rm5::config_t c = d.get_rm5x_config();
             c.samples = 1000000;
             d.set_rm5x_config(c);
         },
         [](DockPageSummaryProbe& s) { s.onRM5xsampleApply(); },
         [](Workspace_device& d) { return qint64(d.get_rm5x_config().post_trig_samples); }},
        {"PE6", pe6_demo, [](DockPageSummaryProbe& s) { return s.pe6; },
         [](Workspace_device& d) {
             pe6::config_t c = d.get_pe6_config();
             c.samples = 1000000;
             d.set_pe6_config(c);
         },
         [](DockPageSummaryProbe& s) { s.onPE6sampleApply(); },
         [](Workspace_device& d) { return qint64(d.get_pe6_config().post_trig_samples); }},
        {"PA2", pa2_demo, [](DockPageSummaryProbe& s) { return s.single; },
         [](Workspace_device& d) {
             pa2::config c = d.get_pa2_config();
             c.total_samples = 1000000;
             d.set_pa2_config(c);
         },
         [](DockPageSummaryProbe& s) { s.onPA2sampleApply(); },
         [](Workspace_device& d) { return qint64(d.get_pa2_config().post_trigger_samples); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ws = make_workspace(r.serial);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        r.setSamples(*ws->get_device());
        DockTriggerSection* section = r.section(s);
        {
            // Signals are blocked so that moving the slider stores nothing by itself. The
            // post-trigger count checked below can then come only from the apply slot.
            const QSignalBlocker blocker(section->position);
            section->position->setValue(3);
        }
        // Clears a mark that storing the sample count may have left, so the check below sees only
        // what the apply did.
        ws->set_modified(false);
        r.apply(s);
        EXPECT_EQ(r.post(*ws->get_device()), 700000);
        // The summary ran and shows the same position.
        EXPECT_EQ(section->position->value(), 3);
        EXPECT_TRUE(modified(*ws));
        // The page is unbound while the workspace still exists, as it is destroyed at the end of
        // this pass.
        bind(nullptr);
    }
}

TEST_F(QuickSettings, RmxSampleSliderStoresTheCount)
{
    auto ws = make_workspace(rm3_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    {
        // Position 5 leaves 5/10 after the trigger: of the 200000000 samples applied below,
        // 100000000 must be stored as post-trigger. Blocking the signals keeps the move itself
        // from storing anything.
        const QSignalBlocker blocker(s.rmx->position);
        s.rmx->position->setValue(5);
    }
    // This goes through the slider's signal and so tests the connection too; the refused cases
    // further down call the slot directly.
    emit s.rmxSamplesSlider->valueApply(200000000);
    EXPECT_EQ(ws->get_device()->get_rm3x_config().samples, 200000000u);
    EXPECT_EQ(ws->get_device()->get_rm3x_config().post_trig_samples, 100000000u);
    // The count already stored: nothing changes, nothing is marked.
    ws->set_modified(false);
    s.onRMxsampleApply(200000000);
    EXPECT_FALSE(modified(*ws));
    s.onRMxsampleApply(0); // no count: refused
    EXPECT_EQ(ws->get_device()->get_rm3x_config().samples, 200000000u);
}

TEST_F(QuickSettings, RmxAndRm5xClockLists)
{
    // What each list entry must store: entry 0 is the internal clock with edge 0, and an external
    // entry stores its index minus one as the edge, so entry 3 gives edge 2.
    struct rm3_row
    {
        int index;
        bool external;
        std::uint8_t edge;
    };
    auto rm3 = make_workspace(rm3_demo);
    bind(rm3.get());
    DockPageSummaryProbe s = sp();
    // Entry 0 comes last, so the return to the internal clock starts from edge 2 and must set the
    // edge back to 0 as well as clear the external flag.
    for (const rm3_row& r : {rm3_row{1, true, 0}, rm3_row{2, true, 1}, rm3_row{3, true, 2}, rm3_row{0, false, 0}}) {
        SCOPED_TRACE(r.index);
        rm3->set_modified(false);
        emit s.rmxClockList->itemSelected(r.index);
        const rm3::config c = rm3->get_device()->get_rm3x_config();
        EXPECT_EQ(c.ext_clock, r.external);
        EXPECT_EQ(c.ext_clock_edge, r.edge);
        EXPECT_EQ(s.rmxClockList->getCurrentIndex(), r.index);
        EXPECT_TRUE(modified(*rm3));
    }
    // Entries past the list, and the clock already chosen, change nothing.
    s.onRMxSamplingClockChanged(2);
    rm3->set_modified(false);
    // Entry 2 is the one already chosen, while 4 and -1 lie just outside the valid range of 0 to
    // 3. Each must leave the external clock on edge 1 and the workspace unmarked.
    for (int index : {2, 4, -1}) {
        s.onRMxSamplingClockChanged(index);
        EXPECT_TRUE(rm3->get_device()->get_rm3x_config().ext_clock);
        EXPECT_EQ(rm3->get_device()->get_rm3x_config().ext_clock_edge, 1);
    }
    EXPECT_FALSE(modified(*rm3));

    auto rm5 = make_workspace(rm5_demo);
    bind(rm5.get());
    // RM5 stores a mode number that is not the list index: entries 1 and 2 are swapped, so entry 1
    // stores mode 2 and entry 2 stores mode 1, while 0 and 3 keep their number. The list must
    // still show the entry and not the mode.
    struct rm5_row
    {
        int index;
        std::uint32_t mode;
    };
    for (const rm5_row& r : {rm5_row{1, 2}, rm5_row{2, 1}, rm5_row{3, 3}, rm5_row{0, 0}, rm5_row{7, 0}}) {
        SCOPED_TRACE(r.index);
        s.onRMxSamplingClockChanged(r.index);
        EXPECT_EQ(rm5->get_device()->get_rm5x_config().ext_clock, r.mode);
        // Index 7 is past the list; the mode is then 0 and the list shows entry 0.
        EXPECT_EQ(s.rm5ClockList->getCurrentIndex(), r.index == 7 ? 0 : r.index);
    }
}

TEST_F(QuickSettings, Vt7gClockList)
{
    using m = vt7g::state_clk_mode_t;
    using c = vt7g::state_clk_source_t;
    struct row
    {
        int index;
        m edge;
        c channel;
    };
    // The entries run in two groups of three: 1 to 3 use ch9 and 4 to 6 use ch18, each in the
    // order falling, rising, both edges. Entry 5 is thus the rising edge of ch18. Entry 0 follows
    // a ch18 row, so it must also take the source back to ch9. An index past the list gives the
    // internal clock as well.
    const row rows[] = {{1, m::falling, c::ch9},  {2, m::rising, c::ch9},  {3, m::dual_edge, c::ch9},
                        {4, m::falling, c::ch18}, {5, m::rising, c::ch18}, {6, m::dual_edge, c::ch18},
                        {0, m::internal, c::ch9}, {9, m::internal, c::ch9}};
    auto ws = make_workspace(vt7l_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    for (const row& r : rows) {
        SCOPED_TRACE(r.index);
        emit s.vt7ClockList->itemSelected(r.index);
        const vt7g::group_t g = ws->get_device()->get_vt7g_config().groups.front();
        EXPECT_EQ(g.state_clk_mode, r.edge);
        EXPECT_EQ(g.state_clk_source, r.channel);
    }

    // Several groups sample on the internal clock whatever is picked.
    auto vt7m = make_workspace(vt7m_demo);
    bind(vt7m.get());
    vt7g::config cfg = vt7m->get_device()->get_vt7g_config();
    // The master group is put on a rising edge by hand, so that finding the internal clock
    // afterwards proves that the slot changed it.
    cfg.master_group().state_clk_mode = m::rising;
    vt7m->get_device()->set_vt7g_config(cfg);
    // With a single group this entry would choose the rising edge of ch18; here both the edge and
    // the channel must be overruled.
    s.onVT7SamplingClockChanged(5);
    cfg = vt7m->get_device()->get_vt7g_config();
    EXPECT_EQ(cfg.master_group().state_clk_mode, m::internal);
    EXPECT_EQ(cfg.master_group().state_clk_source, c::ch9);
}

TEST_F(QuickSettings, TriggerOutputs)
{
    auto rm3 = make_workspace(rm3_demo);
    bind(rm3.get());
    DockPageSummaryProbe s = sp();
    emit s.rmx->trigOutList->itemSelected(0);
    EXPECT_EQ(rm3->get_device()->get_rm3x_config().trig_out_level, 0);
    EXPECT_EQ(s.rmx->trigOut->text(), QStringLiteral("Trig'out: Falling edge"));
    rm3->set_modified(false);
    emit s.rmx->trigOutList->itemSelected(1);
    EXPECT_EQ(rm3->get_device()->get_rm3x_config().trig_out_level, 1);
    EXPECT_EQ(s.rmx->trigOut->text(), QStringLiteral("Trig'out: Rising edge"));
    EXPECT_TRUE(modified(*rm3));
    rm3->set_modified(false);
    // The list has entries 0 and 1 only. Another index must neither change the level nor mark the
    // workspace.
    s.onRMxTriggerOutChanged(5);
    EXPECT_EQ(rm3->get_device()->get_rm3x_config().trig_out_level, 1);
    EXPECT_FALSE(modified(*rm3));

    auto rm5 = make_workspace(rm5_demo);
    bind(rm5.get());
    // Entry 0 stores level 0 as on RM3, but the label speaks of a pulse level and not of an edge.
    emit s.rm5x->trigOutList->itemSelected(0);
    EXPECT_EQ(rm5->get_device()->get_rm5x_config().trig_out_level, 0);
    EXPECT_EQ(s.rm5x->trigOut->text(), QStringLiteral("Trig'out: Low level pulse"));
    s.onRM5xTriggerOutChanged(3);
    EXPECT_EQ(rm5->get_device()->get_rm5x_config().trig_out_level, 0);

    // The VT7G polarity reaches the slave groups' trigger inputs too.
    auto vt7 = make_workspace(vt7h_demo);
    bind(vt7.get());
    for (int index : {0, 1}) {
        emit s.vt7g->trigOutList->itemSelected(index);
        const vt7g::config c = vt7->get_device()->get_vt7g_config();
        EXPECT_EQ(c.global_trigger.trig_out_polarity, index == 1);
        for (const vt7g::group_t& g : c.groups) {
            // Only the groups that are not master have to follow the output polarity on their
            // input, so the master is left out.
            if (!g.master) {
                EXPECT_EQ(g.trigger.fast[0].ext_in_pol, index == 1);
            }
        }
        EXPECT_EQ(s.vt7g->trigOut->text(),
                  QStringLiteral("Trig'out: ") + (index ? QStringLiteral("Rising edge") : QStringLiteral("Falling edge")));
    }
}

// Probe entry i makes group 100 + i the only master; an index that names no
// group is refused before any master flag is cleared.
TEST_F(QuickSettings, ProbeSet)
{
    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    // The indexes used below depend on three groups, numbered 100 to 102: entry 2 is the last
    // valid one and entry 3 the first that names no group.
    ASSERT_EQ(ws->get_device()->get_vt7g_config().groups.size(), 3u);
    emit s.vt7g->probeSetList->itemSelected(2);
    vt7g::config c = ws->get_device()->get_vt7g_config();
    EXPECT_EQ(c.master_group_number(), 102u);
    // Counts the flags themselves, because a master number of 102 does not show whether another
    // group is still flagged as well.
    int masters = 0;
    for (const vt7g::group_t& g : c.groups)
        masters += g.master ? 1 : 0;
    EXPECT_EQ(masters, 1);
    // Each group stands for one pair of letters: entry 0 reads AB and entry 2 reads EF.
    EXPECT_EQ(s.vt7g->probeSet->text(), QStringLiteral("Probe set: EF"));
    EXPECT_TRUE(modified(*ws));

    ws->set_modified(false);
    // These would name groups 103, 107 and 99, none of which exists. Group 102 must stay master
    // and the workspace unmarked.
    for (int index : {3, 7, -1}) {
        s.onVT7TriggerProbeSourceChanged(index);
        c = ws->get_device()->get_vt7g_config();
        EXPECT_EQ(c.master_group_number(), 102u) << index;
        EXPECT_TRUE(c.group(102).master);
    }
    EXPECT_FALSE(modified(*ws));
    emit s.vt7g->probeSetList->itemSelected(0);
    EXPECT_EQ(ws->get_device()->get_vt7g_config().master_group_number(), 100u);
    EXPECT_EQ(s.vt7g->probeSet->text(), QStringLiteral("Probe set: AB"));
}

TEST_F(QuickSettings, Pa2RateList)
{
    auto ws = make_workspace(pa2_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    // The rates in list order, fastest first, so the index of a list entry is also the index into
    // this array.
    const std::uint32_t rates[] = {25000000, 10000000, 5000000, 1000000};
    for (int index = 0; index < 4; ++index) {
        emit s.pa2RateList->itemSelected(index);
        EXPECT_EQ(ws->get_device()->get_pa2_config().sampling_rate, rates[index]);
        EXPECT_EQ(s.pa2RateList->getCurrentIndex(), index);
    }
    EXPECT_TRUE(modified(*ws));
    ws->set_modified(false);
    // One past the end and one before the start. Both are refused, so the last rate chosen,
    // 1000000, stays stored.
    s.onPA2SamplingRateApply(4);
    s.onPA2SamplingRateApply(-1);
    EXPECT_EQ(ws->get_device()->get_pa2_config().sampling_rate, 1000000u);
    EXPECT_FALSE(modified(*ws));
}

// Normal mode twice: only the first changes the flag and marks the
// workspace.
TEST_F(QuickSettings, TriggerMode)
{
    for (const QString& serial : {kt2_demo, rm3_demo, vt7l_demo, rm5_demo, pe6_demo, pa2_demo}) {
        SCOPED_TRACE(serial.toStdString());
        auto ws = make_workspace(serial);
        // Starts every family in single mode, set before the binding, so that choosing Normal is a
        // real change and has to mark the workspace.
        ws->get_device()->set_trigger_mode(false);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        DockTriggerSection* section = probe().triggerSectionOf(static_cast<int>(ws->get_device()->get_type()));
        ASSERT_TRUE(section);
        emit section->modeList->itemSelected(1);
        EXPECT_TRUE(ws->get_device()->get_trigger_mode());
        EXPECT_EQ(section->mode->text(), QStringLiteral("Mode: Normal"));
        EXPECT_TRUE(modified(*ws));
        ws->set_modified(false);
        s.onTriggerModeChanged(1);
        EXPECT_FALSE(modified(*ws));
        // An index other than 1 switches Normal mode off, so 5 clears the flag again.
        s.onTriggerModeChanged(5); // single run
        EXPECT_FALSE(ws->get_device()->get_trigger_mode());
        EXPECT_EQ(section->mode->text(), QStringLiteral("Mode: Single"));
        bind(nullptr);
    }
}

// The list labels of each model, and the rate clamp to the list.
TEST_F(QuickSettings, KtRateListPerModel)
{
    struct row
    {
        QString serial;
        QString top;
        int count;
    };
    // Each faster model adds one entry at the top of the list and shares the rest down to 10 kHz,
    // so the count grows by one from row to row.
    const row rows[] = {{kt1_demo, QStringLiteral("25 MHz"), 9},
                        {kt2_demo, QStringLiteral("50 MHz"), 10},
                        {kt3_demo, QStringLiteral("100 MHz"), 11},
                        {kt4_demo, QStringLiteral("200 MHz"), 12}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.serial.toStdString());
        auto ws = make_workspace(r.serial);
        bind(ws.get());
        DockPageSummaryProbe s = sp();
        // Fills the slider for the model just bound, before its labels are read and before the
        // rate is limited to its top entry.
        s.onKTCapabilitiesUpdate();
        ASSERT_EQ(s.ktRateSlider->count(), r.count);
        EXPECT_EQ(s.ktRateSlider->label(0)->text(), r.top);
        EXPECT_EQ(s.ktRateSlider->label(r.count - 1)->text(), QStringLiteral("10 kHz"));
        // Above the model's top rate: the top rate; below 2 kHz: 2 kHz.
        s.onSamplingRateApply(400000000);
        // The expected rate is worked out from the label itself, so a row needs the top rate only
        // once: "50 MHz" becomes 50000000.
        EXPECT_EQ(qint64(ktConfig(*ws).clk), Vel_widgets::Vel_bubbleslider::getFrequency(r.top));
        EXPECT_EQ(s.ktRate->text(), QStringLiteral("Sampling rate: ") + r.top);
        // The lower limit is not the end of the list: the slowest entry is 10 kHz, yet 1000 is
        // raised only to 2000.
        s.onSamplingRateApply(1000);
        EXPECT_EQ(ktConfig(*ws).clk, 2000u);
        bind(nullptr);
    }
}

TEST_F(QuickSettings, KtRateApply)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    s.onKTCapabilitiesUpdate();
    // A known depth and a rate other than the one applied below, so that the new rate is a change
    // and the post-trigger depth can be worked out.
    setKt(*ws, [](kt::config& c) {
        c.cap_depth = 1000000;
        c.clk = 25000000;
    });
    {
        const QSignalBlocker blocker(s.single->position);
        s.single->position->setValue(3);
    }
    ws->set_modified(false);
    emit s.ktRateSlider->valueApply(10000000);
    const kt::config c = ktConfig(*ws);
    EXPECT_EQ(c.clk, 10000000u);
    // Position 3 puts 3/10 of the 1000000 samples before the trigger, which leaves 700000 after
    // it.
    EXPECT_EQ(c.post_trig_depth, 700000u);
    EXPECT_EQ(s.ktRate->text(), QStringLiteral("Sampling rate: 10 MHz"));
    EXPECT_TRUE(s.ktInfo->text().endsWith(s.ktRateSlider->getResolutionText()));
    EXPECT_TRUE(modified(*ws));

    // A depth whose pre-trigger share is no whole number of words: the
    // post-trigger depth stays whole words, or the device refuses the start.
    // The summaries it sets off, and a later binding, show the position the
    // count came from.
    setKt(*ws, [](kt::config& k) { k.cap_depth = 1000004; });
    emit s.ktRateSlider->valueApply(5000000);
    const kt::config odd = ktConfig(*ws);
    EXPECT_EQ(odd.clk, 5000000u);
    // 3/10 of 1000004 is 300001.2. The pre-trigger share is cut to 300000, and the other 700004
    // samples, a multiple of 4, go after the trigger.
    EXPECT_EQ(odd.post_trig_depth, 700004u);
    // Building the frame has to accept the depth just stored; an exception here would mean that
    // the capture could not be started with it.
    EXPECT_NO_THROW(kt::config::frame(odd, {}));
    bind(nullptr);
    bind(ws.get());
    // The stored count no longer gives exactly 3: 10 - 7000040 / 1000004 is about 2.99999. The
    // position has to be rounded, as cutting off the fraction would show 2.
    EXPECT_EQ(s.single->position->value(), 3);
    EXPECT_EQ(ktConfig(*ws).post_trig_depth, 700004u);
}

TEST_F(QuickSettings, KtModeChanges)
{
    // KT2 from capture to generator: all outputs, the whole memory to the
    // generator.
    auto kt2 = make_workspace(kt2_demo);
    // In probe_mode 0 is an input, 1 an output and 2 open drain. Starting from capture with four
    // inputs makes each value checked below a change.
    setKt(*kt2, [](kt::config& c) {
        c.mode = kt::opmode::capture;
        c.probe_mode = {0, 0, 0, 0};
    });
    bind(kt2.get());
    DockPageSummaryProbe s = sp();
    // Created after the binding, so only signals set off by the mode change are recorded.
    // signalChanged is overloaded, hence the explicit choice of the bool version.
    QSignalSpy changed(kt2.get(), qOverload<bool>(&Workspace::signalChanged));
    emit s.ktModeList->itemSelected(1);
    kt::config c = ktConfig(*kt2);
    EXPECT_EQ(c.mode, kt::opmode::gen);
    EXPECT_EQ(c.probe_mode, (std::array<std::uint8_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(c.gen_depth, 1000000u);
    EXPECT_EQ(c.cap_depth, 0u);
    EXPECT_EQ(s.ktMode->text(), QStringLiteral("Mode: Generator mode"));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(modified(*kt2));
    // Generator mode again, also from "once": nothing changes.
    setKt(*kt2, [](kt::config& c2) { c2.mode = kt::opmode::gen_once; });
    kt2->set_modified(false);
    s.onModeChanged(1);
    // gen_once already counts as generator mode, so choosing the generator entry must not turn it
    // into plain gen.
    EXPECT_EQ(ktConfig(*kt2).mode, kt::opmode::gen_once);
    EXPECT_FALSE(modified(*kt2));
    // Back to capture: all inputs, the whole memory to the capture.
    s.onModeChanged(0);
    c = ktConfig(*kt2);
    EXPECT_EQ(c.probe_mode, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.cap_depth, 1000000u);
    EXPECT_EQ(c.gen_depth, 0u);

    // KT4 from all inputs at 200 MHz to mixed mode.
    auto kt4 = make_workspace(kt4_demo);
    setKt(*kt4, [](kt::config& c4) {
        c4.mode = kt::opmode::capture;
        c4.probe_mode = {0, 0, 0, 0};
        // Both differential pairs are switched on and the rate is one that mixed mode does not
        // offer, so the change of mode has to correct both.
        c4.diff_pair = {1, 1};
        c4.clk = 200000000;
    });
    bind(kt4.get());
    s.onKTCapabilitiesUpdate();
    emit s.ktModeList->itemSelected(2);
    c = ktConfig(*kt4);
    EXPECT_EQ(c.mode, kt::opmode::mixed);
    // Mixed mode needs at least one probe in each direction. From four inputs the first two become
    // outputs and the last two stay inputs, and both pair flags are cleared.
    EXPECT_EQ(c.probe_mode, (std::array<std::uint8_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(c.diff_pair, (std::array<std::uint8_t, 2>{0, 0}));
    // Mixed mode shares the memory equally between capture and generator, 2000000 each.
    EXPECT_EQ(c.cap_depth, 2000000u);
    EXPECT_EQ(c.gen_depth, 2000000u);
    ASSERT_GT(s.ktRateSlider->count(), 0);
    EXPECT_EQ(s.ktRateSlider->label(0)->text(), QStringLiteral("100 MHz"));
    // The rate follows the list's top, which mixed mode lowers.
    EXPECT_EQ(c.clk, 100000000u);
    EXPECT_EQ(s.ktRate->text(), QStringLiteral("Sampling rate: 100 MHz"));

    // Mixed mode keeps directions that already go both ways (open drain
    // counts as both).
    setKt(*kt4, [](kt::config& c4) {
        c4.mode = kt::opmode::capture;
        // One open-drain probe beside three inputs already covers both directions, so the slot
        // must leave the probes and the pair flags as they are.
        c4.probe_mode = {2, 0, 0, 0};
        c4.diff_pair = {0, 1};
    });
    s.onModeChanged(2);
    c = ktConfig(*kt4);
    EXPECT_EQ(c.probe_mode, (std::array<std::uint8_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(c.diff_pair, (std::array<std::uint8_t, 2>{0, 1}));
}

TEST_F(QuickSettings, TargetVoltageLists)
{
    auto kt = make_workspace(kt3_demo);
    bind(kt.get());
    DockPageSummaryProbe s = sp();
    // The voltages in list order, so the loop index is the entry chosen.
    const double volts[] = {1.8, 2.8, 3.3, 3.6, 5.0};
    for (int index = 0; index < 5; ++index) {
        emit s.ktVoltageList->itemSelected(index);
        EXPECT_EQ(ktConfig(*kt).target_voltage, volts[index]);
        EXPECT_EQ(s.ktVoltageList->getCurrentIndex(), index);
    }
    EXPECT_EQ(s.ktVoltage->text(), QStringLiteral("Target voltage: 5 V"));
    EXPECT_TRUE(modified(*kt));
    kt->set_modified(false);
    // The first index past the five entries; the 5.0 V chosen last stays stored and the workspace
    // unmarked.
    s.onTargetVoltage(5);
    EXPECT_EQ(ktConfig(*kt).target_voltage, 5.0);
    EXPECT_FALSE(modified(*kt));

    auto pa2 = make_workspace(pa2_demo);
    bind(pa2.get());
    emit s.pa2VoltageList->itemSelected(1);
    // PA2 stores the voltage in millivolts as a whole number, where KT stores volts as a double;
    // the label shows volts for both.
    EXPECT_EQ(pa2->get_device()->get_pa2_config().target_voltage, 2500);
    EXPECT_EQ(s.pa2Voltage->text(), QStringLiteral("Target voltage: 2.5 V"));
    EXPECT_TRUE(modified(*pa2));
    // The same slot serves KT and PA2 and goes by the bound workspace. Entry 3 is valid for KT but
    // refused for PA2.
    s.onTargetVoltage(3);
    EXPECT_EQ(pa2->get_device()->get_pa2_config().target_voltage, 2500);
}

// The memory split re-runs the KT summary with the stored depths.
TEST_F(QuickSettings, KtMemoryApplyRefreshesTheSummary)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    DockPageSummaryProbe s = sp();
    s.onKTCapabilitiesUpdate();
    // At 1 MHz a sample lasts one microsecond, so 4000 samples give 4 ms of capture and 2000 give
    // 2 ms of generator time. In mixed mode the summary lists both.
    setKt(*ws, [](kt::config& c) {
        c.mode = kt::opmode::mixed;
        c.clk = 1000000;
        c.cap_depth = 4000;
        c.gen_depth = 2000;
    });
    s.onKTMemoryApply();
    EXPECT_EQ(s.ktCaptureText(), QStringLiteral("4 ms"));
    EXPECT_TRUE(s.ktInfo->text().startsWith(QStringLiteral("Capture time: 4 ms\nGenerator time: 2 ms\n")))
        << s.ktInfo->text().toStdString();
}

// Another family, or no workspace: the slots store nothing.
TEST_F(QuickSettings, OtherFamilyStoresNothing)
{
    DockPageSummaryProbe s = sp();
    // Nothing is bound yet, so these calls only have to return without reaching for a device.
    s.onModeChanged(2);
    s.onTriggerModeChanged(1);
    s.onVT7TriggerProbeSourceChanged(0);
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    const rm5::config_t before = ws->get_device()->get_rm5x_config();
    // All the slots called here belong to other families. The trigger mode and clock list slots
    // are left out, because they do store a setting for RM5.
    s.onModeChanged(2);
    s.onTargetVoltage(0);
    s.onSamplingRateApply(1000000);
    s.onKTCapabilitiesUpdate();
    s.onRMxsampleApply(1000);
    s.onVT7GsampleApply();
    s.onPE6sampleApply();
    s.onPA2sampleApply();
    s.onPA2SamplingRateApply(0);
    s.onVT7SamplingClockChanged(2);
    s.onRMxTriggerOutChanged(0);
    s.onVT7TriggerOutChanged(0);
    s.onVT7TriggerProbeSourceChanged(1);
    // The whole configuration is compared, so a write to any field that its equality covers is
    // caught. The mark is checked separately, since a slot could set it without changing a value.
    EXPECT_TRUE(ws->get_device()->get_rm5x_config() == before);
    EXPECT_FALSE(modified(*ws));
}
