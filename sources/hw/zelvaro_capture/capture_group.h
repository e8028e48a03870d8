#pragma once

#include "features/trs/store.h"
#include "hw/zelvaro_capture/capture_trigger.h"
#include "hw/zelvaro_capture/logic_trs.h"
#include "hw/zelvaro_capture/pretrigger_ring.h"
#include "vel_cpp/utils/thread_pool_light.h"
#include "vel_cpp/utils/vel_capture_buffer.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace trs {
class manager;
} // namespace trs

namespace hw {

// Up to 18 channels of a capture sink. Records arrive in stream order; before
// the trigger they go into the pre-trigger ring; at the trigger record the
// group agrees with the other groups on a common pre-trigger length, and from
// then on records are collected in chunks, each full chunk converted into the
// channels' transitions by a task on the group's own pool.
//
// No lock: append, reset and consume_trs of one group are called by one thread
// at a time. The conversion task owns the drain side of the chunks and the
// channel contexts while it runs.
template <typename R>
class capture_group
{
public:
    using record_t = R;

    // Throws std::bad_alloc when the ring or the chunks cannot be allocated.
    // A chunk's records are walked once for all channels; writing their
    // changes into the stores then runs on up to conversion_threads threads,
    // each taking a share of the channels (channels are independent).
    capture_group(trs::manager& manager, capture_trigger& trigger, std::uint8_t index,
                  std::uint8_t first_channel, std::uint8_t channel_count, std::uint64_t watermark,
                  std::uint64_t append_chunk_size, unsigned conversion_threads = 1);
    // Waits for the conversion task still running, then joins the pool.
    ~capture_group();

    capture_group(const capture_group&) = delete;
    capture_group& operator=(const capture_group&) = delete;

    // Waits for a conversion task left from the previous capture (its error,
    // if any, belongs to that capture and is dropped), then clears the group
    // and its channels' stores.
    void reset(std::int64_t pretrigger_samples, std::int64_t posttrigger_samples);
    // May set the delay of the caller's trigger record to 0 (trigger without
    // history). Raises what a finished conversion task raised.
    void append(R& record);
    // Waits for the previous conversion task (raising its error), then hands
    // the filled chunk to a new one.
    void consume_trs();
    // Waits for the pending conversion task and raises its error.
    void wait_consumed();

    std::int64_t get_age_ms() const { return consume_timer_.elapsed_ms(); }
    // Samples of the trigger record and of the records accepted after it.
    std::int64_t get_consumed_samples() const { return received_samples_.load(std::memory_order_relaxed); }
    // The group holds all the samples it keeps: it takes no more records.
    // Called by the appending thread.
    bool is_full() const { return !waiting_for_trigger_ && kept_samples_ >= sample_limit_; }
    std::uint8_t channels_count() const { return static_cast<std::uint8_t>(channels_.size()); }
    // The sample every channel of the group has reached. Valid once the
    // conversion tasks are waited for.
    std::int64_t get_position() const { return position_; }

private:
    struct channel_t
    {
        std::uint8_t bit;
        std::uint8_t ch_index;
        trs::store* transitions;
    };

    void align_on_trigger(R& trigger_record);
    void keep(const R& record);
    void consume_if_full();
    void convert(std::vector<R>& records);
    // What marking a chunk's changes reached: the blocks of 64 records
    // marked, the sample every channel got to, and the channels' levels there.
    struct marked_t
    {
        std::size_t blocks;
        std::int64_t position;
        std::uint64_t last_word;
    };
    // Walks the records from the group's position and levels up to the
    // sample limit: the sample each record reaches goes to reached_, the
    // changes of each channel to change_masks_.
    marked_t mark_changes(const std::vector<R>& records);
    // Hands the marked changes of channels [first, end) to their stores;
    // before holds the levels the chunk started from.
    void write_channels(std::size_t first, std::size_t end, const marked_t& marked, std::uint64_t before);

    capture_trigger* trigger_;
    std::uint8_t index_;
    std::uint64_t append_chunk_size_;
    bool waiting_for_trigger_ = true;
    pretrigger_ring<R> ring_;
    std::future<void> pending_;
    vel::capture_buffer<R> chunks_;
    std::vector<channel_t> channels_;
    std::atomic<std::int64_t> pretrigger_samples_{0};
    std::atomic<std::int64_t> received_samples_{0};
    vel::elapsed_timer consume_timer_;
    std::int64_t sample_limit_ = 0;
    std::int64_t kept_samples_ = 0;

    // Written only by the conversion task. All channels of a group walk the
    // same records, so they share one position; last_word_ holds the level
    // of every channel at its last change.
    std::int64_t position_ = 0;
    std::uint64_t last_word_ = 0;

    // The chunk being converted, marked once for all channels: the sample
    // each record reaches, and per channel one mask per block of 64 records
    // whose bit i is set when the channel changes at record i of the block
    // (channel k's block b at k * mask_stride_ + b). The stores are then
    // written channel by channel, one lock each, by the threads sharing them.
    trs::flip_samples reached_;
    std::vector<std::uint64_t> change_masks_;
    std::size_t mask_stride_ = 0;

    // The channel shares of a conversion after the first, which the
    // conversion task runs itself; one share per thread.
    std::vector<std::pair<std::size_t, std::size_t>> shares_;
    // Destroyed (finishing its queue and joining) before the chunks and
    // channels its tasks use; null with one share.
    std::unique_ptr<BS::thread_pool_light> share_pool_;
    // Last member: destroyed before the share pool its tasks wait on.
    BS::thread_pool_light pool_{2};
};

// In the header: the device thread calls it for every record.
template <typename R>
inline void capture_group<R>::append(R& record)
{
    if (waiting_for_trigger_) {
        if (record.is_trigger)
            align_on_trigger(record);
        else
            ring_.push(record);
        return;
    }
    if (kept_samples_ < sample_limit_) {
        kept_samples_ += record.delay;
        received_samples_.store(received_samples_.load(std::memory_order_relaxed) + record.delay,
                                std::memory_order_relaxed);
        chunks_.fill_side()->push_back(record);
    }
    consume_if_full();
}

template <typename R>
inline void capture_group<R>::consume_if_full()
{
    if (chunks_.fill_side()->size() >= append_chunk_size_)
        consume_trs();
}

extern template class capture_group<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class capture_group<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class capture_group<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class capture_group<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class capture_group<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
