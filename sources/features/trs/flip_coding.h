#pragma once

#include <cstdint>

namespace trs::flip_coding {

// Writes the slice pairs of the flips picked in a block of 64 samples from
// their codes (see flip_samples), as store::add_flip_masks does for offsets
// of 64 to 4095, the first to `level`; `codes` holds all 64 codes of the
// block. Eight samples at a time with byte shuffles where the processor has
// them and `end` leaves 14 bytes beyond the pairs (written over, not used),
// else one by one. Answers the end of the pairs.
std::uint8_t* put_coded_pairs(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                              std::uint64_t picked, std::uint16_t start_code, std::uint8_t level);

// Whether put_coded_pairs takes the shuffled way on this processor.
bool shuffles_available();
// Turns the shuffled way off (or back on where available), so that tests
// cover the one-by-one way on any processor.
void use_shuffles(bool on);
bool using_shuffles();

} // namespace trs::flip_coding
