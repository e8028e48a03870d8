/*
 * Samples the transitions store into one byte per sample, stepping the channel samplers side by
 * side so that each pass of the outer loop yields one finished byte.
 */
#include "hw/kt/kt_pattern.h"

#include "features/trs/manager.h"
#include "hw/exception.h"

namespace kt {

std::vector<std::uint8_t> build_pattern(const trs::manager& transitions, std::uint64_t gen_depth)
{
    if (gen_depth % 4 != 0)
        throw hw::exception(hw::HW_invalid_configration);
    std::vector<trs::bit_sampler> samplers = transitions.get_bit_samplers();
    // A pattern byte has room for eight channels; the device uses four.
    if (samplers.size() > 8)
        samplers.erase(samplers.begin() + 8, samplers.end());
    for (trs::bit_sampler& sampler : samplers)
        sampler.init(0, 1);
    std::vector<std::uint8_t> pattern;
    pattern.reserve(gen_depth);
    for (std::uint64_t s = 0; s < gen_depth; ++s) {
        std::uint8_t byte = 0;
        // With channels 0 and 2 high the byte is 0x05; a channel without a sampler stays 0.
        for (std::size_t c = 0; c < samplers.size(); ++c)
            byte = static_cast<std::uint8_t>(byte | ((samplers[c].next() & 1u) << c));
        pattern.push_back(byte);
    }
    return pattern;
}

} // namespace kt
