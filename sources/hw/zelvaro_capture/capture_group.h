#pragma once

#include "hw/zelvaro_capture/capture_trigger.h"
#include "hw/zelvaro_capture/chunk_marks.h"
#include "hw/zelvaro_capture/chunk_ring.h"
#include "hw/zelvaro_capture/logic_trs.h"
#include "hw/zelvaro_capture/pretrigger_ring.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace trs {
class manager;
class store;
} // namespace trs

namespace hw {

// Up to 18 channels of a capture sink. Records arrive in stream order; before
// the trigger they go into the pre-trigger ring; at the trigger record the
// group agrees with the other groups on a common pre-trigger length, and from
// then on records are collected in chunks, each full chunk converted into the
// channels' transitions by the group's own conversion threads.
//
// No lock: append, reset and consume_trs of one group are called by one thread
// at a time. The conversion threads own the chunks handed over to them and
// their shares of the channels.
template <typename R>
class capture_group
{
public:
    using record_t = R;

    // Throws std::bad_alloc when the ring or the chunks cannot be allocated.
    // The chunks are converted on up to conversion_threads threads: the
    // first marks each chunk's changes for all channels, ahead of the
    // others, and each writes a share of the channels (channels are
    // independent) into their stores.
    capture_group(trs::manager& manager, capture_trigger& trigger, std::uint8_t index,
                  std::uint8_t first_channel, std::uint8_t channel_count, std::uint64_t watermark,
                  std::uint64_t append_chunk_size, unsigned conversion_threads = 1);
    // Converts the chunks handed over, then joins the conversion threads.
    ~capture_group();

    capture_group(const capture_group&) = delete;
    capture_group& operator=(const capture_group&) = delete;

    // Waits for the conversions left from the previous capture (their error,
    // if any, belongs to that capture and is dropped), then clears the group
    // and its channels' stores.
    void reset(std::int64_t pretrigger_samples, std::int64_t posttrigger_samples);
    // May set the delay of the caller's trigger record to 0 (trigger without
    // history). Raises what a finished conversion raised.
    void append(R& record);
    // Hands the filled chunk over to the conversion threads, waiting while
    // every slot is still being converted; then raises what a finished
    // conversion raised.
    void consume_trs();
    // Waits until every chunk handed over is converted and raises the error
    // of a conversion.
    void wait_consumed();

    std::int64_t get_age_ms() const { return consume_timer_.elapsed_ms(); }
    // Samples of the trigger record and of the records accepted after it.
    std::int64_t get_consumed_samples() const { return received_samples_.load(std::memory_order_relaxed); }
    // The group holds all the samples it keeps: it takes no more records.
    // Called by the appending thread.
    bool is_full() const { return !waiting_for_trigger_ && kept_samples_ >= sample_limit_; }
    std::uint8_t channels_count() const { return static_cast<std::uint8_t>(stores_.size()); }
    // The sample every channel of the group has reached. Valid once the
    // conversions are waited for.
    std::int64_t get_position() const { return marked_position_; }

private:
    void align_on_trigger(R& trigger_record);
    void keep(const R& record);
    void consume_if_full();

    capture_trigger* trigger_;
    std::uint8_t index_;
    std::uint64_t append_chunk_size_;
    bool waiting_for_trigger_ = true;
    pretrigger_ring<R> ring_;
    // The group's channels in ascending order.
    std::vector<trs::store*> stores_;
    std::atomic<std::int64_t> pretrigger_samples_{0};
    std::atomic<std::int64_t> received_samples_{0};
    vel::elapsed_timer consume_timer_;
    std::int64_t sample_limit_ = 0;
    std::int64_t kept_samples_ = 0;

    // The channels [first, end) each conversion thread writes.
    std::vector<std::pair<std::size_t, std::size_t>> shares_;
    // The marks of the chunk in each slot of chunks_.
    std::vector<std::unique_ptr<chunk_marks<R>>> marks_;
    // Where the marking of the chunks so far got to, and the channels'
    // levels there (bit k for channel k). Written by the first conversion
    // thread only.
    std::int64_t marked_position_ = 0;
    std::uint64_t marked_levels_ = 0;
    // Last member: its threads stop before what they use goes.
    chunk_ring<R> chunks_;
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
        chunks_.fill_side().push_back(record);
    }
    consume_if_full();
}

template <typename R>
inline void capture_group<R>::consume_if_full()
{
    if (chunks_.fill_side().size() >= append_chunk_size_)
        consume_trs();
}

extern template class capture_group<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class capture_group<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class capture_group<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class capture_group<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class capture_group<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
