#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sim {

// How a simulated I2C device reaches the two open-drain lines.
class i2c_wire
{
public:
    virtual ~i2c_wire() = default;
    virtual void pull_sda_low(bool low) = 0;
    virtual void pull_scl_low(bool low) = 0;
    // Line levels, with every side's pulls.
    virtual bool sda() const = 0;
    virtual bool scl() const = 0;
};

// An I2C slave device (an I/O expander) at a 7-bit address. It follows the
// lines on every change the master makes: start and stop conditions, bits
// on SCL rising edges, its own acknowledge and data bits set while SCL is
// low. Bytes written to it are kept; reads are answered from a queue (0xFF
// once empty). It can stretch the clock.
class i2c_slave
{
public:
    i2c_slave(std::uint8_t address, i2c_wire& wire);
    // Joins a clock-stretch release still pending.
    ~i2c_slave();
    i2c_slave(const i2c_slave&) = delete;
    i2c_slave& operator=(const i2c_slave&) = delete;

    // The master moved a line.
    void lines_changed();

    // At the next SCL falling edge the slave holds SCL low for hold, or for
    // good without a value.
    void stretch_next_clock(std::optional<std::chrono::milliseconds> hold);

    // A register device built on the slave (an I/O expander). The hooks run
    // under the slave's lock, in the thread that moved the lines, so they
    // must not call the slave. addressed: the slave acknowledged its address
    // (read = the master reads next); written: each data byte the master
    // wrote; read: the byte to send next, instead of the read queue.
    struct register_hooks
    {
        std::function<void(bool read)> addressed;
        std::function<void(std::uint8_t)> written;
        std::function<std::uint8_t()> read;
    };
    void set_register_hooks(register_hooks hooks);

    void queue_read_bytes(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> received() const;
    // SDA at every SCL rising edge since the first start condition.
    std::vector<bool> clock_samples() const;
    // The master's acknowledge after each byte read from the slave.
    std::vector<bool> master_acks() const;
    int starts() const;
    int stops() const;

private:
    enum class phase { idle, address, write_data, read_data, ignore };

    void process_locked();
    void on_rising_locked(bool sda);
    void on_falling_locked();
    void drive_bit_locked();
    void release_stretch();
    std::uint8_t next_read_byte_locked();

    const std::uint8_t address_;
    i2c_wire& wire_;

    mutable std::mutex mutex_;
    phase phase_ = phase::idle;
    bool previous_sda_ = true;
    bool previous_scl_ = true;
    int clocks_ = 0;
    std::uint8_t shift_ = 0;
    bool read_direction_ = false;
    bool master_acked_ = false;
    std::uint8_t out_byte_ = 0xFF;
    std::deque<std::uint8_t> read_queue_;
    register_hooks hooks_;
    std::vector<std::uint8_t> received_;
    std::vector<bool> clock_samples_;
    std::vector<bool> master_acks_;
    int starts_ = 0;
    int stops_ = 0;

    bool stretch_armed_ = false;
    std::optional<std::chrono::milliseconds> stretch_hold_;
    std::thread stretch_release_;
};

} // namespace sim
