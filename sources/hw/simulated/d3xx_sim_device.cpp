/*
 * Holds the state of a simulated bridge under one mutex: the bytes the host wrote, the queue it
 * reads from, and the masks, levels and pull codes of the pins. Bytes added by queue_pipe_data
 * wake a waiting take, which removes them from the front. Pin settings are stored as told and
 * combined into levels only when gpio_levels is asked.
 */
#include "hw/simulated/d3xx_sim_device.h"

#include "hw/simulated/call_gate.h"

#include <algorithm>

namespace sim {

d3xx_device::d3xx_device(std::string serial, std::string description, visibility seen_by)
    : serial_(std::move(serial)), description_(std::move(description)), seen_by_(seen_by)
{}

void d3xx_device::on_pipe_write(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    written_.insert(written_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> d3xx_device::written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void d3xx_device::queue_pipe_data(const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        in_pipe_.insert(in_pipe_.end(), bytes.begin(), bytes.end());
    }
    // Wakes all waiters, since each take waits for its own n.
    data_arrived_.notify_all();
}

std::size_t d3xx_device::queued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return in_pipe_.size();
}

std::vector<std::uint8_t> d3xx_device::take(std::uint32_t n, std::uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wait_device_timeout(data_arrived_, lock, timeout_ms, [&] { return in_pipe_.size() >= n; });
    // The wait's outcome is not looked at: with 3 bytes queued and n = 8, those 3 are returned,
    // and an empty queue gives an empty vector.
    const std::size_t count = std::min<std::size_t>(n, in_pipe_.size());
    std::vector<std::uint8_t> bytes(in_pipe_.begin(), in_pipe_.begin() + static_cast<std::ptrdiff_t>(count));
    in_pipe_.erase(in_pipe_.begin(), in_pipe_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void d3xx_device::enable_gpio(std::uint32_t enable_mask, std::uint32_t direction_mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    gpio_enable_ = enable_mask;
    gpio_direction_ = direction_mask;
}

void d3xx_device::write_gpio(std::uint32_t mask, std::uint32_t levels)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gpio_outputs_ = (gpio_outputs_ & ~mask) | (levels & mask);
    }
    // Runs after the lock is released, because gpio_levels takes the same non-recursive mutex and
    // an override may call other methods here.
    on_gpio(gpio_levels());
}

void d3xx_device::set_gpio_pull(std::uint32_t mask, std::uint32_t pull)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (unsigned index = 0; index < 2; ++index) {
        if (mask & (1u << index)) {
            // Two bits per pin, already in place within pull: pin 1 uses the field 0xC.
            const std::uint32_t field = 3u << (2 * index);
            gpio_pull_ = (gpio_pull_ & ~field) | (pull & field);
        }
    }
}

void d3xx_device::drive_gpio_input(unsigned index, bool level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t bit = 1u << index;
    gpio_inputs_ = level ? (gpio_inputs_ | bit) : (gpio_inputs_ & ~bit);
}

std::uint32_t d3xx_device::gpio_levels() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A pin counts as an output only with both its enable and direction bits set. With enable 3,
    // direction 1, outputs 3 and inputs 0, the result is 1.
    const std::uint32_t outputs = gpio_enable_ & gpio_direction_;
    return ((gpio_outputs_ & outputs) | (gpio_inputs_ & ~outputs)) & 0x3u;
}

std::uint32_t d3xx_device::gpio_enable_mask() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return gpio_enable_;
}

std::uint32_t d3xx_device::gpio_direction_mask() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return gpio_direction_;
}

std::uint32_t d3xx_device::gpio_pull() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return gpio_pull_;
}

void d3xx_device::on_gpio(std::uint32_t) {}

} // namespace sim
