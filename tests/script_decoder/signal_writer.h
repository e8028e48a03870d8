#pragma once

#include "features/trs/manager.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace decoder_test {

// Lays out the levels of several channels along one time line, in samples
// (fractions allowed), and writes them into a transitions store at the end.
class signal_writer
{
public:
    // Every listed channel starts at its level at sample 0.
    explicit signal_writer(const std::map<std::uint64_t, int>& initial_levels)
    {
        for (const auto& [channel, level] : initial_levels)
            lines[channel] = line{level, level, {}};
    }

    void set(std::uint64_t channel, int level)
    {
        line& l = lines.at(channel);
        if (level == l.level)
            return;
        l.level = level;
        l.edges.push_back({static_cast<std::uint64_t>(std::llround(now)), level});
    }

    void hold(double samples) { now += samples; }
    double time() const { return now; }

    // Writes every channel of the store: the listed ones with their edges up
    // to `end_sample` (the current time when negative), the others empty up
    // to the same end.
    void write(trs::manager& transitions, std::int64_t end_sample = -1) const
    {
        const std::int64_t end = end_sample >= 0 ? end_sample : std::llround(now);
        for (std::uint64_t ch = 0; ch < transitions.channels_count(); ++ch) {
            trs::store* store = transitions.get_channel_store(ch).transitions;
            const auto found = lines.find(ch);
            if (found == lines.end()) {
                store->set_end(0, 0);
                store->set_end(end, 0);
                continue;
            }
            const line& l = found->second;
            store->set_end(0, static_cast<std::uint8_t>(l.initial));
            int level = l.initial;
            for (const auto& [sample, edge_level] : l.edges) {
                if (static_cast<std::int64_t>(sample) >= end)
                    break;
                store->add(sample, edge_level);
                level = edge_level;
            }
            store->set_end(end, static_cast<std::uint8_t>(level));
        }
    }

    // Writes on after a write or append that ended at `from`: every listed
    // channel's edges from `from` up to `to`, then its end at `to`.
    void append(trs::manager& transitions, std::int64_t from, std::int64_t to) const
    {
        for (const auto& [ch, l] : lines) {
            trs::store* store = transitions.get_channel_store(ch).transitions;
            int level = l.initial;
            for (const auto& [sample, edge_level] : l.edges) {
                if (static_cast<std::int64_t>(sample) >= to)
                    break;
                if (static_cast<std::int64_t>(sample) >= from)
                    store->add(sample, edge_level);
                level = edge_level;
            }
            store->set_end(to, static_cast<std::uint8_t>(level));
        }
    }

private:
    struct line
    {
        int initial;
        int level;
        std::vector<std::pair<std::uint64_t, int>> edges;
    };

    std::map<std::uint64_t, line> lines;
    double now = 0.0;
};

} // namespace decoder_test
