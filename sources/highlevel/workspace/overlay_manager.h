#pragma once

// The signal overlay editor of a workspace. Here only what the device part
// builds: the channels it will edit and their store.

#include <cstdint>

namespace trs {
class manager;
}

class Overlay_manager
{
public:
    Overlay_manager(std::uint64_t channels_count, trs::manager& transitions)
        : channels_count_(channels_count), transitions_(transitions)
    {}
    Overlay_manager(const Overlay_manager&) = delete;
    Overlay_manager& operator=(const Overlay_manager&) = delete;

    std::uint64_t channels_count() const { return channels_count_; }
    trs::manager& transitions() { return transitions_; }

private:
    std::uint64_t channels_count_;
    trs::manager& transitions_;
};
