#pragma once

#include "features/trs/iterator.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace trs {

constexpr std::size_t bus_max_channels = 128;

// The levels of a bus at one sample: bit i is channel i of the selection.
struct bus_tr
{
    std::bitset<bus_max_channels> value;
    std::int64_t sample = 0;
    bool all_first = true;
    bool all_last = true;
};

// Walks several channels together, answering the bus value at each transition
// of any of them, up to and including the last transition of every channel.
class bus_iterator
{
public:
    // One iterator per store, in the order given; at most bus_max_channels
    // (std::out_of_range beyond).
    explicit bus_iterator(const std::vector<const store*>& stores);

    void reset();
    bus_tr next();
    bool has_next();
    // The sample the next `next` answers.
    std::int64_t peek_next_sample() const;

    std::size_t channels_count() const { return iterators_.size(); }

private:
    // The earliest cursor sample not yet answered.
    std::int64_t earliest_pending_sample() const;

    std::vector<iterator> iterators_;
    bool restart_ = false;
    std::int64_t answered_sample_ = 0;
};

} // namespace trs
