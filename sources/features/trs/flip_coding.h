#pragma once

#include <cstddef>
#include <cstdint>

namespace trs::flip_coding {

// How the slice pairs of picked flips are packed: one by one, or eight
// samples at a time with byte shuffles. Both write the same bytes; the
// shuffled way writes over a few bytes beyond the pairs (not used), so it
// asks for that much more room.
enum class way { one_by_one, eight_at_a_time };

// Whether an offset from a chunk's start takes exactly two slices (64 to
// 4095): the offsets the pair coding writes.
inline bool takes_two_slices(std::uint64_t offset)
{
    return offset - 64 <= 64 * 64 - 1 - 64;
}

// Whether this processor has the way (one_by_one it always has).
bool available(way packing);
// The way put_coded_pairs and put_coded_blocks take: the fastest available
// unless a test asks for another (an unavailable one falls back to
// one_by_one), so that tests cover every way on any processor.
void use(way packing);
way in_use();

// Writes the slice pairs of the flips picked in a block of 64 samples from
// their codes (see flip_samples), as store::add_flip_masks does for offsets
// of 64 to 4095, the first to `level`; `codes` holds all 64 codes of the
// block. Takes the packing way in use when `end` leaves its slack beyond
// the pairs, else one by one. Answers the end of the pairs.
std::uint8_t* put_coded_pairs(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                              std::uint64_t picked, std::uint16_t start_code, std::uint8_t level);

// As put_coded_pairs for offsets under 64, which take one slice each.
std::uint8_t* put_coded_singles(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                                std::uint64_t picked, std::uint16_t start_code, std::uint8_t level);

// Where put_coded_blocks stopped: the end of the pairs, the blocks written
// whole, the level the next flip goes to, and the sample of the last flip
// written (unchanged when none was).
struct blocks_written
{
    std::uint8_t* out;
    std::size_t blocks;
    std::uint8_t level;
    std::uint64_t last_sample;
};

// The pairs of whole blocks of flips, block b picked by masks[b] among
// samples[64 b] to samples[64 b + 63] (codes alike), offsets from `start`,
// the first flip to `level`. The samples must be ascending. Writes block
// after block while every flip of the block takes two slices (its offset
// from 64 to 4095) and its pairs with the way's slack fit before `end`;
// stops before the first block that does not, which the caller writes the
// careful way. One check per block instead of per flip: the writer of a
// busy capture meets this path for nearly every block.
blocks_written put_coded_blocks(std::uint8_t* out, const std::uint8_t* end, const std::uint64_t* masks,
                                std::size_t count, const std::uint64_t* samples, const std::uint16_t* codes,
                                std::uint64_t start, std::uint8_t level, std::uint64_t last_sample);

} // namespace trs::flip_coding
