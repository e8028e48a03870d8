#include "features/trs/store.h"

#include "features/trs/flip_coding.h"
#include "features/trs/store_slices.h"

#include <algorithm>

namespace trs {

using slice_coding::put_slices;
using slice_coding::slices_of;

namespace {

// Writes the flips of `picked` (bits of a block of samples) with offsets
// from `start`, levels alternating from `level`, all of one known width or
// narrower: the room for them is checked by the caller. Answers the end of
// what was written, or null when a sample lay outside [start + lowest,
// start + widest]: the block was not in order and must be written the
// careful way. Each form writes a fixed number of bytes per flip, whatever
// the sample, so that a bad one never writes beyond the room.
std::uint8_t* put_picked(std::uint8_t* out, const std::uint64_t* block, std::uint64_t picked, std::uint64_t start,
                         std::uint64_t lowest, std::uint64_t widest, std::uint8_t level)
{
    std::uint64_t outside = 0;
    auto level_bits = static_cast<std::uint8_t>(level << 1);
    if (lowest >= 64 && widest < 64 * 64) {
        // Two slices each: the dense case, one flip every few samples.
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset - 64 > widest - 64);
            out[0] = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits | 1);
            out[1] = static_cast<std::uint8_t>(((offset >> 6) << 2) | level_bits);
            out += 2;
            level_bits ^= 2;
        } while (picked != 0);
    } else if (widest < 64) {
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset > widest);
            *out++ = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits);
            level_bits ^= 2;
        } while (picked != 0);
    } else if (widest < 64 * 64) {
        // One or two: both bytes written, the second kept only when needed
        // (the room holds two per flip).
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            outside |= static_cast<std::uint64_t>(offset > widest);
            const auto more = static_cast<std::uint8_t>(offset > 63);
            out[0] = static_cast<std::uint8_t>(((offset & 63) << 2) | level_bits | more);
            out[1] = static_cast<std::uint8_t>(((offset >> 6) << 2) | level_bits);
            out += 1 + more;
            level_bits ^= 2;
        } while (picked != 0);
    } else {
        do {
            const std::uint64_t offset = block[__builtin_ctzll(picked)] - start;
            picked &= picked - 1;
            if (offset > widest)
                return nullptr;
            out = put_slices(out, offset, level_bits);
            level_bits ^= 2;
        } while (picked != 0);
    }
    return outside == 0 ? out : nullptr;
}

// How many of a block's 64 ascending samples lie below `bound`: a search
// without branches, as the bound falls anywhere in the block.
std::size_t samples_below(const std::uint64_t* block, std::uint64_t bound)
{
    std::size_t below = 0;
    for (std::size_t step = 32; step > 0; step /= 2)
        below += block[below + step - 1] < bound ? step : 0;
    return below + (block[below] < bound ? 1 : 0);
}

// The lowest `count` set bits of mask.
std::uint64_t lowest_bits(std::uint64_t mask, std::size_t count)
{
    if (count >= 64 || static_cast<std::size_t>(__builtin_popcountll(mask)) <= count)
        return mask;
    std::uint64_t rest = mask;
    for (; count > 0 && rest != 0; --count)
        rest &= rest - 1;
    return mask ^ rest;
}

} // namespace

void store::add_flip_masks(const flip_samples& at, const std::uint64_t* masks, std::size_t mask_count,
                           std::uint8_t first_level)
{
    // Only the masks that cover samples, the last one cut to them.
    const std::size_t covered = (at.size() + 63) / 64;
    mask_count = std::min(mask_count, covered);
    const std::uint64_t last_mask =
        mask_count < covered || at.size() % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (at.size() % 64)) - 1;
    const std::uint64_t* const samples = at.samples();
    const std::uint16_t* const all_codes = at.codes();
    const std::uint64_t* const end = masks + mask_count;
    const std::uint64_t* word = std::find_if(masks, end, [](std::uint64_t mask) { return mask != 0; });
    if (word == end)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (empty_.load(std::memory_order_relaxed)) {
        // The level before the first transition; an empty store's only chunk
        // is empty, so it fits.
        newest_->bytes[newest_->used++] = static_cast<std::uint8_t>(((first_level & 1) ^ 1) << 1);
        ++size_;
        empty_.store(false, std::memory_order_release);
    }
    std::uint8_t* out = newest_->bytes.data() + newest_->used;
    const std::uint8_t* limit = newest_->bytes.data() + chunk_bytes;
    std::uint64_t start = newest_start_;
    std::int64_t last_sample = last_sample_;
    auto level = static_cast<std::uint8_t>(first_level & 1);
    for (; word != end; ++word) {
        const std::size_t first_sample = 64 * static_cast<std::size_t>(word - masks);
        const std::uint64_t* const word_samples = samples + first_sample;
        if (at.ascending() && end - word > 1 && *word != 0 &&
            flip_coding::takes_two_slices(word_samples[63 - __builtin_clzll(*word)] - start) &&
            flip_coding::takes_two_slices(word_samples[__builtin_ctzll(*word)] - start)) {
            // Whole blocks of dense flips go with one check each; the block
            // that stops the run (and the last, cut to the samples) goes on
            // below. Sparser flips, wider apart, go below at once.
            const flip_coding::blocks_written run = flip_coding::put_coded_blocks(
                out, limit, word, static_cast<std::size_t>(end - 1 - word), word_samples, all_codes + first_sample,
                start, level, static_cast<std::uint64_t>(last_sample));
            out = run.out;
            level = run.level;
            last_sample = static_cast<std::int64_t>(run.last_sample);
            word += run.blocks;
        }
        const std::uint64_t mask = word + 1 == end ? *word & last_mask : *word;
        if (mask == 0)
            continue;
        const std::uint64_t* const block = samples + 64 * (word - masks);
        const std::uint16_t* const codes = all_codes + 64 * (word - masks);
        // As many flips as surely fit in the newest chunk, taking each as
        // wide as the widest, go without a test of the room or the width
        // per flip. The next one then opens a chunk or straddles the end of
        // the newest one the careful way, and the rest of the block goes on
        // quickly. A block out of order is appended the careful way whole.
        std::uint64_t rest = mask;
        bool careful = false;
        while (rest != 0) {
            const std::uint64_t lowest_sample = block[__builtin_ctzll(rest)];
            const std::uint64_t widest_sample = block[63 - __builtin_clzll(rest)];
            careful = careful || lowest_sample < start || widest_sample < lowest_sample;
            if (!careful) {
                const std::uint64_t widest = widest_sample - start;
                const auto room = static_cast<std::size_t>(limit - out);
                // Dense flips take one or two slices: a shift instead of a
                // division for them, once per mask.
                const auto width = static_cast<std::size_t>(slices_of(widest));
                std::uint64_t fast = lowest_bits(rest, width <= 2 ? room >> (width - 1) : room / width);
                if (fast != 0 && at.ascending() && widest < 64 * 64) {
                    // Ascending: every offset lies between the lowest and
                    // the widest. Those under 64 (the start of a chunk)
                    // come first and take one slice.
                    if (lowest_sample - start < 64) {
                        const std::size_t under = samples_below(block, start + 64);
                        const std::uint64_t singles =
                            under >= 64 ? fast : fast & ((std::uint64_t{1} << under) - 1);
                        out = flip_coding::put_coded_singles(out, limit, codes, singles,
                                                             flip_samples::code_of(start), level);
                        level ^= static_cast<std::uint8_t>(__builtin_parityll(singles));
                        last_sample = static_cast<std::int64_t>(block[63 - __builtin_clzll(singles)]);
                        rest ^= singles;
                        fast ^= singles;
                    }
                    if (fast != 0) {
                        out = flip_coding::put_coded_pairs(out, limit, codes, fast, flip_samples::code_of(start),
                                                           level);
                        rest ^= fast;
                        level ^= static_cast<std::uint8_t>(__builtin_parityll(fast));
                        last_sample = static_cast<std::int64_t>(block[63 - __builtin_clzll(fast)]);
                    }
                } else if (fast != 0) {
                    std::uint8_t* const written =
                        put_picked(out, block, fast, start, lowest_sample - start, widest, level);
                    careful = written == nullptr;
                    if (!careful) {
                        out = written;
                        rest ^= fast;
                        level ^= static_cast<std::uint8_t>(__builtin_parityll(fast));
                        last_sample = static_cast<std::int64_t>(block[63 - __builtin_clzll(fast)]);
                    }
                }
                if (rest == 0)
                    break;
            }
            const std::uint64_t taken = careful ? rest : rest & (~rest + 1);
            rest ^= taken;
            std::uint64_t listed[64];
            std::size_t n = 0;
            for (std::uint64_t each = taken; each != 0; each &= each - 1)
                listed[n++] = block[__builtin_ctzll(each)];
            newest_->used = static_cast<std::uint32_t>(out - newest_->bytes.data());
            size_ = static_cast<std::int64_t>((chunks_.size() - 1) * chunk_bytes + newest_->used);
            last_sample_ = last_sample;
            level_ = static_cast<std::uint8_t>(level ^ 1);
            append_flips_locked(listed, n, level);
            out = newest_->bytes.data() + newest_->used;
            limit = newest_->bytes.data() + chunk_bytes;
            start = newest_start_;
            last_sample = last_sample_;
            level ^= static_cast<std::uint8_t>(n & 1);
        }
    }
    newest_->used = static_cast<std::uint32_t>(out - newest_->bytes.data());
    size_ = static_cast<std::int64_t>((chunks_.size() - 1) * chunk_bytes + newest_->used);
    last_sample_ = last_sample;
    level_ = static_cast<std::uint8_t>(level ^ 1);
}

} // namespace trs
