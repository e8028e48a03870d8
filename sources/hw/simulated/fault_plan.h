#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What should happen at a given call of a library function: an injected
// failure code instead of the call, or an action (a device plugged in or
// pulled out) just before the call runs. Calls are counted per function name
// from the moment the plan was made or cleared.
class fault_plan
{
public:
    // The nth call from now (1 = the next one) of function fails with code.
    void fail_call(const std::string& function, std::size_t nth, int code);
    // The nth call from now of function runs action first.
    void on_call(const std::string& function, std::size_t nth, std::function<void()> action);
    // Every call of function from now on runs action first, in the calling
    // thread (a watch on what holds at the moment of the call).
    void on_every_call(const std::string& function, std::function<void()> action);
    void clear();

    // For the backends, at the start of every call: runs a due action (with
    // no lock held) and gives the injected code, if any.
    std::optional<int> begin_call(const std::string& function);

private:
    struct step
    {
        std::size_t call_number = 0;
        std::optional<int> code;
        std::function<void()> action;
    };

    std::mutex mutex_;
    std::map<std::string, std::size_t> counts_;
    std::map<std::string, std::vector<step>> steps_;
    std::map<std::string, std::vector<std::function<void()>>> watches_;
};

} // namespace sim
