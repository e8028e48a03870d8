#pragma once

#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/i2c/i2c_bus.h"
#include "hw/simulated/i2c/i2c_expander.h"
#include "hw/simulated/known_signal.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class d2xx_backend;
class environment;

// An RM3 or RM3i (by its serial number) of board revision A or B behind the
// simulated D2XX library.
//
// Revision A: CBUS pin 3 reads 1 when released; the I2C bus runs on CBUS
// pins 2 (SDA) and 3 (SCL) to the board expander 0x38 (and the industrial
// expander 0x39 of an RM3i). The board is on while expander pin 1 is driven
// high and a rising edge of pin 0 (a power-on pulse) has been seen; then
// input bit 2 (power good) is set, and input bit 4 (PLL not locked) clears
// after a few reads of the input register, again after each firmware start
// (0x95 address 0x94).
// Revision B: CBUS pin 3 reads 0 when released and switches the board on
// when driven high, which makes the chip leave the bus and come back (every
// open handle is lost). CBUS pin 2 reads 0 once the PLL has locked, a few
// looks after power-on. The I2C bus runs on FPGA lines 3 (SDA) and 0 (SCL).
//
// FPGA byte commands on the FIFO: 0x20 value and 0x21 value set the line
// output and configuration bytes, 0x22 answers the line levels; 0xFD answers
// the version byte; the configuration frame (0xF1 ...) followed by 0xF0 0xE3
// arms the capture. Once the trigger fires the recorded stream flows: a
// first chunk at once, one more after each 0x5A, until 0xE4.
class rm3_device : public d2xx_device, public std::enable_shared_from_this<rm3_device>
{
public:
    enum class revision { a, b };

    rm3_device(std::string serial, revision board);
    ~rm3_device() override;

    void plug_into(environment& env);
    void pull_out_of(environment& env);

    // Board.
    revision board_revision() const { return revision_; }
    bool powered() const;
    void cut_power();
    // Revision A: power-on pulses before power good (0 = never).
    void set_pulses_to_power(int pulses);
    // Looks at the lock signal before the PLL locks (negative = never).
    void set_pll_lock_looks(int looks);
    // Revision A: the board loses its power at the second look at the lock
    // bit after a power-up.
    void set_power_lost_while_locking(bool lost);
    // Revision B: that many further power-on commands make the chip leave
    // the bus again, although the board is on already.
    void set_extra_reenumerations(int count);
    // The board expander no longer answers.
    void remove_board_expander();
    i2c_expander& board_expander() { return *board_expander_; }
    // nullptr on an RM3.
    i2c_expander* industrial_expander() { return industrial_expander_.get(); }
    std::vector<std::string> i2c_trace() const { return bus_->trace(); }
    void clear_i2c_trace() { bus_->clear_trace(); }
    std::optional<std::uint32_t> jump_address() const;
    std::uint8_t fpga_output() const;
    std::uint8_t fpga_config() const;

    // Firmware version: the byte answering 0xFD (major << 4 | minor), shown
    // at the host's nth look at the receive queue after the request.
    void set_version_byte(std::uint8_t byte);
    void set_version_reply_look(int nth);

    // Capture.
    void play(const known_signal& signal);
    void play_records(std::vector<std::uint8_t> bytes);
    void hold_trigger(bool hold);
    void fire_trigger();
    void set_chunks(std::size_t first_bytes, std::size_t per_poll_bytes);
    // Answers no poll after the nth (negative = never stalls).
    void stall_after_polls(int polls);
    // Leaves the bus while answering the nth poll.
    void pull_out_at_poll(int poll);
    // The FPGA keeps sending after the stop: each 0xFF of the end drain
    // brings two more bytes.
    void set_endless_drain(bool endless);
    bool armed() const;
    bool streaming() const;
    int polls() const;
    std::size_t streamed_bytes() const;
    // The last configuration frame, from 0xF1 to the last step byte.
    std::vector<std::uint8_t> loaded_frame() const;
    int frames_loaded() const;
    // Every write of the host, in order.
    std::vector<std::vector<std::uint8_t>> writes() const;

    // The two bytes of a record.
    static std::vector<std::uint8_t> record_bytes(std::uint16_t word, std::uint8_t delay, bool after_trigger);
    // The record stream of the signal's channels 0 to 8: a record at sample
    // 0, at every change, just before and at the trigger sample, and at
    // most 63 samples apart up to the last sample.
    static std::vector<std::uint8_t> encode(const known_signal& signal);

    void on_write(const std::vector<std::uint8_t>& bytes) override;
    void on_cbus(std::uint8_t lines) override;
    void on_queue_poll() override;
    void on_pins_read() override;

private:
    struct actions
    {
        bool lines_moved = false;
        bool leave_bus = false;
        bool reenumerate = false;
    };

    void take_byte_locked(std::uint8_t byte, actions& todo);
    void run_command_locked(actions& todo);
    void arm_locked();
    void start_stream_locked();
    void queue_chunk_locked(std::size_t bytes);
    void power_off_locked();
    std::uint8_t fpga_lines_locked() const;
    std::uint8_t board_inputs();
    void board_outputs_changed(std::uint8_t output, std::uint8_t config);
    void update_revb_lines();
    void carry_out(const actions& todo);

    const revision revision_;
    d2xx_backend* backend_ = nullptr;

    mutable std::mutex state_mutex_;
    std::vector<std::vector<std::uint8_t>> writes_;
    std::vector<std::uint8_t> command_;

    // Board power and clocks.
    bool powered_ = false;
    bool pll_locked_ = false;
    int pll_looks_ = 0;
    int pll_lock_looks_ = 2;
    int pulses_ = 0;
    int pulses_to_power_ = 1;
    bool power_lost_while_locking_ = false;
    int previous_pulse_level_ = 1;
    int extra_reenumerations_ = 0;
    std::optional<std::uint32_t> jump_address_;

    // FPGA lines.
    std::uint8_t fpga_output_ = 0xFF;
    std::uint8_t fpga_config_ = 0xFF;
    std::uint8_t fpga_pulls_ = 0;

    // Firmware version.
    std::uint8_t version_byte_ = 0x23;
    int version_reply_look_ = 1;
    bool version_pending_ = false;
    int version_looks_ = 0;

    // Capture.
    std::vector<std::uint8_t> stream_;
    std::size_t stream_pos_ = 0;
    std::size_t first_chunk_ = 1024;
    std::size_t chunk_ = 1024;
    bool hold_trigger_ = false;
    bool armed_ = false;
    bool streaming_ = false;
    bool run_ended_ = false;
    bool endless_drain_ = false;
    int polls_ = 0;
    int stall_after_ = -1;
    int leave_at_poll_ = -1;
    std::vector<std::uint8_t> frame_;
    int frames_ = 0;

    std::unique_ptr<i2c_bus> bus_;
    std::unique_ptr<i2c_expander> board_expander_;
    std::unique_ptr<i2c_expander> industrial_expander_;
};

} // namespace sim
