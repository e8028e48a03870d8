#pragma once

#include "hw/vt7g/communication.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <vector>

namespace vt7g {

// Writes the programs of the trigger engines of a VT7G device word by word
// over the control link (command 5), one word in flight at a time.
class trigger_loader
{
public:
    explicit trigger_loader(communication& link);
    ~trigger_loader();
    trigger_loader(const trigger_loader&) = delete;
    trigger_loader& operator=(const trigger_loader&) = delete;

    // Writes the program of engine 0 (trigger A) or 1 (trigger B) of the
    // group at position group_index of the configuration's groups. A word
    // without a reply is sent once more; without a second reply the load
    // raises hw::exception 12 (the words before it stay written). A program
    // longer than the 16-bit byte addresses reach is refused with
    // hw::exception 5 before anything is sent.
    void load(std::uint8_t engine_index, std::uint8_t group_index, const std::vector<std::uint64_t>& program);

    static constexpr std::uint32_t reply_timeout_ms = 100;
    // Word addresses are byte addresses (index * 8) in 16 bits.
    static constexpr std::size_t max_program_words = 8192;

private:
    communication& link_;
    vel::semaphore reply_{1, 0};
};

} // namespace vt7g
