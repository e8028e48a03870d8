#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hw {

// Up to 64 records of a capture stream turned around: bit i of levels[c] is
// the level of channel c in record i. A channel's changes over the block are
// then one XOR of that word with itself shifted by one record, instead of a
// test of every channel in every record.
struct channel_block
{
    static constexpr std::size_t records = 64;

    // Fills levels[first] to levels[end - 1] from the words of the first
    // `count` records (at most 64), words[i] holding record i's levels;
    // bits from `count` on are 0. Other channels of the same eight may be
    // filled too.
    template <typename W>
    void load(const W* words, std::size_t count, std::size_t first, std::size_t end)
    {
#if defined(__SSE2__)
        // Each eight channels' byte of every record laid out in a row; the
        // top bit of sixteen bytes at once is one channel over sixteen
        // records, and adding a row to itself brings the next bit up.
        const std::size_t first_lane = first / 8;
        const std::size_t end_lane = (end + 7) / 8;
        alignas(16) std::uint8_t rows[sizeof(W)][records];
        fill_rows(rows, words, count, first_lane, end_lane);
        for (std::size_t lane = first_lane; lane < end_lane; ++lane) {
            std::uint64_t lane_levels[8] = {};
            for (std::size_t part = 0; part < records / 16; ++part) {
                __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[lane] + part * 16));
                for (std::size_t bit = 8; bit-- > 0;) {
                    lane_levels[bit] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(row)))
                                        << (part * 16);
                    row = _mm_add_epi8(row, row);
                }
            }
            std::copy_n(lane_levels, 8, levels + lane * 8);
        }
#else
        std::uint64_t wide[records];
        for (std::size_t i = 0; i < count; ++i)
            wide[i] = static_cast<std::uint64_t>(words[i]);
        std::fill(wide + count, wide + records, std::uint64_t{0});
        std::fill(levels + first, levels + end, std::uint64_t{0});
        // Eight channels by eight records at a time: one byte of eight
        // words gathered into a square of bits and turned about its diagonal.
        for (std::size_t lane = first / 8; lane * 8 < end; ++lane) {
            const std::size_t lane_first = std::max(first, lane * 8);
            const std::size_t lane_end = std::min(end, lane * 8 + 8);
            for (std::size_t group = 0; group * 8 < count; ++group) {
                std::uint64_t square = 0;
                for (std::size_t j = 0; j < 8; ++j)
                    square |= ((wide[group * 8 + j] >> (lane * 8)) & 0xff) << (j * 8);
                square = transposed(square);
                for (std::size_t c = lane_first; c < lane_end; ++c)
                    levels[c] |= ((square >> ((c - lane * 8) * 8)) & 0xff) << (group * 8);
            }
        }
#endif
    }

    // Bit 8r + c goes to bit 8c + r.
    static std::uint64_t transposed(std::uint64_t x)
    {
        std::uint64_t t = (x ^ (x >> 7)) & 0x00aa00aa00aa00aaULL;
        x ^= t ^ (t << 7);
        t = (x ^ (x >> 14)) & 0x0000cccc0000ccccULL;
        x ^= t ^ (t << 14);
        t = (x ^ (x >> 28)) & 0x00000000f0f0f0f0ULL;
        x ^= t ^ (t << 28);
        return x;
    }

    std::uint64_t levels[64];

private:
#if defined(__SSE2__)
    // Row `lane` gets byte `lane` of every word, zeros after `count`.
    template <typename W>
    static void fill_rows(std::uint8_t (*rows)[records], const W* words, std::size_t count, std::size_t first_lane,
                          std::size_t end_lane)
    {
        if constexpr (sizeof(W) == 2) {
            if (count == records && first_lane == 0 && end_lane == 2) {
                // Sixteen words at a time split into their low and high bytes.
                const __m128i low_byte = _mm_set1_epi16(0xff);
                for (std::size_t i = 0; i < records; i += 16) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 8));
                    _mm_store_si128(reinterpret_cast<__m128i*>(rows[0] + i),
                                    _mm_packus_epi16(_mm_and_si128(a, low_byte), _mm_and_si128(b, low_byte)));
                    _mm_store_si128(reinterpret_cast<__m128i*>(rows[1] + i),
                                    _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
                }
                return;
            }
        }
        for (std::size_t lane = first_lane; lane < end_lane; ++lane) {
            for (std::size_t i = 0; i < count; ++i)
                rows[lane][i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(words[i]) >> (lane * 8));
            std::fill(rows[lane] + count, rows[lane] + records, std::uint8_t{0});
        }
    }
#endif
};

} // namespace hw
