#include "features/scripting/decoder/decoder_helper.h"

#include "features/trs/iterator_batch.h"
#include "features/trs/manager.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace script {

namespace {

// A data channel's cursor with the transition in force before the current
// clock edge (prev) and the one after it (next). A data channel that is the
// clock channel itself has no cursor of its own: the level just before a
// clock edge is that of the last clock transition before the edge's sample
// (see clock_levels).
struct data_cursor
{
    trs::iterator* iterator; // null for the clock channel
    trs::tr prev;
    trs::tr next;

    // The level just before `sample`: a transition at the sample itself is
    // not seen yet.
    std::uint64_t level_before(qint64 sample, std::uint64_t clock_level)
    {
        if (iterator == nullptr)
            return clock_level;
        while (next.sample < sample && !next.last) {
            prev = next;
            next = iterator->next();
        }
        if (next.last && next.sample < sample) {
            prev = next;
            next = iterator->next();
        }
        return prev.level & 1U;
    }
};

// The clock channel's own level just before each of its edges: that of the
// last transition on an earlier sample. A transition on the same sample as
// the edge (two at one sample) is not seen yet, as for any data channel.
class clock_levels
{
public:
    explicit clock_levels(const trs::tr& in_force) : previous(in_force), level(in_force.level & 1U) {}

    // Moves on to the edge; the level just before it.
    std::uint64_t before(const trs::tr& edge)
    {
        if (previous.sample < edge.sample)
            level = previous.level & 1U;
        previous = edge;
        return level;
    }

private:
    trs::tr previous;
    std::uint64_t level;
};

std::uint64_t shifted(std::uint64_t bit, int shift)
{
    return bit << (static_cast<unsigned>(shift) & 63U);
}

} // namespace

decoder_helper::decoder_helper(const trs::manager& store) : transitions(store) {}

trs::iterator& decoder_helper::cursor_on(kept_cursor& kept, std::uint64_t channel) const
{
    if (!kept.it || kept.channel != static_cast<std::int64_t>(channel)) {
        kept.channel = static_cast<std::int64_t>(channel);
        kept.it.emplace(transitions.get_iterator(channel));
        kept.placed = false;
    }
    return *kept.it;
}

trs::tr decoder_helper::seek(kept_cursor& kept, qint64 start) const
{
    // Further than this, the binary search is cheaper.
    constexpr int walk_limit = 8;
    if (kept.placed) {
        trs::iterator& it = *kept.it;
        trs::tr at = it.current();
        if (at.sample <= start) {
            for (int step = 0; step < walk_limit; ++step) {
                if (!it.has_next())
                    return at;
                const trs::tr after = it.next();
                if (after.sample > start) {
                    it.previous();
                    return at;
                }
                at = after;
            }
        } else {
            for (int step = 0; step < walk_limit && !at.first; ++step) {
                at = it.previous();
                if (at.sample <= start)
                    return at;
            }
        }
    }
    kept.placed = true;
    kept.it->reset(start, full_resolution, 0);
    return kept.it->previous();
}

decoder_helper::kept_cursor& decoder_helper::take(std::uint64_t channel, std::size_t limit) const
{
    kept_cursor* chosen = nullptr;
    for (const std::unique_ptr<kept_cursor>& k : kept) {
        if (!k->taken && k->channel == static_cast<std::int64_t>(channel)) {
            chosen = k.get();
            break;
        }
    }
    if (chosen == nullptr && kept.size() < limit) {
        kept.push_back(std::make_unique<kept_cursor>());
        chosen = kept.back().get();
    }
    if (chosen == nullptr) {
        for (const std::unique_ptr<kept_cursor>& k : kept) {
            if (!k->taken && (chosen == nullptr || k->used < chosen->used))
                chosen = k.get();
        }
    }
    chosen->taken = true;
    chosen->used = ++uses;
    return *chosen;
}

decoder_helper::result decoder_helper::sync_decode(const word_request& request) const
{
    result out;
    const int data_count = request.data_channels.size();
    const int bits = request.bits_per_word;
    const qint64 start = request.clock_start_sample;
    // Words and cursors sit on the stack for the usual few data channels.
    QVarLengthArray<std::uint64_t, 8> words(request.bits_interleaving ? 1 : data_count);
    std::fill(words.begin(), words.end(), 0);
    int placed = 0;    // bits placed (k)
    int group_bit = 0; // offset of the next interleaved group (g)
    int skipped = 0;

    std::lock_guard<std::mutex> keeping(kept_mutex);
    // Every cursor taken below is free again for the next call, however this one ends.
    struct release_taken
    {
        const std::vector<std::unique_ptr<kept_cursor>>& cursors;
        ~release_taken()
        {
            for (const std::unique_ptr<kept_cursor>& k : cursors)
                k->taken = false;
        }
    } releasing{kept};
    // The clock, the data channels and a few spare for other channels read in turn.
    const std::size_t limit = static_cast<std::size_t>(data_count) + 5;
    kept_cursor& kept_clock = take(request.clock_channel, limit);
    trs::iterator& clock = cursor_on(kept_clock, request.clock_channel);
    // The data cursors, null for the clock channel itself.
    QVarLengthArray<kept_cursor*, 8> kept_data;
    QVarLengthArray<trs::iterator*, 8> cursors;
    cursors.append(&clock);
    for (int i = 0; i < data_count; ++i) {
        const auto channel = static_cast<std::uint64_t>(request.data_channels.at(i));
        kept_cursor* cursor = nullptr;
        if (channel != request.clock_channel) {
            cursor = &take(channel, limit);
            cursors.append(&cursor_on(*cursor, channel));
        }
        kept_data.append(cursor);
    }
    // The steps of the whole word take no lock of their own; appends made
    // meanwhile are seen by the next call.
    const trs::iterator_batch batch(cursors.constData(), static_cast<std::size_t>(cursors.size()));

    const trs::tr clock_in_force = seek(kept_clock, start);
    clock_levels clock_own(clock_in_force);
    QVarLengthArray<data_cursor, 8> data;
    data.reserve(data_count);
    for (kept_cursor* cursor : kept_data) {
        if (cursor == nullptr) {
            data.push_back(data_cursor{nullptr, clock_in_force, clock_in_force});
            continue;
        }
        const trs::tr in_force = seek(*cursor, start);
        data.push_back(data_cursor{&*cursor->it, in_force, in_force});
    }

    out.start_sample = start;
    out.end_sample = start;
    // One point per sampled edge: at most the bits of a word. Written in
    // place and cut to the count at the end, without a check per point.
    out.sampling_points.resize(bits);
    qint64* const points = out.sampling_points.data();
    int point_count = 0;
    bool complete = true;
    // Whether the clock has a further transition: asked of the store once,
    // then taken from the last flag of each step, which the step reads
    // under the same lock.
    bool more = clock.has_next();
    for (;;) {
        if (!more) {
            // Without a further edge no words are given, only the points.
            complete = false;
            break;
        }
        const trs::tr edge = clock.next();
        const std::uint64_t clock_level = clock_own.before(edge);
        more = !edge.last;
        const qint64 at = edge.sample;
        if (request.word_end_sample >= 0 && at >= request.word_end_sample)
            break;
        if (at < start)
            continue;
        if (request.clock_polarity <= 1 && edge.level != request.clock_polarity)
            continue;
        if (skipped < request.clk_skip) {
            ++skipped;
            continue;
        }
        if (point_count == bits)
            break; // only without data channels: each edge places a bit otherwise
        points[point_count++] = at - start;
        for (int i = 0; i < data_count; ++i) {
            const std::uint64_t bit = data[i].level_before(at, clock_level);
            if (placed == 0)
                out.start_sample = at;
            if (!request.bits_interleaving) {
                std::uint64_t& word = words[i];
                word |= request.msb_first ? shifted(bit, 63 - placed) : shifted(bit, 64 - bits + placed);
            } else {
                words[0] |= request.msb_first ? shifted(bit, 64 - group_bit - data_count + i)
                                              : shifted(bit, 64 - bits + placed);
                ++placed;
                ++out.valid_bits;
            }
        }
        out.end_sample = at;
        if (!request.bits_interleaving) {
            ++placed;
            ++out.valid_bits;
        } else {
            group_bit += data_count;
        }
        if (placed >= bits)
            break;
    }

    out.sampling_points.resize(point_count);
    if (!complete)
        return out;

    const unsigned drop = static_cast<unsigned>(64 - bits);
    out.signed_words.reserve(words.size());
    out.unsigned_words.reserve(words.size());
    for (const std::uint64_t word : words) {
        out.signed_words.append(static_cast<double>(static_cast<std::int64_t>(word) >> drop));
        out.unsigned_words.append(static_cast<double>(word >> drop));
    }
    return out;
}

} // namespace script
