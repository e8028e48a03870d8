#pragma once

#include "features/varnet/vnt_step.h"

#include <vector>

namespace test_trigger {

// A rising edge on channel 1, then one on channel 2 within window_s.
inline std::vector<vnt::step_t> edges_within(double window_s)
{
    vnt::step_t first;
    first.conditions.at(0) = vnt::cond::rising;
    vnt::step_t within;
    within.is_delay = true;
    within.no_max = false;
    within.t_max = window_s;
    vnt::step_t second;
    second.conditions.at(1) = vnt::cond::rising;
    return {first, within, second};
}

} // namespace test_trigger
