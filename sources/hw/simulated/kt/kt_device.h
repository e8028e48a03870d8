#pragma once

#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/known_signal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class environment;

// An emulated KT device behind the simulated D2XX library. It parses the
// host's byte stream (mode commands F0 v, configuration frames F1 [F4],
// pattern data F3, the version probe FD 00 01 02 FE, 0x94 and 0x93), runs a
// boot stage and an application with their version answers, records a
// known signal into its capture ring and reports the trigger, and keeps the
// patterns it is sent.
//
// The capture area is a ring of W + 1 words (W = the frame's capture words,
// four samples per word, the top address included); the memory stream after
// F0 06 sends words 0 to W - 1, two samples per byte, the earlier one in the
// high nibble. After the trigger the device records the frame's post-trigger
// words (post-trigger depth / 4 + 1) counted from the reported trigger word,
// then sends the end byte.
class kt_device : public d2xx_device, public std::enable_shared_from_this<kt_device>
{
public:
    enum class stage_t { boot, application };

    // What the host sent, command by command.
    struct command
    {
        enum class kind_t { probe, leave_application, start_application, mode, frame, pattern };
        kind_t kind;
        std::uint8_t value = 0;          // mode: v of F0 v
        std::vector<std::uint8_t> bytes; // frame: the 25 bytes (and F4 + words); pattern: the data
    };

    explicit kt_device(std::string serial = "6403123-0001", stage_t stage = stage_t::application);

    // Plugs the device (owned by a shared pointer) into the simulated D2XX
    // library, or pulls it out.
    void plug_into(environment& env);
    void pull_out_of(environment& env);

    stage_t stage() const;
    // The application's version answer: major (0-3) and minor (0-15).
    void set_app_version(std::uint8_t major, std::uint8_t minor);
    // Answers no probe at all.
    void set_silent(bool silent);

    // --- capture
    // The signal the device records, and the ring word at which its trigger
    // sample lands (the sample's place inside the word is the trigger
    // sample's modulo 4). Without one the device records zeros with the
    // trigger mid-ring.
    void set_capture(known_signal signal, std::uint32_t trigger_word);
    // Sends these bytes as the trigger report instead of the real one.
    void set_trigger_report(std::vector<std::uint8_t> report);
    // The end byte sent once recording ends (0xDD).
    void set_end_byte(std::uint8_t end_byte);
    // While held, an armed device waits for fire_trigger().
    void hold_trigger(bool hold);
    void fire_trigger();
    bool armed() const;
    // How much of the memory stream the device keeps queued for the host (a
    // FIFO): it tops the queue up whenever the host looks at it.
    void set_stream_fifo(std::size_t bytes);
    std::size_t streamed_bytes() const;

    // --- what the host sent
    std::vector<command> commands() const;
    std::vector<std::vector<std::uint8_t>> frames() const;
    std::vector<std::uint8_t> mode_commands() const;
    // The last pattern uploaded, one byte per sample (bit n = channel n + 1).
    std::vector<std::uint8_t> pattern() const;
    // Playing since F0 2, 3 or 7, until F0 0.
    bool playing() const;
    // Bytes that fit no command.
    std::size_t stray_bytes() const;

    void on_write(const std::vector<std::uint8_t>& bytes) override;
    void before_host_reads() override;

private:
    enum class parse_t { command, mode, probe, frame, trigger_words, pattern };

    void take_byte(std::uint8_t b);
    void end_frame();
    void on_mode(std::uint8_t v);
    void on_probe();
    void switch_stage(stage_t to);
    void fire_locked();
    std::vector<std::uint8_t> memory_stream() const;
    std::uint32_t capture_words() const;
    std::uint32_t pattern_words() const;
    std::uint32_t post_trigger_words() const;
    void top_up();

    mutable std::mutex mutex_;
    stage_t stage_;
    std::chrono::steady_clock::time_point answering_from_{};
    std::uint8_t app_major_ = 1;
    std::uint8_t app_minor_ = 2;
    bool silent_ = false;

    parse_t parse_ = parse_t::command;
    std::vector<std::uint8_t> partial_;
    std::size_t remaining_ = 0;
    bool receiving_pattern_ = false;
    std::size_t stray_ = 0;

    std::vector<command> commands_;
    std::vector<std::uint8_t> last_frame_;
    std::vector<std::uint8_t> pattern_;
    bool playing_ = false;

    std::optional<known_signal> signal_;
    std::uint32_t trigger_word_ = 0;
    std::optional<std::vector<std::uint8_t>> report_override_;
    std::uint8_t end_byte_ = 0xDD;
    bool hold_ = false;
    bool armed_ = false;
    bool fired_ = false;

    std::vector<std::uint8_t> stream_;
    std::size_t stream_sent_ = 0;
    std::size_t fifo_ = 65536;
};

} // namespace sim
