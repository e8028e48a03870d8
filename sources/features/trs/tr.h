#pragma once

#include <cstdint>

namespace trs {

// Levels a reader can see besides 0 and 1.
constexpr std::uint8_t level_merged = 2; // several transitions closer than the display resolution
constexpr std::uint8_t level_none = 3;   // no transition

// One transition as every reader sees it.
struct tr
{
    std::uint8_t level = level_none;
    std::int64_t sample = 0;
    bool first = false; // the cursor stands on the first slice of the store
    bool last = false;  // the cursor stands on the last transition
};

inline bool operator==(const tr& a, const tr& b)
{
    return a.level == b.level && a.sample == b.sample && a.first == b.first && a.last == b.last;
}
inline bool operator!=(const tr& a, const tr& b)
{
    return !(a == b);
}

} // namespace trs
