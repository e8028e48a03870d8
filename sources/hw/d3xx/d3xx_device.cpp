/*
 * Finds, opens, reads, writes and closes one D3XX device through the function table that table_for
 * returns. open tries the library variants in turn with open_attempt, which stores the handle and
 * settles the variant with choose_variant; later calls ask for the plain table and load the stored
 * handle. Library failures come back as status values, and a failed transfer aborts its pipe
 * before returning.
 */
#include "hw/d3xx/d3xx_device.h"

#include "hw/d3xx/d3xx_library.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <limits>

namespace d3xx {

namespace {

// The length is bounded by the array, so a text that fills it without a terminating zero is not
// read past its end.
std::string node_text(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

device::~device()
{
    if (!handle_.load()) {
        return;
    }
    try {
        const status_t result = close();
        if (result != status::ok) {
            qWarning() << "D3XX device close failed, status" << result;
        }
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the program, so those from the table lookup
        // stop here.
        qWarning() << "D3XX device close failed:" << e.what();
    } catch (...) {
        qWarning() << "D3XX device close failed";
    }
}

status_t device::open(const std::string& serial_prefix, const std::string& description,
                      std::uint16_t suspend_timeout)
{
    // The object holds one handle: one still open is closed first, or the
    // library would keep that device for good and refuse to open it again.
    if (handle_.load()) {
        const status_t closed = close();
        if (closed != status::ok) {
            return closed;
        }
    }
    // A failed WU attempt is not reported: its status is dropped and the caller gets the result of
    // the plain attempt.
    if (variant_offered(variant::wu) &&
        open_attempt(variant::wu, serial_prefix, description, suspend_timeout) == status::ok) {
        return status::ok;
    }
    return open_attempt(variant::plain, serial_prefix, description, suspend_timeout);
}

status_t device::open_attempt(variant which, const std::string& serial_prefix, const std::string& description,
                              std::uint16_t suspend_timeout)
{
    const std::shared_ptr<api> library = table_for(which);
    std::uint32_t library_version = 0;
    library->get_library_version(library_version);

    std::uint32_t count = 0;
    status_t result = library->create_device_info_list(count);
    if (result != status::ok) {
        return result;
    }
    if (count == 0) {
        return status::device_not_found;
    }
    std::vector<device_info_node> nodes(count);
    std::uint32_t written = count;
    result = library->get_device_info_list(nodes.data(), written);
    if (result != status::ok) {
        return result;
    }

    handle_t opened = nullptr;
    // The count passed in is overwritten by the library; taking the smaller value keeps the loop
    // inside the allocated nodes.
    const std::uint32_t listed = std::min(written, count);
    for (std::uint32_t index = 0; index < listed; ++index) {
        const device_info_node& node = nodes[index];
        const std::string serial = node_text(node.serial_number, sizeof node.serial_number);
        // A serial shorter than the prefix does not match, and an empty prefix matches every
        // serial.
        if (serial.compare(0, serial_prefix.size(), serial_prefix) != 0 ||
            node_text(node.description, sizeof node.description) != description) {
            continue;
        }
        // The first match decides: if it cannot be opened, later matching nodes are not tried.
        result = library->create(index, open_by_index, opened);
        if (result != status::ok) {
            return result;
        }
        if (suspend_timeout != 0) {
            result = library->set_suspend_timeout(opened, suspend_timeout);
            if (result != status::ok) {
                // handle_ is not set yet, so neither close() nor the destructor would release this
                // handle.
                library->close(opened);
                return result;
            }
        }
        handle_ = opened;
        break;
    }
    if (!opened) {
        return status::device_not_found;
    }

    std::uint32_t driver_version = 0;
    // Only the status matters here; the version itself is not used.
    result = library->get_driver_version(opened, driver_version);
    if (result != status::ok) {
        // Not usable: release it, or the next attempt could never open it.
        handle_ = nullptr;
        library->close(opened);
        return result;
    }
    // Reached only after every step succeeded, so a failed attempt does not choose its variant.
    choose_variant(which);
    return status::ok;
}

status_t device::close()
{
    // The handle is taken out before the library call, so even after a failed close the object
    // counts as closed and the destructor does not close it again.
    const handle_t h = handle_.exchange(nullptr);
    // A new handle starts with the library's own pipe time-out.
    pipe_timeout_applied_ = false;
    return table_for(variant::plain)->close(h);
}

status_t device::write_pipe(const std::vector<std::uint8_t>& bytes, std::uint32_t& written)
{
    written = 0;
    const std::shared_ptr<api> library = table_for(variant::plain);
    const handle_t h = handle_.load();
    std::uint32_t transferred = 0;
    // The library takes a 32-bit size, so a larger vector is sent only in part; written tells the
    // caller how much went out.
    const std::uint32_t size = static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
    const status_t result = library->write_pipe(h, out_pipe, bytes.data(), size, transferred);
    if (result != status::ok) {
        library->abort_pipe(h, out_pipe);
        return result;
    }
    library->flush_pipe(h, out_pipe);
    written = transferred;
    return status::ok;
}

status_t device::read_pipe(std::vector<std::uint8_t>& buffer, std::uint64_t n, std::uint16_t timeout_ms)
{
    const std::shared_ptr<api> library = table_for(variant::plain);
    const handle_t h = handle_.load();
    // The time-out is sent only when it differs from the one in force, which saves a library call
    // on repeated reads.
    if (!pipe_timeout_applied_ || timeout_ms != pipe_timeout_ms_) {
        const status_t result = library->set_pipe_timeout(h, in_pipe, timeout_ms);
        if (result != status::ok) {
            // Not in force: the next read tries again.
            return result;
        }
        pipe_timeout_ms_ = timeout_ms;
        pipe_timeout_applied_ = true;
    }
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
    // The library writes straight into the vector's storage, so it must have its full size before
    // the call.
    buffer.resize(size);
    std::uint32_t transferred = 0;
    const status_t result = library->read_pipe(h, in_pipe, buffer.data(), size, transferred);
    // Trimmed before the status check, so that a failed read still hands over the bytes that
    // arrived.
    buffer.resize(std::min(transferred, size));
    if (result != status::ok) {
        library->abort_pipe(h, in_pipe);
        return result;
    }
    return status::ok;
}

} // namespace d3xx
