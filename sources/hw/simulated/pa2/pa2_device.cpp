/*
 * Emulates a streaming logic analyzer with a framed control link and a separate endpoint for
 * sample words. Control bytes go from on_bulk_out() into link_, whose handlers, registered through
 * serve(), answer pings, configurations and status requests. A configuration that arms the device
 * resets the encoder and wakes the streamer thread, which turns the signal into words with
 * next_word() and queues them at a limited rate. Handlers, setters and the thread share their
 * state under state_mutex_, which is released before anything is sent.
 */
#include "hw/simulated/pa2/pa2_device.h"

#include "hw/simulated/sim_environment.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {

constexpr std::uint8_t pa2_config_command = 1;
constexpr std::uint8_t pa2_status_command = 7;
constexpr std::uint8_t pa2_ping_command = 8;
constexpr std::size_t pa2_config_size = 28;
// This configuration byte arms the device when it is 1; any other value stops it.
constexpr std::size_t pa2_run_offset = 23;
// The device's FIFO: words wait while this much is unread.
constexpr std::size_t pa2_fifo_bytes = 64 * 1024;
// Bits 24 to 31 of a word carry nothing; the emulator fills them so that a
// host that reads them shows.
constexpr std::uint32_t pa2_unused_bits = 0x5Au << 24;

vel_com::config pa2_framing()
{
    return vel_com::config{{0x55, 0xAA}, 2, {}};
}

} // namespace

pa2_device::pa2_device(std::string serial)
    : usb_device(vendor, product, std::move(serial), "Velomar", "PA2"),
      link_(pa2_framing(), [this](const std::vector<std::uint8_t>& raw) { queue_bulk_in(control_in, raw); })
{
    // The host reads both endpoints in loops: its reads wait as on a real
    // device instead of returning at once.
    set_real_time_reads(true);
    serve(pa2_ping_command, [this](const velcom_device_end::frame& request) {
        std::vector<std::uint8_t> payload;
        {
            // The lock covers only the choice of payload and is gone before the reply is sent. By
            // default a ping gets its own payload back.
            std::lock_guard<std::mutex> lock(state_mutex_);
            payload = ping_reply_ ? *ping_reply_ : request.payload;
        }
        link_.send(pa2_ping_command, payload);
    });
    // The empty acknowledgement also goes out for a configuration of the wrong size, which
    // on_config() records but does not apply.
    serve(pa2_config_command, [this](const velcom_device_end::frame& request) {
        on_config(request.payload);
        link_.send(pa2_config_command, {});
    });
    serve(pa2_status_command, [this](const velcom_device_end::frame&) { send_status(); });
    // Started last, because the thread uses the state and the link as soon as it runs.
    streamer_ = std::thread([this] { stream_task(); });
}

// The flag is set under the lock so that the streamer cannot miss it between its check and its
// wait. The join must come before the members it uses are destroyed.
pa2_device::~pa2_device()
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        stopping_ = true;
    }
    state_changed_.notify_all();
    streamer_.join();
}

// Puts admit() in front of each handler, so a dropped request has no effect at all: an ignored
// configuration is not even recorded. admit() gives the lock back before act runs, as the handlers
// take the same non-recursive mutex.
void pa2_device::serve(std::uint8_t command, std::function<void(const velcom_device_end::frame&)> act)
{
    link_.on(command, [this, act = std::move(act)](const velcom_device_end::frame& request) {
        if (admit(request)) {
            act(request);
        }
    });
}

bool pa2_device::admit(const velcom_device_end::frame& request)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Checked first, so that requests dropped by a silent device do not use up the counts of
    // ignore_next().
    if (silent_) {
        return false;
    }
    auto ignored = ignore_.find(request.command);
    if (ignored != ignore_.end() && ignored->second > 0) {
        --ignored->second;
        return false;
    }
    return true;
}

void pa2_device::on_config(const std::vector<std::uint8_t>& payload)
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        configs_.push_back(payload);
        // A payload of another size stays in the record but leaves arming and streaming as they
        // were.
        if (payload.size() != pa2_config_size) {
            return;
        }
        const bool arm = payload[pa2_run_offset] == 1;
        if (arm) {
            // Each arming starts again at sample 0 with no previous levels, so the first word
            // carries no repeat count.
            encoder_ = encoder_state{};
            overrun_ = false;
        }
        armed_ = arm;
        streaming_ = arm;
    }
    // armed() takes state_mutex_ itself, so this has to stand outside the locked block.
    if (!armed()) {
        // Words not yet read go with the stop.
        clear_bulk_in(stream_in);
    }
    state_changed_.notify_all();
}

void pa2_device::plug_into(environment& env)
{
    env.usb().plug(shared_from_this());
}

void pa2_device::pull_out_of(environment& env)
{
    env.usb().unplug(serial());
    std::lock_guard<std::mutex> lock(state_mutex_);
    armed_ = false;
    streaming_ = false;
}

void pa2_device::on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes)
{
    usb_device::on_bulk_out(endpoint, bytes);
    if (endpoint == control_out) {
        link_.feed(bytes);
    }
}

void pa2_device::set_silent(bool silent)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    silent_ = silent;
}

// The count replaces what was left from an earlier call, and 0 cancels it. After ignore_next(8, 2)
// two pings go unanswered and the third gets its reply.
void pa2_device::ignore_next(std::uint8_t command, std::size_t count)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    ignore_[command] = count;
}

void pa2_device::set_ping_reply(std::vector<std::uint8_t> payload)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    ping_reply_ = std::move(payload);
}

void pa2_device::set_status_reply(std::vector<std::uint8_t> payload)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    status_override_ = std::move(payload);
}

void pa2_device::set_status(const std::string& text, std::uint8_t byte_a, std::uint8_t byte_b)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    status_text_ = text;
    // The text field has a fixed width: shorter text is padded with spaces, longer text is cut.
    status_text_.resize(7, ' ');
    status_a_ = byte_a;
    status_b_ = byte_b;
}

std::vector<std::uint8_t> pa2_device::status_reply() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // The override replaces the whole payload, the overrun flag included.
    if (status_override_) {
        return *status_override_;
    }
    std::vector<std::uint8_t> payload{2};
    payload.insert(payload.end(), status_text_.begin(), status_text_.end());
    payload.push_back(status_a_);
    payload.push_back(status_b_);
    payload.push_back(overrun_ ? 1 : 0);
    return payload;
}

void pa2_device::send_status()
{
    link_.send(pa2_status_command, status_reply());
}

std::vector<std::vector<std::uint8_t>> pa2_device::loaded_configs() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return configs_;
}

bool pa2_device::armed() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return armed_;
}

// A signal set while streaming is taken up at the sample the encoder has reached, since only
// arming resets the position.
void pa2_device::set_signal(const known_signal& signal)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    signal_ = signal;
}

void pa2_device::set_stream_rate(std::size_t words_per_ms)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    words_per_ms_ = std::max<std::size_t>(1, words_per_ms);
}

// Works once: the streamer clears the position when it gets there. Until then it survives a stop
// and a new arming.
void pa2_device::inject_overrun_at(std::int64_t sample)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    overrun_at_ = sample;
}

// Counts samples encoded since the last arming, including those covered by repeat counts and those
// the host has not read yet.
std::int64_t pa2_device::streamed_samples() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return encoder_.next;
}

// Packs a repeat count into bits 0 to 3 and five 4-channel samples into bits 4 to 23, the earliest
// on top. If the last levels were 3 and 12 more samples of 3 come before a run of 7, the repeat is
// 2 (10 samples), the five samples are 3 3 7 7 7 and the word is 0x5A337772. The position moves on
// by 15.
std::uint32_t pa2_device::next_word(const known_signal& signal, encoder_state& state)
{
    auto levels = [&signal](std::int64_t sample) {
        return static_cast<std::uint8_t>(signal.word(sample, 0, 4));
    };
    std::uint32_t repeat = 0;
    if (state.last) {
        // The last levels go on for whole groups of five samples, at most 15.
        std::int64_t same = 0;
        // The limit of 75 is 15 groups of 5, the most that four bits can count; it also ends the
        // search on a signal that stays constant.
        while (same < 75 && levels(state.next + same) == *state.last) {
            ++same;
        }
        repeat = static_cast<std::uint32_t>(same / 5);
    }
    const std::int64_t first = state.next + 5 * static_cast<std::int64_t>(repeat);
    std::uint32_t word = pa2_unused_bits | repeat;
    for (std::int64_t i = 0; i < 5; ++i) {
        const std::uint8_t sample = levels(first + i);
        word |= static_cast<std::uint32_t>(sample) << (20 - 4 * i);
        state.last = sample;
    }
    state.next = first + 5;
    return word;
}

std::vector<std::uint32_t> pa2_device::encode(const known_signal& signal, std::int64_t end)
{
    std::vector<std::uint32_t> words;
    encoder_state state;
    // Runs until the word holding sample end is out, so the last word may reach beyond it. The
    // fresh state matches the one after arming.
    while (state.next <= end) {
        words.push_back(next_word(signal, state));
    }
    return words;
}

void pa2_device::stream_task()
{
    std::unique_lock<std::mutex> lock(state_mutex_);
    while (!stopping_) {
        if (!streaming_) {
            // Sleeps without polling until armed or stopped; the loop condition then decides which
            // of the two it was.
            state_changed_.wait(lock, [this] { return stopping_ || streaming_; });
            continue;
        }
        std::vector<std::uint8_t> bytes;
        bool report_overrun = false;
        // While the FIFO is full the encoder does not advance, so samples wait and none are
        // skipped. The level is checked once per batch, so a batch may go past the limit.
        if (queued_bulk_in(stream_in) < pa2_fifo_bytes) {
            bytes.reserve(words_per_ms_ * 4);
            for (std::size_t k = 0; k < words_per_ms_; ++k) {
                const std::uint32_t word = next_word(signal_, encoder_);
                for (int b = 0; b < 4; ++b) {
                    // Low byte first: 0x5A337772 is sent as 72 77 33 5A.
                    bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
                }
                // True once the word containing the chosen sample has been encoded. That word is
                // still sent, and then streaming stops while armed_ stays set.
                if (overrun_at_ && encoder_.next > *overrun_at_) {
                    overrun_ = true;
                    streaming_ = false;
                    overrun_at_.reset();
                    report_overrun = true;
                    break;
                }
            }
        }
        // send_status() locks state_mutex_ again through status_reply(), so it must be free here.
        lock.unlock();
        if (!bytes.empty()) {
            queue_bulk_in(stream_in, bytes);
        }
        if (report_overrun) {
            // Sent unasked and after the last words are queued. It does not pass admit(), so a
            // silent device sends it too. The flag is cleared only afterwards, so that this status
            // carries it and later ones do not.
            send_status();
            std::lock_guard<std::mutex> reported(state_mutex_);
            overrun_ = false;
        }
        // One batch per pass and a pause of at least 1 ms keep the rate at or below words_per_ms_.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

} // namespace sim
