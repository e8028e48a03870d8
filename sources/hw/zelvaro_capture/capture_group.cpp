#include "hw/zelvaro_capture/capture_group.h"

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "hw/zelvaro_capture/channel_block.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <exception>

namespace {

// The bits of the channels [first, end) of a group.
std::uint64_t share_mask(std::pair<std::size_t, std::size_t> share)
{
    const auto below = [](std::size_t n) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    };
    return below(share.second) & ~below(share.first);
}

} // namespace

namespace hw {

template <typename R>
capture_group<R>::capture_group(trs::manager& manager, capture_trigger& trigger, std::uint8_t index,
                                std::uint8_t first_channel, std::uint8_t channel_count,
                                std::uint64_t watermark, std::uint64_t append_chunk_size,
                                unsigned conversion_threads)
    : trigger_(&trigger), index_(index), append_chunk_size_(append_chunk_size), ring_(watermark)
{
    chunks_.fill_side()->reserve(append_chunk_size_);
    chunks_.drain_side()->reserve(append_chunk_size_);
    channels_.reserve(channel_count);
    for (unsigned ch = first_channel; ch < unsigned(first_channel) + channel_count; ++ch) {
        VEL_ASSERT(ch < 64);
        const auto bit = static_cast<std::uint8_t>(ch - first_channel);
        channels_.push_back(
            channel_t{bit, static_cast<std::uint8_t>(ch), manager.get_channel_store(ch).transitions});
    }
    // Sized for a full chunk up front: no allocation while capturing.
    mask_stride_ = (append_chunk_size_ + channel_block::records - 1) / channel_block::records;
    reached_.prepare(mask_stride_ * channel_block::records);
    change_masks_.resize(mask_stride_ * channel_count);

    // Contiguous shares of nearly equal size.
    const std::size_t share_count =
        std::clamp<std::size_t>(conversion_threads, 1, std::max<std::size_t>(channel_count, 1));
    for (std::size_t k = 0; k < share_count; ++k)
        shares_.emplace_back(k * channel_count / share_count, (k + 1) * channel_count / share_count);
    if (share_count > 1)
        share_pool_ = std::make_unique<BS::thread_pool_light>(unsigned(share_count - 1));
}

template <typename R>
capture_group<R>::~capture_group()
{
    if (pending_.valid())
        pending_.wait();
}

template <typename R>
void capture_group<R>::reset(std::int64_t pretrigger_samples, std::int64_t posttrigger_samples)
{
    if (pending_.valid()) {
        pending_.wait();
        pending_ = std::future<void>();
    }
    waiting_for_trigger_ = true;
    received_samples_.store(0, std::memory_order_relaxed);
    ring_.clear();
    chunks_.reset();
    position_ = 0;
    last_word_ = 0;
    for (channel_t& channel : channels_)
        channel.transitions->clear_for_refill();
    pretrigger_samples_.store(pretrigger_samples);
    sample_limit_ = pretrigger_samples + posttrigger_samples;
    kept_samples_ = 0;
}

template <typename R>
void capture_group<R>::align_on_trigger(R& trigger_record)
{
    const std::uint64_t n = ring_.size();
    if (n == 0) {
        // Triggered on the group's first record: the capture starts there.
        // In a sink of several groups the others then align on a span of 0
        // as well, which keeps every group consistent.
        trigger_record.delay = 0;
        trigger_->report_pretrigger(index_, 0);
    } else {
        // Record k becomes sample 0: the newest record from which the
        // history covers the pre-trigger samples asked for (or the oldest).
        const std::int64_t pretrigger = pretrigger_samples_.load();
        std::uint64_t k = 0;
        std::int64_t span = 0; // delays of records k + 1 to n - 1
        std::int64_t sum = 0;
        for (std::uint64_t i = n; i-- > 0;) {
            span = sum;
            sum += ring_.at(i).delay;
            k = i;
            if (sum >= pretrigger)
                break;
        }
        trigger_->report_pretrigger(index_, span);
        ring_.at(k).delay = 0;

        // Every group keeps only the common span: cut the surplus from the
        // front and restart with the levels in force at the cut.
        std::uint64_t first = k;
        const std::int64_t front_trim = span - trigger_->get_nearest();
        if (front_trim >= 1) {
            std::int64_t remaining = front_trim;
            std::uint64_t j = k;
            R last_dropped = ring_.at(k);
            while (j < n && ring_.at(j).delay < remaining) {
                remaining -= ring_.at(j).delay;
                last_dropped = ring_.at(j);
                ++j;
            }
            VEL_ASSERT(j < n);
            ring_.at(j).delay = static_cast<typename R::delay_t>(ring_.at(j).delay - remaining);
            last_dropped.delay = 0;
            keep(last_dropped);
            first = j;
        }
        for (std::uint64_t i = first; i < n; ++i)
            keep(ring_.at(i));
        ring_.clear();
    }

    kept_samples_ += trigger_record.delay;
    received_samples_.store(received_samples_.load(std::memory_order_relaxed) + trigger_record.delay,
                            std::memory_order_relaxed);
    chunks_.fill_side()->push_back(trigger_record);
    waiting_for_trigger_ = false;
    consume_if_full();
}

template <typename R>
void capture_group<R>::keep(const R& record)
{
    kept_samples_ += record.delay;
    chunks_.fill_side()->push_back(record);
    consume_if_full();
}

template <typename R>
void capture_group<R>::consume_trs()
{
    wait_consumed();
    chunks_.swap();
    consume_timer_.restart();
    std::vector<R>* records = chunks_.drain_side();
    pending_ = pool_.submit([this, records] { convert(*records); });
}

template <typename R>
void capture_group<R>::wait_consumed()
{
    if (!pending_.valid())
        return;
    std::future<void> task = std::move(pending_);
    task.get();
}

template <typename R>
void capture_group<R>::convert(std::vector<R>& records)
{
    // The drain side must be empty when it becomes the fill side again, even
    // when a store fails half-way.
    struct clear_on_exit
    {
        std::vector<R>& records;
        ~clear_on_exit() { records.clear(); }
    } emptied{records};

    const std::uint64_t before = last_word_;
    const marked_t marked = mark_changes(records);
    if (shares_.size() <= 1) {
        write_channels(0, channels_.size(), marked, before);
    } else {
        std::vector<std::future<void>> others;
        others.reserve(shares_.size() - 1);
        for (std::size_t k = 1; k < shares_.size(); ++k) {
            const auto share = shares_[k];
            others.push_back(share_pool_->submit([this, share, &marked, before] {
                write_channels(share.first, share.second, marked, before);
            }));
        }
        // Every share is waited for before anything is raised: none may
        // still write a store once the task has ended.
        std::exception_ptr error;
        try {
            write_channels(shares_[0].first, shares_[0].second, marked, before);
        } catch (...) {
            error = std::current_exception();
        }
        for (std::future<void>& other : others) {
            try {
                other.get();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }
    position_ = marked.position;
    last_word_ = marked.last_word;
}

template <typename R>
typename capture_group<R>::marked_t capture_group<R>::mark_changes(const std::vector<R>& records)
{
    const std::size_t total = records.size();
    const std::size_t channel_count = channels_.size();
    const std::size_t blocks_needed = (total + channel_block::records - 1) / channel_block::records;
    if (blocks_needed > mask_stride_) {
        // A chunk beyond the size asked for: room once, kept for the next.
        change_masks_.resize(blocks_needed * channel_count);
        mask_stride_ = blocks_needed;
    }
    std::uint64_t* const reached = reached_.prepare(total);
    std::uint64_t* const masks = change_masks_.data();
    const std::size_t stride = mask_stride_;

    const std::int64_t limit = sample_limit_;
    std::int64_t position = position_;
    std::uint64_t last = last_word_;
    // The records go in blocks of 64. A busy block is turned around: the
    // levels of each channel over it as one word, so that a channel's
    // changes come out with a shift and an XOR. A quiet block (mostly one
    // change per record or none) is walked record by record, its changed
    // bits taken one by one.
    const std::uint64_t mask = share_mask({0, channel_count});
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
                for (; changed != 0; changed &= changed - 1)
                    column[std::size_t(__builtin_ctzll(changed)) * stride] |= std::uint64_t{1} << i;
            }
        } else {
            block.load(all + done, taken, 0, channel_count);
            const std::uint64_t taken_mask =
                taken == channel_block::records ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
            for (std::size_t k = 0; k < channel_count; ++k) {
                const std::uint64_t levels = block.levels[k];
                column[k * stride] = (levels ^ ((levels << 1) | ((last >> k) & 1))) & taken_mask;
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
void capture_group<R>::write_channels(std::size_t first, std::size_t end, const marked_t& marked,
                                      std::uint64_t before)
{
    for (std::size_t k = first; k < end; ++k) {
        const channel_t& channel = channels_[k];
        // Every change flips the level: the first goes away from the level
        // the chunk started with.
        const auto first_level = static_cast<std::uint8_t>(((before >> k) & 1) ^ 1);
        channel.transitions->add_flip_masks(reached_, change_masks_.data() + k * mask_stride_, marked.blocks,
                                            first_level);
        channel.transitions->set_end(marked.position, static_cast<std::uint8_t>((marked.last_word >> k) & 1));
    }
}

template class capture_group<logic_trs<std::uint8_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint8_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
