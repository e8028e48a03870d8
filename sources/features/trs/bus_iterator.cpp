#include "features/trs/bus_iterator.h"

#include <limits>
#include <stdexcept>

namespace trs {

bus_iterator::bus_iterator(const std::vector<const store*>& stores)
{
    if (stores.size() > bus_max_channels)
        throw std::out_of_range("a bus covers at most 128 channels");
    iterators_.reserve(stores.size());
    for (const store* channel : stores)
        iterators_.emplace_back(channel);
}

void bus_iterator::reset()
{
    for (iterator& channel : iterators_)
        channel.reset(0, 10.0, 0);
    restart_ = true;
    answered_sample_ = 0;
}

// A channel's cursor rests on the first transition after the last answered
// sample, or on its last transition; cursors beyond that sample are pending.
std::int64_t bus_iterator::earliest_pending_sample() const
{
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const iterator& channel : iterators_) {
        const tr at = channel.current();
        if (at.sample > answered_sample_ && at.sample < earliest)
            earliest = at.sample;
    }
    return earliest;
}

bus_tr bus_iterator::next()
{
    bus_tr answer;
    answer.sample = peek_next_sample();
    for (std::size_t i = 0; i < iterators_.size(); ++i) {
        iterator& channel = iterators_[i];
        tr at = channel.current();
        if (at.sample <= answer.sample) {
            do {
                at = channel.next();
            } while (at.sample <= answer.sample && !at.last);
        }
        // The cursor's transition lies after the answered sample (the level
        // before it holds there), or it is the last one and its level holds.
        const bool after = at.sample > answer.sample;
        answer.value[i] = after ? at.level == 0 : at.level == 1;
        answer.all_first = answer.all_first && at.first;
        answer.all_last = answer.all_last && at.last;
    }
    restart_ = false;
    answered_sample_ = answer.sample;
    return answer;
}

bool bus_iterator::has_next()
{
    if (!restart_ && earliest_pending_sample() != std::numeric_limits<std::int64_t>::max())
        return true;
    bool any = false;
    for (iterator& channel : iterators_)
        any = channel.has_next() || any;
    return any;
}

std::int64_t bus_iterator::peek_next_sample() const
{
    return restart_ ? 0 : earliest_pending_sample();
}

} // namespace trs
