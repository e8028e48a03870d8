#include "hw/zelvaro_capture/chunk_marks.h"

#include "features/trs/store.h"
#include "hw/zelvaro_capture/channel_block.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace hw {

template <typename R>
chunk_marks<R>::chunk_marks(std::size_t channel_count, std::size_t chunk_records)
    : channel_count_(channel_count)
{
    mask_stride_ = (chunk_records + channel_block::records - 1) / channel_block::records;
    reached_.prepare(mask_stride_ * channel_block::records);
    change_masks_.resize(mask_stride_ * channel_count_);
}

template <typename R>
void chunk_marks<R>::mark(const std::vector<R>& records, std::int64_t sample_limit, std::int64_t position,
                          std::uint64_t levels)
{
    // Should making room fail, the marks say that nothing changed, so that
    // writing them never takes a channel back.
    blocks_ = 0;
    position_ = position;
    levels_before_ = levels;
    levels_after_ = levels;
    const std::size_t total = records.size();
    const std::size_t channel_count = channel_count_;
    const std::size_t blocks_needed = (total + channel_block::records - 1) / channel_block::records;
    if (blocks_needed > mask_stride_) {
        // A chunk beyond the size asked for: room once, kept for the next.
        change_masks_.resize(blocks_needed * channel_count);
        mask_stride_ = blocks_needed;
    }
    // The samples only go up (delays are unsigned, the limit caps them), so
    // their codes are written along with them and never checked again.
    const trs::flip_samples::fill reached = reached_.prepare_coded(total);
    std::uint64_t* const masks = change_masks_.data();
    const std::size_t stride = mask_stride_;

    const std::int64_t limit = sample_limit;
    std::uint64_t last = levels;
    // The records go in blocks of 64. A busy block is turned around: the
    // levels of each channel over it as one word, so that a channel's
    // changes come out with a shift and an XOR. A quiet block (mostly one
    // change per record or none) is walked record by record, its changed
    // bits taken one by one.
    const std::uint64_t mask =
        channel_count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channel_count) - 1;
    channel_block block;
    typename R::word_t words[channel_block::records];
    const R* const all = records.data();
    std::size_t blocks = 0;
    std::size_t written = 0;
    for (std::size_t done = 0; done < total && position < limit; ++blocks) {
        const std::size_t offered = std::min(total - done, channel_block::records);
        // Each record's sample, its code and its levels; the records that
        // change two channels or more make the block busy. A record's
        // changes are its levels against the record before, so only the
        // sample is carried from record to record.
        std::size_t busy = 0;
        std::uint64_t previous = last;
        const auto note = [&](std::size_t i, std::int64_t sample) {
            const R& record = all[done + i];
            reached.samples[done + i] = static_cast<std::uint64_t>(sample);
            reached.codes[done + i] = trs::flip_samples::code_of(static_cast<std::uint64_t>(sample));
            const std::uint64_t word = static_cast<std::uint64_t>(record.word) & mask;
            const std::uint64_t changed = word ^ previous;
            busy += (changed & (changed - 1)) != 0;
            previous = word;
            words[i] = static_cast<typename R::word_t>(word);
        };
        std::int64_t reach = position;
        for (std::size_t i = 0; i < offered; ++i) {
            reach += all[done + i].delay;
            note(i, reach);
        }
        std::size_t taken = offered;
        // Every record is taken when each starts before the limit.
        const std::int64_t before_last = reach - static_cast<std::int64_t>(all[done + offered - 1].delay);
        if (reach > limit || before_last >= limit) {
            // The block reaches the limit: the record that crosses it ends
            // there, and the records after the limit are dropped.
            taken = 0;
            busy = 0;
            previous = last;
            for (; taken < offered && position < limit; ++taken) {
                position = std::min<std::int64_t>(position + all[done + taken].delay, limit);
                note(taken, position);
            }
        } else {
            position = reach;
        }
        std::uint64_t* const column = masks + blocks;
        if (2 * busy < taken) {
            for (std::size_t k = 0; k < channel_count; ++k)
                column[k * stride] = 0;
            for (std::size_t i = 0; i < taken; ++i) {
                std::uint64_t changed = static_cast<std::uint64_t>(words[i]) ^ last;
                last ^= changed;
                for (; changed != 0; changed &= changed - 1)
                    column[std::size_t(__builtin_ctzll(changed)) * stride] |= std::uint64_t{1} << i;
            }
        } else {
            block.load(words, taken, 0, channel_count);
            const std::uint64_t taken_mask =
                taken == channel_block::records ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
            for (std::size_t k = 0; k < channel_count; ++k) {
                const std::uint64_t block_levels = block.levels[k];
                column[k * stride] = (block_levels ^ ((block_levels << 1) | ((last >> k) & 1))) & taken_mask;
            }
            last = previous;
        }
        done += taken;
        written = done;
    }
    reached_.seal_coded(written);
    blocks_ = blocks;
    position_ = position;
    levels_after_ = last;
}

template <typename R>
void chunk_marks<R>::write(const std::vector<trs::store*>& stores, std::size_t first, std::size_t end) const
{
    // A store that refuses a change out of order (another writer of the
    // channel ran ahead of the capture) refuses it for its channel alone:
    // the other channels are written whole, then the refusal is raised.
    std::exception_ptr refused;
    for (std::size_t k = first; k < end; ++k) {
        // Every change flips the level: the first goes away from the level
        // the chunk started with.
        const auto first_level = static_cast<std::uint8_t>(((levels_before_ >> k) & 1) ^ 1);
        try {
            stores[k]->add_flip_masks(reached_, change_masks_.data() + k * mask_stride_, blocks_,
                                      first_level);
        } catch (const std::invalid_argument&) {
            if (!refused)
                refused = std::current_exception();
            continue;
        }
        stores[k]->set_end(position_, static_cast<std::uint8_t>((levels_after_ >> k) & 1));
    }
    if (refused)
        std::rethrow_exception(refused);
}

template class chunk_marks<logic_trs<std::uint8_t, std::uint8_t>>;
template class chunk_marks<logic_trs<std::uint8_t, std::uint32_t>>;
template class chunk_marks<logic_trs<std::uint16_t, std::uint8_t>>;
template class chunk_marks<logic_trs<std::uint16_t, std::uint32_t>>;
template class chunk_marks<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
