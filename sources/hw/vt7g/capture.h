#pragma once

#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/drivers/driver-rmxg/vt7g_status.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "hw/vt7g/communication.h"
#include "hw/vt7g/config_loader.h"
#include "hw/vt7g/stream_decoder.h"
#include "hw/vt7g/trigger_loader.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vt7g {

// The capture sink a VT7G core feeds: one group per capture core.
using sink_t = hw::zelvaro_capture<record_t>;

// The capture run of a VT7G device: loads trigger words and configuration,
// arms the device, waits for its trigger, then streams every capture core's
// USB 3 port through a stream decoder into sink group i (core i), decoding
// on a pool while the next buffers are read, until each group holds the
// post-trigger samples. The owner follows it through cfg_done, trig_flag and
// ready_flag, the status, the progress and the exception a run throws.
template <typename Sink>
class capture
{
public:
    using log_fn = std::function<void(std::string)>;

    // Every reference belongs to the core and outlives the capture part.
    capture(communication& link, config_loader& loader, Sink& sink, status_board& device_status,
            hw::status& status, vel::progress& progress, std::timed_mutex& core_lock, const log_fn* log);
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // Before each run, on the starting thread: progress 0, status
    // "Preparing", a stop asked before forgotten, flags cleared.
    void reset();

    // One run on the calling thread. Raises hw::exception 7 when the core
    // lock stays taken, 5 for a configuration the run cannot take (no master
    // entry, trigger words for an engine that takes a fast input, more than
    // 255 words, a zero engine clock or sampling rate), 2 when the device has
    // fewer USB 3 ports than the configuration has cores, 8 when stopped,
    // 13 after a memory overflow of the device, d3xx::exception when a port
    // is gone (after everything received is in the sink), and what the
    // loaders and the sink raise.
    void do_capture(config cfg, std::vector<std::uint64_t> words_a, std::uint32_t clock_a,
                    std::vector<std::uint64_t> words_b, std::uint32_t clock_b, std::string serial,
                    hw::trigger_mode_t mode);

    // Asks a running run to stop; does nothing when none runs.
    void stop();
    // Stops any run for good, whenever it gets going (the owner is going).
    void abandon();

    const std::atomic<bool>& cfg_done() const { return cfg_done_; }
    const std::atomic<bool>& trig_flag() const { return trig_flag_; }
    const std::atomic<bool>& ready_flag() const { return ready_flag_; }
    bool is_running() const { return running_; }
    bool overrun() const { return overrun_; }

    // Per read, the device's buffer level counts in these bytes; a level of 0
    // asks for the minimum.
    static constexpr std::uint64_t level_unit_bytes = 32000000;
    static constexpr std::uint64_t minimum_read_bytes = 3200;
    static constexpr std::uint16_t read_timeout_ms = 1500;
    // Groups not consumed for longer are converted, so the view follows.
    static constexpr std::uint32_t stale_group_ms = 50;

private:
    struct collection;

    void check_input(const config& cfg, const std::vector<std::uint64_t>& words_a, std::uint32_t clock_a,
                     const std::vector<std::uint64_t>& words_b, std::uint32_t clock_b) const;
    void reset_sink(const config& cfg);
    void wait_for_trigger(const std::string& serial);
    void collect(const config& cfg, const std::string& serial);
    bool stop_requested();
    void log(const std::string& text) const;

    communication& link_;
    config_loader& loader_;
    Sink& sink_;
    status_board& device_status_;
    hw::status& status_;
    vel::progress& progress_;
    std::timed_mutex& core_lock_;
    trigger_loader trigger_loader_;
    const log_fn* log_;
    std::atomic<bool> cfg_done_{false};
    std::atomic<bool> ready_flag_{false};
    std::atomic<bool> trig_flag_{false};
    vel::semaphore stop_{1, 0};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> running_{false};
    std::int64_t consumed_ = 0;
    bool streaming_reported_ = false;
    std::atomic<bool> overrun_{false};
};

extern template class capture<sink_t>;

} // namespace vt7g
