/*
 * Owns the stores of all channels and builds iterators, samplers, estimators and editor slots on
 * pointers to them, so the number of stores is fixed at construction. mutex_ guards resets,
 * look-ups and the final swap of a load, while the waiting functions use wake_mutex_ alone. A
 * watcher thread polls the last samples and the reset count, and turns a change into a new wake
 * generation and a notification of data_ready_. Loading decodes into temporary stores first and
 * swaps them in under the locks.
 */
#include "features/trs/manager.h"

#include "vel_cpp/utils/stream_operators.h"
#include "vel_cpp/utils/vel_assert.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

namespace trs {

namespace {

constexpr qint8 stream_version = 4;
constexpr qint8 stream_version_without_period = 3;
constexpr auto watch_period = std::chrono::milliseconds(100);

// Runs inside the initializer list, where the count sizes stores_; the accepted range is 1 to 255
// channels.
std::size_t checked_channels_count(std::uint64_t ch_count)
{
    VEL_ASSERT((ch_count > 0) && (ch_count < 256));
    return static_cast<std::size_t>(ch_count);
}

} // namespace

// channel_mutexes_ takes its size from stores_, and the resizer takes pointers into both, so the
// members must be declared in that order.
manager::manager(std::uint64_t channels_count, vel::semaphore* data_ready)
    : stores_(checked_channels_count(channels_count)), channel_mutexes_(stores_.size()),
      resizer_(channel_list()), data_ready_(data_ready)
{
    VEL_ASSERT(data_ready_ != nullptr);
    // Started last: watch() uses the stores, the counters and data_ready_, which must all be in
    // place by then.
    watcher_ = std::thread([this] { watch(); });
}

manager::~manager()
{
    {
        // The watcher tests running_ under this mutex. Without it the notification could fall
        // between that test and the wait, and the join would last until the next timeout.
        std::lock_guard<std::mutex> lock(stop_mutex_);
        running_ = false;
    }
    stop_condition_.notify_all();
    watcher_.join();
}

// Pairs each store with the mutex of the same index. The pointers stay good because neither vector
// is resized after construction.
std::vector<channel_store_t> manager::channel_list()
{
    std::vector<channel_store_t> channels;
    channels.reserve(stores_.size());
    for (std::size_t i = 0; i < stores_.size(); ++i)
        channels.push_back(channel_store_t{&channel_mutexes_[i], &stores_[i]});
    return channels;
}

const store& manager::channel_at(std::uint64_t channel) const
{
    if (channel >= stores_.size())
        throw std::out_of_range("trs::manager: no such channel");
    return stores_[static_cast<std::size_t>(channel)];
}

store& manager::channel_at(std::uint64_t channel)
{
    if (channel >= stores_.size())
        throw std::out_of_range("trs::manager: no such channel");
    return stores_[static_cast<std::size_t>(channel)];
}

// Expects mutex_ to be held. The count lets the watcher notice a reset that the last samples do
// not show, such as a channel emptied and refilled to the same last sample between two passes.
// keep_memory matters only when all channels are cleared.
void manager::clear_locked(std::uint64_t channel, bool keep_memory)
{
    reset_count_.fetch_add(1);
    if (channel == all_channels) {
        for (store& each : stores_) {
            if (keep_memory)
                each.clear_for_refill();
            else
                each.clear();
        }
        return;
    }
    channel_at(channel).clear();
}

void manager::clear(std::uint64_t channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clear_locked(channel);
}

void manager::reset(double sampling_period_s, std::uint64_t channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before anything is written, so a zero period leaves both the old period and the
    // channels as they were.
    if (sampling_period_s == 0.0)
        throw std::runtime_error("invalid sampling period");
    sampling_period_s_.store(sampling_period_s);
    clear_locked(channel);
}

// Same check and order as in reset, but for all channels at once and through clear_for_refill
// instead of clear.
void manager::reset_for_refill(double sampling_period_s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (sampling_period_s == 0.0)
        throw std::runtime_error("invalid sampling period");
    sampling_period_s_.store(sampling_period_s);
    clear_locked(all_channels, true);
}

void manager::drop_spare_memory()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (store& each : stores_)
        each.drop_spare_memory();
}

std::uint64_t manager::get_reset_count() const
{
    return reset_count_.load();
}

// Each pass compares the channels with what the pass before saw, and however many of them changed,
// it reports once. It does not take mutex_, so a long holder of that lock does not stop the
// polling by itself.
void manager::watch()
{
    // Starting from 0 makes data present at the first pass count as a change: a channel already at
    // 500 is reported.
    std::vector<std::int64_t> saved_last(stores_.size(), 0);
    std::uint64_t saved_resets = reset_count_.load();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stop_mutex_);
            if (stop_condition_.wait_for(lock, watch_period, [this] { return !running_; }))
                return;
        }
        bool changed = false;
        for (std::size_t i = 0; i < stores_.size(); ++i) {
            const std::int64_t last = stores_[i].get_last_sample();
            // Tests for a difference, not for growth: a channel going from 900 back to 0 must wake
            // the waiters too.
            if (last != saved_last[i]) {
                saved_last[i] = last;
                changed = true;
            }
        }
        const std::uint64_t resets = reset_count_.load();
        if (changed || resets != saved_resets) {
            // Keeps the value read above instead of loading again, so a reset arriving in between
            // is still seen by the next pass.
            saved_resets = resets;
            {
                std::lock_guard<std::mutex> lock(wake_mutex_);
                ++wake_generation_;
            }
            wake_condition_.notify_all();
            data_ready_->notify();
        }
        {
            // Counted on every pass, changed or not, and after the report: a thread released by
            // wait_until_watched finds the generation already raised for what this pass saw.
            std::lock_guard<std::mutex> lock(wake_mutex_);
            ++watch_passes_;
        }
        pass_condition_.notify_all();
    }
}

// Every thread waiting when the watcher reports is woken and answers true; a
// generation count (not a pool of tokens) makes sure that a thread arriving
// later cannot take the wake-up of one that was already waiting.
bool manager::wait_for_new_transitions(vel::timeout limit)
{
    // Only reports after this call count. A caller that must not miss one made while it was busy
    // takes get_generation beforehand and passes it to the other form.
    return wait_for_new_transitions_since(get_generation(), limit);
}

std::uint64_t manager::get_generation() const
{
    std::lock_guard<std::mutex> lock(wake_mutex_);
    return wake_generation_;
}

bool manager::wait_for_new_transitions_since(std::uint64_t generation, vel::timeout limit)
{
    return wait_for_new_transitions_since(generation, limit, [] { return false; });
}

// Returns at once when the generation has already moved on. give_up is called with wake_mutex_
// held, so it must not call anything here that takes that mutex, such as get_generation or
// wake_waiters.
bool manager::wait_for_new_transitions_since(std::uint64_t generation, vel::timeout limit,
                                             const std::function<bool()>& give_up)
{
    std::unique_lock<std::mutex> lock(wake_mutex_);
    const auto reported = [&] { return wake_generation_ != generation; };
    const auto ends = [&] { return reported() || give_up(); };
    if (limit.infinite) {
        wake_condition_.wait(lock, ends);
    } else {
        wake_condition_.wait_for(lock, std::chrono::milliseconds(limit.milliseconds), ends);
    }
    // Tested again because the wait may also end by the limit or by give_up; a report that came at
    // the same time still answers true.
    return reported();
}

// Leaves the generation alone: a woken waiter tests again and sleeps on unless its give_up now
// answers true. Whatever give_up reads must therefore be changed before this call.
void manager::wake_waiters()
{
    // Under the lock: a waiter between its test and its wait cannot miss it.
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_condition_.notify_all();
}

// A pass under way when the call begins may have read a channel before it
// was written: the pass after it is the first one wholly after the call.
void manager::wait_until_watched()
{
    std::unique_lock<std::mutex> lock(wake_mutex_);
    // With 7 passes counted at the call the target is 9: pass 8 may be the one under way, pass 9
    // begins after it.
    const std::uint64_t target = watch_passes_ + 2;
    pass_condition_.wait(lock, [&] { return watch_passes_ >= target; });
}

void manager::resize(std::int64_t samples_count, bool rescaled)
{
    resizer_.resize(samples_count, rescaled);
}

// mutex_ covers the look-up only, not the later steps. The iterator keeps a bare pointer to the
// store, so it must not outlive the manager.
iterator manager::get_iterator(std::uint64_t channel) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return iterator(&channel_at(channel));
}

std::vector<iterator> manager::get_iterators() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<iterator> iterators;
    iterators.reserve(stores_.size());
    for (const store& each : stores_)
        iterators.emplace_back(&each);
    return iterators;
}

// An empty selection means every channel. Otherwise the channels go in as given, in that order and
// with repeats, and a number out of range throws.
bus_iterator manager::get_bus_iterator(const std::vector<std::uint64_t>& selection) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const store*> channels;
    if (selection.empty()) {
        for (const store& each : stores_)
            channels.push_back(&each);
    } else {
        for (std::uint64_t channel : selection)
            channels.push_back(&channel_at(channel));
    }
    return bus_iterator(channels);
}

bit_sampler manager::get_bit_sampler(std::uint64_t channel) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bit_sampler(&channel_at(channel));
}

std::vector<bit_sampler> manager::get_bit_samplers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<bit_sampler> samplers;
    samplers.reserve(stores_.size());
    for (const store& each : stores_)
        samplers.emplace_back(&each);
    return samplers;
}

// Hands over the period in force at the call; a later reset does not reach the estimator.
baudrate_estimator manager::get_baudrate_estimator(std::uint64_t channel) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return baudrate_estimator(&channel_at(channel), sampling_period_s_.load());
}

channel_store_t manager::get_channel_store(std::uint64_t channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Called for its range check alone, before the number is used as an index below.
    channel_at(channel);
    const auto index = static_cast<std::size_t>(channel);
    return channel_store_t{&channel_mutexes_[index], &stores_[index]};
}

std::vector<channel_store_t> manager::get_channel_stores()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_list();
}

// Must be called without mutex_, which both getters take in turn and which is not recursive. The
// slot gets the length of the longest channel, not of its own.
std::unique_ptr<editor::channel_slot> manager::make_editor_slot(std::uint64_t channel, undo_redo* history,
                                                                vel::semaphore* done)
{
    const channel_store_t slot_channel = get_channel_store(channel);
    return std::make_unique<editor::channel_slot>(get_max_samples_count(), slot_channel, history, done);
}

std::int64_t manager::get_max_samples_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t longest = 0;
    for (const store& each : stores_)
        longest = std::max(longest, each.get_last_sample());
    return longest;
}

// The smallest of the last samples, where get_max_samples_count gives the largest: channels at
// 900, 700 and 1000 answer 700 here and 1000 there.
std::int64_t manager::get_available_samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stores_.empty())
        return 0;
    std::int64_t shortest = stores_.front().get_last_sample();
    for (const store& each : stores_)
        shortest = std::min(shortest, each.get_last_sample());
    return shortest;
}

std::uint64_t manager::channels_count() const
{
    return stores_.size();
}

double manager::get_sampling_period() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sampling_period_s_.load();
}

// Unlike reset, clears nothing and leaves the reset count alone, so the watcher reports nothing
// for it.
void manager::set_sampling_period(double sampling_period_s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sampling_period_s_.store(sampling_period_s);
}

bool manager::is_rescaled(std::uint64_t channel) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_at(channel).is_rescaled();
}

void manager::set_rescaled(std::uint64_t channel, bool rescaled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    channel_at(channel).set_rescaled(rescaled);
}

void manager::save(QDataStream& stream) const
{
    // No lock is held across the writes: the stores are never added or
    // removed, and each writes itself in slices taken under its own locks.
    const double sampling_period_s = sampling_period_s_.load();
    // load_block reads in this same order: version, count, channels, period. With the first two in
    // front it can refuse a stream before decoding any channel.
    stream << stream_version << static_cast<qint64>(stores_.size());
    for (const store& each : stores_)
        each.save(stream);
    stream << sampling_period_s;
}

// All or nothing: when the stream turns out bad, the exception leaves the stores and the period as
// they were.
void manager::load(QDataStream& stream)
{
    load_block(stream, nullptr);
}

// When reading a channel fails, the ones before it are kept: if channel 3 fails, channels 0 to 2
// are swapped in, whole is 3 and the exception goes on. It is zeroed first because the header
// checks can throw before it is set.
void manager::load_whole_channels(QDataStream& stream, std::size_t& whole)
{
    whole = 0;
    load_block(stream, &whole);
}

// The slow decoding runs without mutex_, into stores nobody else sees; the locks are held just for
// the swaps.
void manager::load_block(QDataStream& stream, std::size_t* whole)
{
    qint8 version = 0;
    stream >> version;
    if (version != stream_version && version != stream_version_without_period)
        throw std::runtime_error("invalid stream");
    qint64 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("invalid stream");
    // The channel mutexes, the resizer, the capture groups and the editor slots
    // hold this manager's stores: their number never changes.
    if (count != static_cast<qint64>(stores_.size()))
        throw std::runtime_error("transitions stream holds " + std::to_string(count) +
                                 " channels, expected " + std::to_string(stores_.size()));

    std::vector<store> loaded(stores_.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        try {
            loaded[i].load(stream);
        } catch (const std::exception&) {
            if (whole != nullptr) {
                std::lock_guard<std::mutex> lock(mutex_);
                take_channels(loaded, i);
                *whole = i;
            }
            throw;
        }
    }
    double sampling_period_s = 0.0;
    // The older version ends after the channels, so the manager keeps the period it has.
    if (version == stream_version) {
        stream >> sampling_period_s;
        if (stream.status() != QDataStream::Ok)
            throw std::runtime_error("invalid stream");
    }

    std::lock_guard<std::mutex> lock(mutex_);
    take_channels(loaded, stores_.size());
    if (whole != nullptr)
        *whole = stores_.size();
    if (version == stream_version)
        sampling_period_s_.store(sampling_period_s);
}

// Expects mutex_ to be held and takes each channel's mutex inside it. What the stores held goes
// into `loaded`, which load_block destroys after it has released mutex_.
void manager::take_channels(std::vector<store>& loaded, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> channel_lock(channel_mutexes_[i]);
        stores_[i].swap_contents(loaded[i]);
    }
}

QDataStream& operator<<(QDataStream& stream, const manager& transitions)
{
    transitions.save(stream);
    return stream;
}

// Throws on a bad stream, as load does, so checking the stream's status afterwards is not enough.
QDataStream& operator>>(QDataStream& stream, manager& transitions)
{
    transitions.load(stream);
    return stream;
}

} // namespace trs
