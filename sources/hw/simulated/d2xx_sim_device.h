#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// A simulated FTDI device behind the D2XX backend. The family simulations
// derive from it and answer what the host writes by queueing replies.
class d2xx_device
{
public:
    d2xx_device(std::string serial, std::string description);
    virtual ~d2xx_device() = default;
    d2xx_device(const d2xx_device&) = delete;
    d2xx_device& operator=(const d2xx_device&) = delete;

    const std::string& serial() const { return serial_; }
    const std::string& description() const { return description_; }

    // Bytes from the host. The default keeps them for written().
    virtual void on_write(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> written() const;

    // Bytes for the host's next reads.
    void queue_reply(const std::vector<std::uint8_t>& bytes);
    std::size_t queued() const;
    // Takes up to n queued bytes, waiting up to the read time-out for the
    // rest: a read that times out returns what arrived.
    std::vector<std::uint8_t> take(std::uint32_t n);
    void purge_queue();
    // Called before the host reads the queue length or reads bytes, with no
    // lock held: a device that streams more than its FIFO holds tops the
    // queue up here.
    virtual void before_host_reads() {}

    // The CBUS pins are open-drain lines with pull-ups: a line is low when the
    // chip drives it low (output with level 0) or the device side pulls it
    // low. The chip's mask is that of the last CBUS bit-bang mode.
    void pull_cbus_low(unsigned pin, bool low);
    std::uint8_t cbus_lines() const;
    std::uint8_t cbus_mask() const;
    // Called after the chip changed its CBUS outputs, with the line levels.
    virtual void on_cbus(std::uint8_t lines);
    // Called when the host asks for the receive queue length or reads the
    // CBUS pins, before the answer is taken: a device that answers after a
    // number of polls, or whose lines settle after a few looks, counts here.
    virtual void on_queue_poll() {}
    virtual void on_pins_read() {}

    // What the host set on the chip.
    struct chip_settings
    {
        std::uint8_t bit_mode = 0;
        std::uint8_t bit_mask = 0;
        std::uint8_t latency_ms = 16;
        std::uint32_t read_timeout_ms = 0;
        std::uint32_t write_timeout_ms = 0;
        std::uint32_t in_transfer_size = 4096;
        std::uint32_t out_transfer_size = 4096;
    };
    chip_settings settings() const;

    std::uint16_t eeprom_word(std::uint32_t offset) const;
    void set_eeprom_word(std::uint32_t offset, std::uint16_t value);
    std::vector<std::uint8_t> user_area() const;
    void set_user_area(const std::vector<std::uint8_t>& bytes);

    // For the backend.
    void apply_bit_mode(std::uint8_t mask, std::uint8_t mode);
    void apply_latency(std::uint8_t latency_ms);
    void apply_timeouts(std::uint32_t read_timeout_ms, std::uint32_t write_timeout_ms);
    void apply_usb_parameters(std::uint32_t in_size, std::uint32_t out_size);

private:
    const std::string serial_;
    const std::string description_;

    mutable std::mutex mutex_;
    std::condition_variable data_arrived_;
    std::deque<std::uint8_t> replies_;
    std::vector<std::uint8_t> written_;
    std::uint8_t cbus_pulled_low_ = 0;
    chip_settings settings_;
    std::array<std::uint16_t, 128> eeprom_ = {};
    std::vector<std::uint8_t> user_area_ = std::vector<std::uint8_t>(64, 0);
};

} // namespace sim
