#pragma once

#include "hw/pe6/config.h"
#include "hw/pe6/device_status.h"
#include "hw/pe6/internal/config_loader.h"
#include "hw/pe6/internal/status_getter.h"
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

namespace hw {
class status;
}

namespace pe6 {

class buffer_parser;
class communication;

using record_t = hw::logic_trs<std::uint8_t, std::uint32_t>;
using sink_t = hw::zelvaro_capture<record_t>;

// One capture of the PE6 core: loads trigger engines and settings, starts
// sampling, waits out the pre-trigger time, arms, waits for the trigger,
// then opens the sample stream and parses the serial link's bytes into the
// sink until the post-trigger samples are in. The workspace follows it
// through cfg_done, trig_flag and ready_flag, the status and the progress.
class capture
{
public:
    capture(communication& link, sink_t& sink, std::timed_mutex& device_lock, hw::status& status,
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
    // HW_aborted_by_user after a stop; HW_no_data for a record stream out of
    // step (the records before it are kept); the link's error when the port
    // failed (the records received before are in the store);
    // HW_not_responding for an unanswered status request;
    // HW_invalid_configration for settings the device cannot take (before
    // anything is sent).
    void do_capture(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                    const std::vector<std::uint64_t>& steps_b, const std::string& serial,
                    hw::trigger_mode_t trigger_mode);

    void request_stop() { stop_request_.notify(); }

    // Nominal pre-trigger wait: the pre-trigger samples' time plus 100 ms.
    static std::int64_t pretrigger_wait_ms(const config_t& config);

    std::atomic<bool> cfg_done{false};
    std::atomic<bool> ready_flag{false};
    std::atomic<bool> trig_flag{false};
    std::atomic<bool> running{false};
    std::atomic<bool> underrun{false};

private:
    void clear_link(const char* message);
    void wait_pretrigger(const config_t& config);
    void wait_trigger(const std::string& serial);
    void reset_sink(const config_t& config);
    void collect(const config_t& config, const std::string& serial, buffer_parser& parser, bool force);
    // Ends a run whose stream broke or whose port went: what came is kept.
    [[noreturn]] void end_with_partial_data(bool link_alive);
    [[noreturn]] void stopped_by_user();

    communication& link_;
    sink_t& sink_;
    std::timed_mutex& device_lock_;
    hw::status& status_;
    vel::progress& progress_;
    const std::function<void(std::string)>& log_;
    config_loader loader_;
    status_getter status_getter_;
    vel::semaphore stop_request_{1, 0};
    std::int64_t consumed_ = 0;
    bool streaming_reported_ = false;
    device_status device_status_;
    std::vector<std::uint8_t> last_read_;
};

} // namespace pe6
