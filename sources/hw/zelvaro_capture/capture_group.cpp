#include "hw/zelvaro_capture/capture_group.h"

#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "hw/zelvaro_capture/channel_block.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <exception>
#include <tuple>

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
    staged_.resize(std::size_t{channel_count} * staged_per_channel);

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

    if (shares_.size() <= 1) {
        std::tie(position_, last_word_) = convert_channels(records, 0, channels_.size());
        return;
    }
    std::vector<std::future<std::pair<std::int64_t, std::uint64_t>>> others;
    others.reserve(shares_.size() - 1);
    for (std::size_t k = 1; k < shares_.size(); ++k) {
        const auto share = shares_[k];
        others.push_back(share_pool_->submit(
            [this, &records, share] { return convert_channels(records, share.first, share.second); }));
    }
    // Every share is waited for before anything is raised: none may still
    // write a store once the task has ended.
    std::exception_ptr error;
    std::int64_t position = position_;
    std::uint64_t last = last_word_;
    const auto merge = [&](std::size_t k, std::pair<std::int64_t, std::uint64_t> reached) {
        const std::uint64_t mask = share_mask(shares_[k]);
        position = reached.first;
        last = (last & ~mask) | (reached.second & mask);
    };
    try {
        merge(0, convert_channels(records, shares_[0].first, shares_[0].second));
    } catch (...) {
        error = std::current_exception();
    }
    for (std::size_t k = 1; k < shares_.size(); ++k) {
        try {
            merge(k, others[k - 1].get());
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
    position_ = position;
    last_word_ = last;
}

template <typename R>
std::pair<std::int64_t, std::uint64_t> capture_group<R>::convert_channels(const std::vector<R>& records,
                                                                          std::size_t first, std::size_t end)
{
    std::uint64_t* const staged = staged_.data();
    // Counts of this share's own: counters shared between the threads would
    // sit in one cache line that every transition of every share writes.
    std::uint32_t staged_count[64] = {};

    const std::int64_t limit = sample_limit_;
    std::int64_t position = position_;
    std::uint64_t last = last_word_;
    // The records go in blocks of 64. A busy block is turned around: the
    // levels of each channel over it as one word, so that a channel's
    // changes come out with a shift and an XOR, and are written channel
    // after channel. A quiet block (mostly one change per record or none)
    // is walked record by record, taking the changed bits one by one.
    const std::uint64_t mask = share_mask({first, end});
    std::int64_t reached[channel_block::records];
    channel_block block;
    const R* const all = records.data();
    const std::size_t total = records.size();
    for (std::size_t done = 0; done < total && position < limit;) {
        const std::size_t offered = std::min(total - done, channel_block::records);
        // A record that crosses the sample limit ends every channel exactly
        // there; the records after it are dropped.
        std::size_t taken = 0;
        std::size_t busy = 0; // records that change two channels or more
        std::uint64_t previous = last;
        while (taken < offered && position < limit) {
            const R& record = all[done + taken];
            position = std::min<std::int64_t>(position + record.delay, limit);
            reached[taken++] = position;
            const std::uint64_t changed = (static_cast<std::uint64_t>(record.word) ^ previous) & mask;
            busy += (changed & (changed - 1)) != 0;
            previous ^= changed;
        }
        if (2 * busy < taken) {
            for (std::size_t i = 0; i < taken; ++i) {
                std::uint64_t changed = (static_cast<std::uint64_t>(all[done + i].word) ^ last) & mask;
                last ^= changed;
                while (changed != 0) {
                    const int bit = __builtin_ctzll(changed);
                    changed &= changed - 1;
                    std::uint32_t& count = staged_count[bit];
                    staged[std::size_t(bit) * staged_per_channel + count] =
                        static_cast<std::uint64_t>(reached[i]);
                    if (++count == staged_per_channel)
                        flush_staged(channels_[bit], count, static_cast<std::uint8_t>((last >> bit) & 1));
                }
            }
            done += taken;
            continue;
        }
        block.load(all + done, taken, first, end);
        done += taken;
        const std::uint64_t taken_mask =
            taken == channel_block::records ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
        for (std::size_t k = first; k < end; ++k) {
            const std::uint64_t levels = block.levels[k];
            const std::uint64_t before = (last >> k) & 1;
            std::uint64_t changed = (levels ^ ((levels << 1) | before)) & taken_mask;
            last = (last & ~(std::uint64_t{1} << k)) | (((levels >> (taken - 1)) & 1) << k);
            if (changed == 0)
                continue;
            // Every change flips the level: the store is told the level of
            // the last one of a batch and derives the others.
            std::uint64_t* const out = staged + k * staged_per_channel;
            std::uint32_t count = staged_count[k];
            do {
                const int i = __builtin_ctzll(changed);
                changed &= changed - 1;
                out[count] = static_cast<std::uint64_t>(reached[i]);
                if (++count == staged_per_channel)
                    flush_staged(channels_[k], count, static_cast<std::uint8_t>((levels >> i) & 1));
            } while (changed != 0);
            staged_count[k] = count;
        }
    }
    for (std::size_t k = first; k < end; ++k) {
        const channel_t& channel = channels_[k];
        const auto level = static_cast<std::uint8_t>((last >> channel.bit) & 1);
        flush_staged(channel, staged_count[k], level);
        channel.transitions->set_end(position, level);
    }
    return {position, last};
}

template <typename R>
void capture_group<R>::flush_staged(const channel_t& channel, std::uint32_t& count, std::uint8_t last_level)
{
    if (count == 0)
        return;
    const auto first_level = static_cast<std::uint8_t>((last_level ^ (count - 1)) & 1);
    channel.transitions->add_flips(staged_.data() + std::size_t(channel.bit) * staged_per_channel, count,
                                   first_level);
    count = 0;
}

template class capture_group<logic_trs<std::uint8_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint8_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
