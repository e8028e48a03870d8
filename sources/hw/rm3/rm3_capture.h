#pragma once

#include "hw/rm3/rm3_config.h"
#include "hw/rm3/rm3_record_parser.h"
#include "hw/trigger_mode.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace d2xx {
class device;
}

namespace hw {
class status;
}

namespace vel {
class progress;
}

namespace rm3 {

using sink_t = hw::zelvaro_capture<record_t>;

// One capture run of an RM3: flush the FIFO, load the configuration frame,
// wait for the trigger, poll the two-byte records into the sink until the
// post-trigger samples are in, stop the device and drain the FIFO. The
// workspace waits in turn for cfg_done, trig_flag and ready_flag; an abort
// is noticed at the next poll.
class capture
{
public:
    capture(d2xx::device& link, sink_t& sink, std::timed_mutex& busy, hw::status& status,
            vel::progress& progress);
    // Releases a run still waiting for its trigger.
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // Before a run: progress 0, "Preparing", no pending abort, flags clear.
    void reset();
    // Runs one capture on the calling thread; every failure is an exception.
    // industrial_ports runs once the device is claimed, before anything
    // goes to the FIFO. A single run clears the sink before the device is
    // armed, normal mode only once the trigger has come.
    void do_capture(config cfg, const std::function<void()>& industrial_ports,
                    const std::vector<std::uint64_t>& steps_a, std::uint32_t clock_a,
                    const std::vector<std::uint64_t>& steps_b, std::uint32_t clock_b,
                    const std::string& serial, hw::trigger_mode_t trigger_mode);
    // Idle, progress 0, stop bytes 0xE4 and, a moment later, 0xF3.
    void stop();
    // The workspace's stop request.
    void abort() { abort_.notify(); }

    bool running() const { return running_.load(); }
    bool cfg_done() const { return cfg_done_.load(); }
    bool trig_flag() const { return trig_flag_.load(); }
    bool ready_flag() const { return ready_flag_.load(); }
    double period() const { return period_s_; }

private:
    void run(const config& cfg, const std::vector<std::uint8_t>& configuration,
             const std::function<void()>& industrial_ports, const std::string& serial,
             hw::trigger_mode_t trigger_mode);
    void reset_sink(const config& cfg);
    void stop_if_aborted(std::uint32_t wait_ms);
    void wait_for_trigger();
    void receive(const config& cfg);
    void finish();

    d2xx::device& link_;
    sink_t& sink_;
    std::timed_mutex& busy_;
    hw::status& status_;
    vel::progress& progress_;
    vel::semaphore abort_{1, 0};
    const double period_s_ = sample_period_s;
    std::atomic<bool> running_{false};
    std::atomic<bool> cfg_done_{false};
    std::atomic<bool> trig_flag_{false};
    std::atomic<bool> ready_flag_{false};
};

} // namespace rm3
