/*
 * Plays the device end of a serial link entirely in memory. Host bytes are cut into frames, each
 * completed command word is executed at once, and status replies, flash bytes and stream bytes
 * share one output queue that the host drains. There is no thread: the stream is topped up when
 * the host waits or reads, and the trigger fires while a status request is being answered. One
 * mutex guards the changing state, and methods ending in _locked expect the caller to hold it. A
 * fresh capture needs command 9 with a value other than 3 to rewind, then 3 to arm, a status
 * request and an open gate.
 */
#include "hw/simulated/pe6/pe6_device.h"

#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/placeholder_firmware.h"

#include <algorithm>

namespace sim {

namespace {

constexpr unsigned pe6_slots = 10;
// The repeat count shares its byte with the 0x80 marker, so seven bits are left for it.
constexpr std::int64_t pe6_max_repeat = 127;
constexpr std::uint8_t pe6_frame_end = 0x1A;
// Stream bytes made ready per refill.
constexpr std::size_t pe6_chunk = 4096;

// Bit 4 of a slot: the sample is at or after the trigger.
std::uint8_t pe6_slot(const known_signal& signal, std::int64_t sample)
{
    // Samples past the end repeat the last levels, which lets the final record fill all ten slots.
    const std::int64_t held = std::min(sample, signal.length() - 1);
    const auto levels = static_cast<std::uint8_t>(signal.word(held, 0, 4) & 0x0F);
    return static_cast<std::uint8_t>(levels | (sample >= signal.trigger_sample() ? 0x10 : 0));
}

// Ten 5-bit codes fill bits 0 to 49, lowest bit first, so a code can straddle bytes: slot 1, bit 3
// is bit 8, the lowest bit of byte 1. The last byte is the marker plus the repeat, which must not
// exceed 127 or it would run into the marker.
void pe6_pack_record(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, pe6_slots>& slot_codes,
                     std::uint8_t repeat)
{
    std::array<std::uint8_t, 8> record{};
    for (unsigned k = 0; k < pe6_slots; ++k) {
        for (unsigned b = 0; b < 5; ++b) {
            if ((slot_codes[k] >> b) & 1u) {
                const unsigned bit = 5 * k + b;
                record[bit / 8] = static_cast<std::uint8_t>(record[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    record[7] = static_cast<std::uint8_t>(0x80 | repeat);
    out.insert(out.end(), record.begin(), record.end());
}

} // namespace

spi_nor::config pe6_device::default_flash()
{
    spi_nor::config flash;
    flash.manufacturer = 0xEF;
    flash.device = 0x16;
    flash.memory_size = 0x800000;
    flash.busy_polls = 0;
    return flash;
}

pe6_device::pe6_device(std::string serial, spi_nor::config flash) : serial_(std::move(serial)), flash_(flash)
{}

// A record's repeat stands for groups of ten samples equal to the previous record's last slot,
// sent before its own ten slots. With 35 unchanged samples and no trigger edge, the first record
// holds samples 0 to 9 with repeat 0. The 25 left give repeat 2, and the second record's slots
// start at sample 30, with 35 to 39 padded.
std::vector<std::uint8_t> pe6_device::encode(const known_signal& signal)
{
    std::vector<std::uint8_t> out;
    std::int64_t position = 0;
    bool first = true;
    std::uint8_t previous = 0;
    while (position < signal.length()) {
        std::int64_t repeat = 0;
        if (!first) {
            std::int64_t run = 0;
            // The comparison includes the trigger bit, so a run ends at the trigger even if the
            // levels stay the same. The limit of 1270 samples keeps the repeat within 127.
            while (position + run < signal.length() && pe6_slot(signal, position + run) == previous &&
                   run < pe6_max_repeat * pe6_slots) {
                ++run;
            }
            repeat = run / pe6_slots;
            position += repeat * pe6_slots;
        }
        std::array<std::uint8_t, pe6_slots> slot_codes{};
        for (unsigned k = 0; k < pe6_slots; ++k) {
            slot_codes[k] = pe6_slot(signal, position + k);
        }
        // Written even if the run used up the signal, since the repeat has no other record to
        // travel in.
        pe6_pack_record(out, slot_codes, static_cast<std::uint8_t>(repeat));
        previous = slot_codes.back();
        position += pe6_slots;
        first = false;
    }
    return out;
}

// An incomplete frame stays in frame_ for the next call, so the host may split its writes
// anywhere. Bytes 03 00 00 09 1A give the word 0x09000003, command 9 with data 3.
void pe6_device::host_write(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wire_.insert(wire_.end(), bytes.begin(), bytes.end());
    for (std::uint8_t byte : bytes) {
        frame_.push_back(byte);
        if (frame_.size() < 5) {
            continue;
        }
        if (frame_[4] != pe6_frame_end) {
            // Out of step (the preamble): slide by one byte.
            frame_.erase(frame_.begin());
            continue;
        }
        const std::uint32_t word = std::uint32_t{frame_[0]} | std::uint32_t{frame_[1]} << 8 |
                                   std::uint32_t{frame_[2]} << 16 | std::uint32_t{frame_[3]} << 24;
        frame_.clear();
        execute_locked(word);
    }
    // Wakes waiters for output as well as waiters for a command word, once per write.
    changed_.notify_all();
}

void pe6_device::execute_locked(std::uint32_t word)
{
    const std::uint32_t data = word & 0xFFFFFF;
    const std::uint32_t code = word >> 24;
    // Returns before the word is recorded, so filler shows up in wire_ but not in words_.
    if (code == 0) {
        return; // the preamble's filler
    }
    words_.push_back(word);
    switch (code) {
    case 2:
        reply_status_locked();
        break;
    case 6: {
        // Bits 19 and 20 select the engine, 11 to 18 carry the byte and 0 to 10 the address. Data
        // 0x0AD003 has strobe 1 and stores 0x5A at address 3 of engine 0; strobes 0 and 3 store
        // nothing.
        const std::uint32_t strobe = (data >> 19) & 3;
        if (strobe == 1 || strobe == 2) {
            engine_memory_[strobe - 1][static_cast<std::uint16_t>(data & 0x7FF)] =
                static_cast<std::uint8_t>(data >> 11);
        }
        break;
    }
    case 9:
        // Arming leaves the stream position and a trigger already seen as they are. The other
        // values reset both and drop queued output, including unread status replies.
        if (data == 3) {
            armed_ = true;
            ++arms_;
        } else {
            armed_ = false;
            trig_seen_ = false;
            sampling_ = data == 1;
            stream_position_ = 0;
            streamed_ = 0;
            output_.clear();
        }
        break;
    case 10:
        if (data == 2) {
            flash_.spi_set_cs(0);
        } else {
            flash_.spi_set_cs(1);
            // Runs after chip select goes high, so that whatever the finished flash command
            // changed in the block is overwritten by the snapshot.
            restore_jump_block_locked();
        }
        break;
    case 11: {
        const std::uint8_t miso = flash_.spi_transfer(static_cast<std::uint8_t>(data));
        // Each transfer clocks the flash, but just those with bit 8 queue a reply, with the
        // flash's byte in the middle of three.
        if ((data & 0x100) != 0) {
            output_.insert(output_.end(), {0x00, miso, 0x00});
        }
        break;
    }
    case 12: {
        ++reboots_;
        std::array<std::uint8_t, 64> head{};
        for (std::uint32_t i = 0; i < head.size(); ++i) {
            head[i] = flash_.byte_at(i);
        }
        // If no placeholder version is found in the first 64 bytes, the device keeps its former
        // version.
        if (auto flashed = flash_update::placeholder_version(head.data(), head.size())) {
            version_ = *flashed & 0xF;
        }
        rebooting_ = true;
        not_ready_left_ = reboot_requests_;
        break;
    }
    case 13:
        gate_ = data != 0;
        break;
    default:
        break;
    }
}

void pe6_device::restore_jump_block_locked()
{
    if (jump_stuck_) {
        flash_.set_contents(flash_update::jump_block_address, jump_snapshot_);
    }
}

// A silenced request still counts towards readiness, but returns before it can use up a reboot
// step or fire the trigger. With ready_after_ at 2, the third request is the first that can report
// ready.
void pe6_device::reply_status_locked()
{
    ++requests_;
    if (silent_requests_ > 0) {
        --silent_requests_;
        return;
    }
    bool ready = !never_ready_ && requests_ > ready_after_;
    // With two requests set for a reboot, the next two answers are not ready and the third ends
    // the reboot.
    if (rebooting_) {
        if (not_ready_left_ > 0) {
            --not_ready_left_;
            ready = false;
        } else if (starts_after_reboot_) {
            rebooting_ = false;
        } else {
            ready = false;
        }
    }
    if (armed_ && !trig_seen_ && !hold_) {
        trig_seen_ = true;
    }
    const auto b0 = static_cast<std::uint8_t>((ready ? 0x10 : 0) | (trig_seen_ ? 0x20 : 0));
    // The version sits in bits 2 to 5, so version 1 is sent as 0x04.
    const auto b2 = static_cast<std::uint8_t>((version_ & 0x0F) << 2);
    output_.push_back(b0);
    output_.push_back(0x00);
    if (!short_replies_) {
        output_.push_back(b2);
    }
}

void pe6_device::refill_locked()
{
    // Skipping a queue that already holds a full chunk bounds the backlog when the host waits
    // repeatedly without reading.
    if (!gate_ || !trig_seen_ || output_.size() >= pe6_chunk) {
        return;
    }
    std::size_t budget = pe6_chunk;
    while (budget > 0 && streamed_ < stream_limit_) {
        std::uint8_t byte = 0;
        if (stream_position_ < stream_.size()) {
            byte = stream_[stream_position_];
            // Byte 7 of a record carries the marker, so index 2 hits position 23. The default
            // SIZE_MAX wraps around to SIZE_MAX here and matches no stream byte.
            if (stream_position_ == broken_record_ * 8 + 7) {
                byte = static_cast<std::uint8_t>(byte & 0x7F);
            }
        } else if (!idle_record_.empty()) {
            byte = idle_record_[(stream_position_ - stream_.size()) % idle_record_.size()];
        } else {
            break;
        }
        output_.push_back(byte);
        ++stream_position_;
        ++streamed_;
        --budget;
    }
}

bool pe6_device::wait_output(int wait_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Stream bytes are made on demand, so they must be queued before the wait looks at output_.
    refill_locked();
    return changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !output_.empty(); });
}

std::vector<std::uint8_t> pe6_device::take_output()
{
    std::lock_guard<std::mutex> lock(mutex_);
    refill_locked();
    std::vector<std::uint8_t> bytes(output_.begin(), output_.end());
    output_.clear();
    if (pull_out_after_ != SIZE_MAX && streamed_ >= pull_out_after_) {
        // The bytes sent so far still reach the host, then the port goes.
        const std::size_t over = streamed_ - pull_out_after_;
        bytes.resize(bytes.size() - std::min(over, bytes.size()));
        connected_ = false;
    }
    return bytes;
}

bool pe6_device::connected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

void pe6_device::set_connected(bool connected)
{
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = connected;
    changed_.notify_all();
}

void pe6_device::port_opened()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_ports_;
}

void pe6_device::port_closed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --open_ports_;
}

std::size_t pe6_device::open_ports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ports_;
}

void pe6_device::set_ready_after(std::size_t requests)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted from now: after 5 requests, an argument of 3 makes the ninth the first ready one.
    ready_after_ = requests_ + requests;
}

void pe6_device::set_never_ready(bool never)
{
    std::lock_guard<std::mutex> lock(mutex_);
    never_ready_ = never;
}

void pe6_device::set_silent_requests(std::size_t n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_requests_ = n;
}

void pe6_device::set_short_replies(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    short_replies_ = on;
}

void pe6_device::set_version(std::uint8_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version & 0x0F;
}

// The request count is picked up at the next reboot, while the start flag also affects one in
// progress.
void pe6_device::set_reboot_start(bool starts, std::size_t requests)
{
    std::lock_guard<std::mutex> lock(mutex_);
    starts_after_reboot_ = starts;
    reboot_requests_ = requests;
}

std::size_t pe6_device::status_requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::uint8_t pe6_device::version() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

std::vector<std::uint8_t> pe6_device::wire() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wire_;
}

std::vector<std::uint32_t> pe6_device::words() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return words_;
}

std::vector<std::uint32_t> pe6_device::words_of(std::uint8_t code) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> found;
    std::copy_if(words_.begin(), words_.end(), std::back_inserter(found),
                 [code](std::uint32_t w) { return (w >> 24) == code; });
    return found;
}

// A partly received frame is kept, so clearing between two writes does not lose step.
void pe6_device::clear_words()
{
    std::lock_guard<std::mutex> lock(mutex_);
    words_.clear();
    wire_.clear();
}

// Words received before the call also count, so clear the record first when waiting for a repeated
// command.
bool pe6_device::wait_word(std::uint32_t word, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(words_.begin(), words_.end(), word) != words_.end(); });
}

// Address 9 lands in step 1, bits 8 to 15. Bytes not written read as zero, and an engine above 1
// throws std::out_of_range.
std::vector<std::uint64_t> pe6_device::trigger_program(std::uint8_t engine) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint64_t> steps;
    for (const auto& [address, byte] : engine_memory_.at(engine)) {
        const std::size_t index = address / 8;
        if (steps.size() <= index) {
            steps.resize(index + 1, 0);
        }
        steps[index] |= std::uint64_t{byte} << (8 * (address % 8));
    }
    return steps;
}

void pe6_device::load_signal(const known_signal& signal)
{
    std::vector<std::uint8_t> encoded = encode(signal);
    std::array<std::uint8_t, pe6_slots> last{};
    last.fill(pe6_slot(signal, signal.length() - 1));
    std::vector<std::uint8_t> idle;
    // One idle record stands for 1280 samples: 127 repeats of ten plus its own ten slots.
    pe6_pack_record(idle, last, static_cast<std::uint8_t>(pe6_max_repeat));
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = std::move(encoded);
    idle_record_ = std::move(idle);
}

void pe6_device::set_trigger_hold(bool hold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
}

void pe6_device::set_stream_limit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stream_limit_ = bytes;
}

void pe6_device::set_broken_record(std::size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    broken_record_ = index;
}

void pe6_device::set_pull_out_after(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pull_out_after_ = bytes;
}

std::size_t pe6_device::arms() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return arms_;
}

std::size_t pe6_device::streamed_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streamed_;
}

std::vector<std::uint8_t> pe6_device::flash_bytes(std::uint32_t address, std::uint32_t count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes.push_back(flash_.byte_at(address + i));
    }
    return bytes;
}

void pe6_device::set_flash_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flash_.set_contents(address, bytes);
}

std::vector<spi_nor::frame> pe6_device::flash_frames_of(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.frames_of(command);
}

// Takes the snapshot at the moment of the call, so the wanted contents must already be in flash.
void pe6_device::set_jump_block_stuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jump_stuck_ = stuck;
    jump_snapshot_.clear();
    for (std::uint32_t i = 0; i < flash_update::jump_block.size(); ++i) {
        jump_snapshot_.push_back(flash_.byte_at(flash_update::jump_block_address + i));
    }
}

std::size_t pe6_device::reboots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reboots_;
}

} // namespace sim
