#pragma once

#include "hw/simulated/call_log.h"
#include "hw/simulated/fault_plan.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

// The way into a simulated backend: every call is logged with its arguments,
// then the fault plan may replace it by an injected code.
class call_gate
{
public:
    call_gate(std::string source, std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan)
        : source_(std::move(source)), log_(std::move(log)), plan_(std::move(plan))
    {}

    std::optional<int> enter(const std::string& function, const std::string& arguments = {}) const
    {
        log_->record(source_, function, arguments);
        return plan_->begin_call(function);
    }

    const std::string& source() const { return source_; }

private:
    std::string source_;
    std::shared_ptr<call_log> log_;
    std::shared_ptr<fault_plan> plan_;
};

// "0x1f" for call arguments.
std::string hex(std::uint64_t value);

// Waits on condition until ready() holds or the device time-out, scaled by
// the timing profile, has passed. The lock is held on return.
bool wait_device_timeout(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                         std::uint32_t timeout_ms, const std::function<bool()>& ready);

} // namespace sim
