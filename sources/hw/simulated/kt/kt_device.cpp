/*
 * Emulates the device's side of the host conversation as a byte-driven state machine. on_write()
 * feeds each byte to take_byte(), which collects whole commands, logs them and acts on them; the
 * replies go to the host through queue_reply(). The last complete frame sets the ring size, the
 * pattern length and the post-trigger depth, so it must arrive before the mode commands that use
 * them. Arming leads to fire_locked(), which queues the trigger report and the end byte, and F0 06
 * builds the memory stream that top_up() hands out piece by piece. The private methods expect the
 * caller to hold mutex_.
 */
#include "hw/simulated/kt/kt_device.h"

#include "hw/simulated/sim_environment.h"
#include "hw/timing_profile.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kt_probe_tail[] = {0x00, 0x01, 0x02, 0xFE};
// Counts the bytes after F1, so a frame without trigger words is 25 bytes long.
constexpr std::size_t kt_frame_body = 24;

} // namespace

kt_device::kt_device(std::string serial, stage_t stage) : d2xx_device(std::move(serial), "KT"), stage_(stage)
{}

// The device must already be owned by a std::shared_ptr, or shared_from_this() throws
// std::bad_weak_ptr.
void kt_device::plug_into(environment& env)
{
    env.d2xx().plug(shared_from_this());
}

void kt_device::pull_out_of(environment& env)
{
    env.d2xx().unplug(serial());
}

kt_device::stage_t kt_device::stage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stage_;
}

void kt_device::set_app_version(std::uint8_t major, std::uint8_t minor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The masks keep both numbers inside their fields of the probe answer, where major takes bits
    // 4 and 5 and minor bits 0 to 3.
    app_major_ = static_cast<std::uint8_t>(major & 0x03);
    app_minor_ = static_cast<std::uint8_t>(minor & 0x0F);
}

void kt_device::set_silent(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void kt_device::set_capture(known_signal signal, std::uint32_t trigger_word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    signal_ = std::move(signal);
    trigger_word_ = trigger_word;
}

// The override stays in force for every later trigger, and an empty report counts as one too. The
// end byte still follows it.
void kt_device::set_trigger_report(std::vector<std::uint8_t> report)
{
    std::lock_guard<std::mutex> lock(mutex_);
    report_override_ = std::move(report);
}

void kt_device::set_end_byte(std::uint8_t end_byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    end_byte_ = end_byte;
}

// The flag is read only at the moment of arming. Clearing it does not fire a device that is
// already waiting; that takes fire_trigger().
void kt_device::hold_trigger(bool hold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
}

void kt_device::fire_trigger()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One arming gives one report: once fired, further calls do nothing until the host arms again.
    if (armed_ && !fired_)
        fire_locked();
}

bool kt_device::armed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
}

void kt_device::set_stream_fifo(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With a FIFO of 0 top_up() would never find room and the stream would never start.
    fifo_ = std::max<std::size_t>(bytes, 1);
}

std::size_t kt_device::streamed_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_sent_;
}

std::vector<kt_device::command> kt_device::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::vector<std::vector<std::uint8_t>> kt_device::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<std::uint8_t>> list;
    for (const command& c : commands_) {
        if (c.kind == command::kind_t::frame)
            list.push_back(c.bytes);
    }
    return list;
}

std::vector<std::uint8_t> kt_device::mode_commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> list;
    for (const command& c : commands_) {
        if (c.kind == command::kind_t::mode)
            list.push_back(c.value);
    }
    return list;
}

std::vector<std::uint8_t> kt_device::pattern() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pattern_;
}

bool kt_device::playing() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

std::size_t kt_device::stray_bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stray_;
}

// The parser state outlives the call, so a command may be split over several writes or share one
// write with others.
void kt_device::on_write(const std::vector<std::uint8_t>& bytes)
{
    d2xx_device::on_write(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::uint8_t b : bytes)
        take_byte(b);
}

void kt_device::before_host_reads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    top_up();
}

void kt_device::take_byte(std::uint8_t b)
{
    switch (parse_) {
    case parse_t::command:
        switch (b) {
        case 0xF0:
            parse_ = parse_t::mode;
            break;
        case 0xF1:
            // F1 itself is kept, so that the indexes into the frame used further down count from
            // the command byte.
            partial_.assign(1, b);
            remaining_ = kt_frame_body;
            parse_ = parse_t::frame;
            break;
        case 0xF3:
            // Pattern data is taken only after F0 05. Otherwise F3 is counted as stray and the
            // bytes after it are parsed as commands.
            if (!receiving_pattern_) {
                ++stray_;
                break;
            }
            partial_.clear();
            remaining_ = std::size_t{pattern_words()} * 2;
            parse_ = parse_t::pattern;
            // Without any data bytes the pattern state would never see its last byte, so an empty
            // pattern is completed here.
            if (remaining_ == 0) {
                parse_ = parse_t::command;
                pattern_.clear();
                commands_.push_back(command{command::kind_t::pattern, 0, {}});
            }
            break;
        case 0xFD:
            partial_.clear();
            parse_ = parse_t::probe;
            break;
        case 0x94:
            // Logged in either stage, but only a device in the application stage switches; a
            // repeated 0x94 does not restart the wait.
            commands_.push_back(command{command::kind_t::leave_application, b, {}});
            if (stage_ == stage_t::application)
                switch_stage(stage_t::boot);
            break;
        case 0x93:
            commands_.push_back(command{command::kind_t::start_application, b, {}});
            if (stage_ == stage_t::boot)
                switch_stage(stage_t::application);
            break;
        default:
            ++stray_;
            break;
        }
        break;
    case parse_t::mode:
        parse_ = parse_t::command;
        commands_.push_back(command{command::kind_t::mode, b, {}});
        on_mode(b);
        break;
    case parse_t::probe:
        partial_.push_back(b);
        // The tail is compared only when all four bytes are in. On a mismatch FD and the tail
        // count as 5 stray bytes and none of them is parsed again as a command.
        if (partial_.size() == sizeof(kt_probe_tail)) {
            parse_ = parse_t::command;
            if (std::equal(partial_.begin(), partial_.end(), std::begin(kt_probe_tail))) {
                commands_.push_back(command{command::kind_t::probe, 0, {}});
                on_probe();
            } else {
                stray_ += 1 + partial_.size();
            }
        }
        break;
    case parse_t::frame:
        partial_.push_back(b);
        if (--remaining_ == 0)
            end_frame();
        break;
    case parse_t::trigger_words:
        partial_.push_back(b);
        if (--remaining_ == 0) {
            parse_ = parse_t::command;
            // The trigger words were appended to the 25 bytes in partial_, so the logged frame is
            // the whole one. Until this point the previous frame stays in force.
            last_frame_ = partial_;
            commands_.push_back(command{command::kind_t::frame, 0, partial_});
        }
        break;
    case parse_t::pattern:
        partial_.push_back(b);
        if (--remaining_ == 0) {
            parse_ = parse_t::command;
            receiving_pattern_ = false;
            // Each pair of bytes is the memory word s0 s1 s2 s3, low byte first.
            pattern_.clear();
            // The bytes 34 12 form the word 0x1234 and give the samples 1, 2, 3, 4: the second
            // byte of a pair holds the earlier two.
            for (std::size_t i = 0; i + 1 < partial_.size(); i += 2) {
                pattern_.push_back(static_cast<std::uint8_t>(partial_[i + 1] >> 4));
                pattern_.push_back(static_cast<std::uint8_t>(partial_[i + 1] & 0x0F));
                pattern_.push_back(static_cast<std::uint8_t>(partial_[i] >> 4));
                pattern_.push_back(static_cast<std::uint8_t>(partial_[i] & 0x0F));
            }
            commands_.push_back(command{command::kind_t::pattern, 0, partial_});
        }
        break;
    }
}

// Byte 16 tells how many 4-byte trigger words follow, after one more leading byte. With 2 words
// another 9 bytes are awaited and the frame ends at 34 bytes; with 0 it is complete now.
void kt_device::end_frame()
{
    const std::uint8_t words = partial_[16];
    if (words > 0) {
        remaining_ = 1 + 4 * std::size_t{words};
        parse_ = parse_t::trigger_words;
        return;
    }
    parse_ = parse_t::command;
    last_frame_ = partial_;
    commands_.push_back(command{command::kind_t::frame, 0, partial_});
}

// Only the application obeys mode commands. In the boot stage they are logged by the caller and
// change nothing.
void kt_device::on_mode(std::uint8_t v)
{
    if (stage_ != stage_t::application)
        return;
    switch (v) {
    case 0:
        // Drops the part of the memory stream not yet queued. Replies already queued for the host
        // are not withdrawn here.
        armed_ = false;
        playing_ = false;
        receiving_pattern_ = false;
        stream_.clear();
        stream_sent_ = 0;
        break;
    case 1:
    case 3:
        // Arming again clears fired_, which allows a new report. Unless the trigger is held,
        // report and end byte are queued before this command returns. F0 01 also ends playing, as
        // only 3 sets it.
        armed_ = true;
        fired_ = false;
        playing_ = v == 3;
        if (!hold_)
            fire_locked();
        break;
    case 2:
    case 7:
        playing_ = true;
        break;
    case 5:
        receiving_pattern_ = true;
        break;
    case 6:
        // The stream is computed once, from the frame and signal in force now; later changes to
        // them do not touch it.
        stream_ = memory_stream();
        stream_sent_ = 0;
        top_up();
        break;
    default:
        break;
    }
}

// The caller has logged the probe already, so an unanswered one still shows in commands(). Version
// 1.2 is answered with 0x40 | 0x10 | 0x02 = 0x52.
void kt_device::on_probe()
{
    if (silent_ || std::chrono::steady_clock::now() < answering_from_)
        return;
    if (stage_ == stage_t::boot) {
        queue_reply({0x01, 0x00, 0x00, 0x00});
        return;
    }
    queue_reply({static_cast<std::uint8_t>(0x40 | (app_major_ << 4) | app_minor_), 0x00, 0x00, 0x00});
}

// The new stage applies at once, and mode commands follow it immediately; only probe answers are
// held back until answering_from_.
void kt_device::switch_stage(stage_t to)
{
    stage_ = to;
    // Re-enumerating: no answer until the host's wait has passed.
    answering_from_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(hw::timing().kt_stage_switch_ms);
}

// A 24-bit value, low byte first. Before the first frame last_frame_ is empty and the answer is 0,
// which still leaves a ring of one word.
std::uint32_t kt_device::capture_words() const
{
    if (last_frame_.size() < 25)
        return 0;
    return std::uint32_t{last_frame_[6]} | std::uint32_t{last_frame_[7]} << 8 |
           std::uint32_t{last_frame_[8]} << 16;
}

// The pattern lies between the capture size and a 20-bit end address. An end of 0x120 with a
// capture of 0x100 gives 32 words, which is 64 bytes on the wire. An end at or below the capture
// size gives 0 instead of wrapping.
std::uint32_t kt_device::pattern_words() const
{
    if (last_frame_.size() < 25)
        return 0;
    const std::uint32_t end = std::uint32_t{last_frame_[9]} | std::uint32_t{last_frame_[10]} << 8 |
                              std::uint32_t{last_frame_[11] & 0x0Fu} << 16;
    const std::uint32_t capture = capture_words();
    return end > capture ? end - capture : 0;
}

std::uint32_t kt_device::post_trigger_words() const
{
    if (last_frame_.size() < 25)
        return 0;
    return std::uint32_t{last_frame_[12]} | std::uint32_t{last_frame_[13]} << 8 |
           std::uint32_t{last_frame_[14] & 0x0Fu} << 16;
}

// Queues the report, then the end byte; the host reads them in that order. With 256 ring words,
// trigger word 10 and trigger sample 102, the offset is 2, the mark 4 and the report value 0xA4.
// With trigger sample 100 the offset is 0, so word 9 is reported with mark 1, giving 0x91.
void kt_device::fire_locked()
{
    fired_ = true;
    const std::uint32_t ring_words = capture_words() + 1;
    // The ring has at least one word, so the modulo is defined, and a trigger word beyond the ring
    // wraps into it.
    const std::uint32_t word = trigger_word_ % ring_words;
    const std::int64_t offset = signal_ ? signal_->trigger_sample() % 4 : 0;
    // The report names the word and marks the trigger's place in it; a
    // trigger on a word's first sample is reported as the word before with
    // bit 0.
    const std::uint32_t reported = offset != 0 ? word : (word + ring_words - 1) % ring_words;
    const std::uint32_t mark = offset != 0 ? (1u << (4 - offset)) : 1u;
    const std::uint32_t t = (reported << 4) | mark;
    queue_reply(report_override_ ? *report_override_
                                 : std::vector<std::uint8_t>{static_cast<std::uint8_t>(t),
                                                             static_cast<std::uint8_t>(t >> 8),
                                                             static_cast<std::uint8_t>(t >> 16)});
    queue_reply({end_byte_});
}

// Works out which signal sample each ring position holds once recording has ended. Take 7 capture
// words (a ring of 32 samples), trigger word 2, trigger sample 102 and 3 post-trigger words: the
// trigger sits at position 10, the newest sample, 111, at position 19, and position 20 holds the
// oldest, 80.
std::vector<std::uint8_t> kt_device::memory_stream() const
{
    const std::uint32_t words = capture_words();
    const std::int64_t ring_samples = 4 * (std::int64_t{words} + 1);
    const std::uint32_t word = trigger_word_ % (words + 1);
    const std::int64_t offset = signal_ ? signal_->trigger_sample() % 4 : 0;
    const std::int64_t trigger_at = 4 * std::int64_t{word} + offset;
    const std::int64_t reported = offset != 0 ? word : word - 1;
    // The newest sample: the end of the last post-trigger word.
    const std::int64_t newest_at = 4 * (reported + post_trigger_words() - 1) + 3;
    const std::int64_t trigger_sample = signal_ ? signal_->trigger_sample() : 0;
    const std::int64_t newest_sample =
        trigger_sample + ((newest_at - trigger_at) % ring_samples + ring_samples) % ring_samples;
    auto sample_at = [&](std::int64_t position) -> std::uint8_t {
        if (!signal_)
            return 0;
        // Distance back from the newest sample, in 0 to ring_samples - 1. The second modulo is
        // needed because % keeps the sign: position 20 with the newest at 19 gives -1, which
        // becomes 31.
        const std::int64_t back = ((newest_at - position) % ring_samples + ring_samples) % ring_samples;
        const std::int64_t sample = newest_sample - back;
        // Ring positions from before the signal's start or after its end read as zeros.
        if (sample < 0 || sample >= signal_->length())
            return 0;
        return static_cast<std::uint8_t>(signal_->word(sample, 0, 4));
    };
    std::vector<std::uint8_t> stream;
    stream.reserve(2 * std::size_t{words});
    // Stops after the capture words, so the ring's last word is not sent: 7 words give 28 samples
    // in 14 bytes.
    for (std::int64_t p = 0; p < 4 * std::int64_t{words}; p += 2)
        stream.push_back(static_cast<std::uint8_t>(sample_at(p) << 4 | sample_at(p + 1)));
    return stream;
}

// Fills the host's queue up to fifo_ bytes, counting whatever is unread in it. With a FIFO of 100,
// 30 bytes unread and 500 left, 70 are added. stream_sent_ therefore counts bytes queued, not
// bytes the host has read.
void kt_device::top_up()
{
    if (stream_sent_ >= stream_.size())
        return;
    const std::size_t queued_now = queued();
    if (queued_now >= fifo_)
        return;
    const std::size_t count = std::min(fifo_ - queued_now, stream_.size() - stream_sent_);
    const auto from = stream_.begin() + static_cast<std::ptrdiff_t>(stream_sent_);
    queue_reply(std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(count)));
    stream_sent_ += count;
}

} // namespace sim
