/*
 * Turns a byte stream into pattern words, 16 bytes per word: four little-endian 32-bit units, each
 * carrying one byte of the word. Only the first error is kept, and decoding continues past it, so
 * the words are still listed; a stream of partial words yields none.
 */
#include "hw/simulated/vt7g/vt7g_pattern_decoder.h"

namespace sim {

vt7g_pattern_program decode_vt7g_pattern(const std::vector<std::uint8_t>& stream)
{
    vt7g_pattern_program program;
    if (stream.size() % 16 != 0) {
        program.error = "stream of " + std::to_string(stream.size()) + " bytes is not whole words";
        return program;
    }
    for (std::size_t at = 0; at < stream.size(); at += 16) {
        std::uint32_t word = 0;
        const auto expected_index = static_cast<std::uint16_t>(at / 16);
        for (std::uint32_t byte = 0; byte < 4; ++byte) {
            const std::size_t unit_at = at + 4 * byte;
            const std::uint32_t unit =
                std::uint32_t{stream[unit_at]} | (std::uint32_t{stream[unit_at + 1]} << 8) |
                (std::uint32_t{stream[unit_at + 2]} << 16) | (std::uint32_t{stream[unit_at + 3]} << 24);
            if (program.error.empty()) {
                // Bits 14-15 hold the byte number, bits 8-13 must be zero and the top half is the
                // word index: 0x000180AB is byte 2 of word 1, with data 0xAB.
                if (((unit >> 14) & 3u) != byte || (unit & 0x3F00u) != 0)
                    program.error = "unit " + std::to_string(unit_at / 4) + " has a wrong byte number";
                else if ((unit >> 16) != expected_index)
                    program.error = "unit " + std::to_string(unit_at / 4) + " has a wrong word index";
            }
            word |= (unit & 0xFFu) << (8 * byte);
        }
        vt7g_pattern_word decoded;
        decoded.index = expected_index;
        // For example, 0x9000000A splits into cmd 2, tag 1 and value 10.
        decoded.cmd = static_cast<std::uint8_t>(word >> 30);
        decoded.tag = static_cast<std::uint8_t>((word >> 28) & 3u);
        decoded.value = word & 0x0FFFFFFFu;
        program.words.push_back(decoded);
    }
    return program;
}

} // namespace sim
