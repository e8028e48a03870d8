#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One device word of a VT7G pattern program as a capture core holds it.
struct vt7g_pattern_word
{
    std::uint16_t index = 0;
    std::uint8_t cmd = 0;
    std::uint8_t tag = 0;
    // Bits 0-27: hold count, hold-scale flag and levels, or a loop count.
    std::uint32_t value = 0;

    std::uint32_t hold() const { return value & 0x1FFu; }
    bool scaled() const { return ((value >> 9) & 1u) != 0; }
    // The core's 18 channel levels, bit 0 = its first channel.
    std::uint32_t levels() const { return (value >> 10) & 0x3FFFFu; }
    std::uint32_t loop_count() const { return value; }
};

// What a core made of the bytes the host wrote to its OUT pipe.
struct vt7g_pattern_program
{
    std::vector<vt7g_pattern_word> words;
    // Empty when the stream was sound; otherwise what was wrong first.
    std::string error;
};

// Decodes a pattern stream: 32-bit little-endian units, each one byte of a
// device word (bits 0-7) with the byte's number (bits 14-15) and the word's
// index (bits 16-31); four units per word, byte 0 first, indices counting
// up from 0.
vt7g_pattern_program decode_vt7g_pattern(const std::vector<std::uint8_t>& stream);

} // namespace sim
