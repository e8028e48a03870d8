/*
 * Spreads a device's channels over capture groups, passes each record to its group and joins the
 * groups' results into one capture. The constructor builds the groups, with smaller buffers when
 * memory is short. Progress is that of the slowest group, and the capture is full only when every
 * group is. The calls that end a capture visit every group even after a failure and raise the
 * first error at the end, since the groups write into the store of one shared manager.
 */
#include "hw/zelvaro_capture/zelvaro_capture.h"

#include "features/trs/manager.h"
#include "vel_cpp/utils/usable_cores.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <utility>

namespace hw {

// Above 18 channels the count must divide evenly: 36 gives 2 groups, while 20 breaks the assert.
// Even 0 channels give one group, so build_groups does not divide by zero.
std::uint8_t capture_groups_count(std::uint8_t n_channels)
{
    if (n_channels < 19)
        return 1;
    VEL_ASSERT((n_channels % 18) == 0);
    return static_cast<std::uint8_t>(n_channels / 18);
}

unsigned conversion_threads_for(unsigned cores, unsigned groups)
{
    constexpr unsigned most_threads = 4;
    // The quotient is rounded down, then held between 1 and 4: 6 cores for 2 groups give 3 threads
    // each, 2 cores for 4 groups give 0, raised to 1. Zero groups count as one to keep the
    // division valid.
    return std::clamp(cores / std::max(groups, 1u), 1u, most_threads);
}

// trigger_ is built from groups_count_, log_fn_ and add_trig_fn_, so it must stay declared after
// them: members are initialised in declaration order. It takes the member add_trig_fn_ because the
// parameter has already been moved from.
template <typename R>
zelvaro_capture<R>::zelvaro_capture(std::uint8_t n_channels, trs::manager& manager, std::uint64_t watermark,
                                    std::function<void(qint64)> add_trig_fn,
                                    const std::function<void(std::string)>& log_fn,
                                    unsigned conversion_threads)
    : manager_(manager), n_channels_(n_channels), groups_count_(capture_groups_count(n_channels)),
      watermark_(watermark), conversion_threads_(conversion_threads), add_trig_fn_(std::move(add_trig_fn)),
      log_fn_(log_fn), trigger_(groups_count_, log_fn_, add_trig_fn_)
{
    // The same bound at which build_groups stops halving.
    VEL_ASSERT(watermark_ > 100);
    build_groups();
}

template <typename R>
zelvaro_capture<R>::~zelvaro_capture() = default;

template <typename R>
void zelvaro_capture<R>::build_groups()
{
    const auto per_group = static_cast<std::uint8_t>(n_channels_ / groups_count_);
    unsigned conversion_threads = conversion_threads_;
    if (conversion_threads == 0)
        conversion_threads = conversion_threads_for(vel::usable_cores(), groups_count_);
    groups_.resize(groups_count_);
    // Each pass builds all the groups anew with the current sizes, so that they end up with equal
    // rings and chunks. Only std::bad_alloc leads to another pass; any other exception leaves the
    // constructor.
    for (;;) {
        try {
            for (unsigned i = 0; i < groups_count_; ++i) {
                log_fn_("Trying to allocate capture groups with params " + std::to_string(watermark_) + "/" +
                        std::to_string(append_chunk_size_) + " for group " + std::to_string(i));
                // Channels are handed out from the top: with 36 channels in 2 groups, group 0
                // starts at channel 18 and group 1 at channel 0.
                const auto first = static_cast<std::uint8_t>((groups_count_ - i - 1) * per_group);
                groups_[i] =
                    std::make_unique<group_t>(manager_, trigger_, static_cast<std::uint8_t>(i), first,
                                              per_group, watermark_, append_chunk_size_, conversion_threads);
            }
            return;
        } catch (const std::bad_alloc&) {
            log_fn_("Allocation failed");
            // The groups built so far go first: the smaller ones need their memory.
            for (std::unique_ptr<group_t>& group : groups_)
                group.reset();
            // Both sizes shrink together and the first to reach 100 or less ends the attempts. The
            // chunk goes from 10000 down to 156 in six halvings; a seventh failure makes it 78 and
            // the allocation error is raised again.
            watermark_ >>= 1;
            append_chunk_size_ >>= 1;
            if (watermark_ <= 100 || append_chunk_size_ <= 100)
                throw;
        }
    }
}

template <typename R>
void zelvaro_capture<R>::reset(std::int64_t pretrigger_samples, double sampling_period_s,
                               std::int64_t posttrigger_samples)
{
    // The groups come before the store: a conversion of the last capture may still be writing into
    // what manager_ is about to reset.
    for (std::unique_ptr<group_t>& group : groups_)
        group->reset(pretrigger_samples, posttrigger_samples);
    sampling_period_s_ = sampling_period_s;
    // The new capture fills the memory of the last one first: no page of it
    // is freed and faulted in again.
    manager_.reset_for_refill(sampling_period_s);
    trigger_.reset();
}

template <typename R>
void zelvaro_capture<R>::append(R& record, std::uint8_t group)
{
    groups_.at(group)->append(record);
}

namespace {

// Runs step on every group even when one fails, then raises the first
// failure, so that no task still writes the store once the caller returns.
template <typename Groups, typename Step>
void on_every_group(Groups& groups, Step step)
{
    std::exception_ptr error;
    for (auto& group : groups) {
        try {
            step(*group);
        } catch (...) {
            // Later failures are dropped; the caller sees the one of the earliest group in the
            // list.
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace

template <typename R>
void zelvaro_capture<R>::consume_all()
{
    // An error is held back until every group has been waited for and the spare memory is dropped.
    // One from starting the conversions takes precedence over one from waiting for them.
    std::exception_ptr error;
    try {
        on_every_group(groups_, [](group_t& group) { group.consume_trs(); });
    } catch (...) {
        error = std::current_exception();
    }
    try {
        wait_all_consumed();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    // The capture is complete: memory of the last one it did not fill goes.
    manager_.drop_spare_memory();
    if (error)
        std::rethrow_exception(error);
}

template <typename R>
void zelvaro_capture<R>::wait_all_consumed()
{
    on_every_group(groups_, [](group_t& group) { group.wait_consumed(); });
}

template <typename R>
void zelvaro_capture<R>::consume_stale_groups(std::uint32_t max_age_ms)
{
    for (std::unique_ptr<group_t>& group : groups_) {
        if (group->get_age_ms() > static_cast<std::int64_t>(max_age_ms))
            group->consume_trs();
    }
}

template <typename R>
std::int64_t zelvaro_capture<R>::get_consumed_samples() const
{
    // Starting from the largest value lets the first group replace it: groups at 900 and 750
    // samples give 750.
    std::int64_t consumed = std::numeric_limits<std::int64_t>::max();
    for (const std::unique_ptr<group_t>& group : groups_)
        consumed = std::min(consumed, group->get_consumed_samples());
    return consumed;
}

template <typename R>
std::int64_t zelvaro_capture<R>::get_consumed_samples(std::uint8_t group) const
{
    return groups_.at(group)->get_consumed_samples();
}

template <typename R>
bool zelvaro_capture<R>::is_triggered() const
{
    return trigger_.all_reported();
}

template <typename R>
bool zelvaro_capture<R>::is_full() const
{
    return std::all_of(groups_.begin(), groups_.end(),
                       [](const std::unique_ptr<group_t>& group) { return group->is_full(); });
}

template <typename R>
void zelvaro_capture<R>::resize_trs_to_consumed()
{
    // The store is read and rewritten: no conversion may still write it.
    wait_all_consumed();
    std::int64_t position = std::numeric_limits<std::int64_t>::max();
    bool any_channel = false;
    for (const std::unique_ptr<group_t>& group : groups_) {
        // A group without channels has no transitions to cut, so its position must not shorten the
        // others. With groups at 5000 and 4990, every channel is cut to 4990.
        if (group->channels_count() == 0)
            continue;
        position = std::min(position, group->get_position());
        any_channel = true;
    }
    if (any_channel)
        manager_.resize(position, false);
}

template <typename R>
void zelvaro_capture<R>::wake_consumer()
{
    trigger_.wake();
}

// The member templates are defined in this source file only, so each record type in use needs its
// line here and the matching extern line in the header; without this one, its users fail to link.
template class zelvaro_capture<logic_trs<std::uint8_t, std::uint8_t>>;
template class zelvaro_capture<logic_trs<std::uint8_t, std::uint32_t>>;
template class zelvaro_capture<logic_trs<std::uint16_t, std::uint8_t>>;
template class zelvaro_capture<logic_trs<std::uint16_t, std::uint32_t>>;
template class zelvaro_capture<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
