/*
 * Follows an I2C bus edge by edge as a slave. Each look at the lines is compared with the last
 * one: a rising SCL samples a bit, and a falling SCL changes what the slave drives. clocks_ counts
 * the rising edges within a byte, so a fall at 8 ends the data bits and a fall at 9 ends the
 * acknowledge. Hooks and wire calls run under mutex_, so they must not call a locking method of
 * the same slave.
 */
#include "hw/simulated/i2c/i2c_slave.h"

namespace sim {

i2c_slave::i2c_slave(std::uint8_t address, i2c_wire& wire) : address_(address), wire_(wire) {}

i2c_slave::~i2c_slave()
{
    // The release thread uses this object, and destroying a joinable std::thread ends the program.
    if (stretch_release_.joinable()) {
        stretch_release_.join();
    }
}

void i2c_slave::lines_changed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    process_locked();
}

void i2c_slave::stretch_next_clock(std::optional<std::chrono::milliseconds> hold)
{
    // Joined before locking, because the release thread needs mutex_ to finish.
    if (stretch_release_.joinable()) {
        stretch_release_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stretch_armed_ = true;
    // With no hold given, no thread is started and SCL is not let go by itself.
    stretch_hold_ = hold;
}

void i2c_slave::set_register_hooks(register_hooks hooks)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_ = std::move(hooks);
}

void i2c_slave::queue_read_bytes(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    read_queue_.insert(read_queue_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> i2c_slave::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<bool> i2c_slave::clock_samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_samples_;
}

std::vector<bool> i2c_slave::master_acks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return master_acks_;
}

int i2c_slave::starts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

int i2c_slave::stops() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}

void i2c_slave::process_locked()
{
    const bool sda = wire_.sda();
    const bool scl = wire_.scl();
    if (scl && previous_scl_ && sda != previous_sda_) {
        if (!sda) {
            ++starts_;
            phase_ = phase::address;
        } else {
            ++stops_;
            phase_ = phase::idle;
        }
        // The SCL rise that leads into a stop or repeated start was counted as a clock, so the
        // count is dropped here.
        clocks_ = 0;
        shift_ = 0;
        wire_.pull_sda_low(false);
    } else if (scl && !previous_scl_) {
        on_rising_locked(sda);
    } else if (!scl && previous_scl_) {
        on_falling_locked();
    }
    previous_sda_ = sda;
    previous_scl_ = scl;
}

void i2c_slave::on_rising_locked(bool sda)
{
    // Only idle skips the log: clocks meant for another address are still sampled.
    if (phase_ == phase::idle) {
        return;
    }
    clock_samples_.push_back(sda);
    ++clocks_;
    if (clocks_ <= 8 && (phase_ == phase::address || phase_ == phase::write_data)) {
        shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda ? 1 : 0));
    }
    if (clocks_ == 9 && phase_ == phase::read_data) {
        master_acked_ = !sda;
        master_acks_.push_back(master_acked_);
    }
}

void i2c_slave::on_falling_locked()
{
    if (stretch_armed_) {
        stretch_armed_ = false;
        // SCL is already low here, so the pull keeps it low when the master lets go.
        wire_.pull_scl_low(true);
        if (stretch_hold_) {
            const std::chrono::milliseconds hold = *stretch_hold_;
            // The thread needs mutex_, so even a zero hold cannot release SCL before this edge is
            // fully handled.
            stretch_release_ = std::thread([this, hold] {
                std::this_thread::sleep_for(hold);
                release_stretch();
            });
        }
    }
    switch (phase_) {
    case phase::address:
        // The fall right after a start finds clocks_ at 0 and does nothing.
        if (clocks_ == 8) {
            // The address is the upper seven bits: 0x41 means address 0x20 with the read bit set.
            if ((shift_ >> 1) == address_) {
                read_direction_ = (shift_ & 1) != 0;
                wire_.pull_sda_low(true);
            } else {
                phase_ = phase::ignore;
            }
        } else if (clocks_ == 9) {
            clocks_ = 0;
            shift_ = 0;
            wire_.pull_sda_low(false);
            phase_ = read_direction_ ? phase::read_data : phase::write_data;
            if (hooks_.addressed) {
                // Runs before the first read byte is fetched, so the hook can prepare for it.
                hooks_.addressed(read_direction_);
            }
            if (phase_ == phase::read_data) {
                out_byte_ = next_read_byte_locked();
                drive_bit_locked();
            }
        }
        break;
    case phase::write_data:
        if (clocks_ == 8) {
            received_.push_back(shift_);
            if (hooks_.written) {
                hooks_.written(shift_);
            }
            wire_.pull_sda_low(true);
        } else if (clocks_ == 9) {
            clocks_ = 0;
            shift_ = 0;
            wire_.pull_sda_low(false);
        }
        break;
    case phase::read_data:
        if (clocks_ == 8) {
            // Frees SDA for the master's acknowledge bit.
            wire_.pull_sda_low(false);
        } else if (clocks_ == 9) {
            clocks_ = 0;
            if (master_acked_) {
                out_byte_ = next_read_byte_locked();
                drive_bit_locked();
            } else {
                // SDA is already released, which lets the master make its stop.
                phase_ = phase::ignore;
            }
        } else {
            drive_bit_locked();
        }
        break;
    case phase::idle:
    case phase::ignore:
        break;
    }
}

std::uint8_t i2c_slave::next_read_byte_locked()
{
    // A read hook takes the place of the queue, whose bytes then stay unread.
    if (hooks_.read) {
        return hooks_.read();
    }
    std::uint8_t byte = 0xFF;
    if (!read_queue_.empty()) {
        byte = read_queue_.front();
        read_queue_.pop_front();
    }
    return byte;
}

// The bit of out_byte_ the master samples at its next rising edge.
void i2c_slave::drive_bit_locked()
{
    // Highest bit first: clocks_ 0 gives bit 7 and clocks_ 3 gives bit 4. A 1 is sent by releasing
    // the line.
    const int bit = 7 - clocks_;
    wire_.pull_sda_low(((out_byte_ >> bit) & 1u) == 0);
}

void i2c_slave::release_stretch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    wire_.pull_scl_low(false);
    // The slave itself caused this change, so it handles the rising edge here; if the master still
    // holds SCL low, no edge is seen.
    process_locked();
}

} // namespace sim
