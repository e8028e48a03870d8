/*
 * Emulates a capture device behind the simulated D3XX library. The host writes 32-bit command
 * words to the pipe, which execute_locked applies to the trigger memory, run control and SPI
 * flash, and it reads a status word back bit by bit over GPIO. These readouts are also the
 * device's clock: each one advances a pending reboot, may fire the trigger and tops up the sample
 * data. State is guarded by mutex_, and changed_ wakes the waiting methods after words or readouts
 * arrive.
 */
#include "hw/simulated/rm5/rm5_device.h"

#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/simulated/sim_environment.h"

#include <algorithm>

namespace sim {

namespace {

// One step of the fill level in the status word, 4 MiB of queued data.
constexpr std::size_t rm5_fill_unit = std::size_t{8192} * 128 * 4;
constexpr unsigned rm5_slots = 12;
constexpr std::int64_t rm5_max_repeat = 127;

// Bit 9 of a slot: the sample is at or after the trigger.
std::uint16_t rm5_slot(const known_signal& signal, std::int64_t sample)
{
    // Samples past the end repeat the last levels, which pads the final record; the trigger bit
    // still uses the unclamped position. The signal needs at least one sample.
    const std::int64_t held = std::min(sample, signal.length() - 1);
    const auto levels = static_cast<std::uint16_t>(signal.word(held, 0, 9) & 0x1FF);
    return static_cast<std::uint16_t>(levels | (sample >= signal.trigger_sample() ? 0x200 : 0));
}

// Twelve 10-bit slots fill bytes 0 to 14, lowest bit first: bit 0 of slot 1 is bit 10 overall, so
// bit 2 of byte 1. Byte 15 holds a marker bit and the repeat count, which must not exceed 127 or
// it would run into the marker.
void rm5_pack_record(std::vector<std::uint8_t>& out, const std::array<std::uint16_t, rm5_slots>& slot_codes,
                     std::uint8_t repeat)
{
    std::array<std::uint8_t, 16> record{};
    for (unsigned k = 0; k < rm5_slots; ++k) {
        for (unsigned b = 0; b < 10; ++b) {
            if ((slot_codes[k] >> b) & 1u) {
                const unsigned bit = 10 * k + b;
                record[bit / 8] = static_cast<std::uint8_t>(record[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    record[15] = static_cast<std::uint8_t>(0x80 | repeat);
    out.insert(out.end(), record.begin(), record.end());
}

} // namespace

spi_nor::config rm5_device::default_flash()
{
    spi_nor::config flash;
    flash.manufacturer = 0xEF;
    flash.device = 0x16;
    flash.memory_size = 0x800000;
    flash.busy_polls = 0;
    return flash;
}

rm5_device::rm5_device(std::string serial, spi_nor::config flash)
    : d3xx_device(std::move(serial), "RM5-CORE"), flash_(flash)
{}

void rm5_device::plug_into(environment& env)
{
    env.d3xx().plug(shared_from_this());
}

void rm5_device::pull_out_of(environment& env)
{
    env.d3xx().unplug(serial());
}

// Each record tells how many blocks of 12 samples equal to the previous record's last slot were
// skipped, then gives 12 samples in full. For 100 constant samples with the trigger at 0, the
// first record covers 0 to 11; the second skips 7 blocks (12 to 95) and holds 96 to 99 plus
// padding.
std::vector<std::uint8_t> rm5_device::encode(const known_signal& signal)
{
    std::vector<std::uint8_t> out;
    std::int64_t position = 0;
    bool first = true;
    std::uint16_t previous = 0;
    while (position < signal.length()) {
        std::int64_t repeat = 0;
        if (!first) {
            // Samples equal to the previous slot (trigger bit included) may be
            // left out, in whole records of 12.
            std::int64_t run = 0;
            while (position + run < signal.length() && rm5_slot(signal, position + run) == previous &&
                   run < rm5_max_repeat * rm5_slots) {
                ++run;
            }
            repeat = run / rm5_slots;
            position += repeat * rm5_slots;
        }
        std::array<std::uint16_t, rm5_slots> slot_codes{};
        for (unsigned k = 0; k < rm5_slots; ++k) {
            slot_codes[k] = rm5_slot(signal, position + k);
        }
        rm5_pack_record(out, slot_codes, static_cast<std::uint8_t>(repeat));
        previous = slot_codes.back();
        position += rm5_slots;
        first = false;
    }
    return out;
}

void rm5_device::set_ready(bool ready)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = ready;
}

void rm5_device::set_version(std::uint8_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The version has four bits in the status word; a larger value would spill into the bits
    // above.
    version_ = version & 0xF;
}

// The given number of readouts still show the device not ready after a reboot, and the next one
// shows it ready. With starts false it stays not ready.
void rm5_device::set_reboot_start(bool starts, std::size_t readouts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    starts_after_reboot_ = starts;
    reboot_readouts_ = readouts;
}

std::uint32_t rm5_device::status_word() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compose_locked();
}

std::uint32_t rm5_device::compose_locked() const
{
    // The fill level has four bits, so it stops at 15. Two full units, ready, version 3 and a zero
    // SPI byte compose to 0x240C00.
    const std::size_t fill = std::min<std::size_t>(15, queued() / rm5_fill_unit);
    return std::uint32_t(fill) << 20 | std::uint32_t(trig_seen_) << 19 | std::uint32_t(ready_) << 18 |
           std::uint32_t(version_) << 10 | spi_byte_;
}

std::size_t rm5_device::status_readouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return readouts_;
}

bool rm5_device::wait_status_readouts(std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count runs on from the first readout of the device, so n is a total, not a number of
    // further readouts. A timeout returns false.
    return changed_.wait_for(lock, limit, [&] { return readouts_ >= n; });
}

std::vector<std::uint32_t> rm5_device::words() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return words_;
}

std::vector<std::uint32_t> rm5_device::words_of(std::uint8_t opcode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> found;
    for (std::uint32_t word : words_) {
        if ((word >> 24) == opcode) {
            found.push_back(word);
        }
    }
    return found;
}

void rm5_device::clear_words()
{
    std::lock_guard<std::mutex> lock(mutex_);
    words_.clear();
}

// Searches the whole log, so a word sent earlier satisfies the wait at once; call clear_words
// first to wait for a new one.
bool rm5_device::wait_word(std::uint32_t word, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(words_.begin(), words_.end(), word) != words_.end(); });
}

std::vector<std::uint64_t> rm5_device::trigger_program(std::uint8_t engine) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint64_t> program;
    for (const auto& [address, byte] : engine_memory_.at(engine)) {
        // Bytes are joined into 64-bit words, lowest address first: address 10 lands in word 1,
        // shifted by 16. Addresses that were not written leave zeros.
        const std::size_t index = address / 8;
        if (program.size() <= index) {
            program.resize(index + 1);
        }
        program[index] |= std::uint64_t{byte} << (8 * (address % 8));
    }
    return program;
}

void rm5_device::load_signal(const known_signal& signal)
{
    std::vector<std::uint8_t> encoded = encode(signal);
    // The last levels again and again, each record after the longest gap.
    std::array<std::uint16_t, rm5_slots> last{};
    last.fill(rm5_slot(signal, signal.length() - 1));
    std::vector<std::uint8_t> idle;
    rm5_pack_record(idle, last, static_cast<std::uint8_t>(rm5_max_repeat));
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = std::move(encoded);
    idle_record_ = std::move(idle);
}

void rm5_device::set_trigger_hold(bool hold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
}

void rm5_device::set_stream_limit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A limit other than SIZE_MAX also stops keep_sampling from adding idle records, so the data
    // really ends there.
    stream_limit_ = bytes;
}

void rm5_device::set_broken_record(std::size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    broken_record_ = index;
}

std::size_t rm5_device::arms() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return arms_;
}

std::vector<std::uint8_t> rm5_device::flash_bytes(std::uint32_t address, std::uint32_t count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes.push_back(flash_.byte_at(address + i));
    }
    return bytes;
}

void rm5_device::set_flash_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flash_.set_contents(address, bytes);
}

std::vector<spi_nor::frame> rm5_device::flash_frames_of(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.frames_of(command);
}

void rm5_device::set_jump_block_stuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jump_stuck_ = stuck;
    jump_snapshot_.clear();
    // The present contents are saved so that execute_locked can put them back each time the flash
    // is deselected.
    for (std::uint32_t i = 0; i < flash_update::jump_block.size(); ++i) {
        jump_snapshot_.push_back(flash_.byte_at(flash_update::jump_block_address + i));
    }
}

std::size_t rm5_device::reboots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reboots_;
}

void rm5_device::on_pipe_write(const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Words are little-endian, and an incomplete word at the end of a write is dropped.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const std::uint32_t word = std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                                       std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24;
            execute_locked(word);
        }
    }
    changed_.notify_all();
}

void rm5_device::execute_locked(std::uint32_t word)
{
    words_.push_back(word);
    const std::uint32_t argument = word & 0xFFFFFF;
    switch (word >> 24) {
    case 0x06: {
        // Strobe 1 or 2 selects engine 0 or 1; 0 and 3 write nothing. Argument 0x081805 puts byte
        // 0x03 at address 5 of engine 0.
        const std::uint32_t strobe = (argument >> 19) & 3;
        if (strobe == 1 || strobe == 2) {
            engine_memory_[strobe - 1][static_cast<std::uint16_t>(argument & 0x7FF)] =
                static_cast<std::uint8_t>(argument >> 11);
        }
        break;
    }
    case 0x09:
        if (argument == 3) {
            // Arming leaves trig_seen_ alone, so a second arming fires again only after another
            // argument has cleared it.
            armed_ = true;
            ++arms_;
        } else {
            armed_ = false;
            trig_seen_ = false;
            streaming_ = false;
            if (argument == 1) {
                // A new run: what the last one left unread goes.
                take(static_cast<std::uint32_t>(queued()), 0);
            }
        }
        break;
    case 0x0A: {
        flash_access_ = (argument & 2) != 0;
        // Without flash access chip select goes high whatever bit 0 says, which ends a command in
        // progress.
        const std::uint8_t level = flash_access_ ? static_cast<std::uint8_t>(argument & 1) : 1;
        if (level != cs_level_) {
            flash_.spi_set_cs(level);
            cs_level_ = level;
            // Deselecting is where the stuck block shows: whatever the command did to it is
            // overwritten with the saved bytes.
            if (level == 1 && jump_stuck_) {
                flash_.set_contents(flash_update::jump_block_address, jump_snapshot_);
            }
        }
        break;
    }
    case 0x0B:
        if (flash_access_ && cs_level_ == 0) {
            // The flash's answer becomes the low byte of the status word, so the host sees it in
            // its next readout.
            spi_byte_ = flash_.spi_transfer(static_cast<std::uint8_t>(argument));
        }
        break;
    case 0x0C: {
        ++reboots_;
        std::array<std::uint8_t, 64> head{};
        for (std::uint32_t i = 0; i < head.size(); ++i) {
            head[i] = flash_.byte_at(i);
        }
        // A version found at the start of the flash takes effect with the reboot; otherwise the
        // old one remains.
        if (auto flashed = flash_update::placeholder_version(head.data(), head.size())) {
            version_ = *flashed & 0xF;
        }
        ready_ = false;
        rebooting_ = true;
        reboot_left_ = reboot_readouts_;
        break;
    }
    default:
        break;
    }
}

// Returns true at the one readout where an armed run triggers; trig_seen_ then blocks a repeat
// until the run is reset. The caller must queue the stream after releasing the mutex.
bool rm5_device::on_readout_locked()
{
    ++readouts_;
    if (rebooting_) {
        if (reboot_left_ > 0) {
            --reboot_left_;
        } else if (starts_after_reboot_) {
            ready_ = true;
            rebooting_ = false;
        }
    }
    if (armed_ && !trig_seen_ && !hold_) {
        trig_seen_ = true;
        return true;
    }
    return false;
}

void rm5_device::stream()
{
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = true;
        const std::size_t count = std::min(stream_.size(), stream_limit_);
        bytes.assign(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(count));
        // The marker sits in the last byte of a 16-byte record, byte 47 for index 2. Only the copy
        // is changed, so stream_ stays intact for later runs.
        const std::size_t marker = broken_record_ * 16 + 15;
        if (broken_record_ != SIZE_MAX && marker < bytes.size()) {
            bytes[marker] = static_cast<std::uint8_t>(bytes[marker] & 0x7F);
        }
    }
    queue_pipe_data(bytes);
}

void rm5_device::keep_sampling()
{
    constexpr std::size_t low_water = 4096;
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Idle records are added only while an unlimited run streams and fewer than 4096 bytes
        // wait, so a host that reads continuously keeps finding data.
        if (!streaming_ || stream_limit_ != SIZE_MAX || idle_record_.empty() || queued() >= low_water) {
            return;
        }
        for (std::size_t n = 0; n < low_water / idle_record_.size(); ++n) {
            bytes.insert(bytes.end(), idle_record_.begin(), idle_record_.end());
        }
    }
    queue_pipe_data(bytes);
}

void rm5_device::on_gpio(std::uint32_t levels)
{
    const bool clock = (levels & 2u) != 0;
    bool readout_started = false;
    bool fired = false;
    unsigned edge = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both clock directions count as edges, but a GPIO change that leaves the clock level
        // alone does not.
        if (clock == last_clock_) {
            return;
        }
        last_clock_ = clock;
        edge = ++edges_;
        // A readout takes 34 edges; the one after that starts the next.
        if (edges_ >= 34) {
            edges_ = 0;
        }
        if (edge == 1) {
            readout_started = true;
            fired = on_readout_locked();
        }
    }
    // The trigger's data is in the memory before the status word says so.
    if (fired) {
        stream();
    }
    if (readout_started) {
        keep_sampling();
    }
    bool data = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (readout_started) {
            // The word is fixed at the first edge, so a change during the readout cannot mix two
            // states. It is composed after the stream is queued, so the fill level includes that
            // data.
            latched_ = compose_locked();
        }
        if (edge >= 1 && edge <= 32) {
            // Highest bit first: edge 1 gives bit 31 and edge 32 gives bit 0. Edges 33 and 34
            // leave the data line low.
            data = ((latched_ >> (32 - edge)) & 1u) != 0;
        }
    }
    drive_gpio_input(0, data);
    if (readout_started) {
        changed_.notify_all();
    }
}

} // namespace sim
