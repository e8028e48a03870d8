#pragma once

#include "hw/simulated/call_log.h"
#include "hw/simulated/d2xx_sim_backend.h"
#include "hw/simulated/d3xx_sim_backend.h"
#include "hw/simulated/fault_plan.h"
#include "hw/simulated/usb_sim_backend.h"
#include "hw/timing_profile.h"

#include <memory>

namespace sim {

// Timings for tests: scans every few milliseconds, device time-outs at once,
// the family cores' fixed pauses and start-up windows in milliseconds (their
// pass counts unchanged); waits for a device's reply keep their length.
hw::timing_profile fast_timing();
// The RM3 part of it.
hw::rm3_timing fast_rm3_timing();

// Puts the three simulated backends behind the program's driver interfaces
// for its lifetime, with one call log and one fault plan shared by all, and
// a timing profile; the destructor restores the real libraries and the
// previous profile. One at a time per process.
class environment
{
public:
    explicit environment(const hw::timing_profile& timing = fast_timing());
    ~environment();
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;

    call_log& log() { return *log_; }
    fault_plan& faults() { return *plan_; }
    d2xx_backend& d2xx() { return *d2xx_; }
    d3xx_backend& d3xx() { return *d3xx_; }
    usb_backend& usb() { return *usb_; }

private:
    hw::timing_profile previous_timing_;
    std::shared_ptr<call_log> log_;
    std::shared_ptr<fault_plan> plan_;
    std::shared_ptr<d2xx_backend> d2xx_;
    std::shared_ptr<d3xx_backend> d3xx_;
    std::shared_ptr<usb_backend> usb_;
};

} // namespace sim
