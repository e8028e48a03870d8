/*
 * Converts list indexes and slider counts from the device and trigger controls into stored
 * settings. The family handlers first check the device type and leave any other device alone. Old
 * and new values are compared, so choosing the current setting again does not mark the workspace
 * modified. The sample handlers share postTriggerAtPosition, which splits a capture by the
 * position slider of the trigger section they pass in. Master and clock choices on the VT7G also
 * depend on how its groups are arranged, so those handlers look at the groups before changing
 * them.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <array>
#include <cmath>
#include <stdexcept>

// The settings the device and trigger sections store themselves, without a
// popup: sample counts after a capture-period change, sampling clocks,
// trigger outputs, the VT7G probe set, the PA2 rate and the trigger mode.
// Each takes a copy of the family configuration, changes it, writes it back
// whole and refreshes the page; a change the user made marks the workspace
// modified.

namespace {

// Held as int because deviceType() is compared as a plain number.
constexpr int quickRm3x = static_cast<int>(hw::device_t::rm3x);
constexpr int quickVt7g = static_cast<int>(hw::device_t::vt7g);
constexpr int quickPa2 = static_cast<int>(hw::device_t::pa);
constexpr int quickRm5x = static_cast<int>(hw::device_t::rm5x);
constexpr int quickPe6 = static_cast<int>(hw::device_t::pe6);

} // namespace

// Returns how many of n samples lie after the trigger, with the slider counting tenths from the
// start. For position 3 and n = 1001 the product is 3003, the part before the trigger is 300.3 cut
// to 300, and 701 remain. Cutting the first part and subtracting keeps the two parts adding up to
// n.
qint64 DockPageTools::postTriggerAtPosition(const DockTriggerSection& section, qint64 n)
{
    // In floating point: a damaged count cannot overflow the product.
    const double product = static_cast<double>(section.position->value()) * static_cast<double>(n);
    return n - static_cast<qint64>(std::trunc(product * 10.0 / 100.0));
}

// Stores a new sample count together with the post-trigger count that follows from it, so the two
// are never written apart.
void DockPageTools::onRMxsampleApply(qlonglong value)
{
    // The slider offers counts only; no count is no capture.
    if (deviceType() != quickRm3x || value <= 0)
        return;
    Workspace_device* device = workspace_->get_device();
    const rm3::config before = device->get_rm3x_config();
    rm3::config cfg = before;
    cfg.samples = static_cast<std::uint64_t>(value);
    cfg.post_trig_samples = static_cast<std::uint64_t>(postTriggerAtPosition(trigRMx_, value));
    device->set_rm3x_config(cfg);
    // The whole configuration is compared because the post-trigger count can change while the
    // sample count does not; the info text is refreshed only for a new sample count.
    if (cfg != before)
        markModified();
    if (cfg.samples != before.samples)
        updateRMxInfo();
}

// Recomputes the post-trigger count from the total already stored in the configuration, so a new
// total must be written before this runs.
void DockPageTools::onVT7GsampleApply()
{
    if (deviceType() != quickVt7g)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    const std::uint64_t before = cfg.post_trig_samples;
    cfg.post_trig_samples =
        static_cast<std::uint64_t>(postTriggerAtPosition(trigVT7G_, static_cast<qint64>(cfg.total_samples)));
    device->set_vt7g_config(cfg);
    if (cfg.post_trig_samples != before)
        markModified();
    updateVT7GInfo();
}

// Works from the stored sample count, which this method leaves unchanged; only the part after the
// trigger is recomputed.
void DockPageTools::onRM5xsampleApply()
{
    if (deviceType() != quickRm5x)
        return;
    Workspace_device* device = workspace_->get_device();
    rm5::config_t cfg = device->get_rm5x_config();
    const std::uint64_t before = cfg.post_trig_samples;
    cfg.post_trig_samples =
        static_cast<std::uint64_t>(postTriggerAtPosition(trigRM5x_, static_cast<qint64>(cfg.samples)));
    device->set_rm5x_config(cfg);
    if (cfg.post_trig_samples != before)
        markModified();
    updateRM5xInfo();
}

void DockPageTools::onPE6sampleApply()
{
    if (deviceType() != quickPe6)
        return;
    Workspace_device* device = workspace_->get_device();
    pe6::config_t cfg = device->get_pe6_config();
    const std::int64_t before = cfg.post_trig_samples;
    // The counts are signed in this family, so the helper's result goes in without a cast.
    cfg.post_trig_samples = postTriggerAtPosition(trigPE6_, cfg.samples);
    device->set_pe6_config(cfg);
    if (cfg.post_trig_samples != before)
        markModified();
    updatePE6Info();
}

void DockPageTools::onPA2sampleApply()
{
    if (deviceType() != quickPa2)
        return;
    Workspace_device* device = workspace_->get_device();
    pa2::config cfg = device->get_pa2_config();
    const std::uint64_t before = cfg.post_trigger_samples;
    // The PA2 takes its position from trigSingle_, the same section the KT rate code reads.
    cfg.post_trigger_samples =
        static_cast<std::uint64_t>(postTriggerAtPosition(trigSingle_, static_cast<qint64>(cfg.total_samples)));
    device->set_pa2_config(cfg);
    if (cfg.post_trigger_samples != before)
        markModified();
    updatePA2Info();
}

void DockPageTools::onPA2SamplingRateApply(int index)
{
    storePA2Rate(index, true);
}

// Stores the rate behind a list entry; index 1 gives 10000000. An index outside the table, such as
// -1 for no selection, stores nothing. With byUser false the rate is written without marking the
// workspace modified.
void DockPageTools::storePA2Rate(int index, bool byUser)
{
    static const std::array<std::uint32_t, 4> rates = {25000000, 10000000, 5000000, 1000000};
    if (deviceType() != quickPa2 || index < 0 || index >= static_cast<int>(rates.size()))
        return;
    Workspace_device* device = workspace_->get_device();
    pa2::config cfg = device->get_pa2_config();
    const std::uint32_t before = cfg.sampling_rate;
    cfg.sampling_rate = rates[static_cast<std::size_t>(index)];
    device->set_pa2_config(cfg);
    if (byUser && cfg.sampling_rate != before)
        markModified();
    updateButtonState();
}

// Serves two families whose configurations describe the external clock differently: the RM3x has a
// flag plus an edge code, the RM5x a single mode number in which 0 is the internal clock.
void DockPageTools::onRMxSamplingClockChanged(int index)
{
    const int type = deviceType();
    if (type == quickRm3x) {
        Workspace_device* device = workspace_->get_device();
        const rm3::config before = device->get_rm3x_config();
        rm3::config cfg = before;
        if (index == 0) {
            cfg.ext_clock = false;
            // The edge is reset along with the flag, so the internal clock has one stored form and
            // choosing it again compares as unchanged.
            cfg.ext_clock_edge = 0;
        } else if (index >= 1 && index <= 3) {
            // Entries 1 to 3: falling, rising, dual edge of channel 9.
            cfg.ext_clock = true;
            // Index 2, the rising edge, is stored as 1. An index outside 0 to 3 reaches neither
            // branch and leaves the clock settings as they were.
            cfg.ext_clock_edge = static_cast<std::uint8_t>(index - 1);
        }
        device->set_rm3x_config(cfg);
        if (cfg.ext_clock != before.ext_clock || cfg.ext_clock_edge != before.ext_clock_edge) {
            markModified();
            updateRMxInfo();
        }
    } else if (type == quickRm5x) {
        // The list has falling before rising; the mode codes 1 rising, 2 falling.
        static const std::array<std::uint32_t, 4> modes = {0, 2, 1, 3};
        Workspace_device* device = workspace_->get_device();
        rm5::config_t cfg = device->get_rm5x_config();
        const std::uint32_t before = cfg.ext_clock;
        // Index 1 (falling) becomes mode 2 and index 2 (rising) becomes mode 1; an index outside
        // the table keeps the stored mode.
        if (index >= 0 && index < static_cast<int>(modes.size()))
            cfg.ext_clock = modes[static_cast<std::size_t>(index)];
        device->set_rm5x_config(cfg);
        if (cfg.ext_clock != before) {
            markModified();
            updateRM5xInfo();
        }
    }
}

// Sets the clock of the master group. The list index counts only when the device has a single
// group; without a master group nothing is stored.
void DockPageTools::onVT7SamplingClockChanged(int index)
{
    if (deviceType() != quickVt7g)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    vt7g::group_t* master = nullptr;
    try {
        // The pointer refers into the local copy cfg, so changes made through it reach the device
        // only with set_vt7g_config, and cfg.groups must not be resized while it is in use.
        master = &cfg.master_group();
    } catch (const std::out_of_range&) {
        master = nullptr;
    }
    if (!master)
        return;
    // Kept by value because the branches below overwrite these fields in place.
    const vt7g::state_clk_mode_t oldEdge = master->state_clk_mode;
    const vt7g::state_clk_source_t oldChannel = master->state_clk_source;
    if (cfg.groups.size() != 1) {
        // Several cores sample together on the internal clock only.
        master->state_clk_mode = vt7g::state_clk_mode_t::internal;
        // With the internal clock the source is put back to ch9, so a leftover ch18 cannot make
        // equal choices compare as different.
        master->state_clk_source = vt7g::state_clk_source_t::ch9;
    } else if (index == 0) {
        master->state_clk_mode = vt7g::state_clk_mode_t::internal;
        master->state_clk_source = vt7g::state_clk_source_t::ch9;
    } else if (index >= 1 && index <= 6) {
        static const std::array<vt7g::state_clk_mode_t, 3> edges = {
            vt7g::state_clk_mode_t::falling, vt7g::state_clk_mode_t::rising, vt7g::state_clk_mode_t::dual_edge};
        // Entries 1 to 3 are the three edges of channel 9 and 4 to 6 the same edges of channel 18.
        // Index 5 gives (5 - 1) % 3 = 1, the rising edge, and being above 3 selects ch18.
        master->state_clk_mode = edges[static_cast<std::size_t>((index - 1) % 3)];
        master->state_clk_source = index <= 3 ? vt7g::state_clk_source_t::ch9 : vt7g::state_clk_source_t::ch18;
    }
    device->set_vt7g_config(cfg);
    const bool changed = master->state_clk_mode != oldEdge || master->state_clk_source != oldChannel;
    if (changed)
        markModified();
    // With several groups the chosen index is overridden, so the info is refreshed even if the
    // stored clock stayed the same.
    if (changed || cfg.groups.size() != 1)
        updateVT7GInfo();
}

void DockPageTools::onRMxTriggerOutChanged(int index)
{
    if (deviceType() != quickRm3x)
        return;
    Workspace_device* device = workspace_->get_device();
    rm3::config cfg = device->get_rm3x_config();
    const std::uint8_t before = cfg.trig_out_level;
    // Another index, such as -1, keeps the stored level.
    if (index == 0 || index == 1)
        cfg.trig_out_level = static_cast<std::uint8_t>(index);
    device->set_rm3x_config(cfg);
    if (cfg.trig_out_level != before)
        markModified();
    updateRMxInfo();
}

void DockPageTools::onRM5xTriggerOutChanged(int index)
{
    if (deviceType() != quickRm5x)
        return;
    Workspace_device* device = workspace_->get_device();
    rm5::config_t cfg = device->get_rm5x_config();
    const std::uint8_t before = cfg.trig_out_level;
    if (index == 0 || index == 1)
        cfg.trig_out_level = static_cast<std::uint8_t>(index);
    device->set_rm5x_config(cfg);
    if (cfg.trig_out_level != before)
        markModified();
    updateRM5xInfo();
    updateRM5xTrigInfo();
}

// Stores the polarity of the trigger output and carries it over to the inputs that listen to that
// output. Index 1 is rising, 0 falling; any other index keeps the polarity but still aligns the
// inputs with it.
void DockPageTools::onVT7TriggerOutChanged(int index)
{
    if (deviceType() != quickVt7g)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    const bool before = cfg.global_trigger.trig_out_polarity;
    if (index == 0 || index == 1)
        cfg.global_trigger.trig_out_polarity = index == 1;
    const bool rising = cfg.global_trigger.trig_out_polarity;
    // The slave cores take the master's trigger output on their fast input
    // 0, and a master listening on its own fast input 0 must read the same
    // edge: their input polarity follows the output (true rising).
    for (vt7g::group_t& group : cfg.groups) {
        // A group that is not master always listens. A master does so only when its fast input 0
        // is both selected and externally enabled; otherwise its own input polarity is left alone.
        const bool listens = !group.master || (group.trigger.select_fast[0] && group.trigger.fast[0].ext_enable);
        if (listens)
            group.trigger.fast[0].ext_in_pol = rising;
    }
    device->set_vt7g_config(cfg);
    if (rising != before)
        markModified();
    updateVT7GInfo();
    updateVT7GTrigInfo();
}

// Makes one group the only master. The index is checked first, the present flags are compared
// second, and only then are flags rewritten, so a refused index leaves the configuration as it
// was.
void DockPageTools::onVT7TriggerProbeSourceChanged(int index)
{
    if (deviceType() != quickVt7g)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    // Entry i of the probe list is group 100 + i; an index naming no group
    // is refused before any master flag is touched.
    if (index < 0 || index >= static_cast<int>(cfg.groups.size()) || index > 3)
        return;
    // Index 2 looks for group 102; should no group carry that number, the catch below leaves
    // without storing.
    const int number = 100 + index;
    vt7g::group_t* chosen = nullptr;
    try {
        chosen = &cfg.group(number);
    } catch (const std::out_of_range&) {
        return;
    }
    // Must be worked out before the loop below clears the flags. It is true only if the chosen
    // group is flagged and no other one is, so a configuration with two masters counts as a change
    // even when the chosen group is one of them.
    const bool alreadyOnlyMaster = [&] {
        for (const vt7g::group_t& group : cfg.groups) {
            // Compares addresses, which works because chosen points into this same cfg and not
            // into another copy.
            if (group.master != (&group == chosen))
                return false;
        }
        return true;
    }();
    for (vt7g::group_t& group : cfg.groups)
        group.master = false;
    chosen->master = true;
    // The new master has to be stored before the triggers are refreshed below, as that rebuild is
    // meant for the new channel set.
    device->set_vt7g_config(cfg);
    if (!alreadyOnlyMaster) {
        markModified();
        // The trigger sees the new set's channels only: a protocol trigger is
        // built again for them, and the summary tells whether it still can
        // trigger once that build has ended.
        device->get_script_manager().refresh_triggers();
    }
    updateVT7GInfo();
}

// Index 1 selects normal mode and any other index the other mode. The setting is not tied to a
// device family, so a bound workspace is the only condition.
void DockPageTools::onTriggerModeChanged(int index)
{
    if (!workspace_)
        return;
    const bool normal = index == 1;
    Workspace_device* device = workspace_->get_device();
    // Leaving here when the mode is already set keeps a repeated choice from marking the workspace
    // modified.
    if (device->get_trigger_mode() == normal)
        return;
    device->set_trigger_mode(normal);
    markModified();
    updateButtonState();
}
