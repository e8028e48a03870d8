#pragma once

#include "hw/kt/kt_common.h"
#include "hw/trigger_mode.h"
#include "hw/zelvaro_capture/logic_trs.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kt {

// The capture part of a KT core: configures the device for a capture (or a
// mixed run), waits for the trigger and the end of recording, downloads the
// capture ring and hands one record per sample to the sink, in time order
// from the first pre-trigger sample, the trigger marked.
template <typename Sink>
class capture : public common
{
public:
    using record_t = typename Sink::record_t;

    capture(d2xx::device& link, vel::progress& progress, hw::status& status, std::timed_mutex& busy,
            vel::semaphore& event, Sink& sink);

    // Clears the part before a run: progress 0, "Preparing", no abort
    // pending, flags and counters cleared.
    void reset();
    // One run; returns once the records are in the sink. The record's mode
    // must be capture or mixed, and the run's configuration one the device
    // can take: otherwise HW_invalid_configration before anything is sent.
    // An abort stops the device and ends the run with HW_aborted_by_user.
    void do_capture(kt::config& c, const std::vector<std::uint32_t>& trigger_words, std::uint32_t trig_clk,
                    const std::string& serial, hw::trigger_mode_t trigger_mode);
    // Waits until the receive queue holds n bytes (no time limit: only the
    // trigger, the device or an abort ends it).
    void wait_rx(std::uint32_t n);
    // Two samples (high nibble first) into two records.
    void push_byte(std::uint8_t b);

    Sink& sink;
    std::atomic<bool> cfg_done{false};
    std::atomic<bool> ready_flag{false};
    std::atomic<bool> trig_flag{false};
    std::uint32_t sample_count = 0;
    std::uint32_t trig_index = 0;
    std::uint32_t trig_addr = 0;
    std::uint8_t invert_ch1 = 0;
    std::uint8_t invert_ch4 = 0;
    std::string serial;

private:
    // Stops the device and throws HW_aborted_by_user when an abort is pending.
    void abort_test();
    void reset_sink();
    void wait_post_trigger();
    void drain_receive_queue();
    void download(std::int64_t origin_bytes);
};

extern template class capture<hw::zelvaro_capture<hw::logic_trs<std::uint8_t, std::uint8_t>>>;

} // namespace kt
