/*
 * Brings a channel read back from the store and the same channel worked out from the emulator's
 * signal into one form, a channel_timeline, so that tests can compare the two with == and print
 * them with describe. Both sides count samples from the store's sample 0. callback_log stands
 * apart: its two functions capture the object itself, so it must outlive them, and they share one
 * mutex with the readers, which return copies.
 */
#include "capture_test_util.h"

#include "features/trs/iterator.h"

namespace capture_test {

channel_timeline read_channel(trs::manager& manager, std::uint64_t channel)
{
    channel_timeline timeline;
    trs::iterator it = manager.get_iterator(channel);
    timeline.end = it.get_end_state().sample;
    // An empty channel still reports its end sample, but next is not called on it.
    if (it.is_empty())
        return timeline;
    it.reset(0, 10.0, 0); // resolution 10: no merging
    for (;;) {
        const trs::tr t = it.next();
        auto& changes = timeline.changes;
        // Several slices at one sample: the last one holds.
        if (!changes.empty() && changes.back().first == t.sample)
            changes.pop_back();
        // Compared again after the pop, so a pulse of no length vanishes: after 0:0, the slices
        // 5:1 and 5:0 leave only 0:0.
        if (changes.empty() || changes.back().second != t.level)
            changes.emplace_back(t.sample, t.level);
        if (t.last)
            break;
    }
    return timeline;
}

channel_timeline expected_channel(const sim::known_signal& signal, std::size_t channel, std::int64_t first,
                                  std::int64_t end)
{
    channel_timeline expected;
    expected.changes.emplace_back(0, signal.level(channel, first));
    for (const auto& change : signal.changes(channel)) {
        // A change at first itself is already in the opening level. With first 100 and end 150, a
        // change at 100 is skipped and one at 150 is kept as 50.
        if (change.first > first && change.first <= end)
            expected.changes.emplace_back(change.first - first, change.second);
    }
    expected.end = end - first;
    return expected;
}

std::string describe(const channel_timeline& timeline)
{
    std::string text;
    for (const auto& change : timeline.changes)
        text += std::to_string(change.first) + ":" + std::to_string(change.second) + " ";
    return text + "end " + std::to_string(timeline.end);
}

std::function<void(std::string)> callback_log::log_fn()
{
    return [this](std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    };
}

std::function<void(qint64)> callback_log::add_trig_fn()
{
    return [this](qint64 sample) {
        std::lock_guard<std::mutex> lock(mutex_);
        triggers_.push_back(sample);
    };
}

std::vector<std::string> callback_log::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<qint64> callback_log::triggers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return triggers_;
}

} // namespace capture_test
