#pragma once

#include <QtGlobal>

#include <array>

// The dock's panel states of one workspace (which panels are expanded, the
// current tab of a family panel); the dock gives the flags their meaning,
// the workspace only keeps them.
struct ws_menu_state_t
{
    std::array<bool, 8> flags{{true, true, false, false, false, false, false, false}};
    qint32 index = 1;
    std::array<bool, 3> more_flags{};

    bool operator==(const ws_menu_state_t& other) const
    {
        return flags == other.flags && index == other.index && more_flags == other.more_flags;
    }
    bool operator!=(const ws_menu_state_t& other) const { return !(*this == other); }
};
