/*
 * Keeps a multi-channel digital signal as one list of level changes per channel and answers level
 * queries from it. The constructor gives each list an entry at sample 0, so no list is empty, and
 * set_level() keeps the entries in sample order with neighbours of different level. The lookups
 * rest on that order: level() searches a list by halves, and word() packs its answers into bits.
 * No lookup checks the length, so past it the last level simply goes on.
 */
#include "hw/simulated/known_signal.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace sim {

known_signal::known_signal(std::size_t channels, std::int64_t length, std::int64_t trigger_sample)
    : length_(length), trigger_sample_(trigger_sample), changes_(channels, changes_t{{0, 0}})
{}

known_signal known_signal::pattern(std::size_t channels, std::int64_t length, std::int64_t trigger_sample,
                                   std::uint64_t seed, int max_gap)
{
    known_signal signal(channels, length, trigger_sample);
    std::mt19937_64 rng(seed);
    // The lower bound of 1 keeps the distribution's range valid and makes the loop below advance
    // on each draw.
    std::uniform_int_distribution<int> gap(1, std::max(1, max_gap));
    for (std::size_t ch = 0; ch < channels; ++ch) {
        int level = static_cast<int>(rng() & 1);
        signal.set_level(ch, 0, level);
        for (std::int64_t at = gap(rng); at < length; at += gap(rng)) {
            level ^= 1;
            signal.set_level(ch, at, level);
        }
    }
    return signal;
}

void known_signal::set_level(std::size_t channel, std::int64_t sample, int level)
{
    changes_t& list = changes_.at(channel);
    if (sample < list.back().first) {
        throw std::invalid_argument("known_signal: levels are set in sample order");
    }
    // The later call for a sample wins. With 0:0 and 5:1 stored, setting sample 5 to 0 would
    // repeat the first entry, so the second one goes.
    if (sample == list.back().first) {
        list.back().second = level;
        // Merged into the change before, if it now repeats it.
        if (list.size() > 1 && list[list.size() - 2].second == level) {
            list.pop_back();
        }
        return;
    }
    if (list.back().second != level) {
        list.emplace_back(sample, level);
    }
}

int known_signal::level(std::size_t channel, std::int64_t sample) const
{
    const changes_t& list = changes_.at(channel);
    // Finds the first change after the sample; the entry before it is in force. A negative sample
    // has no entry before it and gets the first level.
    auto after =
        std::upper_bound(list.begin(), list.end(), sample,
                         [](std::int64_t s, const std::pair<std::int64_t, int>& c) { return s < c.first; });
    return after == list.begin() ? list.front().second : std::prev(after)->second;
}

std::uint64_t known_signal::word(std::int64_t sample, std::size_t first, std::size_t count) const
{
    std::uint64_t bits = 0;
    // The result has 64 bits, so count is capped; bits for channels that do not exist stay 0.
    const std::size_t end = std::min(changes_.size(), first + std::min<std::size_t>(count, 64));
    for (std::size_t ch = first; ch < end; ++ch) {
        bits |= static_cast<std::uint64_t>(level(ch, sample) & 1) << (ch - first);
    }
    return bits;
}

std::vector<std::int64_t> known_signal::change_samples(std::size_t first, std::size_t count) const
{
    std::vector<std::int64_t> samples{0};
    const std::size_t end = std::min(changes_.size(), first + count);
    for (std::size_t ch = first; ch < end; ++ch) {
        for (const auto& change : changes_[ch]) {
            samples.push_back(change.first);
        }
    }
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    return samples;
}

} // namespace sim
