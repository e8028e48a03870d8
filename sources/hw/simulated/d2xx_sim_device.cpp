/*
 * Keeps the state of one simulated chip and moves bytes between the host and the simulated device.
 * Host bytes arrive in on_write, answers go in through queue_reply, and take hands them out in
 * order, waiting while too few are queued. Settings the host applies are stored as given; the read
 * time-out steers take, while the bit mode and mask decide the CBUS levels. One mutex covers the
 * changing state, so no method may call another locking one while it holds the lock.
 */
#include "hw/simulated/d2xx_sim_device.h"

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/simulated/call_gate.h"

#include <algorithm>

namespace sim {

d2xx_device::d2xx_device(std::string serial, std::string description)
    : serial_(std::move(serial)), description_(std::move(description))
{}

void d2xx_device::on_write(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    written_.insert(written_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> d2xx_device::written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void d2xx_device::queue_reply(const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.insert(replies_.end(), bytes.begin(), bytes.end());
    }
    data_arrived_.notify_all();
}

std::size_t d2xx_device::queued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_.size();
}

std::vector<std::uint8_t> d2xx_device::take(std::uint32_t n)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex, which lets queue_reply add bytes meanwhile. With n = 4 and 3
    // bytes there at the time-out, those 3 are returned and the queue is left empty.
    wait_device_timeout(data_arrived_, lock, settings_.read_timeout_ms, [&] { return replies_.size() >= n; });
    const std::size_t count = std::min<std::size_t>(n, replies_.size());
    std::vector<std::uint8_t> bytes(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(count));
    replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void d2xx_device::purge_queue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.clear();
}

void d2xx_device::pull_cbus_low(unsigned pin, bool low)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << pin);
    cbus_pulled_low_ = static_cast<std::uint8_t>(low ? (cbus_pulled_low_ | bit) : (cbus_pulled_low_ & ~bit));
}

std::uint8_t d2xx_device::cbus_lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint8_t chip_low = 0;
    if (settings_.bit_mode == d2xx::mode_cbus_bitbang) {
        // The high nibble of the mask selects the outputs, the low one their levels. Mask 0x31
        // gives outputs 0x3 and chip_low 0x2, so the lines read 0xD; with pin 3 also pulled low by
        // the device they read 0x5.
        const std::uint8_t outputs = static_cast<std::uint8_t>(settings_.bit_mask >> 4);
        chip_low = static_cast<std::uint8_t>(outputs & ~settings_.bit_mask & 0x0F);
    }
    return static_cast<std::uint8_t>(~(chip_low | cbus_pulled_low_) & 0x0F);
}

std::uint8_t d2xx_device::cbus_mask() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.bit_mode == d2xx::mode_cbus_bitbang ? settings_.bit_mask : 0;
}

void d2xx_device::on_cbus(std::uint8_t) {}

d2xx_device::chip_settings d2xx_device::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

std::uint16_t d2xx_device::eeprom_word(std::uint32_t offset) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Offsets from 128 up read as 0, and set_eeprom_word ignores them.
    return offset < eeprom_.size() ? eeprom_[offset] : 0;
}

void d2xx_device::set_eeprom_word(std::uint32_t offset, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (offset < eeprom_.size()) {
        eeprom_[offset] = value;
    }
}

std::vector<std::uint8_t> d2xx_device::user_area() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return user_area_;
}

void d2xx_device::set_user_area(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    user_area_ = bytes;
}

void d2xx_device::apply_bit_mode(std::uint8_t mask, std::uint8_t mode)
{
    {
        // The lock ends with this block because cbus_lines takes the same mutex again, and an
        // on_cbus override is then free to call the other methods.
        std::lock_guard<std::mutex> lock(mutex_);
        settings_.bit_mask = mask;
        settings_.bit_mode = mode;
    }
    if (mode == d2xx::mode_cbus_bitbang) {
        on_cbus(cbus_lines());
    }
}

void d2xx_device::apply_latency(std::uint8_t latency_ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.latency_ms = latency_ms;
}

void d2xx_device::apply_timeouts(std::uint32_t read_timeout_ms, std::uint32_t write_timeout_ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.read_timeout_ms = read_timeout_ms;
    settings_.write_timeout_ms = write_timeout_ms;
}

void d2xx_device::apply_usb_parameters(std::uint32_t in_size, std::uint32_t out_size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.in_transfer_size = in_size;
    settings_.out_transfer_size = out_size;
}

} // namespace sim
