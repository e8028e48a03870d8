#pragma once

#include "hw/zelvaro_capture/capture_group.h"
#include "hw/zelvaro_capture/capture_trigger.h"
#include "hw/zelvaro_capture/logic_trs.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trs {
class manager;
}

namespace hw {

// Groups of a sink: one up to 18 channels, else one per 18 channels (the
// channel count must then be a multiple of 18).
std::uint8_t capture_groups_count(std::uint8_t n_channels);

// The conversion threads each of `groups` capture groups gets on `cores`
// cores: one per core the group has, from one to four. A group's appending
// thread costs a fraction of its conversion and shares the cores with it
// (on two cores, two conversion threads beat one); beyond four, a group's
// marking of each chunk, which one thread does, is the longer part.
unsigned conversion_threads_for(unsigned cores, unsigned groups);

// The sink through which a device family hands its captured records to the
// workspace's transitions store. The channels are split into groups of at most
// 18 (group 0 holds the highest channels, the last group channel 0); each
// group keeps a pre-trigger history, the groups agree on a common pre-trigger
// length at the trigger, whose position goes to add_trig_fn, and each group
// converts its records into transitions on threads of its own.
//
// One capture: reset, append every record in stream order per group (with
// progress queries and consume_stale_groups in between), consume_all once the
// device has delivered its last record, then resize_trs_to_consumed.
// The sink has no lock: the calls for one group are made by one thread at a
// time. An error of a conversion task is raised by the next call that waits
// for it (consume_all at the latest), so lost data never passes for success.
template <typename R>
class zelvaro_capture
{
public:
    using record_t = R;
    using group_t = capture_group<R>;
    using trigger_t = capture_trigger;

    // watermark: pre-trigger ring capacity per group, in records. When memory
    // runs short, "Allocation failed" is logged and the ring and chunk sizes
    // are halved until every group can be built; std::bad_alloc when they
    // would fall to 100 records or below. Each group converts on up to
    // conversion_threads threads, each writing a share of its channels; 0
    // takes conversion_threads_for the cores the process may use.
    zelvaro_capture(std::uint8_t n_channels, trs::manager& manager, std::uint64_t watermark,
                    std::function<void(qint64)> add_trig_fn, const std::function<void(std::string)>& log_fn,
                    unsigned conversion_threads = 0);
    zelvaro_capture(const zelvaro_capture&) = delete;
    zelvaro_capture& operator=(const zelvaro_capture&) = delete;
    ~zelvaro_capture();

    // Waits for the conversions of the previous capture, clears the groups and
    // the store and sets its sampling period (0 throws "invalid sampling period").
    // The store keeps the previous capture's memory to fill first; consume_all
    // frees what the new capture did not fill.
    void reset(std::int64_t pretrigger_samples, double sampling_period_s, std::int64_t posttrigger_samples);
    // std::out_of_range for a group beyond the groups.
    void append(R& record, std::uint8_t group);
    // Converts what every group still holds and waits until it is in the store.
    void consume_all();
    // Converts the chunk of every group not consumed for more than max_age_ms.
    void consume_stale_groups(std::uint32_t max_age_ms);
    // Post-trigger samples accepted by the slowest group (INT64_MAX without groups).
    std::int64_t get_consumed_samples() const;
    std::int64_t get_consumed_samples(std::uint8_t group) const;
    bool is_triggered() const;
    // Every group holds all the samples it keeps, so further records change
    // nothing. Called by the appending thread.
    bool is_full() const;
    // Cuts every channel to the shortest one, so that they all end together.
    void resize_trs_to_consumed();
    // Releases the groups waiting for the common pre-trigger length (abort).
    void wake_consumer();

    std::uint8_t groups_count() const { return groups_count_; }
    std::uint64_t get_watermark() const { return watermark_; }
    std::uint64_t get_append_chunk_size() const { return append_chunk_size_; }
    double get_sampling_period() const { return sampling_period_s_; }

private:
    void build_groups();
    void wait_all_consumed();

    trs::manager& manager_;
    std::uint8_t n_channels_;
    std::uint8_t groups_count_;
    std::uint64_t watermark_;
    std::uint64_t append_chunk_size_ = 10000;
    unsigned conversion_threads_;
    double sampling_period_s_ = 0.0;
    std::vector<std::unique_ptr<group_t>> groups_;
    std::function<void(qint64)> add_trig_fn_;
    std::function<void(std::string)> log_fn_;
    // Destroyed first, so that no group stays blocked on it.
    trigger_t trigger_;
};

extern template class zelvaro_capture<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class zelvaro_capture<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class zelvaro_capture<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class zelvaro_capture<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class zelvaro_capture<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
