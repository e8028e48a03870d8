#pragma once

#include "hw/exception.h"
#include "platform/gpio/i2c_timing.h"
#include "platform/gpio/vel_delay.h"

#include <cstdint>
#include <mutex>

namespace vel {

// A bit-banged I2C master over two open-drain lines. Pin offers release(),
// drive_low() and read() -> bool (cbus_pin, fpga_pin). The bus operations
// take no lock: a caller locks bus_lock() around a whole transaction, from
// start to stop. Between transactions both lines are released.
template <typename Pin>
class i2c
{
public:
    i2c(Pin& sda, Pin& scl, std::uint32_t frequency_hz, bool clock_stretching)
        : sda_(&sda), scl_(&scl), frequency_hz_(frequency_hz), clock_stretching_(clock_stretching)
    {
        const i2c_timing timing = i2c_timing_for(frequency_hz);
        delay_us_ = timing.delay_us;
        delay_ms_ = timing.delay_ms;
        stretch_polls_ = timing.stretch_polls;
    }

    std::mutex& bus_lock() { return bus_lock_; }

    void start()
    {
        sda_->drive_low();
        pause();
        scl_->drive_low();
        pause();
    }

    void stop()
    {
        sda_->drive_low();
        pause();
        release_scl();
        pause();
        sda_->release();
        pause();
    }

    // True when the device acknowledged. Leaves SCL low.
    bool write_byte(std::uint8_t byte)
    {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1u) {
                sda_->release();
            } else {
                sda_->drive_low();
            }
            pause();
            release_scl();
            pause();
            scl_->drive_low();
        }
        sda_->release();
        pause();
        release_scl();
        pause();
        const bool acknowledged = !sda_->read();
        pause();
        scl_->drive_low();
        pause();
        return acknowledged;
    }

    // last = false acknowledges the byte (more follow); last = true leaves the
    // ninth clock unacknowledged and SCL low until the stop.
    std::uint8_t read_byte(bool last)
    {
        std::uint8_t byte = 0;
        sda_->release();
        release_scl();
        pause();
        for (int bit = 7; bit >= 0; --bit) {
            pause();
            if (sda_->read()) {
                byte = static_cast<std::uint8_t>(byte | (1u << bit));
            }
            scl_->drive_low();
            pause();
            if (bit == 0) {
                if (!last) {
                    sda_->drive_low();
                }
                break;
            }
            release_scl();
        }
        pause();
        release_scl();
        pause();
        scl_->drive_low();
        sda_->release();
        pause();
        if (!last) {
            // The device has placed its next bit while SCL was low.
            release_scl();
        }
        pause();
        return byte;
    }

    // Clock stretching: waits while the device holds SCL low. A clock still
    // low after stretch_polls() + 2 readings is a stuck bus: both lines are
    // let go and hw::exception HW_not_responding is raised, since going on
    // would clock data the device never saw.
    void wait_scl_high()
    {
        for (std::uint32_t count = 0;; ++count) {
            if (scl_->read()) {
                return;
            }
            pause();
            if (count > stretch_polls_) {
                sda_->release();
                throw hw::exception(hw::HW_not_responding);
            }
        }
    }

    std::uint32_t frequency_hz() const { return frequency_hz_; }
    bool clock_stretching() const { return clock_stretching_; }
    std::uint32_t delay_us() const { return delay_us_; }
    std::int32_t delay_ms() const { return delay_ms_; }
    std::uint32_t stretch_polls() const { return stretch_polls_; }

private:
    void pause() const { delay(delay_us_, delay_ms_); }

    void release_scl()
    {
        scl_->release();
        if (clock_stretching_) {
            wait_scl_high();
        }
    }

    std::mutex bus_lock_;
    std::uint32_t delay_us_ = 0;
    std::int32_t delay_ms_ = 0;
    std::uint32_t stretch_polls_ = 0;
    Pin* sda_;
    Pin* scl_;
    std::uint32_t frequency_hz_;
    bool clock_stretching_;
};

} // namespace vel
