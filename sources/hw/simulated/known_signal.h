#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

// A signal an emulator plays back as captured data, so that a test can
// compare the transitions store with it: per channel the level at sample 0
// and its later changes, over a length in samples, with the sample at which
// the trigger fires. Each emulator encodes it in its own device format.
class known_signal
{
public:
    // (sample, level) with the sample rising from 0; the first entry is the
    // level at sample 0.
    using changes_t = std::vector<std::pair<std::int64_t, int>>;

    known_signal(std::size_t channels, std::int64_t length, std::int64_t trigger_sample);

    // A reproducible busy signal: each channel toggles after gaps of 1 to
    // max_gap samples drawn from the seed.
    static known_signal pattern(std::size_t channels, std::int64_t length, std::int64_t trigger_sample,
                                std::uint64_t seed, int max_gap = 40);

    // Sets the level of a channel from sample on (a later call may not lie
    // before an earlier one of the same channel).
    void set_level(std::size_t channel, std::int64_t sample, int level);

    std::size_t channels() const { return changes_.size(); }
    std::int64_t length() const { return length_; }
    std::int64_t trigger_sample() const { return trigger_sample_; }

    const changes_t& changes(std::size_t channel) const { return changes_.at(channel); }
    int level(std::size_t channel, std::int64_t sample) const;
    // Bit i = level of channel first + i at the sample (up to 64 channels).
    std::uint64_t word(std::int64_t sample, std::size_t first = 0, std::size_t count = 64) const;
    // Every sample at which some channel in [first, first + count) changes,
    // sample 0 included, rising.
    std::vector<std::int64_t> change_samples(std::size_t first = 0, std::size_t count = 64) const;

private:
    std::int64_t length_;
    std::int64_t trigger_sample_;
    std::vector<changes_t> changes_;
};

} // namespace sim
