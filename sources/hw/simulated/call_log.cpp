/*
 * Records simulated library calls and lets tests count them or wait for them. record appends under
 * mutex_ and then signals changed_, which wakes the wait methods to recount. The _locked helpers
 * do the counting for both the plain and the waiting methods.
 */
#include "hw/simulated/call_log.h"

#include <algorithm>

namespace sim {

void call_log::record(const std::string& source, const std::string& function, const std::string& arguments)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({source, function, arguments, std::chrono::steady_clock::now()});
    }
    // Signalled after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
}

void call_log::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::vector<call> call_log::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> call_log::texts(const std::string& function_prefix) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    for (const call& c : calls_) {
        // An empty prefix compares zero characters and so matches every call.
        if (c.function.compare(0, function_prefix.size(), function_prefix) == 0) {
            result.push_back(c.text());
        }
    }
    return result;
}

std::size_t call_log::count(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_locked(function);
}

// The caller must hold mutex_. The wait predicate runs with it held, and std::mutex must not be
// locked twice by one thread.
std::size_t call_log::count_locked(const std::string& function) const
{
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const call& c) { return c.function == function; }));
}

bool call_log::wait_for_count(const std::string& function, std::size_t n,
                              std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Calls logged before the wait count too, back to the last clear; false means the limit passed
    // first.
    return changed_.wait_for(lock, limit, [&] { return count_locked(function) >= n; });
}

std::size_t call_log::count_text(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_text_locked(text);
}

// Compares function and arguments but not the source, so equal calls from two backends are counted
// together. Needs mutex_ held.
std::size_t call_log::count_text_locked(const std::string& text) const
{
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const call& c) { return c.text() == text; }));
}

bool call_log::wait_for_text(const std::string& text, std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_text_locked(text) >= n; });
}

} // namespace sim
