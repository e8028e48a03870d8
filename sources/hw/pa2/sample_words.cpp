/*
 * Unpacks a stream word by shifting its four-bit states out, highest first.
 */
#include "hw/pa2/sample_words.h"

namespace pa2 {

std::array<sample_t, 5> decode_word(std::uint32_t word)
{
    const auto repeat = static_cast<std::uint8_t>(word & 0xF);
    std::array<sample_t, 5> samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const unsigned shift = 20 - 4 * static_cast<unsigned>(i);
        samples[i].state = static_cast<std::uint8_t>((word >> shift) & 0xF);
        samples[i].delay = 1;
    }
    // A repeat of 3 gives 16; the largest, 15, gives 76 and still fits the byte.
    samples[0].delay = static_cast<std::uint8_t>(5 * repeat + 1);
    return samples;
}

} // namespace pa2
