#pragma once

#include "hw/timing_profile.h"

#include <functional>

namespace test_support {

// Changes the hardware layer's timing profile for its lifetime, then puts
// back the one it found.
class timing_override
{
public:
    explicit timing_override(const std::function<void(hw::timing_profile&)>& change) : saved_(hw::timing())
    {
        hw::timing_profile changed = saved_;
        change(changed);
        hw::set_timing(changed);
    }
    ~timing_override() { hw::set_timing(saved_); }

    timing_override(const timing_override&) = delete;
    timing_override& operator=(const timing_override&) = delete;

private:
    const hw::timing_profile saved_;
};

} // namespace test_support
