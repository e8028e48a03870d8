/*
 * Simulates the D3XX library in its two variants over one shared table of plugged devices. A
 * successful load returns a variant_table, whose calls first pass a gate that can answer with an
 * error code, then reach the backend for the handle or the device list. Listing comes before
 * opening: create_device_info_list stores a snapshot per variant, and both get_device_info_list
 * and create work on that snapshot. Handles live in the backend and are shared by the variants, so
 * a device opened through one is busy for the other.
 */
#include "hw/simulated/d3xx_sim_backend.h"

#include "hw/simulated/plugged_devices.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// Copies text into a fixed field the way the library fills it: cut to fit,
// always terminated.
template <std::size_t N>
void copy_terminated(char (&field)[N], const std::string& text)
{
    // One place is kept for the terminator: with N = 16, a text of 20 characters is cut to 15 and
    // field[15] ends it.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

const char* variant_name(d3xx::variant which)
{
    return which == d3xx::variant::wu ? "wu" : "plain";
}

bool sees(d3xx::variant which, const d3xx_device& device)
{
    switch (device.seen_by()) {
    case d3xx_device::visibility::both:
        return true;
    case d3xx_device::visibility::wu_only:
        return which == d3xx::variant::wu;
    case d3xx_device::visibility::plain_only:
        return which == d3xx::variant::plain;
    }
    // Reached only by a value outside the enumerators; such a device is hidden from both variants.
    return false;
}

// One loaded variant of the library.
class variant_table : public d3xx::api
{
public:
    // The gate is built from backend_, not from the parameter, which has been moved from by then.
    // This relies on backend_ being declared ahead of gate_.
    variant_table(d3xx::variant which, std::shared_ptr<d3xx_backend> backend)
        : which_(which), backend_(std::move(backend)),
          gate_(std::string("d3xx-") + variant_name(which), backend_->log(), backend_->plan())
    {}

    d3xx::status_t get_library_version(std::uint32_t& version) override
    {
        version = 0x01030004;
        return entered("FT_GetLibraryVersion");
    }

    d3xx::status_t get_driver_version(d3xx::handle_t handle, std::uint32_t& version) override
    {
        // Cleared before the gate, so a refused call or a bad handle leaves 0 rather than the
        // caller's old value.
        version = 0;
        return on_state("FT_GetDriverVersion", handle, "", [&](d3xx_backend::open_pipe_state&) {
            version = 0x01030002;
            return d3xx::status::ok;
        });
    }

    d3xx::status_t create(std::uint32_t index, std::uint32_t flags, d3xx::handle_t& handle) override
    {
        handle = nullptr;
        if (auto code = gate_.enter("FT_Create", std::to_string(index) + ", " + hex(flags))) {
            return static_cast<d3xx::status_t>(*code);
        }
        // Opening by index is the one way supported; other flags are refused before the backend is
        // asked, and handle stays null.
        if (flags != d3xx::open_by_index) {
            return d3xx::status::invalid_parameter;
        }
        return backend_->create(which_, index, handle);
    }

    d3xx::status_t close(d3xx::handle_t handle) override
    {
        if (auto code = gate_.enter("FT_Close", handle_text(handle))) {
            return static_cast<d3xx::status_t>(*code);
        }
        // Goes straight to the backend instead of through on_state, which would refuse the handle
        // of a device that was pulled out and so keep it from being closed.
        return backend_->close(handle);
    }

    d3xx::status_t write_pipe(d3xx::handle_t handle, std::uint8_t pipe, const std::uint8_t* data,
                              std::uint32_t size, std::uint32_t& transferred) override
    {
        transferred = 0;
        return on_state("FT_WritePipe", handle, ", " + hex(pipe) + ", " + std::to_string(size),
                        [&](d3xx_backend::open_pipe_state& state) {
                            // Writes are taken on pipe 0x02 alone and reads on 0x82 alone. On
                            // another pipe, transferred stays 0 and the device sees nothing.
                            if (pipe != 0x02) {
                                return d3xx::status::invalid_parameter;
                            }
                            state.device->on_pipe_write(std::vector<std::uint8_t>(data, data + size));
                            transferred = size;
                            return d3xx::status::ok;
                        });
    }

    d3xx::status_t read_pipe(d3xx::handle_t handle, std::uint8_t pipe, std::uint8_t* data, std::uint32_t size,
                             std::uint32_t& transferred) override
    {
        transferred = 0;
        return on_state("FT_ReadPipe", handle, ", " + hex(pipe) + ", " + std::to_string(size),
                        [&](d3xx_backend::open_pipe_state& state) {
                            if (pipe != 0x82) {
                                return d3xx::status::invalid_parameter;
                            }
                            // The time-out is that of this open handle, as set_pipe_timeout left
                            // it.
                            const std::vector<std::uint8_t> bytes =
                                state.device->take(size, state.in_pipe_timeout_ms);
                            std::copy(bytes.begin(), bytes.end(), data);
                            transferred = static_cast<std::uint32_t>(bytes.size());
                            // A short read is a time-out, yet its bytes count: with 512 asked for
                            // and 100 taken, data holds 100 bytes, transferred is 100 and the
                            // status is timeout.
                            return bytes.size() < size ? d3xx::status::timeout : d3xx::status::ok;
                        });
    }

    d3xx::status_t flush_pipe(d3xx::handle_t handle, std::uint8_t pipe) override
    {
        return handle_call("FT_FlushPipe", handle, ", " + hex(pipe));
    }

    d3xx::status_t abort_pipe(d3xx::handle_t handle, std::uint8_t pipe) override
    {
        return handle_call("FT_AbortPipe", handle, ", " + hex(pipe));
    }

    d3xx::status_t get_chip_configuration(d3xx::handle_t handle, void*) override
    {
        const d3xx::status_t status = handle_call("FT_GetChipConfiguration", handle, "");
        // Only a success turns into not_supported, so a gate code or a handle failure still
        // reaches the caller as it is.
        return status == d3xx::status::ok ? d3xx::status::not_supported : status;
    }

    d3xx::status_t set_chip_configuration(d3xx::handle_t handle, const void*) override
    {
        const d3xx::status_t status = handle_call("FT_SetChipConfiguration", handle, "");
        return status == d3xx::status::ok ? d3xx::status::not_supported : status;
    }

    d3xx::status_t get_firmware_version(d3xx::handle_t handle, std::uint32_t& version) override
    {
        version = 0x0105;
        return handle_call("FT_GetFirmwareVersion", handle, "");
    }

    d3xx::status_t reset_device_port(d3xx::handle_t handle) override
    {
        return handle_call("FT_ResetDevicePort", handle, "");
    }

    d3xx::status_t create_device_info_list(std::uint32_t& count) override
    {
        count = 0;
        if (auto code = gate_.enter("FT_CreateDeviceInfoList")) {
            return static_cast<d3xx::status_t>(*code);
        }
        // Replaces the variant's earlier snapshot. Indexes the caller got from the previous list
        // may mean other devices from here on.
        backend_->snapshot(which_);
        count = static_cast<std::uint32_t>(backend_->last_snapshot(which_).size());
        return d3xx::status::ok;
    }

    d3xx::status_t get_device_info_list(d3xx::device_info_node* nodes, std::uint32_t& count) override
    {
        // count carries the capacity of nodes in and the number of filled nodes out. With room for
        // 2 and 3 devices listed, 2 nodes are filled and count becomes 2.
        const std::uint32_t available = count;
        count = 0;
        if (auto code = gate_.enter("FT_GetDeviceInfoList", std::to_string(available))) {
            return static_cast<d3xx::status_t>(*code);
        }
        // This is the stored snapshot, not the current table: a device pulled out since is still
        // listed, and one plugged in since is missing until create_device_info_list runs again.
        const auto listed = backend_->last_snapshot(which_);
        const std::size_t written = std::min<std::size_t>(available, listed.size());
        for (std::size_t i = 0; i < written; ++i) {
            d3xx::device_info_node node;
            copy_terminated(node.serial_number, listed[i]->serial());
            copy_terminated(node.description, listed[i]->description());
            nodes[i] = node;
        }
        count = static_cast<std::uint32_t>(written);
        return d3xx::status::ok;
    }

    d3xx::status_t set_pipe_timeout(d3xx::handle_t handle, std::uint8_t pipe,
                                    std::uint32_t timeout_ms) override
    {
        return on_state("FT_SetPipeTimeout", handle, ", " + hex(pipe) + ", " + std::to_string(timeout_ms),
                        [&](d3xx_backend::open_pipe_state& state) {
                            // Only the read pipe has a time-out to keep; for other pipes the call
                            // succeeds without storing anything. The value belongs to the open
                            // state and is gone once the handle is closed.
                            if (pipe == 0x82) {
                                state.in_pipe_timeout_ms = timeout_ms;
                            }
                            return d3xx::status::ok;
                        });
    }

    d3xx::status_t set_suspend_timeout(d3xx::handle_t handle, std::uint32_t timeout) override
    {
        return handle_call("FT_SetSuspendTimeout", handle, ", " + std::to_string(timeout));
    }

    d3xx::status_t enable_gpio(d3xx::handle_t handle, std::uint32_t mask, std::uint32_t direction) override
    {
        return on_state("FT_EnableGPIO", handle, ", " + hex(mask) + ", " + hex(direction),
                        [&](d3xx_backend::open_pipe_state& state) {
                            state.device->enable_gpio(mask, direction);
                            return d3xx::status::ok;
                        });
    }

    d3xx::status_t write_gpio(d3xx::handle_t handle, std::uint32_t mask, std::uint32_t data) override
    {
        return on_state("FT_WriteGPIO", handle, ", " + hex(mask) + ", " + hex(data),
                        [&](d3xx_backend::open_pipe_state& state) {
                            state.device->write_gpio(mask, data);
                            return d3xx::status::ok;
                        });
    }

    d3xx::status_t read_gpio(d3xx::handle_t handle, std::uint32_t& data) override
    {
        data = 0;
        return on_state("FT_ReadGPIO", handle, "", [&](d3xx_backend::open_pipe_state& state) {
            data = state.device->gpio_levels();
            return d3xx::status::ok;
        });
    }

    d3xx::status_t set_gpio_pull(d3xx::handle_t handle, std::uint32_t mask, std::uint32_t pull) override
    {
        return on_state("FT_SetGPIOPull", handle, ", " + hex(mask) + ", " + hex(pull),
                        [&](d3xx_backend::open_pipe_state& state) {
                            state.device->set_gpio_pull(mask, pull);
                            return d3xx::status::ok;
                        });
    }

private:
    // For calls without a handle: the gate's code if it gives one, else ok.
    d3xx::status_t entered(const std::string& function)
    {
        if (auto code = gate_.enter(function)) {
            return static_cast<d3xx::status_t>(*code);
        }
        return d3xx::status::ok;
    }

    // Passes the gate, then runs act on the open state of the handle: the
    // gate's code, the handle's failure or what act answers.
    template <typename Act>
    d3xx::status_t on_state(const std::string& function, d3xx::handle_t handle, const std::string& more,
                            Act act)
    {
        // The gate comes before the handle lookup, so its code wins even for a handle that is
        // closed or unknown, and act does not run.
        if (auto code = gate_.enter(function, handle_text(handle) + more)) {
            return static_cast<d3xx::status_t>(*code);
        }
        d3xx::status_t status = d3xx::status::ok;
        // The shared pointer keeps the state and its device alive while act runs. state_of has
        // released the backend's mutex by then, so a read that waits does not block other calls,
        // and another thread may close the handle meanwhile.
        const auto state = backend_->state_of(handle, status);
        return state ? act(*state) : status;
    }

    // A call that only needs an open handle.
    d3xx::status_t handle_call(const std::string& function, d3xx::handle_t handle, const std::string& more)
    {
        return on_state(function, handle, more,
                        [](d3xx_backend::open_pipe_state&) { return d3xx::status::ok; });
    }

    // The order of these members matters: the constructor initializes gate_ from the two above it.
    d3xx::variant which_;
    std::shared_ptr<d3xx_backend> backend_;
    call_gate gate_;
};

} // namespace

// The pointers are copied into log_ and plan_ as well as handed to gate_, because each
// variant_table builds its own gate from them.
d3xx_backend::d3xx_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan)
    : log_(log), plan_(plan), gate_("d3xx", std::move(log), std::move(plan))
{}

void d3xx_backend::plug(std::shared_ptr<d3xx_device> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_.push_back(std::move(device));
}

// Open handles stay in the handle table. state_of answers device_not_connected for them until they
// are closed, or until the same device object is plugged in again.
void d3xx_backend::unplug(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_serial(plugged_, serial);
}

std::shared_ptr<d3xx_device> d3xx_backend::find(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return find_serial(plugged_, serial);
}

std::size_t d3xx_backend::open_handle_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.size();
}

// The sets hold the exceptions: has = false inserts the variant and has = true removes it, so a
// variant that was never set counts as loadable and offered. Repeating a call changes nothing.
void d3xx_backend::set_lacking(std::set<d3xx::variant>& lacking, d3xx::variant which, bool has)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (has) {
        lacking.erase(which);
    } else {
        lacking.insert(which);
    }
}

void d3xx_backend::set_loadable(d3xx::variant which, bool loadable)
{
    set_lacking(unloadable_, which, loadable);
}

void d3xx_backend::set_offered(d3xx::variant which, bool offered)
{
    set_lacking(unoffered_, which, offered);
}

bool d3xx_backend::offers(d3xx::variant which) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unoffered_.count(which) == 0;
}

void d3xx_backend::set_missing_function(d3xx::variant which, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // There is one name per variant; a later call replaces the earlier one.
    missing_function_[which] = name;
}

std::size_t d3xx_backend::load_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
}

std::shared_ptr<d3xx::api> d3xx_backend::load(d3xx::variant which)
{
    gate_.enter("load", variant_name(which));
    std::string missing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unloadable variant throws before the counter, so load_count leaves it out. A load
        // that fails below for a missing function is counted.
        if (unloadable_.count(which)) {
            throw d3xx::library_missing_error();
        }
        auto found = missing_function_.find(which);
        if (found != missing_function_.end()) {
            missing = found->second;
        }
        ++loads_;
    }
    // The name was copied out under the lock, so the exception is thrown with the mutex already
    // free.
    if (!missing.empty()) {
        throw d3xx::function_missing_error(missing);
    }
    // The table shares ownership of the backend and keeps it alive for as long as the caller holds
    // the library. shared_from_this needs the backend itself to be owned by a shared_ptr,
    // otherwise this throws.
    return std::make_shared<variant_table>(which, shared_from_this());
}

std::vector<std::shared_ptr<d3xx_device>> d3xx_backend::visible_to(d3xx::variant which) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<d3xx_device>> visible;
    // Devices keep the order in which they stand in the plugged table, and that order gives the
    // indexes used by create.
    for (const auto& device : plugged_) {
        if (sees(which, *device)) {
            visible.push_back(device);
        }
    }
    return visible;
}

void d3xx_backend::snapshot(d3xx::variant which)
{
    // visible_to locks the mutex itself, so it has to finish before the lock below; calling it
    // under that lock would lock the same mutex twice.
    auto visible = visible_to(which);
    std::lock_guard<std::mutex> lock(mutex_);
    snapshots_[which] = std::move(visible);
}

std::vector<std::shared_ptr<d3xx_device>> d3xx_backend::last_snapshot(d3xx::variant which) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = snapshots_.find(which);
    // Empty for a variant that has not taken a snapshot yet.
    return found == snapshots_.end() ? std::vector<std::shared_ptr<d3xx_device>>{} : found->second;
}

d3xx::status_t d3xx_backend::create(d3xx::variant which, std::uint32_t index, d3xx::handle_t& handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Without an earlier snapshot this adds an empty one, so each index is then out of range and
    // the answer is device_not_found.
    const auto& listed = snapshots_[which];
    // The index counts in the snapshot even after the table changed. If A and B were listed and A
    // was pulled out, index 0 gives device_not_found while index 1 still opens B.
    if (index >= listed.size() ||
        std::find(plugged_.begin(), plugged_.end(), listed[index]) == plugged_.end()) {
        return d3xx::status::device_not_found;
    }
    // One handle per device, whichever variant opened it. A handle left open while its device was
    // pulled out and plugged in again still blocks a new one.
    for (const auto& open : handles_) {
        if (open.second->device == listed[index]) {
            return d3xx::status::device_not_opened;
        }
    }
    // Numbers go up and are not handed out again after a close, so a stale handle cannot reach a
    // device opened later.
    const std::uintptr_t id = next_handle_++;
    auto state = std::make_shared<open_pipe_state>();
    state->device = listed[index];
    handles_[id] = std::move(state);
    handle = reinterpret_cast<d3xx::handle_t>(id);
    return d3xx::status::ok;
}

d3xx::status_t d3xx_backend::close(d3xx::handle_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is erased for an unknown or already closed handle, which gives device_not_opened.
    // Whether the device is still plugged in plays no part.
    return handles_.erase(handle_id(handle)) ? d3xx::status::ok : d3xx::status::device_not_opened;
}

std::shared_ptr<d3xx_backend::open_pipe_state> d3xx_backend::state_of(d3xx::handle_t handle,
                                                                      d3xx::status_t& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handles_.find(handle_id(handle));
    if (found == handles_.end()) {
        status = d3xx::status::device_not_opened;
        return nullptr;
    }
    // The handle is known but its device is gone from the table. The entry is kept, since removing
    // it here would make the caller's later close fail.
    if (std::find(plugged_.begin(), plugged_.end(), found->second->device) == plugged_.end()) {
        status = d3xx::status::device_not_connected;
        return nullptr;
    }
    status = d3xx::status::ok;
    return found->second;
}

} // namespace sim
