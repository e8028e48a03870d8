// What OK writes: the slot's steps and mode byte, its trigger settings and
// the family configuration, for each page and family; and what a refused
// or cancelled edit leaves.

#include "editor_fixture.h"

#include "common/log_capture.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "hw/exception.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetextrmx.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetlogicchange.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace editor_test;

namespace {

namespace cond = vnt::cond;

// Builds the step expected for an edge on one channel. A channel of 64 or more, such as the 255
// that stands for no channel, sets no condition and would otherwise index past the end.
vnt::step_t edge_step(trs::ich channel, std::uint8_t code)
{
    vnt::step_t step;
    step.t_max = 1.0;
    if (channel < 64)
        step.conditions[channel] = code;
    return step;
}

// Expected step of the logic change page: the flag marks the whole step, and each listed channel
// carries the code as well. Channels are not range-checked here, so they must stay below 64.
vnt::step_t logic_step(std::initializer_list<trs::ich> channels)
{
    vnt::step_t step;
    step.t_max = 1.0;
    step.any_change = true;
    for (const trs::ich c : channels)
        step.conditions[c] = cond::any_change;
    return step;
}

// An absent bound sets its no_min or no_max flag. The times given here are those the engine can
// count, not those typed: at 100 MHz a tick is 10 ns, so a typed 1.234 us is 123.4 ticks, rounded
// to 123, and the step holds 1.23 us.
vnt::step_t pulse_step(trs::ich channel, std::uint8_t code, std::optional<double> t_min,
                       std::optional<double> t_max)
{
    vnt::step_t step;
    step.conditions[channel] = code;
    step.no_min = !t_min;
    step.no_max = !t_max;
    // A bound not in use keeps what its field holds (2 us and 3 us in these rows).
    step.t_min = t_min.value_or(2e-6);
    // Both fallbacks must match those in pulse_on, since the step comparison can see the time of
    // an unused bound too.
    step.t_max = t_max.value_or(3e-6);
    return step;
}

// The page set-ups of the rows.
void choose(VarnetWidget& editor, int page)
{
    // The numbers used here are 0 for no trigger, 1 edge, 2 logic change, 3 pulse, 4 sequence, 5
    // bus and 8 external input.
    editor.modeList()->setCurrentItem(page);
}

// The entry is a position in the channel list, which in these rows equals the channel number.
// Polarity 0 is rising and 1 is falling.
void edge_on(VarnetWidget& editor, int entry, int polarity)
{
    choose(editor, 1);
    editor.edgePage()->channelBox()->setCurrentIndex(entry);
    editor.edgePage()->polarityBox()->setCurrentIndex(polarity);
}

// Polarity 0 asks for a high pulse and 1 for a low one. A bound without a value is switched off,
// though its field still gets a time.
void pulse_on(VarnetWidget& editor, int entry, int polarity, std::optional<double> t_min,
              std::optional<double> t_max)
{
    choose(editor, 3);
    PageVarnetPulse* page = editor.pulsePage();
    page->channelBox()->setCurrentIndex(entry);
    page->polarityBox()->setCurrentIndex(polarity);
    page->minBox()->setChecked(t_min.has_value());
    // The handler is called directly, so the page follows the box without depending on a click.
    page->onMinChecked(t_min.has_value());
    page->maxBox()->setChecked(t_max.has_value());
    page->onMaxChecked(t_max.has_value());
    page->minEdit()->setTime(t_min.value_or(2e-6), time_format_t::seconds);
    page->maxEdit()->setTime(t_max.value_or(3e-6), time_format_t::seconds);
    // Called last, when both fields already hold their final times, so that the page handles the
    // edit with the complete pair.
    page->onPulseWidthMaxEdited(QString());
}

// A time constraint between two steps of a sequence. It carries no channel condition, and both
// bounds are in use.
vnt::step_t delay_step(double t_min, double t_max)
{
    vnt::step_t step;
    step.is_delay = true;
    step.no_min = false;
    step.no_max = false;
    step.t_min = t_min;
    step.t_max = t_max;
    return step;
}

// The multi-step page holding a sequence, as its views would leave it.
void sequence_of(VarnetWidget& editor, const std::vector<vnt::step_t>& steps)
{
    // The page is selected first, because Apply writes the steps of the selected page. The model
    // is filled directly, without going through the views.
    choose(editor, 4);
    editor.multiStepPage()->model()->setSteps(steps);
}

// Polarity 0 is rising and 1 is falling. Impedance entry 1 is the one the rows expect to read back
// as 50 ohm, and the slider value returns as the threshold, which is compared on the VT7 family
// alone.
void external_on(VarnetWidget& editor, int polarity)
{
    choose(editor, 8);
    editor.externalPage()->polarityBox()->setCurrentIndex(polarity);
    editor.externalPage()->impedanceBox()->setCurrentIndex(1);
    editor.externalPage()->slider()->setValue(1200);
}

// Expected fast trigger of a VT7 entry. When select is false the other fields are not compared,
// because a fast trigger that is not selected may keep old contents.
struct fast_expect
{
    bool select;
    bool ext_enable;
    bool ext_in_pol;
    bool mode_byte;
    bool any_change;
    // A set bit leaves that channel out of the comparison. An edge on channel 3 therefore expects
    // ~8u, with just bit 3 clear.
    std::uint32_t ignore;
    // The bit of the watched channel is 1 for a falling edge and 0 for a rising one: falling on 3
    // gives 8, rising on 17 gives 0.
    std::uint32_t value;
};

// One row of the Apply table: how to fill in the editor and what must be stored afterwards. Name,
// mode and steps are used in each row. An empty optional means the value is not checked, except
// that rows for a VT7 device must give the fast trigger.
struct apply_row
{
    const char* name;
    QString serial;
    int slot;
    std::function<void(VarnetWidget&)> set_up;
    vnt::mode_t mode;
    std::vector<vnt::step_t> steps;
    // 255 stands for an edge trigger without a channel.
    std::optional<quint8> edge_channel;
    // The same stored field has two meanings: a bit mask on the logic change page, where channels
    // 0 and 3 give 0b1001, and a plain channel number on the pulse page.
    std::optional<qint64> channel_value;
    // The clock has to be slow enough for the longest bound to fit in the engine's 511 ticks. On
    // the KT2, 10 us would take 1000 ticks at 100 MHz but takes 500 at 50 MHz, so 50 MHz is
    // expected; without a maximum the clock stays at 100 MHz.
    std::optional<std::uint32_t> clock_hz;
    std::optional<fast_expect> fast;
    std::optional<bool> fifty_ohm;
    std::optional<int> threshold_mv;
};

// The configuration's view of what was applied.
bool fifty_ohm_of(Workspace_device& device)
{
    // Each family keeps the input termination in a different field. Other families read as false,
    // so a row that expects 50 ohm on one of them fails.
    switch (device.get_type()) {
    case hw::device_t::rm3x:
        return device.get_rm3x_config().control_bit5;
    case hw::device_t::rm5x:
        return device.get_rm5x_config().trig_in_50_ohm != 0;
    case hw::device_t::vt7g:
        return device.get_vt7g_config().global_trigger.aux;
    default:
        return false;
    }
}

// Adds nothing to the shared fixture; it gives these tests a suite name apart from Refused.
class Apply : public EditorTest
{
};

// Runs each row on a new workspace: open the editor on the slot, fill in a page, apply, then
// compare the live trigger, the stored settings and, where the family has one, the hardware
// configuration. A new family or page needs a row here and, if it has its own termination field, a
// case in fifty_ohm_of.
TEST_F(Apply, EachPageWritesItsStepsSettingsAndConfiguration)
{
    using m = vnt::mode_t;
    // Ignore mask with all 32 bits set: no channel takes part in the fast trigger.
    const std::uint32_t all = 0xFFFFFFFFu;
    const apply_row rows[] = {
        {"no trigger",
         kt2_demo,
         0,
         [](VarnetWidget& e) { choose(e, 0); },
         m::none,
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"edge rising CH2",
         kt2_demo,
         0,
         [](VarnetWidget& e) { edge_on(e, 1, 0); },
         m::edge_rising,
         {edge_step(1, cond::rising)},
         1,
         {},
         {},
         {},
         {},
         {}},
        {"edge falling CH2",
         kt2_demo,
         0,
         [](VarnetWidget& e) { edge_on(e, 1, 1); },
         m::edge_falling,
         {edge_step(1, cond::falling)},
         1,
         {},
         {},
         {},
         {},
         {}},
        {"edge, empty list",
         kt2_demo,
         0,
         [](VarnetWidget& e) {
             // The list is emptied after the falling polarity was chosen. With no channel left the
             // expected step has no condition, the channel is stored as 255 and the mode is
             // edge_rising whatever the polarity box says.
             edge_on(e, 0, 1);
             e.edgePage()->channelBox()->clear();
         },
         m::edge_rising,
         {edge_step(255, cond::falling)},
         255,
         {},
         {},
         {},
         {},
         {}},
        {"logic 0 and 3",
         kt2_demo,
         0,
         [](VarnetWidget& e) {
             // The checked boxes 0 and 3 end up as bits 0 and 3 of the stored mask, 1 + 8 = 9.
             choose(e, 2);
             e.logicChangePage()->channelBoxes().at(0)->setChecked(true);
             e.logicChangePage()->channelBoxes().at(3)->setChecked(true);
         },
         m::logic_change,
         {logic_step({0, 3})},
         {},
         0b1001,
         {},
         {},
         {},
         {}},
        {"KT1 high pulse, both bounds",
         kt1_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 2, 0, 1.234e-6, 10e-6); },
         m::pulse_high,
         {pulse_step(2, cond::high_pulse, 1.24e-6, 10e-6)},
         {},
         2,
         50000000,
         {},
         {},
         {}},
        {"KT2 low pulse, minimum only",
         kt2_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 3, 1, 1.234e-6, {}); },
         m::pulse_low,
         {pulse_step(3, cond::low_pulse, 1.23e-6, {})},
         {},
         3,
         100000000,
         {},
         {},
         {}},
        {"KT2 high pulse, maximum only",
         kt2_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 0, 0, {}, 10e-6); },
         m::pulse_high,
         {pulse_step(0, cond::high_pulse, {}, 10e-6)},
         {},
         0,
         50000000,
         {},
         {},
         {}},
        {"KT2 low pulse, no bound",
         kt2_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 1, 1, {}, {}); },
         m::pulse_low,
         {pulse_step(1, cond::low_pulse, {}, {})},
         {},
         1,
         100000000,
         {},
         {},
         {}},
        // Near the longest width the engine counts (0.2556 s): a slow clock.
        {"KT2 high pulse, 0.1 s to 0.25 s",
         kt2_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 0, 0, 0.1, 0.25); },
         m::pulse_high,
         {pulse_step(0, cond::high_pulse, 204.0 / 2039, 510.0 / 2039)},
         {},
         0,
         2039,
         {},
         {},
         {}},
        {"KT2 sequence: rising, time constraint, falling",
         kt2_demo,
         0,
         [](VarnetWidget& e) {
             // The time constraint stands between the two edges, and the steps must come back in
             // this order and number.
             sequence_of(e,
                         {edge_step(0, cond::rising), delay_step(1e-5, 2e-5), edge_step(1, cond::falling)});
         },
         m::sequence,
         {edge_step(0, cond::rising), delay_step(1e-5, 2e-5), edge_step(1, cond::falling)},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"RM5 sequence on slot B",
         rm5_demo,
         1,
         [](VarnetWidget& e) {
             // Uses slot 1 and channels other than those of the KT2 sequence, so steps written to
             // slot A would be noticed.
             sequence_of(e, {edge_step(2, cond::falling), edge_step(3, cond::rising)});
         },
         m::sequence,
         {edge_step(2, cond::falling), edge_step(3, cond::rising)},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"VT7L sequence clears the fast trigger",
         vt7l_demo,
         0,
         [](VarnetWidget& e) { sequence_of(e, {edge_step(4, cond::rising)}); },
         m::sequence,
         {edge_step(4, cond::rising)},
         {},
         {},
         {},
         fast_expect{false, false, true, false, false, 0, 0},
         {},
         {}},
        {"RM3 external rising",
         rm3_demo,
         1,
         [](VarnetWidget& e) { external_on(e, 0); },
         m::external_rising,
         {},
         {},
         {},
         {},
         {},
         true,
         {}},
        {"RM5 external falling",
         rm5_demo,
         0,
         [](VarnetWidget& e) { external_on(e, 1); },
         m::external_falling,
         {},
         {},
         {},
         {},
         {},
         true,
         {}},
        {"bus without a bus",
         kt2_demo,
         0,
         [](VarnetWidget& e) { choose(e, 5); },
         m::none,
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"VT7L edge falling on 3",
         vt7l_demo,
         0,
         [](VarnetWidget& e) { edge_on(e, 3, 1); },
         m::edge_falling,
         {edge_step(3, cond::falling)},
         3,
         {},
         {},
         fast_expect{true, false, true, false, false, ~8u, 8u},
         {},
         {}},
        {"VT7L edge rising on 17, slot B",
         vt7l_demo,
         1,
         [](VarnetWidget& e) { edge_on(e, 17, 0); },
         m::edge_rising,
         {edge_step(17, cond::rising)},
         17,
         {},
         {},
         fast_expect{true, false, true, false, false, ~(1u << 17), 0},
         {},
         {}},
        {"VT7L edge without a channel",
         vt7l_demo,
         0,
         [](VarnetWidget& e) {
             // Here the list keeps its entries but none is selected. The result matches that of an
             // emptied list, and on this family the fast trigger is still selected, with all
             // channels ignored.
             edge_on(e, 0, 1);
             e.edgePage()->channelBox()->setCurrentIndex(-1);
         },
         m::edge_rising,
         {edge_step(255, cond::falling)},
         255,
         {},
         {},
         fast_expect{true, false, true, false, false, all, 0},
         {},
         {}},
        {"VT7L logic 0 and 3",
         vt7l_demo,
         0,
         [](VarnetWidget& e) {
             // The fast trigger takes both channels at once: the ignore mask is ~9u, and the
             // any-change flag replaces the level bits, which stay 0.
             choose(e, 2);
             e.logicChangePage()->channelBoxes().at(0)->setChecked(true);
             e.logicChangePage()->channelBoxes().at(3)->setChecked(true);
         },
         m::logic_change,
         {logic_step({0, 3})},
         {},
         0b1001,
         {},
         fast_expect{true, false, true, false, true, ~9u, 0},
         {},
         {}},
        {"VT7H external rising",
         vt7h_demo,
         0,
         [](VarnetWidget& e) { external_on(e, 0); },
         m::external_rising,
         {},
         {},
         {},
         {},
         fast_expect{true, true, true, false, false, all, 0},
         true,
         1200},
        {"VT7H external falling",
         vt7h_demo,
         0,
         [](VarnetWidget& e) { external_on(e, 1); },
         m::external_falling,
         {},
         {},
         {},
         {},
         fast_expect{true, true, false, false, false, all, 0},
         true,
         1200},
        {"VT7L pulse clears the fast trigger",
         vt7l_demo,
         0,
         [](VarnetWidget& e) { pulse_on(e, 0, 0, {}, 10e-6); },
         m::pulse_high,
         {pulse_step(0, cond::high_pulse, {}, 10e-6)},
         {},
         0,
         {},
         fast_expect{false, false, true, false, false, 0, 0},
         {},
         {}},
        {"VT7L no trigger",
         vt7l_demo,
         1,
         [](VarnetWidget& e) { choose(e, 0); },
         m::none,
         {},
         {},
         {},
         {},
         fast_expect{false, false, true, false, false, 0, 0},
         {},
         {}},
    };
    for (const apply_row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new workspace per row keeps the settings of one row from reaching the next, and starts
        // with its modified flag untouched by earlier Applies.
        auto workspace = make_workspace(r.serial);
        Workspace_device* device = workspace->get_device();
        auto editor = open_editor(workspace.get(), r.slot);
        // The spies are connected before the page is filled in, so a signal sent too early by the
        // set-up would also raise the counts checked at the end.
        QSignalSpy applied(editor.get(), &VarnetWidget::onApplied);
        QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
        r.set_up(*editor);
        apply(*editor);

        vnt_core& trigger = device->get_trigger(r.slot);
        EXPECT_EQ(trigger.mode.load(), r.mode);
        // The mode is kept twice, in the live trigger and as a byte in the stored settings, and
        // both copies must agree.
        const TriggerSet set = device->get_trigger_set(r.slot);
        EXPECT_EQ(set.mode, static_cast<quint8>(r.mode));
        // Fatal on purpose: the loop below reads as many steps as the row lists, and a shorter
        // trigger would be read past its end. A failure here ends the test, so later rows do not
        // run.
        ASSERT_EQ(trigger.steps.size(), r.steps.size());
        for (std::size_t k = 0; k < r.steps.size(); ++k)
            expect_same_step(trigger.steps.get_step(static_cast<std::uint16_t>(k)), r.steps[k]);
        if (r.edge_channel) {
            EXPECT_EQ(set.channel, *r.edge_channel);
        }
        if (r.channel_value) {
            EXPECT_EQ(set.channel_value, *r.channel_value);
        }
        if (r.clock_hz) {
            EXPECT_EQ(trigger.clock.get_clk(), *r.clock_hz);
        }
        if (r.fifty_ohm) {
            EXPECT_EQ(fifty_ohm_of(*device), *r.fifty_ohm);
        }
        if (device->get_type() == hw::device_t::vt7g) {
            const vt7g::config config = device->get_vt7g_config();
            if (r.threshold_mv) {
                EXPECT_EQ(config.global_trigger.param, *r.threshold_mv);
            }
            const bool external = r.mode == m::external_rising || r.mode == m::external_falling;
            // The external input is engine source 0; any other mode, including no trigger, has to
            // set it back to 1.
            EXPECT_EQ(config.global_trigger.engine_source, external ? 0u : 1u);
            // The fast trigger is repeated in each group of the configuration, so the check covers
            // all of them and not just the first.
            for (const vt7g::group_t& group : config.groups) {
                const vt7g::fast_input_t& fast = group.trigger.fast[static_cast<std::size_t>(r.slot)];
                // Stops before the optional is dereferenced if a VT7 row was added without its
                // fast trigger values.
                ASSERT_TRUE(r.fast);
                EXPECT_EQ(group.trigger.select_fast[static_cast<std::size_t>(r.slot)], r.fast->select);
                // A deselected fast trigger is fully checked by this flag; its words may still
                // hold earlier values.
                if (!r.fast->select)
                    continue;
                EXPECT_EQ(fast.ext_enable, r.fast->ext_enable);
                EXPECT_EQ(fast.ext_in_pol, r.fast->ext_in_pol);
                EXPECT_EQ(fast.ext_aux_a, r.fast->mode_byte);
                EXPECT_EQ(fast.ext_aux_b, r.fast->any_change);
                EXPECT_EQ(fast.ext_value_a, r.fast->ignore);
                EXPECT_EQ(fast.ext_value_b, r.fast->value);
            }
        }
        // One Apply must report itself once and close the bubble once; a second signal would mean
        // the edit was handled twice.
        EXPECT_EQ(applied.count(), 1);
        EXPECT_EQ(hide.count(), 1);
        EXPECT_TRUE(modified(*workspace));
    }
}

// The A/B sequence lives in the master entry: an Apply gives every entry
// the master's trigger block, sequence included.
TEST_F(Apply, Vt7gKeepsTheMasterSequence)
{
    auto workspace = make_workspace(vt7h_demo);
    Workspace_device* device = workspace->get_device();
    vt7g::config config = device->get_vt7g_config();
    // The test relies on the last entry being the master, so this is checked before the values are
    // planted.
    ASSERT_TRUE(config.groups.back().master);
    // The two entries get different values on purpose. If Apply copied from the first entry, the
    // sequence would read 0 instead of 2.
    config.groups.back().trigger.sequence = 2;
    config.groups.front().trigger.sequence = 0;
    device->set_vt7g_config(config);

    auto editor = open_editor(workspace.get(), 0);
    edge_on(*editor, 4, 0);
    apply(*editor);
    for (const vt7g::group_t& group : device->get_vt7g_config().groups) {
        EXPECT_EQ(group.trigger.sequence, 2);
        EXPECT_TRUE(group.trigger.select_fast[0]);
        // A rising edge on channel 4 clears bit 4 of the ignore mask in each entry.
        EXPECT_EQ(group.trigger.fast[0].ext_value_a, ~(1u << 4));
    }
    // The trigger block is shared out, but the master flag lies outside it and has to stay with
    // the last entry.
    EXPECT_TRUE(device->get_vt7g_config().groups.back().master);
}

// Apply keeps every page's choices, whichever page is applied.
TEST_F(Apply, OtherPagesChoicesAreStoredToo)
{
    auto workspace = make_workspace(kt2_demo);
    Workspace_device* device = workspace->get_device();
    TriggerSet set = device->get_trigger_set(0);
    // Written before the editor opens, so the text is part of what the editor loads and must come
    // out of Apply unchanged although no bus is chosen.
    set.bus_value = QStringLiteral("0x5A");
    device->set_trigger_set(set, 0);

    auto editor = open_editor(workspace.get(), 0);
    editor->edgePage()->channelBox()->setCurrentIndex(2);
    editor->logicChangePage()->channelBoxes().at(1)->setChecked(true);
    // Selecting the page without a trigger comes last: the choices on the edge and logic change
    // pages are then not those of the applied page.
    choose(*editor, 0);
    apply(*editor);
    const TriggerSet stored = device->get_trigger_set(0);
    // 99 is the byte stored for the mode none.
    EXPECT_EQ(stored.mode, 99);
    EXPECT_EQ(stored.channel, 2);
    // Box 1 is checked, so bit 1 of the mask is set.
    EXPECT_EQ(stored.channel_value, 0b10);
    EXPECT_EQ(stored.bus, -1);
    EXPECT_EQ(stored.bus_value, QStringLiteral("0x5A"));
}

// Starts from a slot with a known applied trigger, so that a refused or cancelled edit has
// something to damage. The tests edit the open editor and then call expect_nothing_written.
class Refused : public EditorTest
{
protected:
    // A KT2 whose slot holds an applied rising edge on CH1.
    void SetUp() override
    {
        workspace = make_workspace(kt2_demo);
        device = workspace->get_device();
        editor = open_editor(workspace.get(), 0);
        edge_on(*editor, 0, 0);
        apply(*editor);
        ASSERT_EQ(device->get_trigger(0).steps.size(), 1u);
        // The Apply above marked the workspace as modified. Without this reset,
        // expect_nothing_written could not tell a new write from that one.
        workspace->set_modified(false);
        // Taken after the Apply, so it holds the settings that must survive.
        before = device->get_trigger_set(0);
    }

    // Compares both places an Apply writes to, the live trigger and the stored settings, and then
    // the modified flag. The settings are compared with the copy taken in SetUp, the live trigger
    // with the rising edge on CH1 applied there.
    void expect_nothing_written()
    {
        EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::edge_rising);
        // Fatal, because the next check reads step 0.
        ASSERT_EQ(device->get_trigger(0).steps.size(), 1u);
        expect_same_step(device->get_trigger(0).steps.get_step(0), edge_step(0, cond::rising));
        const TriggerSet after = device->get_trigger_set(0);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.channel, before.channel);
        EXPECT_EQ(after.channel_value, before.channel_value);
        EXPECT_EQ(after.step.no_min, before.step.no_min);
        EXPECT_FALSE(modified(*workspace));
    }

    // Declared ahead of the editor, so it is destroyed after it. The editor and the device pointer
    // both refer to this workspace, which must outlive their use.
    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
    std::unique_ptr<VarnetWidget> editor;
    TriggerSet before;
};

// Each row is a pulse the page has to reject: bounds that leave no room between them, or a width
// beyond what the slowest clock can count. With 0.1 s and 0.26 s the minimum fits and the maximum
// does not.
TEST_F(Refused, InvalidPulseWarnsAndChangesNothing)
{
    struct row
    {
        const char* name;
        double t_min;
        double t_max;
    };
    // The KT2 engine counts at most 511 ticks of 1999 Hz, 0.2556 s.
    for (const row& r :
         {row{"equal bounds", 5e-6, 5e-6}, row{"maximum longer than the engine counts", 0.1, 0.26},
          row{"both longer", 0.5, 2.0}}) {
        SCOPED_TRACE(r.name);
        // Reloads slot 0 into the editor, so that a row does not start from the rejected values of
        // the previous one.
        editor->actualise(0);
        pulse_on(*editor, 2, 0, r.t_min, r.t_max);
        // If the page took the values as valid, Apply would show no warning and the checks below
        // would mislead, so the test stops here.
        ASSERT_FALSE(editor->pulsePage()->isValid());
        QSignalSpy shown(editor.get(), &VarnetWidget::maintainThisBubbleShown);
        QString text;
        // Has to be in place before Apply: the message box is modal, and Apply does not return
        // until something closes it. The text is copied out while the box still exists.
        modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
            text = box->text();
            box->accept();
        });
        apply(*editor);
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(text, QStringLiteral("Trigger parameters are incorrect."));
        // Two emissions belong to a single warning, so the count also shows that the row warned
        // once.
        EXPECT_EQ(shown.count(), 2);
        expect_nothing_written();
    }
}

// The edit is a valid pulse, so nothing but the cancel button keeps it from being written.
TEST_F(Refused, CancelWritesNothing)
{
    editor->actualise(0);
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    pulse_on(*editor, 2, 1, 1e-6, 5e-6);
    // Shown first so that the simulated click goes to a visible button.
    editor->show();
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(hide.count(), 1);
    expect_nothing_written();
    // The next opening shows the stored choice again.
    editor->actualise(0);
    // Item 1 is the edge page applied in SetUp; the abandoned pulse was item 3.
    EXPECT_EQ(editor->modeList()->getCurrentItem(), 1);
}

} // namespace

namespace {

// A channel the fast trigger's 32-bit words cannot hold sets no bit: the
// trigger then ignores every channel instead of shifting out of range.
TEST_F(Apply, Vt7gFastTriggerBitsOnlyForChannelsTheWordsHold)
{
    struct row
    {
        std::uint8_t channel;
        std::uint32_t ignore;
        std::uint32_t value;
    };
    // Channel 31 is the last one with a bit in the words. Shifting a 32-bit value by 32 or more is
    // undefined in C++, so 32 and 255 must give the full ignore mask and a zero value.
    const row rows[] = {
        {0, ~1u, 1u}, {31, ~(1u << 31), 1u << 31}, {32, 0xFFFFFFFFu, 0}, {255, 0xFFFFFFFFu, 0}};
    for (const row& r : rows) {
        // The cast prints the channel as a number; a uint8_t would appear as a character.
        SCOPED_TRACE(int(r.channel));
        vt7g::config config(2);
        // Calls the update directly, without an editor, for slot 1. The falling edge makes the
        // value bit visible, since a rising one would leave it 0 for valid channels too.
        varnet::update_vt7g_fast_trigger(config, 1, vnt::mode_t::edge_falling, r.channel, 0);
        for (const vt7g::group_t& group : config.groups) {
            EXPECT_EQ(group.trigger.fast[1].ext_value_a, r.ignore);
            EXPECT_EQ(group.trigger.fast[1].ext_value_b, r.value);
        }
    }
}

// A stored protocol trigger whose page is not there: the warning is logged,
// and with nothing selected OK is disabled and Apply writes nothing.
TEST_F(Apply, ProtocolModeWithoutItsPageIsNeverApplied)
{
    auto workspace = make_workspace(kt2_demo);
    Workspace_device* device = workspace->get_device();
    // Set on the live trigger alone, before the editor opens; the stored settings still hold the
    // byte for no trigger, which the end of the test relies on.
    device->get_trigger(0).mode = vnt::mode_t::protocol;
    // Capturing starts before the editor opens, because opening it is what logs the warning.
    LogCapture log;
    auto editor = open_editor(workspace.get(), 0);
    EXPECT_EQ(log.count(QStringLiteral("PROBLEME vnt::mode_t::DECODER DOESN'T EXIST !!!!!!")), 1);

    // With the list emptied no page can be selected, so asking for the protocol mode leaves the
    // current item at -1.
    editor->modeList()->clear();
    editor->setMode(vnt::mode_t::protocol);
    EXPECT_EQ(editor->modeList()->getCurrentItem(), -1);
    EXPECT_FALSE(editor->okButton()->isEnabled());
    apply(*editor);
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    // Still the value from before the editor was opened: an Apply would have replaced it or the
    // live mode.
    EXPECT_EQ(device->get_trigger_set(0).mode, 99);
    EXPECT_FALSE(modified(*workspace));
}

// Trigger A on the external input beside a fast trigger B: the editor lets
// both be applied; the configuration check of the capture start refuses
// the pair with a hardware error, which the start reports as a message.
TEST_F(Apply, Vt7gExternalABesideFastBIsLeftToTheCaptureCheck)
{
    auto workspace = make_workspace(vt7l_demo);
    Workspace_device* device = workspace->get_device();
    auto editor = open_editor(workspace.get(), 0);
    external_on(*editor, 0);
    apply(*editor);
    // Trigger A on the external input is accepted while B has no fast trigger, so the later
    // refusal comes from the pair.
    EXPECT_NO_THROW(vt7g::apply_capture_rules(device->get_vt7g_config()));

    // The same editor moves on to slot B; what was applied to slot A stays in the device
    // configuration.
    editor->actualise(1);
    edge_on(*editor, 2, 0);
    apply(*editor);
    // The second Apply itself goes through. The rules reject the combination when they are run on
    // the resulting configuration, so a caller of apply_capture_rules has to handle hw::exception.
    EXPECT_THROW(vt7g::apply_capture_rules(device->get_vt7g_config()), hw::exception);
}

} // namespace
