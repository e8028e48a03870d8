#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// A simulated FTDI USB 3 bridge behind the D3XX backend: the OUT pipe 0x02,
// the IN pipe 0x82 and two GPIO pins.
class d3xx_device
{
public:
    // Which variant of the library lists the device.
    enum class visibility {
        both,
        wu_only,
        plain_only,
    };

    d3xx_device(std::string serial, std::string description, visibility seen_by = visibility::both);
    virtual ~d3xx_device() = default;
    d3xx_device(const d3xx_device&) = delete;
    d3xx_device& operator=(const d3xx_device&) = delete;

    const std::string& serial() const { return serial_; }
    const std::string& description() const { return description_; }
    visibility seen_by() const { return seen_by_; }

    // OUT pipe: the default keeps the bytes for written().
    virtual void on_pipe_write(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> written() const;

    // IN pipe: bytes for the host's next reads.
    void queue_pipe_data(const std::vector<std::uint8_t>& bytes);
    std::size_t queued() const;
    // Up to n bytes, waiting up to timeout_ms for all of them. A device may
    // decide what reaches the pipe by the host's reads.
    virtual std::vector<std::uint8_t> take(std::uint32_t n, std::uint32_t timeout_ms);

    // GPIO as the chip was told (enable and direction masks, output levels,
    // pull codes) and the levels the device drives on input pins.
    void enable_gpio(std::uint32_t enable_mask, std::uint32_t direction_mask);
    void write_gpio(std::uint32_t mask, std::uint32_t levels);
    void set_gpio_pull(std::uint32_t mask, std::uint32_t pull);
    void drive_gpio_input(unsigned index, bool level);
    // Bit i: the level of pin i (the chip's output level on an output pin).
    std::uint32_t gpio_levels() const;
    std::uint32_t gpio_enable_mask() const;
    std::uint32_t gpio_direction_mask() const;
    std::uint32_t gpio_pull() const;
    // Called after the chip wrote its GPIO outputs, with the pin levels.
    virtual void on_gpio(std::uint32_t levels);

private:
    const std::string serial_;
    const std::string description_;
    const visibility seen_by_;

    mutable std::mutex mutex_;
    std::condition_variable data_arrived_;
    std::deque<std::uint8_t> in_pipe_;
    std::vector<std::uint8_t> written_;
    std::uint32_t gpio_enable_ = 0;
    std::uint32_t gpio_direction_ = 0;
    std::uint32_t gpio_outputs_ = 0;
    std::uint32_t gpio_inputs_ = 0;
    std::uint32_t gpio_pull_ = 0;
};

} // namespace sim
