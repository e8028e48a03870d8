/*
 * Simulates the D2XX library on top of a list of plugged devices. Each library call first enters
 * gate_, which logs it and may supply a fault code that is returned in place of the real work.
 * Calls on an open handle then go through on_device, which resolves the handle with device_of and
 * runs a small action on the device. mutex_ guards the plugged list and the handle table, but is
 * released before that action runs, so it does not protect a device's own state.
 */
#include "hw/simulated/d2xx_sim_backend.h"

#include "hw/simulated/plugged_devices.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace sim {

d2xx_backend::d2xx_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan)
    : gate_("d2xx", std::move(log), std::move(plan))
{}

void d2xx_backend::plug(std::shared_ptr<d2xx_device> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_.push_back(std::move(device));
}

void d2xx_backend::unplug(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the plugged list is changed. Open handles remain in handles_, where device_of answers
    // them with io_error until they are closed.
    unplug_serial(plugged_, serial);
}

void d2xx_backend::reenumerate(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the device's handles but leaves it plugged: old handles become invalid_handle and
    // open_ex can open it again. erase returns the next element, so the loop advances only when it
    // keeps one.
    for (auto it = handles_.begin(); it != handles_.end();) {
        it = it->second->serial() == serial ? handles_.erase(it) : std::next(it);
    }
}

std::shared_ptr<d2xx_device> d2xx_backend::find(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return find_serial(plugged_, serial);
}

std::size_t d2xx_backend::open_handle_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.size();
}

// The caller must hold mutex_. Objects are compared, not serial numbers, so plugging in another
// object with the same serial does not revive an old handle.
bool d2xx_backend::plugged_locked(const std::shared_ptr<d2xx_device>& device) const
{
    return std::find(plugged_.begin(), plugged_.end(), device) != plugged_.end();
}

// Tells two failures apart: a handle missing from the table gives invalid_handle, a known one
// whose device was unplugged gives io_error. The returned shared pointer keeps the device alive
// after the lock is released, even if it is unplugged in the meantime.
std::shared_ptr<d2xx_device> d2xx_backend::device_of(d2xx::handle_t handle, d2xx::status_t& status) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handles_.find(handle_id(handle));
    if (found == handles_.end()) {
        status = d2xx::status::invalid_handle;
        return nullptr;
    }
    if (!plugged_locked(found->second)) {
        status = d2xx::status::io_error;
        return nullptr;
    }
    status = d2xx::status::ok;
    return found->second;
}

d2xx::status_t d2xx_backend::list_count(std::uint32_t& count)
{
    // Cleared before the gate, so the output is defined even when an injected code ends the call.
    count = 0;
    if (auto code = gate_.enter("FT_ListDevices", "number only")) {
        return static_cast<d2xx::status_t>(*code);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    count = static_cast<std::uint32_t>(plugged_.size());
    return d2xx::status::ok;
}

d2xx::status_t d2xx_backend::list_by_index(std::uint32_t index, std::uint32_t open_flag,
                                           d2xx::list_text& text)
{
    text[0] = '\0';
    // Any flag other than open_by_serial_number selects the description.
    const bool serial = open_flag == d2xx::open_by_serial_number;
    if (auto code = gate_.enter("FT_ListDevices",
                                std::to_string(index) + (serial ? ", serial number" : ", description"))) {
        return static_cast<d2xx::status_t>(*code);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= plugged_.size()) {
        return d2xx::status::device_not_found;
    }
    const std::string& value = serial ? plugged_[index]->serial() : plugged_[index]->description();
    std::strncpy(text, value.c_str(), d2xx::list_text_size - 1);
    // strncpy adds no terminator when the text fills its limit, so longer names are cut and ended
    // here.
    text[d2xx::list_text_size - 1] = '\0';
    return d2xx::status::ok;
}

d2xx::status_t d2xx_backend::open_ex(const std::string& key, std::uint32_t open_flag, d2xx::handle_t& handle)
{
    handle = nullptr;
    if (auto code = gate_.enter("FT_OpenEx", key + ", " + std::to_string(open_flag))) {
        return static_cast<d2xx::status_t>(*code);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The first device with a matching name decides. If it is already open the call fails, even
    // when a later device shares the same description.
    for (const auto& device : plugged_) {
        // Here the serial number is the fallback for other flags, whereas list_by_index falls back
        // to the description.
        const std::string& name =
            open_flag == d2xx::open_by_description ? device->description() : device->serial();
        if (name != key) {
            continue;
        }
        // A device can have one open handle at a time.
        for (const auto& open : handles_) {
            if (open.second == device) {
                return d2xx::status::device_not_opened;
            }
        }
        // Ids count upwards and are not taken from closed handles, so a stale handle cannot come
        // to mean a newly opened device.
        const std::uintptr_t id = next_handle_++;
        handles_[id] = device;
        handle = reinterpret_cast<d2xx::handle_t>(id);
        return d2xx::status::ok;
    }
    return d2xx::status::device_not_found;
}

d2xx::status_t d2xx_backend::close(d2xx::handle_t handle)
{
    if (auto code = gate_.enter("FT_Close", handle_text(handle))) {
        return static_cast<d2xx::status_t>(*code);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Does not ask whether the device is still plugged, so the handle of an unplugged one closes
    // with ok. An injected code returns earlier and leaves the handle open.
    return handles_.erase(handle_id(handle)) ? d2xx::status::ok : d2xx::status::invalid_handle;
}

// Shared path of the calls that work on an open handle. more is appended straight after the handle
// text and so brings its own leading comma: ", 64" logs as FT_Read(h3, 64). When the gate or the
// lookup fails, act is not run, and outputs keep the zero their callers set beforehand.
template <typename Act>
d2xx::status_t d2xx_backend::on_device(const std::string& function, d2xx::handle_t handle,
                                       const std::string& more, Act act)
{
    if (auto code = gate_.enter(function, handle_text(handle) + more)) {
        return static_cast<d2xx::status_t>(*code);
    }
    d2xx::status_t status = d2xx::status::ok;
    const auto device = device_of(handle, status);
    if (device) {
        act(*device);
    }
    return status;
}

d2xx::status_t d2xx_backend::read(d2xx::handle_t handle, void* buffer, std::uint32_t size,
                                  std::uint32_t& received)
{
    received = 0;
    return on_device("FT_Read", handle, ", " + std::to_string(size), [&](d2xx_device& device) {
        // Called before take, so that anything the device queues in response is part of this read.
        device.before_host_reads();
        const std::vector<std::uint8_t> bytes = device.take(size);
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(buffer));
        // Getting fewer bytes than asked for is still ok; received tells how many were copied.
        received = static_cast<std::uint32_t>(bytes.size());
    });
}

d2xx::status_t d2xx_backend::write(d2xx::handle_t handle, const void* data, std::uint32_t size,
                                   std::uint32_t& written)
{
    written = 0;
    return on_device("FT_Write", handle, ", " + std::to_string(size), [&](d2xx_device& device) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        device.on_write(std::vector<std::uint8_t>(bytes, bytes + size));
        written = size;
    });
}

d2xx::status_t d2xx_backend::purge(d2xx::handle_t handle, std::uint32_t mask)
{
    return on_device("FT_Purge", handle, ", " + std::to_string(mask), [&](d2xx_device& device) {
        // Only the receive bit has an effect; a mask without it is logged and returns ok.
        if (mask & d2xx::purge_rx) {
            device.purge_queue();
        }
    });
}

d2xx::status_t d2xx_backend::get_queue_status(d2xx::handle_t handle, std::uint32_t& queued)
{
    queued = 0;
    return on_device("FT_GetQueueStatus", handle, "", [&](d2xx_device& device) {
        // Both hooks run before the count is taken, so bytes they queue are already included.
        device.on_queue_poll();
        device.before_host_reads();
        queued = static_cast<std::uint32_t>(device.queued());
    });
}

d2xx::status_t d2xx_backend::get_modem_status(d2xx::handle_t handle, std::uint32_t& modem_status)
{
    modem_status = 0;
    // The empty action still makes the call check its handle; a valid one reports modem status 0.
    return on_device("FT_GetModemStatus", handle, "", [](d2xx_device&) {});
}

d2xx::status_t d2xx_backend::set_bit_mode(d2xx::handle_t handle, std::uint8_t mask, std::uint8_t mode)
{
    return on_device("FT_SetBitMode", handle, ", " + hex(mask) + ", " + hex(mode),
                     [&](d2xx_device& device) { device.apply_bit_mode(mask, mode); });
}

d2xx::status_t d2xx_backend::get_bit_mode(d2xx::handle_t handle, std::uint8_t& pins)
{
    pins = 0;
    return on_device("FT_GetBitMode", handle, "", [&](d2xx_device& device) {
        // Runs before the lines are sampled, so a change the device makes on this read shows in
        // pins.
        device.on_pins_read();
        pins = device.cbus_lines();
    });
}

d2xx::status_t d2xx_backend::set_latency_timer(d2xx::handle_t handle, std::uint8_t latency_ms)
{
    return on_device("FT_SetLatencyTimer", handle, ", " + std::to_string(latency_ms),
                     [&](d2xx_device& device) { device.apply_latency(latency_ms); });
}

d2xx::status_t d2xx_backend::set_timeouts(d2xx::handle_t handle, std::uint32_t read_timeout_ms,
                                          std::uint32_t write_timeout_ms)
{
    return on_device("FT_SetTimeouts", handle,
                     ", " + std::to_string(read_timeout_ms) + ", " + std::to_string(write_timeout_ms),
                     [&](d2xx_device& device) { device.apply_timeouts(read_timeout_ms, write_timeout_ms); });
}

d2xx::status_t d2xx_backend::set_usb_parameters(d2xx::handle_t handle, std::uint32_t in_size,
                                                std::uint32_t out_size)
{
    return on_device("FT_SetUSBParameters", handle,
                     ", " + std::to_string(in_size) + ", " + std::to_string(out_size),
                     [&](d2xx_device& device) { device.apply_usb_parameters(in_size, out_size); });
}

d2xx::status_t d2xx_backend::read_ee(d2xx::handle_t handle, std::uint32_t word_offset, std::uint16_t& value)
{
    value = 0;
    // The word is fetched inside the action, so a bad handle leaves value at 0.
    return on_device("FT_ReadEE", handle, ", " + std::to_string(word_offset),
                     [&](d2xx_device& device) { value = device.eeprom_word(word_offset); });
}

d2xx::status_t d2xx_backend::write_ee(d2xx::handle_t handle, std::uint32_t word_offset, std::uint16_t value)
{
    return on_device("FT_WriteEE", handle, ", " + std::to_string(word_offset) + ", " + hex(value),
                     [&](d2xx_device& device) { device.set_eeprom_word(word_offset, value); });
}

d2xx::status_t d2xx_backend::ee_ua_read(d2xx::handle_t handle, std::uint8_t* data, std::uint32_t size,
                                        std::uint32_t& read)
{
    read = 0;
    return on_device("FT_EE_UARead", handle, ", " + std::to_string(size), [&](d2xx_device& device) {
        const std::vector<std::uint8_t> area = device.user_area();
        // Limited by both sides: asking for 100 bytes of a 64-byte area copies 64 and reports 64
        // in read.
        const std::size_t count = std::min<std::size_t>(size, area.size());
        std::copy(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(count), data);
        read = static_cast<std::uint32_t>(count);
    });
}

d2xx::status_t d2xx_backend::ee_ua_write(d2xx::handle_t handle, const std::uint8_t* data, std::uint32_t size)
{
    return on_device("FT_EE_UAWrite", handle, ", " + std::to_string(size), [&](d2xx_device& device) {
        // Starts from the current area so that bytes past size survive: writing 10 bytes to a
        // 64-byte area keeps the last 54. Input beyond the area's end is dropped and the call
        // still returns ok.
        std::vector<std::uint8_t> area = device.user_area();
        std::copy(data, data + std::min<std::size_t>(size, area.size()), area.begin());
        device.set_user_area(area);
    });
}

} // namespace sim
