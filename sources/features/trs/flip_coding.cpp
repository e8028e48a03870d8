#include "features/trs/flip_coding.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRS_FLIP_SHUFFLES 1
#endif

namespace trs::flip_coding {

namespace {

// One by one: the pair of a flip is its code less the start's code, the
// bits between the slices' groups cleared, the continuation and level
// bits set; the level alternates from flip to flip.
std::uint8_t* put_one_by_one(std::uint8_t* out, const std::uint16_t* codes, std::uint64_t picked,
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

#ifdef TRS_FLIP_SHUFFLES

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

const pack_table& packs()
{
    static const pack_table table;
    return table;
}

__attribute__((target("ssse3,popcnt"))) std::uint8_t* put_shuffled(std::uint8_t* out, const std::uint16_t* codes,
                                                                  std::uint64_t picked, std::uint16_t start_code,
                                                                  std::uint8_t level)
{
    const pack_table& table = packs();
    const __m128i start = _mm_set1_epi16(static_cast<short>(start_code));
    const __m128i kept_bits = _mm_set1_epi16(static_cast<short>(0xfcfc));
    // The continuation bit in every pair, the level bits in every other
    // one: marks[p] for packed pairs whose first goes to level p.
    const __m128i marks[2] = {_mm_set_epi16(0x0203, 0x0001, 0x0203, 0x0001, 0x0203, 0x0001, 0x0203, 0x0001),
                              _mm_set_epi16(0x0001, 0x0203, 0x0001, 0x0203, 0x0001, 0x0203, 0x0001, 0x0203)};
    unsigned parity = level & 1u;
    for (unsigned group = 0; group < 8 && picked != 0; ++group, picked >>= 8) {
        const auto bits = static_cast<unsigned>(picked & 0xff);
        if (bits == 0)
            continue;
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 8 * group));
        __m128i pairs = _mm_and_si128(_mm_sub_epi16(eight, start), kept_bits);
        pairs = _mm_shuffle_epi8(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(table.shuffles[bits])));
        pairs = _mm_or_si128(pairs, marks[parity]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
        const auto count = static_cast<unsigned>(_mm_popcnt_u32(bits));
        out += 2 * count;
        parity ^= count & 1u;
    }
    return out;
}

bool detect_shuffles()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

#endif

std::atomic<bool>& shuffles_on()
{
    static std::atomic<bool> on{shuffles_available()};
    return on;
}

} // namespace

bool shuffles_available()
{
#ifdef TRS_FLIP_SHUFFLES
    static const bool available = detect_shuffles();
    return available;
#else
    return false;
#endif
}

void use_shuffles(bool on)
{
    shuffles_on().store(on && shuffles_available(), std::memory_order_relaxed);
}

bool using_shuffles()
{
    return shuffles_on().load(std::memory_order_relaxed);
}

std::uint8_t* put_coded_pairs(std::uint8_t* out, const std::uint8_t* end, const std::uint16_t* codes,
                              std::uint64_t picked, std::uint16_t start_code, std::uint8_t level)
{
#ifdef TRS_FLIP_SHUFFLES
    // Each group of eight is stored whole: the last may reach 14 bytes
    // beyond the pairs. A block's 64 pairs and that fit in most cases
    // without counting them.
    const std::ptrdiff_t room = end - out;
    if (using_shuffles() && (room >= 2 * 64 + 14 || room >= 2 * __builtin_popcountll(picked) + 14))
        return put_shuffled(out, codes, picked, start_code, level);
#else
    (void)end;
#endif
    return put_one_by_one(out, codes, picked, start_code, level);
}

} // namespace trs::flip_coding
