#include "features/trs/flip_coding.h"

#include "features/trs/flip_samples.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRS_FLIP_SIMD 1
#endif

namespace trs::flip_coding {

namespace {

// One by one: the pair of a flip is its code less the start's code, the
// bits between the slices' groups cleared, the continuation and level
// bits set; the level alternates from flip to flip.
struct one_by_one_way
{
    static constexpr std::ptrdiff_t slack = 0;

    static std::uint8_t* put(std::uint8_t* out, const std::uint16_t* codes, std::uint64_t picked,
                             std::uint16_t start_code, std::uint8_t level)
    {
        std::uint32_t marks = 1 | (level != 0 ? 0x0202u : 0u);
        do {
            const auto index = static_cast<unsigned>(__builtin_ctzll(picked));
            const std::uint32_t pair = ((std::uint32_t{codes[index]} - start_code) & 0xfcfcu) | marks;
            picked &= picked - 1;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Both slices in one store: the first is the low byte.
            const auto both = static_cast<std::uint16_t>(pair);
            std::memcpy(out, &both, sizeof both);
#else
            out[0] = static_cast<std::uint8_t>(pair);
            out[1] = static_cast<std::uint8_t>(pair >> 8);
#endif
            out += 2;
            marks ^= 0x0202u;
        } while (picked != 0);
        return out;
    }

    // The one slice of each flip, its offset under 64: the low byte of the
    // pair, without the continuation bit.
    static constexpr std::ptrdiff_t singles_slack = 0;

    static std::uint8_t* put_singles(std::uint8_t* out, const std::uint16_t* codes, std::uint64_t picked,
                                     std::uint16_t start_code, std::uint8_t level)
    {
        std::uint32_t mark = level != 0 ? 2u : 0u;
        do {
            const auto index = static_cast<unsigned>(__builtin_ctzll(picked));
            *out++ = static_cast<std::uint8_t>(((std::uint32_t{codes[index]} - start_code) & 0xfcu) | mark);
            picked &= picked - 1;
            mark ^= 2u;
        } while (picked != 0);
        return out;
    }
};

#ifdef TRS_FLIP_SIMD

// For each choice of eight samples, the shuffle that packs their 16-bit
// lanes to the front, in order; the lanes left over are cleared.
struct pack_table
{
    alignas(16) std::uint8_t shuffles[256][16];

    pack_table()
    {
        for (unsigned bits = 0; bits < 256; ++bits) {
            unsigned lane = 0;
            for (unsigned i = 0; i < 8; ++i) {
                if ((bits >> i) & 1) {
                    shuffles[bits][2 * lane] = static_cast<std::uint8_t>(2 * i);
                    shuffles[bits][2 * lane + 1] = static_cast<std::uint8_t>(2 * i + 1);
                    ++lane;
                }
            }
            for (; lane < 8; ++lane) {
                shuffles[bits][2 * lane] = 0x80;
                shuffles[bits][2 * lane + 1] = 0x80;
            }
        }
    }
};

const pack_table packs;

// Eight at a time: the codes of eight samples less the start's, packed by
// a shuffle from the table, the marks laid over them. Every group is
// stored whole, picked or not, without a branch: the last may reach 16
// bytes beyond the pairs.
struct eight_at_a_time_way
{
    static constexpr std::ptrdiff_t slack = 16;

    __attribute__((target("ssse3,popcnt"))) static std::uint8_t* put(std::uint8_t* out, const std::uint16_t* codes,
                                                                     std::uint64_t picked, std::uint16_t start_code,
                                                                     std::uint8_t level)
    {
        // The level bits each pair takes from the one before: none after
        // an even count of pairs, both slices' after an odd one.
        alignas(16) static const std::uint16_t level_flips[2][8] = {
            {0, 0, 0, 0, 0, 0, 0, 0},
            {0x0202, 0x0202, 0x0202, 0x0202, 0x0202, 0x0202, 0x0202, 0x0202}};
        const __m128i start = _mm_set1_epi16(static_cast<short>(start_code));
        const __m128i kept_bits = _mm_set1_epi16(static_cast<short>(0xfcfc));
        // The continuation bit in every pair, the level bits in every other
        // one, starting at the level of the group's first pair.
        __m128i marks = _mm_xor_si128(_mm_set1_epi32(0x02030001),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(level_flips[level & 1])));
#pragma GCC unroll 8
        for (unsigned group = 0; group < 8; ++group) {
            const auto bits = static_cast<unsigned>((picked >> (8 * group)) & 0xff);
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 8 * group));
            __m128i pairs = _mm_and_si128(_mm_sub_epi16(eight, start), kept_bits);
            pairs = _mm_shuffle_epi8(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(packs.shuffles[bits])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(pairs, marks));
            const auto count = static_cast<unsigned>(_mm_popcnt_u32(bits));
            out += 2 * count;
            marks = _mm_xor_si128(marks, _mm_load_si128(reinterpret_cast<const __m128i*>(level_flips[count & 1])));
        }
        return out;
    }

    // The same for one slice each, the packed lanes narrowed to bytes: the
    // last group may reach 8 bytes beyond the slices.
    static constexpr std::ptrdiff_t singles_slack = 8;

    __attribute__((target("ssse3,popcnt"))) static std::uint8_t* put_singles(std::uint8_t* out,
                                                                             const std::uint16_t* codes,
                                                                             std::uint64_t picked,
                                                                             std::uint16_t start_code,
                                                                             std::uint8_t level)
    {
        alignas(16) static const std::uint16_t level_flips[2][8] = {
            {0, 0, 0, 0, 0, 0, 0, 0}, {0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002, 0x0002}};
        const __m128i start = _mm_set1_epi16(static_cast<short>(start_code));
        const __m128i kept_bits = _mm_set1_epi16(0x00fc);
        __m128i marks = _mm_xor_si128(_mm_set1_epi32(0x00020000),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(level_flips[level & 1])));
        for (unsigned group = 0; group < 8 && picked != 0; ++group, picked >>= 8) {
            const auto bits = static_cast<unsigned>(picked & 0xff);
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 8 * group));
            __m128i slices = _mm_and_si128(_mm_sub_epi16(eight, start), kept_bits);
            slices = _mm_shuffle_epi8(slices, _mm_load_si128(reinterpret_cast<const __m128i*>(packs.shuffles[bits])));
            slices = _mm_or_si128(slices, marks);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(slices, slices));
            const auto count = static_cast<unsigned>(_mm_popcnt_u32(bits));
            out += count;
            marks = _mm_xor_si128(marks, _mm_load_si128(reinterpret_cast<const __m128i*>(level_flips[count & 1])));
        }
        return out;
    }
};

bool detect(way packing)
{
    __builtin_cpu_init();
    switch (packing) {
    case way::one_by_one:
        return true;
    case way::eight_at_a_time:
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    }
    return false;
}

#endif

way fastest_available()
{
    return available(way::eight_at_a_time) ? way::eight_at_a_time : way::one_by_one;
}

std::atomic<way>& way_in_use()
{
    static std::atomic<way> packing{fastest_available()};
    return packing;
}

// Block after block while each fits the pair coding and the room; one
// test of the width and the room per block. Inlined into a function of the
// way's processor features, so that Way::put is inlined there too.
template <typename Way>
__attribute__((always_inline)) inline blocks_written put_blocks(std::uint8_t* out, const std::uint8_t* end,
                                                                const std::uint64_t* masks, std::size_t count,
                                                                const std::uint64_t* samples,
                                                                const std::uint16_t* codes, std::uint64_t start,
                                                                std::uint8_t level, std::uint64_t last_sample)
{
    const std::uint16_t start_code = flip_samples::code_of(start);
    bool first = true;
    std::size_t b = 0;
    for (; b < count; ++b) {
        const std::uint64_t mask = masks[b];
        if (mask == 0)
            continue;
        const std::uint64_t* const block = samples + 64 * b;
        // Ascending: the first flip is the lowest of every block from here.
        if (first && !takes_two_slices(block[__builtin_ctzll(mask)] - start))
            break;
        first = false;
        const std::uint64_t widest_sample = block[63 - __builtin_clzll(mask)];
        const auto flips = static_cast<std::ptrdiff_t>(__builtin_popcountll(mask));
        if (!takes_two_slices(widest_sample - start) || end - out < 2 * flips + Way::slack)
            break;
        out = Way::put(out, codes + 64 * b, mask, start_code, level);
        level ^= static_cast<std::uint8_t>(flips & 1);
        last_sample = widest_sample;
    }
    return {out, b, level, last_sample};
}

#ifdef TRS_FLIP_SIMD
__attribute__((target("ssse3,popcnt"))) blocks_written put_blocks_eight(std::uint8_t* out, const std::uint8_t* end,
                                                                        const std::uint64_t* masks, std::size_t count,
                                                                        const std::uint64_t* samples,
                                                                        const std::uint16_t* codes, std::uint64_t start,
                                                                        std::uint8_t level, std::uint64_t last_sample)
{
    return put_blocks<eight_at_a_time_way>(out, end, masks, count, samples, codes, start, level, last_sample);
}

#endif

} // namespace

bool available(way packing)
{
#ifdef TRS_FLIP_SIMD
    static const std::array<bool, 2> has{detect(way::one_by_one), detect(way::eight_at_a_time)};
    return has[static_cast<std::size_t>(packing)];
#else
    return packing == way::one_by_one;
#endif
}

void use(way packing)
{
    way_in_use().store(available(packing) ? packing : way::one_by_one, std::memory_order_relaxed);
}

way in_use()
{
    return way_in_use().load(std::memory_order_relaxed);
}

std::uint8_t* put_coded_pairs(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                              std::uint64_t picked, std::uint16_t start_code, std::uint8_t level)
{
#ifdef TRS_FLIP_SIMD
    // A block's 64 pairs and the slack fit in most cases without counting them.
    const std::ptrdiff_t room = end - out;
    const auto fits = [&](std::ptrdiff_t slack) {
        return room >= 2 * 64 + slack || room >= 2 * __builtin_popcountll(picked) + slack;
    };
    switch (in_use()) {
    case way::eight_at_a_time:
        if (fits(eight_at_a_time_way::slack))
            return eight_at_a_time_way::put(out, codes, picked, start_code, level);
        break;
    case way::one_by_one:
        break;
    }
#else
    (void)end;
#endif
    return one_by_one_way::put(out, codes, picked, start_code, level);
}

std::uint8_t* put_coded_singles(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                                std::uint64_t picked, std::uint16_t start_code, std::uint8_t level)
{
#ifdef TRS_FLIP_SIMD
    if (in_use() == way::eight_at_a_time &&
        end - out >= __builtin_popcountll(picked) + eight_at_a_time_way::singles_slack)
        return eight_at_a_time_way::put_singles(out, codes, picked, start_code, level);
#else
    (void)end;
#endif
    return one_by_one_way::put_singles(out, codes, picked, start_code, level);
}

blocks_written put_coded_blocks(std::uint8_t* out, const std::uint8_t* end, const std::uint64_t* masks,
                                std::size_t count, const std::uint64_t* samples, const std::uint16_t* codes,
                                std::uint64_t start, std::uint8_t level, std::uint64_t last_sample)
{
#ifdef TRS_FLIP_SIMD
    switch (in_use()) {
    case way::eight_at_a_time:
        return put_blocks_eight(out, end, masks, count, samples, codes, start, level, last_sample);
    case way::one_by_one:
        break;
    }
#endif
    return put_blocks<one_by_one_way>(out, end, masks, count, samples, codes, start, level, last_sample);
}

} // namespace trs::flip_coding
