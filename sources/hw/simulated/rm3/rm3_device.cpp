/*
 * Emulates a capture board behind the simulated D2XX library, driven by the host's writes, CBUS
 * changes, pin reads and receive-queue looks. Written bytes are gathered into FPGA commands that
 * move lines, answer queries or run the recorded stream; power and PLL state follow the I2C
 * expander on revision A and the CBUS pins on revision B. That state sits behind state_mutex_,
 * which methods ending in _locked expect to be held. Bus and backend calls that a command causes
 * are noted in an actions value and made after unlocking, because the bus reaches the FPGA lines
 * through callbacks that take the same mutex.
 */
#include "hw/simulated/rm3/rm3_device.h"

#include "hw/device_identification.h"
#include "hw/simulated/d2xx_sim_backend.h"
#include "hw/simulated/sim_environment.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t board_address = 0x38;
constexpr std::uint8_t industrial_address = 0x39;
constexpr std::uint8_t fpga_sda_line = 3;
constexpr std::uint8_t fpga_scl_line = 0;
constexpr unsigned cbus_sda_pin = 2;
constexpr unsigned cbus_scl_pin = 3;
// Pins 3 and 2 again, as on the I2C wiring above: the revision decides which meaning they have, so
// the two sets must not be mixed.
constexpr unsigned revb_power_pin = 3;
constexpr unsigned revb_pll_pin = 2;
constexpr std::size_t frame_header = 16;
// The delay field of a record has six bits, so 63 is the longest gap one record can state.
constexpr std::int64_t max_delay = 63;

} // namespace

// The base class gets a copy of serial, not a move, since the model lookup at the end of the
// constructor still reads it.
rm3_device::rm3_device(std::string serial, revision board) : d2xx_device(serial, "RM3"), revision_(board)
{
    i2c_bus::wiring lines;
    if (revision_ == revision::a) {
        lines.pull = [this](bool sda_low, bool scl_low) {
            pull_cbus_low(cbus_sda_pin, sda_low);
            pull_cbus_low(cbus_scl_pin, scl_low);
        };
        lines.sda = [this] { return ((cbus_lines() >> cbus_sda_pin) & 1u) != 0; };
        lines.scl = [this] { return ((cbus_lines() >> cbus_scl_pin) & 1u) != 0; };
    } else {
        lines.pull = [this](bool sda_low, bool scl_low) {
            // The mutex is not recursive and these callbacks take it, so nothing may make the bus
            // touch its lines while holding state_mutex_.
            std::lock_guard<std::mutex> lock(state_mutex_);
            // Both I2C bits are cleared before the wanted ones are set, so a released line really
            // goes up again. SDA low alone gives 0x08, both low give 0x09.
            auto pulls =
                static_cast<std::uint8_t>(fpga_pulls_ & ~((1u << fpga_sda_line) | (1u << fpga_scl_line)));
            pulls = static_cast<std::uint8_t>(pulls | (sda_low ? 1u << fpga_sda_line : 0u) |
                                              (scl_low ? 1u << fpga_scl_line : 0u));
            fpga_pulls_ = pulls;
        };
        lines.sda = [this] {
            std::lock_guard<std::mutex> lock(state_mutex_);
            return ((fpga_lines_locked() >> fpga_sda_line) & 1u) != 0;
        };
        lines.scl = [this] {
            std::lock_guard<std::mutex> lock(state_mutex_);
            return ((fpga_lines_locked() >> fpga_scl_line) & 1u) != 0;
        };
        // The revision strap pulls pin 3 low while nothing drives it.
        pull_cbus_low(revb_power_pin, true);
    }
    // The bus must exist before the expanders attach to it. It is also declared before them, so it
    // is destroyed after them.
    bus_ = std::make_unique<i2c_bus>(std::move(lines));
    i2c_expander::board side;
    // Reading the inputs is not passive: board_inputs counts each call as a look at the PLL and
    // may change the power state.
    side.input_levels = [this] { return board_inputs(); };
    side.changed = [this](std::uint8_t output, std::uint8_t config) {
        board_outputs_changed(output, config);
    };
    board_expander_ = std::make_unique<i2c_expander>(bus_->attach(board_address), std::move(side));
    if (hw::get_model(serial) == hw::model_t::rm3i)
        industrial_expander_ = std::make_unique<i2c_expander>(bus_->attach(industrial_address));
}

rm3_device::~rm3_device() = default;

// The backend is kept as a plain pointer so that the device can later re-enumerate or unplug
// itself; the environment has to outlive that use. The device must already be owned by a
// shared_ptr.
void rm3_device::plug_into(environment& env)
{
    backend_ = &env.d2xx();
    env.d2xx().plug(shared_from_this());
}

void rm3_device::pull_out_of(environment& env)
{
    env.d2xx().unplug(serial());
}

bool rm3_device::powered() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return powered_;
}

void rm3_device::cut_power()
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        power_off_locked();
    }
    // Done after the block above has released the mutex, since update_revb_lines takes it again.
    if (revision_ == revision::b)
        update_revb_lines();
}

void rm3_device::set_pulses_to_power(int pulses)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    pulses_to_power_ = pulses;
}

void rm3_device::set_pll_lock_looks(int looks)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    pll_lock_looks_ = looks;
}

void rm3_device::set_power_lost_while_locking(bool lost)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    power_lost_while_locking_ = lost;
}

void rm3_device::set_extra_reenumerations(int count)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    extra_reenumerations_ = count;
}

void rm3_device::remove_board_expander()
{
    bus_->detach(board_address);
}

std::optional<std::uint32_t> rm3_device::jump_address() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return jump_address_;
}

std::uint8_t rm3_device::fpga_output() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return fpga_output_;
}

std::uint8_t rm3_device::fpga_config() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return fpga_config_;
}

void rm3_device::set_version_byte(std::uint8_t byte)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    version_byte_ = byte;
}

void rm3_device::set_version_reply_look(int nth)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    version_reply_look_ = nth;
}

void rm3_device::play(const known_signal& signal)
{
    play_records(encode(signal));
}

void rm3_device::play_records(std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    stream_ = std::move(bytes);
    // Starting over keeps stream_pos_ within the new stream; queue_chunk_locked subtracts it from
    // the size, which would wrap around if it were larger.
    stream_pos_ = 0;
}

void rm3_device::hold_trigger(bool hold)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    hold_trigger_ = hold;
}

void rm3_device::fire_trigger()
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // A trigger counts only while an armed run is waiting for it; before arming, during a stream
    // or after the stop it is ignored.
    if (armed_ && !streaming_ && !run_ended_)
        start_stream_locked();
}

void rm3_device::set_chunks(std::size_t first_bytes, std::size_t per_poll_bytes)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    first_chunk_ = first_bytes;
    chunk_ = per_poll_bytes;
}

void rm3_device::stall_after_polls(int polls)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    stall_after_ = polls;
}

void rm3_device::pull_out_at_poll(int poll)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    leave_at_poll_ = poll;
}

void rm3_device::set_endless_drain(bool endless)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    endless_drain_ = endless;
}

bool rm3_device::armed() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return armed_;
}

bool rm3_device::streaming() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return streaming_;
}

int rm3_device::polls() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return polls_;
}

std::size_t rm3_device::streamed_bytes() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Counts what has been queued for the host since the last arming, not what the host has read.
    return stream_pos_;
}

std::vector<std::uint8_t> rm3_device::loaded_frame() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return frame_;
}

int rm3_device::frames_loaded() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return frames_;
}

std::vector<std::vector<std::uint8_t>> rm3_device::writes() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return writes_;
}

// Byte 0 holds the trigger flag in bit 7 and channels 8 to 2 below it; byte 1 holds channels 1 and
// 0 in its top bits and the delay in the low six. Word 0x105 with delay 5 after the trigger gives
// 0xC1 0x45.
std::vector<std::uint8_t> rm3_device::record_bytes(std::uint16_t word, std::uint8_t delay, bool after_trigger)
{
    const auto b0 = static_cast<std::uint8_t>((after_trigger ? 0x80u : 0u) | ((word >> 2) & 0x7Fu));
    const auto b1 = static_cast<std::uint8_t>(((word & 0x3u) << 6) | (delay & 0x3Fu));
    return {b0, b1};
}

std::vector<std::uint8_t> rm3_device::encode(const known_signal& signal)
{
    constexpr std::size_t channels = 9;
    std::vector<std::int64_t> at = signal.change_samples(0, channels);
    const std::int64_t trigger = signal.trigger_sample();
    // A record just before the trigger still has the flag clear, so the flag's first appearance
    // marks the exact sample.
    if (trigger > 0)
        at.push_back(trigger - 1);
    at.push_back(trigger);
    at.push_back(signal.length() - 1);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    // The trigger may lie outside the signal, and length - 1 is negative for an empty one; such
    // positions are dropped, and an empty signal encodes to no bytes.
    at.erase(
        std::remove_if(at.begin(), at.end(), [&](std::int64_t s) { return s < 0 || s >= signal.length(); }),
        at.end());

    std::vector<std::uint8_t> bytes;
    auto emit_record = [&](std::int64_t sample, std::int64_t delay) {
        const auto word = static_cast<std::uint16_t>(signal.word(sample, 0, channels));
        const std::vector<std::uint8_t> r =
            record_bytes(word, static_cast<std::uint8_t>(delay), sample >= trigger);
        bytes.insert(bytes.end(), r.begin(), r.end());
    };
    // change_samples starts with sample 0: the stream opens with its levels.
    std::int64_t previous = 0;
    for (std::int64_t sample : at) {
        // Long gaps are bridged by filler records, which repeat the current levels because every
        // change has its own position in the list. Going from 0 to 150 emits 63 (delay 63), 126
        // (delay 63) and 150 (delay 24).
        while (sample - previous > max_delay) {
            previous += max_delay;
            emit_record(previous, max_delay);
        }
        emit_record(sample, sample - previous);
        previous = sample;
    }
    return bytes;
}

void rm3_device::on_write(const std::vector<std::uint8_t>& bytes)
{
    d2xx_device::on_write(bytes);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // The log keeps each write as the host made it, even when a command is split over several
        // writes.
        writes_.push_back(bytes);
    }
    // One byte at a time, so that a line change reaches the I2C devices
    // before the next command reads the lines.
    for (std::uint8_t byte : bytes) {
        actions todo;
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            take_byte_locked(byte, todo);
        }
        carry_out(todo);
    }
}

// Collects one command in command_, which lives on between writes, so a command may arrive in
// pieces. The first byte fixes the length; a byte with no case here is a command of its own that
// does nothing.
void rm3_device::take_byte_locked(std::uint8_t byte, actions& todo)
{
    command_.push_back(byte);
    std::size_t length = 1;
    switch (command_.front()) {
    case 0x20:
    case 0x21:
    case 0xE8:
    case 0xF0:
        length = 2;
        break;
    case 0x95:
        length = 5;
        break;
    case 0xF1:
        // The total length depends on bytes 6 and 7, so it cannot be worked out before the header
        // is complete.
        if (command_.size() < frame_header)
            return;
        // Each non-zero count n adds 1 + 8n bytes, and two closing bytes follow. Counts 2 and 0
        // give 16 + 17 + 0 + 2 = 35.
        length = frame_header + (command_[6] ? 1u + 8u * command_[6] : 0u) +
                 (command_[7] ? 1u + 8u * command_[7] : 0u) + 2u;
        break;
    default:
        break;
    }
    if (command_.size() < length)
        return;
    run_command_locked(todo);
    command_.clear();
}

// Relies on take_byte_locked having gathered the full command, so the fixed indexes into it exist.
void rm3_device::run_command_locked(actions& todo)
{
    const std::vector<std::uint8_t>& c = command_;
    switch (c.front()) {
    case 0x20:
        fpga_output_ = c[1];
        todo.lines_moved = true;
        break;
    case 0x21:
        fpga_config_ = c[1];
        todo.lines_moved = true;
        break;
    case 0x22:
        queue_reply({fpga_lines_locked()});
        break;
    case 0x5A:
        // Polls outside a stream are neither counted nor answered.
        if (!streaming_)
            break;
        ++polls_;
        // The poll at which the device leaves brings no data. The default of -1 never matches,
        // since polls_ is at least 1 here.
        if (polls_ == leave_at_poll_) {
            todo.leave_bus = true;
        } else if (stall_after_ < 0 || polls_ <= stall_after_) {
            queue_chunk_locked(chunk_);
        }
        break;
    case 0x95:
        // A start needs a powered revision A board and the closing 0x94; the address is the three
        // bytes before it, lowest first.
        if (revision_ == revision::a && powered_ && c[4] == 0x94) {
            jump_address_ = std::uint32_t{c[1]} | (std::uint32_t{c[2]} << 8) | (std::uint32_t{c[3]} << 16);
            // The started firmware locks the PLL anew.
            pll_locked_ = false;
            pll_looks_ = 0;
        }
        break;
    case 0xFD:
        version_pending_ = true;
        version_looks_ = 0;
        // With a look count of zero or less the answer is queued at once; otherwise on_queue_poll
        // delivers it.
        if (version_reply_look_ <= 0) {
            version_pending_ = false;
            queue_reply({version_byte_});
        }
        break;
    case 0xE4:
        armed_ = false;
        // Only a stop that interrupts a stream marks the run as ended, and the extra drain bytes
        // depend on that mark.
        if (streaming_) {
            streaming_ = false;
            run_ended_ = true;
            if (endless_drain_)
                queue_reply({0x00, 0x00});
        }
        break;
    case 0xFF:
        if (endless_drain_ && run_ended_)
            queue_reply({0x00, 0x00});
        break;
    case 0xF1:
        frame_.assign(c.begin(), c.end() - 2);
        ++frames_;
        // The two bytes after the frame were swallowed as part of it, so an arm command placed
        // there is recognised here; any other pair loads the frame without arming.
        if (c[c.size() - 2] == 0xF0 && c.back() == 0xE3)
            arm_locked();
        break;
    case 0xF0:
        if (c[1] == 0xE3)
            arm_locked();
        break;
    default:
        break;
    }
}

// Rewinds the stream, so each arming replays the same recording from its start. With the trigger
// held, nothing flows until fire_trigger.
void rm3_device::arm_locked()
{
    armed_ = true;
    streaming_ = false;
    run_ended_ = false;
    stream_pos_ = 0;
    polls_ = 0;
    if (!hold_trigger_)
        start_stream_locked();
}

void rm3_device::start_stream_locked()
{
    streaming_ = true;
    queue_chunk_locked(first_chunk_);
}

void rm3_device::queue_chunk_locked(std::size_t bytes)
{
    // The last chunk is cut to what is left, and after it polls bring nothing: 2500 bytes in
    // chunks of 1024 go out as 1024, 1024 and 452.
    const std::size_t count = std::min(bytes, stream_.size() - stream_pos_);
    if (count == 0)
        return;
    const auto begin = stream_.begin() + static_cast<std::ptrdiff_t>(stream_pos_);
    queue_reply(std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count)));
    stream_pos_ += count;
}

// Clearing the pulse count makes the next power-up need its full number of pulses again. Capture
// state and the jump address stay as they are.
void rm3_device::power_off_locked()
{
    powered_ = false;
    pll_locked_ = false;
    pll_looks_ = 0;
    pulses_ = 0;
}

std::uint8_t rm3_device::fpga_lines_locked() const
{
    // A configuration bit of 0 makes the line an output. A line is low when the host drives it low
    // or an I2C device pulls it, otherwise high: configuration 0xF7 with output 0x00 and no pulls
    // reads 0xF7.
    const auto driven_low = static_cast<std::uint8_t>(~fpga_config_ & ~fpga_output_);
    return static_cast<std::uint8_t>(~(driven_low | fpga_pulls_));
}

// Revision A: the board expander's input register as the board drives it.
std::uint8_t rm3_device::board_inputs()
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (revision_ != revision::a)
        return 0xFF;
    // The first look after power-up raises pll_looks_ to 1, so the loss strikes at the second,
    // provided the PLL has not locked by then.
    if (powered_ && !pll_locked_ && power_lost_while_locking_ && pll_looks_ >= 1)
        power_off_locked();
    if (powered_ && !pll_locked_) {
        // With the default of 2, the first two reads still show the PLL unlocked and the third
        // locks it and shows that at once.
        if (pll_lock_looks_ >= 0 && pll_looks_ >= pll_lock_looks_)
            pll_locked_ = true;
        else
            ++pll_looks_;
    }
    std::uint8_t levels = 0xFF;
    if (!powered_)
        levels = static_cast<std::uint8_t>(levels & ~0x04u);
    if (powered_ && pll_locked_)
        levels = static_cast<std::uint8_t>(levels & ~0x10u);
    return levels;
}

// Revision A: pin 1 driven high holds the power, a rising edge of pin 0
// while it is held is a power-on pulse.
void rm3_device::board_outputs_changed(std::uint8_t output, std::uint8_t config)
{
    if (revision_ != revision::a)
        return;
    const bool pulse_driven = (config & 0x01u) == 0;
    // An undriven pin 0 counts as high, so letting go of it after driving it low is a rising edge
    // too.
    const int pulse_level = pulse_driven ? (output & 0x01) : 1;
    const bool hold = (config & 0x02u) == 0 && (output & 0x02u) != 0;
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!hold) {
        power_off_locked();
    } else if (pulse_level == 1 && previous_pulse_level_ == 0) {
        ++pulses_;
        if (!powered_ && pulses_to_power_ > 0 && pulses_ >= pulses_to_power_) {
            powered_ = true;
            pll_locked_ = false;
            pll_looks_ = 0;
        }
    }
    // Tracked even while the power is not held: a pin that was low before and is high in the
    // update that sets the hold still counts as a pulse.
    previous_pulse_level_ = pulse_level;
}

void rm3_device::on_cbus(std::uint8_t)
{
    if (revision_ == revision::a) {
        bus_->lines_changed();
        return;
    }
    // The upper four bits of the mask say which pins are driven, the lower four their levels. For
    // pin 3, 0x88 means driven high and 0x80 driven low.
    const std::uint8_t mask = cbus_mask();
    const bool driven = (mask & (1u << (revb_power_pin + 4))) != 0;
    const bool high = (mask & (1u << revb_power_pin)) != 0;
    actions todo;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // Driving low cuts the power and driving high switches it on; a released pin leaves it
        // unchanged.
        if (driven && !high) {
            power_off_locked();
        } else if (driven && high) {
            if (!powered_) {
                powered_ = true;
                todo.reenumerate = true;
            } else if (extra_reenumerations_ > 0) {
                --extra_reenumerations_;
                todo.reenumerate = true;
            }
        }
    }
    // The pins show the new power state before the chip leaves the bus and returns.
    update_revb_lines();
    carry_out(todo);
}

void rm3_device::update_revb_lines()
{
    const std::uint8_t mask = cbus_mask();
    const bool power_driven_high =
        (mask & (1u << (revb_power_pin + 4))) != 0 && (mask & (1u << revb_power_pin)) != 0;
    bool locked = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        locked = powered_ && pll_locked_;
    }
    // Without a host driving it high the strap wins, so a released pin reads 0.
    pull_cbus_low(revb_power_pin, !power_driven_high);
    pull_cbus_low(revb_pll_pin, locked);
}

void rm3_device::on_queue_poll()
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!version_pending_)
        return;
    if (++version_looks_ >= version_reply_look_) {
        version_pending_ = false;
        queue_reply({version_byte_});
    }
}

// Revision B's counterpart of the counting in board_inputs: each pin read is a look, and with the
// default of 2 the third one locks the PLL and pulls pin 2 low.
void rm3_device::on_pins_read()
{
    if (revision_ != revision::b)
        return;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (powered_ && !pll_locked_) {
            if (pll_lock_looks_ >= 0 && pll_looks_ >= pll_lock_looks_)
                pll_locked_ = true;
            else
                ++pll_looks_;
        }
    }
    update_revb_lines();
}

// Must be called without state_mutex_. Line moves matter only on revision B, where the I2C bus
// runs over the FPGA lines; backend_ is null until the device is plugged in.
void rm3_device::carry_out(const actions& todo)
{
    if (todo.lines_moved && revision_ == revision::b)
        bus_->lines_changed();
    if (todo.reenumerate && backend_)
        backend_->reenumerate(serial());
    if (todo.leave_bus && backend_)
        backend_->unplug(serial());
}

} // namespace sim
