/*
 * Counts calls by function name and matches each count against the planned steps. begin_call
 * collects what is due under the lock, runs it after unlocking and then returns the injected code.
 */
#include "hw/simulated/fault_plan.h"

namespace sim {

void fault_plan::fail_call(const std::string& function, std::size_t nth, int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored as an absolute number: after 4 calls, nth = 1 means call 5. An nth of 0 never
    // matches, as the count is raised before comparing.
    steps_[function].push_back({counts_[function] + nth, code, {}});
}

void fault_plan::on_call(const std::string& function, std::size_t nth, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    steps_[function].push_back({counts_[function] + nth, std::nullopt, std::move(action)});
}

void fault_plan::on_every_call(const std::string& function, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    watches_[function].push_back(std::move(action));
}

void fault_plan::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.clear();
    steps_.clear();
    watches_.clear();
}

std::optional<int> fault_plan::begin_call(const std::string& function)
{
    std::vector<std::function<void()>> actions;
    std::optional<int> code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t number = ++counts_[function];
        auto watched = watches_.find(function);
        if (watched != watches_.end()) {
            // Copied, so an action may change the plan while the list is being run.
            actions = watched->second;
        }
        auto found = steps_.find(function);
        if (found != steps_.end()) {
            for (step& s : found->second) {
                if (s.call_number != number) {
                    continue;
                }
                if (s.action) {
                    actions.push_back(std::move(s.action));
                }
                if (s.code) {
                    // When several codes are due at one call, the one added last wins.
                    code = s.code;
                }
            }
        }
    }
    for (auto& action : actions) {
        action();
    }
    return code;
}

} // namespace sim
