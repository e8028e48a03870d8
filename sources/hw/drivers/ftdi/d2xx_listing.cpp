/*
 * Lists the attached FTDI devices whose serial number starts with a prefix, asking the backend for
 * a count and then for two texts per index.
 */
#include "hw/drivers/ftdi/d2xx_listing.h"

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/drivers/ftdi/ftdi_lock.h"

namespace d2xx {

namespace {

bool read_text(api& library, std::uint32_t index, std::uint32_t open_flag, std::string& text)
{
    list_text buffer = {};
    if (library.list_by_index(index, open_flag, buffer) != status::ok) {
        return false;
    }
    buffer[list_text_size - 1] = '\0';
    text = buffer;
    return true;
}

} // namespace

std::vector<hw::device_entry> list_devices(const std::string& prefix, bool wait_for_idle)
{
    if (wait_for_idle) {
        // Taken and released at once: this waits for a running operation to finish, but the
        // listing itself runs unlocked.
        std::lock_guard<std::mutex> idle(ftdi_lock());
    }
    const std::shared_ptr<api> library = backend();
    std::uint32_t count = 0;
    if (library->list_count(count) != status::ok || count == 0) {
        return {};
    }
    // One bounded text per call: a device plugged in after the count cannot
    // overflow anything, one unplugged meanwhile simply reads as empty.
    std::vector<hw::device_entry> kept;
    for (std::uint32_t index = 0; index < count; ++index) {
        hw::device_entry entry;
        if (!read_text(*library, index, open_by_description, entry.description) ||
            !read_text(*library, index, open_by_serial_number, entry.serial)) {
            // Drops a description whose serial could not be read, so no half-filled entry remains.
            entry = {};
        }
        if (entry.description.find("MIRROW") != std::string::npos &&
            entry.description.find("RMx") == std::string::npos) {
            // Done before the filter, so the prefix is matched against the extended serial: 123
            // becomes 64028123.
            entry.serial = "64028" + entry.serial;
        }
        // An empty prefix matches every entry, blank ones included.
        if (entry.serial.compare(0, prefix.size(), prefix) == 0) {
            kept.push_back(std::move(entry));
        }
    }
    return kept;
}

} // namespace d2xx
