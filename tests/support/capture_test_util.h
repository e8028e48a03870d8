#pragma once

#include "common/wait_until.h"
#include "features/trs/manager.h"
#include "hw/simulated/known_signal.h"
#include "hw/zelvaro_capture/zelvaro_capture.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace capture_test {

using kt_record = hw::logic_trs<std::uint8_t, std::uint8_t>;
using pe6_record = hw::logic_trs<std::uint8_t, std::uint32_t>;
using rm3_record = hw::logic_trs<std::uint16_t, std::uint8_t>;
using rm5_record = hw::logic_trs<std::uint16_t, std::uint32_t>;
using vt7g_record = hw::logic_trs<std::uint64_t, std::uint32_t>;

// A channel as the store holds it: the level at sample 0 and every later
// change, with no two neighbours at the same level, and the end sample.
struct channel_timeline
{
    std::vector<std::pair<std::int64_t, int>> changes;
    std::int64_t end = 0;
};

inline bool operator==(const channel_timeline& a, const channel_timeline& b)
{
    return a.changes == b.changes && a.end == b.end;
}

channel_timeline read_channel(trs::manager& manager, std::uint64_t channel);
std::string describe(const channel_timeline& timeline);

// The channel as the store must hold it when an emulator played the signal
// and the capture kept samples first to end of it, end being the store's
// last sample: sample first becomes the store's sample 0.
channel_timeline expected_channel(const sim::known_signal& signal, std::size_t channel, std::int64_t first,
                                  std::int64_t end);

// What the sink hands to its callbacks, gathered thread-safely.
class callback_log
{
public:
    std::function<void(std::string)> log_fn();
    std::function<void(qint64)> add_trig_fn();

    std::vector<std::string> lines() const;
    std::vector<qint64> triggers() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<qint64> triggers_;
};

// A transitions store with its data-ready event.
struct store_holder
{
    explicit store_holder(std::uint64_t channels) : manager(channels, &data_ready) {}

    vel::semaphore data_ready{1, 0};
    trs::manager manager;
};

template <typename R>
R record(std::uint64_t word, std::uint64_t delay, bool trigger = false)
{
    R r;
    r.word = static_cast<typename R::word_t>(word);
    r.delay = static_cast<typename R::delay_t>(delay);
    r.is_trigger = trigger ? 1 : 0;
    return r;
}

} // namespace capture_test
