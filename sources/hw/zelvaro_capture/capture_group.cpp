#include "hw/zelvaro_capture/capture_group.h"

#include "features/trs/manager.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <utility>

namespace hw {

namespace {

// Chunks a group holds: one being filled and up to fifteen handed over.
// Conversion threads that keep up with the records sleep between chunks,
// and waking one takes 100 to 200 us on a virtual machine, about what
// converting a chunk takes; with a short ring the appending thread met a
// full ring at every such wake-up and waited for them. Fifteen chunks
// (several milliseconds of records at the fastest link) absorb them.
constexpr std::size_t group_chunk_slots = 16;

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

// Marking a chunk's changes costs the first conversion thread about what
// writing the changes of a third of the channels costs when most of them
// change often (bench/capture): the first thread writes that much less.
constexpr double marking_in_channels = 1.0 / 3.0;

// The channels [first, end) each conversion thread writes: contiguous
// shares, the first one smaller for the marking, the others of nearly equal
// size. No more threads than channels write, and a group without channels
// has one thread.
std::vector<std::pair<std::size_t, std::size_t>> group_shares(std::size_t channel_count,
                                                              unsigned conversion_threads)
{
    const std::size_t writers = std::min<std::size_t>(std::max(conversion_threads, 1u) - 1, channel_count);
    if (writers == 0)
        return {{0, channel_count}};
    const double threads = double(writers + 1);
    const double first_share =
        double(channel_count) * ((1.0 + marking_in_channels) / threads - marking_in_channels);
    const auto first_end =
        static_cast<std::size_t>(std::clamp(first_share + 0.5, 0.0, double(channel_count)));
    std::vector<std::pair<std::size_t, std::size_t>> shares{{0, first_end}};
    const std::size_t rest = channel_count - first_end;
    for (std::size_t k = 0; k < writers; ++k)
        shares.emplace_back(first_end + k * rest / writers, first_end + (k + 1) * rest / writers);
    return shares;
}

template <typename R>
std::vector<std::unique_ptr<chunk_marks<R>>> group_marks(std::size_t slot_count, std::size_t channel_count,
                                                         std::uint64_t chunk_records)
{
    std::vector<std::unique_ptr<chunk_marks<R>>> marks;
    marks.reserve(slot_count);
    for (std::size_t slot = 0; slot < slot_count; ++slot)
        marks.push_back(
            std::make_unique<chunk_marks<R>>(channel_count, static_cast<std::size_t>(chunk_records)));
    return marks;
}

} // namespace

template <typename R>
capture_group<R>::capture_group(trs::manager& manager, capture_trigger& trigger, std::uint8_t index,
                                std::uint8_t first_channel, std::uint8_t channel_count,
                                std::uint64_t watermark, std::uint64_t append_chunk_size,
                                unsigned conversion_threads)
    : trigger_(&trigger), index_(index), append_chunk_size_(append_chunk_size), ring_(watermark),
      stores_(group_stores(manager, first_channel, channel_count)),
      shares_(group_shares(channel_count, conversion_threads)),
      marks_(group_marks<R>(group_chunk_slots, channel_count, append_chunk_size)),
      chunks_(
          group_chunk_slots, static_cast<std::size_t>(append_chunk_size), shares_.size(),
          [this](std::size_t slot, const std::vector<R>& records) {
              chunk_marks<R>& marks = *marks_[slot];
              marks.mark(records, sample_limit_, marked_position_, marked_levels_);
              marked_position_ = marks.position();
              marked_levels_ = marks.levels();
          },
          [this](std::size_t thread, std::size_t slot) {
              marks_[slot]->write(stores_, shares_[thread].first, shares_[thread].second);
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
    marked_position_ = 0;
    marked_levels_ = 0;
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
