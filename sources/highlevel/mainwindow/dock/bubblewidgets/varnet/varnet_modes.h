#pragma once

// The trigger editor's tables: which mode each page stands for, which list
// item shows a mode, which modes a slot offers, and what an applied mode
// writes into a VT7G configuration's fast triggers.

#include "features/varnet/vnt_mode.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

class Workspace;

namespace vt7g {
struct config;
}

namespace varnet {

// Stack indices of the fixed pages (and of their mode list items); the
// protocol pages follow from first_protocol_page on.
enum page_index : int {
    page_no_trigger = 0,
    page_edge = 1,
    page_logic_change = 2,
    page_pulse = 3,
    page_multi_step = 4,
    page_bus = 5,
    page_no_protocols = 6,
    page_accessory = 7,
    page_external = 8,
    first_protocol_page = 9,
};
constexpr int fixed_pages = first_protocol_page;

// The mode a page stands for (edge and pulse pages are refined on Apply);
// every index beyond the fixed pages, and -1, is a protocol page.
vnt::mode_t page_mode(int index);

// The list item that shows a mode; -1 when none does (an unknown mode, or a
// protocol trigger whose item is not listed).
int item_for_mode(vnt::mode_t mode, int protocol_index, int item_count);

// The modes the slot's trigger offers: 99 first, then its capabilities'.
std::vector<vnt::mode_t> allowed_modes(Workspace& workspace, int slot);

// The device samples on an external clock in its current configuration.
bool state_mode(Workspace& workspace);

// Which fixed list items a slot shows, by index.
std::vector<bool> visible_items(Workspace& workspace, int slot);

// Writes the fast trigger of a slot for an applied mode into the master
// entry's trigger block, sets the internal-trigger word, and gives every
// entry that block. The master entry keeps the A/B sequence; without a
// master entry, the last entry (group 100) stands for it. edge_channel and
// logic_mask count from the master group's first channel; a channel the
// 32-bit words cannot hold sets no bit.
void update_vt7g_fast_trigger(vt7g::config& config, int slot, vnt::mode_t mode, std::uint8_t edge_channel,
                              quint64 logic_mask);

} // namespace varnet
