#include "features/trs/resizer.h"

#include "features/trs/iterator.h"
#include "features/trs/store.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace trs {

resizer::resizer(std::vector<channel_store_t> channels) : channels_(std::move(channels)) {}

void resizer::resize(std::int64_t new_samples_count, bool rescaled)
{
    const std::int64_t new_n_samples = new_samples_count;
    VEL_ASSERT(new_n_samples >= 0);

    std::vector<std::exception_ptr> failures(channels_.size());
    std::vector<std::thread> workers;
    workers.reserve(channels_.size());
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        workers.emplace_back([this, i, new_n_samples, rescaled, &failures] {
            try {
                std::lock_guard<std::mutex> lock(*channels_[i].mutex);
                resize_channel(*channels_[i].transitions, new_n_samples, rescaled);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void resizer::resize_channel(store& channel, std::int64_t n, bool rescaled)
{
    const store copy(channel);
    const std::int64_t copy_last = copy.get_last_sample();
    store result;
    result.set_rescaled(rescaled);

    if (copy.is_empty()) {
        // Nothing captured: a constant low channel of the new length.
        result.set_end(n, 0);
        channel.swap_contents(result);
        return;
    }

    iterator walker(&copy);
    walker.reset(0, 10.0, 0);
    tr t = walker.next();
    // The first transition is the channel's initial level: copied as the bare
    // level byte, so that it stays one slice.
    bool first = true;
    bool written_at_cut = false;
    std::int64_t s = 0;
    while (!walker.is_last()) {
        s = std::min(t.sample, n);
        if (s != copy_last) {
            if (first)
                result.set_end(s, t.level);
            else
                result.add(static_cast<std::uint64_t>(s), t.level);
            if (s >= n)
                written_at_cut = true;
        }
        first = false;
        if (s >= n)
            break;
        t = walker.next();
    }

    s = std::min(t.sample, n);
    const auto inverse = static_cast<std::uint8_t>((t.level & 1) ^ 1);
    if (s == 0) {
        // A channel that never changed (every transition at 0): its level,
        // then an end mark at the new count.
        if (!result.is_empty())
            result.add(0, t.level);
        result.add(static_cast<std::uint64_t>(n), inverse);
    } else if (s != copy_last) {
        // A transition cut at the new count was written by the loop already.
        if (!written_at_cut)
            result.add(static_cast<std::uint64_t>(s), t.level);
        result.set_end(n, inverse);
    } else {
        // The channel ended on an end mark: it moves to the new count.
        result.add(static_cast<std::uint64_t>(n), t.level);
    }
    channel.swap_contents(result);
}

} // namespace trs
