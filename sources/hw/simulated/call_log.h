#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// The D2XX and D3XX simulations hand out handles that are plain numbers.
inline std::uintptr_t handle_id(const void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

// How a call log shows such a handle: "h3".
inline std::string handle_text(const void* handle)
{
    return "h" + std::to_string(handle_id(handle));
}

// One library call that reached a simulated backend.
struct call
{
    std::string source;    // "d2xx", "d3xx-wu", "d3xx-plain", "libusb"
    std::string function;  // the library's name of the call, "FT_SetBitMode"
    std::string arguments; // "0xff, 0x40"
    std::chrono::steady_clock::time_point at;

    std::string text() const { return function + "(" + arguments + ")"; }
};

// Every call in arrival order, from any thread.
class call_log
{
public:
    void record(const std::string& source, const std::string& function, const std::string& arguments);
    void clear();

    std::vector<call> calls() const;
    // "FT_SetBitMode(0xff, 0x40)" for every call, or only those of functions
    // whose name begins with function_prefix.
    std::vector<std::string> texts(const std::string& function_prefix = {}) const;
    std::size_t count(const std::string& function) const;

    // Waits until function was called at least n times in all.
    bool wait_for_count(const std::string& function, std::size_t n, std::chrono::milliseconds limit) const;
    // The same for calls whose text() equals text.
    std::size_t count_text(const std::string& text) const;
    bool wait_for_text(const std::string& text, std::size_t n, std::chrono::milliseconds limit) const;

private:
    std::size_t count_locked(const std::string& function) const;
    std::size_t count_text_locked(const std::string& text) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<call> calls_;
};

} // namespace sim
