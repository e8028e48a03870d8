#pragma once

#include "hw/rm5/config.h"
#include "hw/rm5/device_status.h"
#include "hw/rm5/internal/config_loader.h"
#include "hw/rm5/internal/link.h"
#include "hw/trigger_mode.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace d3xx {
class device;
}

namespace hw {
class status;
}

namespace rm5 {

class buffer_parser;

using record_t = hw::logic_trs<std::uint16_t, std::uint32_t>;
using sink_t = hw::zelvaro_capture<record_t>;

// One capture of the RM5 core: loads configuration and trigger engines,
// starts sampling, waits out the pre-trigger time, arms, waits for the
// trigger, then streams the device memory over the IN pipe into the sink
// while a pool worker parses the previous buffer. The workspace follows it
// through cfg_done, trig_flag and ready_flag, the status and the progress.
class capture
{
public:
    // Bytes reserved for each of the two receive buffers.
    static constexpr std::size_t buffer_capacity = 128000000;
    static constexpr std::uint16_t read_timeout_ms = 1500;

    capture(d3xx::device& device, sink_t& sink, std::timed_mutex& device_lock, hw::status& status,
            vel::progress& progress, const std::function<void(std::string)>& log);
    // Releases a run still waiting (it ends with HW_aborted_by_user).
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // Before a run: progress 0, status "Preparing", flags clear, a stop asked
    // for between runs forgotten.
    void reset();

    // One run on the calling thread, under the device lock (hw::exception
    // HW_busy when not had in 5 s). Ends with ready_flag set, or throws:
    // HW_aborted_by_user after a stop, HW_no_data after a device read that
    // brought nothing (memory overflow) or a broken record stream (the data
    // before it is kept), d3xx::exception when the device went away (the
    // records received before are in the store), HW_invalid_configration for
    // settings the device cannot take (before anything is sent).
    void do_capture(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                    const std::vector<std::uint64_t>& steps_b, const std::string& serial,
                    hw::trigger_mode_t trigger_mode);

    // Asks a run to stop at its next check; nothing without a run.
    void request_stop() { stop_request_.notify(); }

    // Nominal pre-trigger wait: the pre-trigger samples' time plus 100 ms.
    static std::uint64_t pretrigger_wait_ms(const config_t& config);
    // Read size while the device reports less than one fill unit.
    static std::uint32_t fallback_read_size(std::uint32_t sampling_hz);

    std::atomic<bool> cfg_done{false};
    std::atomic<bool> ready_flag{false};
    std::atomic<bool> trig_flag{false};
    std::atomic<bool> running{false};
    std::atomic<bool> overflow{false};

private:
    void wait_pretrigger(const config_t& config);
    void wait_trigger(const std::string& serial);
    void reset_sink(const config_t& config);
    // The streaming phase and the end of the run.
    void collect(const config_t& config, const std::string& serial, buffer_parser& parser);
    [[noreturn]] void stopped_by_user();

    d3xx::device& device_;
    sink_t& sink_;
    std::timed_mutex& device_lock_;
    hw::status& status_;
    vel::progress& progress_;
    const std::function<void(std::string)>& log_;
    rm5::link link_;
    config_loader loader_;
    vel::semaphore stop_request_{1, 0};
    std::int64_t consumed_ = 0;
    bool streaming_reported_ = false;
    device_status device_status_;
};

} // namespace rm5
