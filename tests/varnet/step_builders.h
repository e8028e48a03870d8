#pragma once

#include "features/varnet/vnt_step.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

// A step whose listed channels carry the given condition codes.
inline vnt::step_t step_with(std::initializer_list<std::pair<int, std::uint8_t>> conditions)
{
    vnt::step_t step;
    for (const auto& [channel, code] : conditions) {
        step.conditions.at(channel) = code;
    }
    return step;
}
