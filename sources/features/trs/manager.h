#pragma once

#include "features/trs/baudrate_estimator.h"
#include "features/trs/bit_sampler.h"
#include "features/trs/bus_iterator.h"
#include "features/trs/channel_store.h"
#include "features/trs/editor_slot.h"
#include "features/trs/iterator.h"
#include "features/trs/resizer.h"
#include "features/trs/store.h"
#include "vel_cpp/utils/vel_timeout.h"

#include <QDataStream>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class undo_redo;

namespace vel {
class semaphore;
}

namespace trs {

// The transitions of every channel of one capture: one store per channel
// (1 to 255), the sampling period, a mutex per channel for the writers that
// rewrite a channel, a counter of clears and a watcher thread that wakes the
// readers waiting for new data.
class manager
{
public:
    static constexpr std::uint64_t all_channels = 65535;

    // data_ready is notified whenever the watcher wakes the readers; the owner
    // keeps it alive longer than the manager.
    manager(std::uint64_t channels_count, vel::semaphore* data_ready);
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

    // Clears one channel, or every channel with all_channels; the reset
    // counter goes up either way.
    void clear(std::uint64_t channel);
    // Sets the sampling period (0.0 is refused with "invalid sampling period")
    // and clears.
    void reset(double sampling_period_s, std::uint64_t channel);
    // As reset of every channel, for stores about to be filled again: each
    // keeps its chunk memory to fill first (store::clear_for_refill).
    void reset_for_refill(double sampling_period_s);
    // Frees the memory the stores kept and did not fill again.
    void drop_spare_memory();
    std::uint64_t get_reset_count() const;

    // True when the watcher reported new data (a channel's end moved or the
    // store was cleared) after the call began; false when the limit passed.
    bool wait_for_new_transitions(vel::timeout limit);
    // Counts the watcher's reports. A reader that notes it before it reads
    // the data can tell later whether anything came since, even a report
    // made while it was not waiting.
    std::uint64_t get_generation() const;
    // True as soon as the generation differs from the one given (at once
    // when it already does); false when the limit passed first.
    bool wait_for_new_transitions_since(std::uint64_t generation, vel::timeout limit);
    // The same, also ending (false) once give_up holds; give_up is tested
    // when the wait begins and whenever wake_waiters is called.
    bool wait_for_new_transitions_since(std::uint64_t generation, vel::timeout limit,
                                        const std::function<bool()>& give_up);
    // Lets every waiter test its give_up condition again: a reader that is
    // told to end stops waiting at once instead of at its limit.
    void wake_waiters();
    // Returns once the watcher has compared every channel after the call
    // began: what was written before has been reported by then, and no later
    // report comes for it.
    void wait_until_watched();

    void resize(std::int64_t samples_count, bool rescaled);

    iterator get_iterator(std::uint64_t channel) const;
    std::vector<iterator> get_iterators() const;
    // Over the listed channels in the order given; an empty list selects every channel.
    bus_iterator get_bus_iterator(const std::vector<std::uint64_t>& selection) const;
    bit_sampler get_bit_sampler(std::uint64_t channel) const;
    std::vector<bit_sampler> get_bit_samplers() const;
    baudrate_estimator get_baudrate_estimator(std::uint64_t channel) const;

    channel_store_t get_channel_store(std::uint64_t channel);
    std::vector<channel_store_t> get_channel_stores();
    // An overlay slot on the channel; its range ends at today's longest channel.
    std::unique_ptr<editor::channel_slot> make_editor_slot(std::uint64_t channel, undo_redo* history,
                                                           vel::semaphore* done);

    // The longest channel's last sample (at least 0).
    std::int64_t get_max_samples_count() const;
    // The samples every channel already covers.
    std::int64_t get_available_samples() const;
    std::uint64_t channels_count() const;

    double get_sampling_period() const;
    void set_sampling_period(double sampling_period_s);
    bool is_rescaled(std::uint64_t channel) const;
    void set_rescaled(std::uint64_t channel, bool rescaled);

    // Writes every channel as it stands when its turn comes, holding no lock
    // across a write (see store::save); a channel emptied or replaced
    // meanwhile throws std::runtime_error.
    void save(QDataStream& stream) const;
    // Loads into the existing stores, so every handle stays valid. The whole
    // block is read first; a bad block or one with another channel count throws
    // std::runtime_error and changes nothing.
    void load(QDataStream& stream);
    // The same, except that a block that breaks off inside a channel (a file
    // cut short) still gives the channels read whole before it: they are
    // taken, `whole` tells how many, and the error is passed on. The other
    // channels and the period stay as they were.
    void load_whole_channels(QDataStream& stream, std::size_t& whole);

private:
    void load_block(QDataStream& stream, std::size_t* whole);
    // Swaps the first `count` loaded stores into place; the caller holds mutex_.
    void take_channels(std::vector<store>& loaded, std::size_t count);
    std::vector<channel_store_t> channel_list();
    const store& channel_at(std::uint64_t channel) const;
    store& channel_at(std::uint64_t channel);
    void clear_locked(std::uint64_t channel, bool keep_memory = false);
    void watch();

    std::vector<store> stores_;
    std::vector<std::mutex> channel_mutexes_;
    mutable std::mutex mutex_;
    std::atomic<double> sampling_period_s_{0.0};
    std::atomic<std::uint64_t> reset_count_{0};
    resizer resizer_;

    mutable std::mutex wake_mutex_;
    std::condition_variable wake_condition_;
    std::uint64_t wake_generation_ = 0;
    std::condition_variable pass_condition_;
    std::uint64_t watch_passes_ = 0;
    vel::semaphore* data_ready_;

    std::mutex stop_mutex_;
    std::condition_variable stop_condition_;
    bool running_ = true;
    std::thread watcher_;
};

QDataStream& operator<<(QDataStream& stream, const manager& transitions);
QDataStream& operator>>(QDataStream& stream, manager& transitions);

} // namespace trs
