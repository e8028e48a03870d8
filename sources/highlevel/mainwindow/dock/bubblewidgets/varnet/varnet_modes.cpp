/*
 * Maps trigger modes to pages and list items, works out what a slot can offer, and writes an
 * applied mode into a VT7G configuration. The mappings are plain lookups; allowed_modes() reads
 * the slot's capabilities, and visible_items() narrows them by sampling clock, model and decoder
 * count. update_vt7g_fast_trigger() changes just the configuration passed to it, and takes the
 * same group entry as the master as state_mode() does.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <algorithm>

namespace varnet {

namespace {

bool holds(const std::vector<vnt::mode_t>& modes, vnt::mode_t mode)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Needs at least one group, because back() on an empty vector is undefined; both callers test for
// that first. The result refers into config, so writes through it land there.
vt7g::group_t& fast_trigger_master(vt7g::config& config)
{
    const auto master = std::find_if(config.groups.begin(), config.groups.end(),
                                     [](const vt7g::group_t& group) { return group.master; });
    return master != config.groups.end() ? *master : config.groups.back();
}

} // namespace

vnt::mode_t page_mode(int index)
{
    switch (index) {
    case page_no_trigger:
    case page_no_protocols:
        return vnt::mode_t::none;
    case page_edge:
        // The edge, pulse and external pages cover two modes each; this lookup answers with the
        // rising or high one, whatever the page has chosen.
        return vnt::mode_t::edge_rising;
    case page_logic_change:
        return vnt::mode_t::logic_change;
    case page_pulse:
        return vnt::mode_t::pulse_high;
    case page_multi_step:
        return vnt::mode_t::sequence;
    case page_bus:
        return vnt::mode_t::bus;
    case page_accessory:
        return vnt::mode_t::accessory;
    case page_external:
        return vnt::mode_t::external_rising;
    default:
        return vnt::mode_t::protocol;
    }
}

int item_for_mode(vnt::mode_t mode, int protocol_index, int item_count)
{
    switch (mode) {
    case vnt::mode_t::edge_falling:
    case vnt::mode_t::edge_rising:
        return page_edge;
    case vnt::mode_t::logic_change:
        return page_logic_change;
    case vnt::mode_t::pulse_high:
    case vnt::mode_t::pulse_low:
        return page_pulse;
    case vnt::mode_t::sequence:
        return page_multi_step;
    case vnt::mode_t::bus:
        return page_bus;
    case vnt::mode_t::protocol: {
        // Protocol items follow the fixed ones: index 2 gives 9 + 2 = 11, which needs at least 12
        // items. A negative index is refused, as it would otherwise land on a fixed item.
        const int item = first_protocol_page + protocol_index;
        return protocol_index >= 0 && item < item_count ? item : -1;
    }
    case vnt::mode_t::accessory:
        return page_accessory;
    case vnt::mode_t::external_rising:
    case vnt::mode_t::external_falling:
        return page_external;
    case vnt::mode_t::none:
        return page_no_trigger;
    }
    // Reached when the value matches no case, for example a number cast to the mode type.
    return -1;
}

std::vector<vnt::mode_t> allowed_modes(Workspace& workspace, int slot)
{
    std::vector<vnt::mode_t> modes{vnt::mode_t::none};
    const vnt::caps_t caps = workspace.get_device()->get_trigger(slot).get_caps();
    modes.insert(modes.end(), caps.modes.begin(), caps.modes.end());
    return modes;
}

bool state_mode(Workspace& workspace)
{
    Workspace_device* device = workspace.get_device();
    switch (device->get_type()) {
    case hw::device_t::vt7g: {
        // A copy that is not const, because fast_trigger_master() takes and returns references
        // that can be written through.
        vt7g::config config = device->get_vt7g_config();
        if (config.groups.empty()) {
            return false;
        }
        return fast_trigger_master(config).state_clk_mode != vt7g::state_clk_mode_t::internal;
    }
    case hw::device_t::rm5x:
        return device->get_rm5x_config().ext_clock != 0;
    case hw::device_t::rm3x:
        return device->get_rm3x_config().ext_clock;
    default:
        return false;
    }
}

std::vector<bool> visible_items(Workspace& workspace, int slot)
{
    const std::vector<vnt::mode_t> modes = allowed_modes(workspace, slot);
    Workspace_device* device = workspace.get_device();
    const bool state = state_mode(workspace);
    const hw::model_t model = device->get_model();
    // Models vt7m and vt7h show the external trigger in slot 0 alone; on other models the slot's
    // capabilities decide.
    const bool external_here = (model != hw::model_t::vt7m && model != hw::model_t::vt7h) || slot == 0;
    const bool no_decoder = device->get_script_manager().decoders_count() == 0;
    // Covers the fixed items, indexed by page_index; the protocol items are not part of the
    // result.
    std::vector<bool> shown(fixed_pages, false);
    shown[page_no_trigger] = true;
    shown[page_edge] = holds(modes, vnt::mode_t::edge_falling) || holds(modes, vnt::mode_t::edge_rising);
    shown[page_logic_change] = holds(modes, vnt::mode_t::logic_change);
    // An external sampling clock hides the pulse item even when the slot's capabilities list pulse
    // modes.
    shown[page_pulse] =
        !state && (holds(modes, vnt::mode_t::pulse_high) || holds(modes, vnt::mode_t::pulse_low));
    shown[page_multi_step] = holds(modes, vnt::mode_t::sequence);
    shown[page_bus] = holds(modes, vnt::mode_t::bus);
    // Shown when the slot could trigger on a protocol but there is no decoder to choose.
    shown[page_no_protocols] = !state && no_decoder && holds(modes, vnt::mode_t::protocol);
    shown[page_accessory] = holds(modes, vnt::mode_t::accessory);
    shown[page_external] = external_here && (holds(modes, vnt::mode_t::external_rising) ||
                                             holds(modes, vnt::mode_t::external_falling));
    return shown;
}

void update_vt7g_fast_trigger(vt7g::config& config, int slot, vnt::mode_t mode, std::uint8_t edge_channel,
                              quint64 logic_mask)
{
    if (config.groups.empty()) {
        return;
    }
    // Slot 1 uses the second fast entry and any other slot number the first, so the index is 0 or
    // 1.
    const std::size_t w = slot == 1 ? 1 : 0;
    // Works on a copy of the master's block, so the other slot's fast entry and the rest of the
    // block carry over to the groups as they were.
    vt7g::group_trigger_t block = fast_trigger_master(config).trigger;
    vt7g::fast_input_t& fast = block.fast[w];
    switch (mode) {
    case vnt::mode_t::edge_falling:
    case vnt::mode_t::edge_rising: {
        // Shifting a 32-bit value by 32 or more is undefined, so a channel from 32 on gets no bit
        // instead.
        const bool in_word = edge_channel < 32;
        const std::uint32_t bit = in_word ? std::uint32_t(1) << edge_channel : 0;
        block.select_fast[w] = true;
        fast.ext_aux_a = false;
        fast.ext_aux_b = false;
        // The chosen channel is the cleared bit: channel 5 gives bit 0x20 and ext_value_a
        // 0xFFFFFFDF, with ext_value_b 0x20 for falling and 0 for rising.
        fast.ext_value_a = ~bit;
        fast.ext_value_b = mode == vnt::mode_t::edge_falling ? bit : 0;
        break;
    }
    case vnt::mode_t::logic_change:
        block.select_fast[w] = true;
        fast.ext_aux_a = false;
        fast.ext_aux_b = true;
        // Inverted as for an edge: mask 0x5 gives 0xFFFFFFFA. The cast drops channels 32 and up.
        fast.ext_value_a = ~static_cast<std::uint32_t>(logic_mask);
        fast.ext_value_b = 0;
        break;
    case vnt::mode_t::external_rising:
    case vnt::mode_t::external_falling:
        block.select_fast[w] = true;
        fast.ext_enable = true;
        // The record's input polarity: 1 rising, 0 falling, as the trigger
        // output's polarity the capture check compares it with.
        fast.ext_in_pol = mode == vnt::mode_t::external_rising;
        fast.ext_aux_a = false;
        fast.ext_aux_b = false;
        // No bit is cleared, the same value an edge on a channel beyond the word gets.
        fast.ext_value_a = 0xFFFFFFFFu;
        fast.ext_value_b = 0;
        break;
    default:
        block.select_fast[w] = false;
        break;
    }
    const bool external = mode == vnt::mode_t::external_rising || mode == vnt::mode_t::external_falling;
    // 0 for the two external modes and 1 for the rest, none included.
    config.global_trigger.engine_source = external ? 0 : 1;
    for (vt7g::group_t& group : config.groups) {
        // Replaces whatever block the group had, so after the loop the groups hold identical
        // triggers.
        group.trigger = block;
    }
}

} // namespace varnet
