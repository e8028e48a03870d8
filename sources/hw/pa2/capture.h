#pragma once

#include "features/varnet/vnt_core.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/pa2/communication.h"
#include "hw/pa2/config_loader.h"
#include "hw/pa2/console.h"
#include "hw/pa2/data_retriever.h"
#include "hw/pa2/software_trigger.h"
#include "hw/status.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_progress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace pa2 {

using sink_t = hw::zelvaro_capture<record_t>;

// One capture run of a PA2 device: the sink is prepared, the configuration
// loaded with the device armed, then the collected stream is decoded into
// five samples per word, each sample passed through the software trigger and
// appended to the sink, until more than the post-trigger samples are in the
// sink from the trigger on (or the sink takes no more: without pre-trigger
// samples it stops at exactly that many), the user stops the run, the device
// reports an overrun or the device is gone. Every way out leaves the device disarmed
// when it can still be reached.
class capture
{
public:
    capture(communication& link, data_retriever& retriever, config_loader& loader, sink_t& sink,
            hw::status& status, vel::progress& progress, std::timed_mutex& device_lock, print_fn print);
    // Asks a run still going to stop.
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    // Before a run's thread starts: progress 0, status "Preparing", every
    // run flag and the stop request clear.
    void reset();
    // One run (see the class comment). Returns at the normal end; raises
    // hw::exception 7 when the device lock stays taken for
    // device_lock_wait, 5 for a configuration or trigger the run cannot
    // take, 8 when stopped, 12 when a load is not answered, 13 on an
    // overrun, libusb::exception when the device left the bus.
    void do_capture(config cfg, const vnt_core& trigger);
    // Honoured at the run's next check (a run about to begin ends before it
    // arms the device); kept until reset() when no run takes it.
    void request_stop() { stop_request_ = true; }

    bool cfg_done() const { return cfg_done_; }
    bool trig_flag() const { return trig_flag_; }
    bool ready_flag() const { return ready_flag_; }
    bool busy() const { return busy_; }

    // Whether a run whose sink holds consumed samples from the trigger on
    // has all it wants: more than the post-trigger samples.
    static bool has_enough(std::int64_t consumed, std::uint64_t post);
    // Progress in percent of the post-trigger samples, 0 to 100.
    static std::uint32_t percent(std::int64_t consumed, std::uint64_t post);

    static constexpr std::chrono::milliseconds device_lock_wait{5000};
    // How long the run waits for stream bytes before it checks its stop
    // request and the device again.
    static constexpr std::chrono::milliseconds stream_wait{10};

private:
    // Loads cfg with run 0 (the device stops).
    void disarm(config& cfg);
    [[noreturn]] void stop_run(config& cfg);
    [[noreturn]] void end_on_overrun(config& cfg);
    [[noreturn]] void end_on_lost_device(int code);

    std::atomic<bool> cfg_done_{false};
    std::atomic<bool> ready_flag_{false};
    std::atomic<bool> trig_flag_{false};
    std::atomic<bool> stop_request_{false};
    std::atomic<bool> busy_{false};

    communication& link_;
    data_retriever& retriever_;
    config_loader& loader_;
    sink_t& sink_;
    hw::status& status_;
    vel::progress& progress_;
    std::timed_mutex& device_lock_;
    const print_fn print_;
};

} // namespace pa2
