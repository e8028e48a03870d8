/*
 * Keeps one process-wide timing profile behind a mutex; readers get a copy, so their values stay
 * consistent while another thread replaces the whole profile.
 */
#include "hw/timing_profile.h"

#include <mutex>

namespace hw {

namespace {

struct profile_state
{
    std::mutex mutex;
    timing_profile profile;
};

profile_state& state()
{
    static profile_state current;
    return current;
}

} // namespace

timing_profile timing()
{
    profile_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.profile;
}

void set_timing(const timing_profile& profile)
{
    profile_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.profile = profile;
}

} // namespace hw
