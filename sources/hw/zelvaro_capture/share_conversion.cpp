#include "hw/zelvaro_capture/share_conversion.h"

#include "features/trs/store.h"
#include "hw/zelvaro_capture/channel_block.h"

#include <algorithm>
#include <utility>

namespace hw {

namespace {

// The bits [first, end) of a record word.
std::uint64_t bits_between(std::size_t first, std::size_t end)
{
    const auto below = [](std::size_t n) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    };
    return below(end) & ~below(first);
}

} // namespace

template <typename R>
share_conversion<R>::share_conversion(std::vector<trs::store*> stores, std::size_t first_bit,
                                      std::size_t chunk_records)
    : stores_(std::move(stores)), first_bit_(first_bit), end_bit_(first_bit + stores_.size())
{
    mask_stride_ = (chunk_records + channel_block::records - 1) / channel_block::records;
    reached_.prepare(mask_stride_ * channel_block::records);
    change_masks_.resize(mask_stride_ * stores_.size());
}

template <typename R>
void share_conversion<R>::reset()
{
    position_ = 0;
    last_word_ = 0;
}

template <typename R>
void share_conversion<R>::convert(const std::vector<R>& records, std::int64_t sample_limit)
{
    const std::uint64_t before = last_word_;
    const marked_t marked = mark_changes(records, sample_limit);
    position_ = marked.position;
    last_word_ = marked.last_word;
    write_channels(marked, before);
}

template <typename R>
typename share_conversion<R>::marked_t share_conversion<R>::mark_changes(const std::vector<R>& records,
                                                                         std::int64_t sample_limit)
{
    const std::size_t total = records.size();
    const std::size_t channel_count = stores_.size();
    const std::size_t blocks_needed = (total + channel_block::records - 1) / channel_block::records;
    if (blocks_needed > mask_stride_) {
        // A chunk beyond the size asked for: room once, kept for the next.
        change_masks_.resize(blocks_needed * channel_count);
        mask_stride_ = blocks_needed;
    }
    std::uint64_t* const reached = reached_.prepare(total);
    std::uint64_t* const masks = change_masks_.data();
    const std::size_t stride = mask_stride_;
    const std::size_t first_bit = first_bit_;

    const std::int64_t limit = sample_limit;
    std::int64_t position = position_;
    std::uint64_t last = last_word_;
    // The records go in blocks of 64. A busy block is turned around: the
    // levels of each channel over it as one word, so that a channel's
    // changes come out with a shift and an XOR. A quiet block (mostly one
    // change per record or none) is walked record by record, its changed
    // bits taken one by one.
    const std::uint64_t mask = bits_between(first_bit_, end_bit_);
    channel_block block;
    const R* const all = records.data();
    std::size_t blocks = 0;
    std::size_t written = 0;
    for (std::size_t done = 0; done < total && position < limit; ++blocks) {
        const std::size_t offered = std::min(total - done, channel_block::records);
        // A record that crosses the sample limit ends every channel exactly
        // there; the records after it are dropped.
        std::size_t taken = 0;
        std::size_t busy = 0; // records that change two channels or more
        std::uint64_t previous = last;
        while (taken < offered && position < limit) {
            const R& record = all[done + taken];
            position = std::min<std::int64_t>(position + record.delay, limit);
            reached[done + taken++] = static_cast<std::uint64_t>(position);
            const std::uint64_t changed = (static_cast<std::uint64_t>(record.word) ^ previous) & mask;
            busy += (changed & (changed - 1)) != 0;
            previous ^= changed;
        }
        std::uint64_t* const column = masks + blocks;
        if (2 * busy < taken) {
            for (std::size_t k = 0; k < channel_count; ++k)
                column[k * stride] = 0;
            for (std::size_t i = 0; i < taken; ++i) {
                std::uint64_t changed = (static_cast<std::uint64_t>(all[done + i].word) ^ last) & mask;
                last ^= changed;
                for (; changed != 0; changed &= changed - 1) {
                    const std::size_t k = std::size_t(__builtin_ctzll(changed)) - first_bit;
                    column[k * stride] |= std::uint64_t{1} << i;
                }
            }
        } else {
            block.load(all + done, taken, first_bit_, end_bit_);
            const std::uint64_t taken_mask =
                taken == channel_block::records ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
            for (std::size_t k = 0; k < channel_count; ++k) {
                const std::uint64_t levels = block.levels[first_bit + k];
                column[k * stride] =
                    (levels ^ ((levels << 1) | ((last >> (first_bit + k)) & 1))) & taken_mask;
            }
            last = previous;
        }
        done += taken;
        written = done;
    }
    reached_.seal(written);
    return {blocks, position, last};
}

template <typename R>
void share_conversion<R>::write_channels(const marked_t& marked, std::uint64_t before)
{
    for (std::size_t k = 0; k < stores_.size(); ++k) {
        const std::size_t bit = first_bit_ + k;
        // Every change flips the level: the first goes away from the level
        // the chunk started with.
        const auto first_level = static_cast<std::uint8_t>(((before >> bit) & 1) ^ 1);
        stores_[k]->add_flip_masks(reached_, change_masks_.data() + k * mask_stride_, marked.blocks,
                                   first_level);
        stores_[k]->set_end(marked.position, static_cast<std::uint8_t>((marked.last_word >> bit) & 1));
    }
}

template class share_conversion<logic_trs<std::uint8_t, std::uint8_t>>;
template class share_conversion<logic_trs<std::uint8_t, std::uint32_t>>;
template class share_conversion<logic_trs<std::uint16_t, std::uint8_t>>;
template class share_conversion<logic_trs<std::uint16_t, std::uint32_t>>;
template class share_conversion<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
