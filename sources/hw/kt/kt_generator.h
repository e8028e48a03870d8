#pragma once

#include "hw/kt/kt_common.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kt {

// The pattern bytes of samples [first, first + count) of a pattern (one byte
// per sample, bit n = channel n + 1): each group of four samples s0 s1 s2 s3
// goes as (s2 << 4 | s3), (s0 << 4 | s1), the memory word s0 s1 s2 s3 from
// its top nibble down. count must be a multiple of 4 within the pattern.
std::vector<std::uint8_t> pack_pattern(const std::vector<std::uint8_t>& pattern, std::size_t first,
                                       std::size_t count);

// The 100 ms steps a single playback waits: gen_depth samples at clk, rounded up.
std::uint64_t play_once_steps(const kt::config& c);

// The pattern-generator part of a KT core: uploads a pattern into the
// device's pattern area and plays it in a loop or once.
class generator : public common
{
public:
    using common::common;

    // Progress 0, "Preparing", no abort pending, done_flag clear.
    void reset();
    // Writes the pattern (one byte per sample, gen_depth samples) into the
    // device; nothing for an empty pattern. A pattern whose length is not
    // gen_depth or not a multiple of 4, or a configuration the device cannot
    // take: HW_invalid_configration before anything is sent.
    void upload(kt::config& c, const std::vector<std::uint8_t>& pattern, const std::string& serial);
    // Plays the uploaded pattern; the mode must be gen or gen_once
    // (otherwise HW_invalid_configration before anything is sent). A looping
    // run ends normally at the workspace's abort; an abort of a single
    // playback ends it with HW_aborted_by_user.
    void run(const kt::config& c, const std::string& serial);

    std::atomic<bool> done_flag{false};
    // Largest number of pattern bytes in one write.
    std::uint64_t chunk_size = 32000;
};

} // namespace kt
