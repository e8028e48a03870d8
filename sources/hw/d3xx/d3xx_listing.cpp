/*
 * Lists the connected D3XX devices by asking one library variant and, when that yields nothing,
 * the plain one. Each attempt takes its table from table_for, reads the node list, filters it by
 * serial prefix, and fixes the variant through choose_variant if a device matched.
 */
#include "hw/d3xx/d3xx_listing.h"

#include "hw/d3xx/d3xx_library.h"

#include <algorithm>
#include <cstring>

namespace d3xx {

namespace {

std::vector<hw::device_entry> list_attempt(variant which, const std::string& prefix)
{
    const std::shared_ptr<api> library = table_for(which);
    std::uint32_t count = 0;
    if (library->create_device_info_list(count) != status::ok || count == 0) {
        return {};
    }
    std::vector<device_info_node> nodes(count);
    std::uint32_t written = count;
    if (library->get_device_info_list(nodes.data(), written) != status::ok) {
        return {};
    }
    std::vector<hw::device_entry> entries;
    // Neither count is trusted alone: with 4 nodes allocated and 6 reported, only 4 are read.
    for (std::uint32_t index = 0; index < std::min(written, count); ++index) {
        const device_info_node& node = nodes[index];
        hw::device_entry entry;
        // strnlen stops at the end of the array, so a text that fills its field without a
        // terminator is still read within bounds.
        entry.serial.assign(node.serial_number, strnlen(node.serial_number, sizeof node.serial_number));
        entry.description.assign(node.description, strnlen(node.description, sizeof node.description));
        if (entry.serial.compare(0, prefix.size(), prefix) == 0) {
            entries.push_back(std::move(entry));
        }
    }
    // An attempt without a match leaves the choice open, so the other variant can still win.
    if (!entries.empty()) {
        choose_variant(which);
    }
    return entries;
}

} // namespace

std::vector<hw::device_entry> list_devices(const std::string& prefix, bool wait_for_idle)
{
    if (wait_for_idle) {
        std::lock_guard<std::mutex> idle(d3xx_lock());
    }
    std::vector<hw::device_entry> entries;
    if (variant_offered(variant::wu)) {
        entries = list_attempt(variant::wu, prefix);
    }
    // Once a variant is chosen, table_for returns its table for either request, so this second
    // attempt asks the same library again.
    if (entries.empty()) {
        entries = list_attempt(variant::plain, prefix);
    }
    return entries;
}

} // namespace d3xx
