#include "hw/zelvaro_capture/capture_group.h"

#include "features/trs/manager.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <utility>

namespace hw {

namespace {

// Chunks a group holds: one being filled and up to three handed over, so
// that a conversion thread finding its next chunk waiting is the rule.
constexpr std::size_t group_chunk_slots = 4;

std::vector<trs::store*> group_stores(trs::manager& manager, std::uint8_t first_channel,
                                      std::uint8_t channel_count)
{
    std::vector<trs::store*> stores;
    stores.reserve(channel_count);
    for (unsigned ch = first_channel; ch < unsigned(first_channel) + channel_count; ++ch) {
        VEL_ASSERT(ch < 64);
        stores.push_back(manager.get_channel_store(ch).transitions);
    }
    return stores;
}

// Contiguous shares of nearly equal size, one per thread; a single share
// (of no channel at all) for a group without channels.
template <typename R>
std::vector<std::unique_ptr<share_conversion<R>>>
group_shares(const std::vector<trs::store*>& stores, unsigned conversion_threads, std::uint64_t chunk_records)
{
    const std::size_t channel_count = stores.size();
    const std::size_t share_count =
        std::clamp<std::size_t>(conversion_threads, 1, std::max<std::size_t>(channel_count, 1));
    std::vector<std::unique_ptr<share_conversion<R>>> shares;
    shares.reserve(share_count);
    for (std::size_t k = 0; k < share_count; ++k) {
        const std::size_t first = k * channel_count / share_count;
        const std::size_t end = (k + 1) * channel_count / share_count;
        shares.push_back(std::make_unique<share_conversion<R>>(
            std::vector<trs::store*>(stores.begin() + std::ptrdiff_t(first),
                                     stores.begin() + std::ptrdiff_t(end)),
            first, static_cast<std::size_t>(chunk_records)));
    }
    return shares;
}

} // namespace

template <typename R>
capture_group<R>::capture_group(trs::manager& manager, capture_trigger& trigger, std::uint8_t index,
                                std::uint8_t first_channel, std::uint8_t channel_count,
                                std::uint64_t watermark, std::uint64_t append_chunk_size,
                                unsigned conversion_threads)
    : trigger_(&trigger), index_(index), append_chunk_size_(append_chunk_size), ring_(watermark),
      stores_(group_stores(manager, first_channel, channel_count)),
      shares_(group_shares<R>(stores_, conversion_threads, append_chunk_size)),
      chunks_(group_chunk_slots, static_cast<std::size_t>(append_chunk_size), shares_.size(),
              [this](std::size_t share, const std::vector<R>& records) {
                  shares_[share]->convert(records, sample_limit_);
              })
{}

template <typename R>
capture_group<R>::~capture_group() = default;

template <typename R>
void capture_group<R>::reset(std::int64_t pretrigger_samples, std::int64_t posttrigger_samples)
{
    chunks_.reset();
    waiting_for_trigger_ = true;
    received_samples_.store(0, std::memory_order_relaxed);
    ring_.clear();
    for (const std::unique_ptr<share_conversion<R>>& share : shares_)
        share->reset();
    for (trs::store* store : stores_)
        store->clear_for_refill();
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
    chunks_.fill_side().push_back(trigger_record);
    waiting_for_trigger_ = false;
    consume_if_full();
}

template <typename R>
void capture_group<R>::keep(const R& record)
{
    kept_samples_ += record.delay;
    chunks_.fill_side().push_back(record);
    consume_if_full();
}

template <typename R>
void capture_group<R>::consume_trs()
{
    chunks_.hand_over();
    consume_timer_.restart();
}

template <typename R>
void capture_group<R>::wait_consumed()
{
    chunks_.wait_converted();
}

template class capture_group<logic_trs<std::uint8_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint8_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint8_t>>;
template class capture_group<logic_trs<std::uint16_t, std::uint32_t>>;
template class capture_group<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
