#pragma once

#include <QMetaType>
#include <QVector>

#include "features/trs/iterator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace trs {
class manager;
}

namespace script {

// Cursors that read single transitions: no merging below a display resolution.
constexpr double full_resolution = 10.0;

// Reads whole words from a transitions store: data channels sampled on the
// edges of a clock channel.
class decoder_helper
{
public:
    // One word read by the word slots. Empty: no words, no points, zeros.
    struct result
    {
        qint64 start_sample = 0; // clock edge of the first bit
        qint64 end_sample = 0;   // clock edge of the last bit
        QVector<double> signed_words;
        QVector<double> unsigned_words;
        // Per sampled clock edge, its sample minus the start sample. Kept in
        // 64 bits: an edge far after the start must not wrap round.
        QVector<qint64> sampling_points;
        quint8 valid_bits = 0;
    };

    // What sync_decode reads; the arguments are checked by the caller.
    struct word_request
    {
        std::uint64_t clock_channel = 0;
        QVector<int> data_channels;
        qint64 clock_start_sample = 0;
        int clock_polarity = 1; // 0 falling edges, 1 rising edges, 2 and above every edge
        bool msb_first = true;
        int bits_per_word = 8; // 1 to 64, a multiple of the data channels when interleaved
        bool bits_interleaving = false;
        int clk_skip = 0;
        qint64 word_end_sample = -1; // no bound when negative
    };

    explicit decoder_helper(const trs::manager& transitions);

    // Samples the data channels on the clock edges after the start sample
    // (an edge exactly there is the one in force, not a new one) until a
    // word is complete, the word end is reached or the clock has no more
    // edges; in the last case no words are given, only what was sampled.
    result sync_decode(const word_request& request) const;

private:
    // A cursor kept from one word to the next: words follow each other, so a
    // few steps from where the last word ended replace a fresh binary search.
    // Cursors are kept per channel, a few more than one call needs, so that
    // a script reading words of several clocks or data lines in turn keeps
    // its place on each.
    struct kept_cursor
    {
        std::int64_t channel = -1;
        std::optional<trs::iterator> it;
        std::uint64_t used = 0; // when last taken, for replacing the oldest
        bool taken = false;     // by the running call
        bool placed = false;    // a seek has set the iterator on its channel
    };

    // A kept cursor for the channel, not taken yet by this call: the one
    // last used on it, a new one, or the one least recently used when
    // `limit` are kept. Its address stays valid while it is kept.
    kept_cursor& take(std::uint64_t channel, std::size_t limit) const;

    // The kept cursor's iterator, made anew when it was on another channel.
    trs::iterator& cursor_on(kept_cursor& kept, std::uint64_t channel) const;

    // The transition in force at `start` (the first one when none is yet),
    // with the cursor standing on it, as a reset to `start` and a step back.
    trs::tr seek(kept_cursor& kept, qint64 start) const;

    const trs::manager& transitions;
    mutable std::mutex kept_mutex;
    mutable std::vector<std::unique_ptr<kept_cursor>> kept;
    mutable std::uint64_t uses = 0;
};

} // namespace script

Q_DECLARE_METATYPE(script::decoder_helper::result)
