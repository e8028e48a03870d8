#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace oci {

enum class command : std::uint8_t {
    puthold = 0,  // hold the levels for a number of samples
    loop_end = 1, // play the block since the marked word loop_count times
    end = 2,      // end of the program
    pause = 3,
};

// Bit i is the level of channel i.
using levels_t = std::array<std::uint32_t, 4>;

// No loop starts at this word.
constexpr std::uint8_t no_loop = 3;

// One program word, handed to the device family as it is.
struct word
{
    command cmd = command::puthold;
    // puthold: samples, or units of 2^hold bits samples when scaled.
    std::int64_t hold = 0;
    std::uint8_t scaled = 0;
    levels_t levels = {};
    // 0 to 2: a loop of that nesting level starts here.
    std::uint8_t loop_level = no_loop;
    // loop_end: plays of the block; 0 = without end.
    std::uint64_t loop_count = 0;
};

static_assert(sizeof(word) == 48, "the device family takes 48-byte words");

// A loop-end, end or pause word: no hold, no levels, no loop start.
word control_word(command cmd, std::uint64_t loop_count = 0);

levels_t levels_of(const std::bitset<128>& bits);

bool operator==(const word& a, const word& b);
inline bool operator!=(const word& a, const word& b)
{
    return !(a == b);
}

} // namespace oci
