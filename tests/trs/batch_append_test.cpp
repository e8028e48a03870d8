#include "features/trs/flip_coding.h"
#include "features/trs/manager.h"

#include "trs_test_util.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using trs_test::slices;

namespace {

using signal_t = std::vector<trs::transition>;

// Transitions with alternating levels; the gaps drawn from [1, widest_gap],
// with now and then a gap of huge_gap, so that offsets take from one to many
// slices and transitions straddle chunk ends at every position.
signal_t random_signal(std::uint64_t seed, std::size_t count, std::uint64_t widest_gap,
                            std::uint64_t huge_gap)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint64_t> gap(1, widest_gap);
    signal_t signal;
    std::uint64_t sample = gap(random);
    int level = static_cast<int>(random() & 1);
    for (std::size_t i = 0; i < count; ++i) {
        signal.push_back(trs::transition{sample, static_cast<std::uint8_t>(level)});
        level ^= 1;
        sample += random() % 97 == 0 ? huge_gap : gap(random);
    }
    return signal;
}

// Everything a reader or a saved file can see of a store.
void expect_same_store(const trs::store& batched, const trs::store& one_by_one)
{
    EXPECT_EQ(slices(batched), slices(one_by_one));
    EXPECT_EQ(trs_test::saved(batched), trs_test::saved(one_by_one)); // chunk starts and sizes too
    EXPECT_EQ(batched.size_bytes(), one_by_one.size_bytes());
    EXPECT_EQ(batched.is_empty(), one_by_one.is_empty());
    EXPECT_EQ(batched.get_end_state(), one_by_one.get_end_state());
}

// Adds the signal in batches of random sizes (empty ones included).
void add_in_batches(trs::store& channel, const signal_t& signal, std::uint64_t seed,
                    std::size_t largest_batch)
{
    std::mt19937_64 random(seed);
    std::size_t done = 0;
    while (done < signal.size()) {
        const std::size_t count = std::min<std::size_t>(random() % (largest_batch + 1), signal.size() - done);
        channel.add_batch(signal.data() + done, count);
        done += count;
    }
}

// The same as flips: the samples of a batch with the level of its first
// transition (the signal's levels alternate).
void add_flips_in_batches(trs::store& channel, const signal_t& signal, std::uint64_t seed,
                          std::size_t largest_batch)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> samples;
    for (const trs::transition& t : signal)
        samples.push_back(t.sample);
    std::size_t done = 0;
    while (done < signal.size()) {
        const std::size_t count = std::min<std::size_t>(random() % (largest_batch + 1), signal.size() - done);
        channel.add_flips(samples.data() + done, count, count > 0 ? signal[done].level : 0);
        done += count;
    }
}

trs::flip_samples flip_samples_of(const std::uint64_t* samples, std::size_t count)
{
    trs::flip_samples at;
    std::copy_n(samples, count, at.prepare(count));
    at.seal(count);
    return at;
}

// Runs a check with the slice pairs of dense flips packed eight at a time
// (where the processor can) and one by one.
template <typename Check>
void for_each_pair_coding(const Check& check)
{
    using trs::flip_coding::way;
    const way fastest = trs::flip_coding::in_use();
    for (const way packing : {way::eight_at_a_time, way::one_by_one}) {
        if (!trs::flip_coding::available(packing))
            continue;
        SCOPED_TRACE(packing == way::eight_at_a_time ? "pairs eight at a time" : "pairs one by one");
        trs::flip_coding::use(packing);
        check();
    }
    trs::flip_coding::use(fastest);
}

// The same as flip masks: each transition at a picked place among samples
// that are not picked, the masks handed over in runs of random length. The
// samples not picked repeat the one before (all ascending: the coded way),
// or lie far out of order, so that reading one would show.
void add_flip_masks_in_batches(trs::store& channel, const signal_t& signal, std::uint64_t seed,
                               std::size_t largest_batch, bool ascending)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> samples;
    std::vector<std::uint64_t> masks;
    for (const trs::transition& t : signal) {
        const std::uint64_t filler = samples.empty() ? 0 : samples.back();
        for (std::uint64_t skipped = random() % 3; skipped > 0; --skipped)
            samples.push_back(ascending ? filler
                                        : random() % 2 == 0 ? 0 : ~std::uint64_t{0} - random() % 1000);
        // Now and then a whole word with nothing picked.
        if (random() % 50 == 0)
            samples.resize(samples.size() + 64, ascending ? filler : 0);
        while (masks.size() * 64 <= samples.size())
            masks.push_back(0);
        masks.back() |= std::uint64_t{1} << (samples.size() % 64);
        samples.push_back(t.sample);
    }
    std::size_t done = 0;
    std::size_t flips_done = 0;
    while (done < masks.size()) {
        const std::size_t count =
            std::min<std::size_t>(random() % (largest_batch / 32 + 2), masks.size() - done);
        const std::uint8_t first_level = flips_done < signal.size() ? signal[flips_done].level : 0;
        // The last batch holds fewer samples than its masks cover.
        const std::size_t held = std::min(samples.size() - 64 * done, 64 * count);
        const trs::flip_samples at = flip_samples_of(samples.data() + 64 * done, held);
        if (ascending) {
            EXPECT_TRUE(at.ascending());
        }
        channel.add_flip_masks(at, masks.data() + done, count, first_level);
        for (std::size_t w = done; w < done + count; ++w)
            flips_done += static_cast<std::size_t>(__builtin_popcountll(masks[w]));
        done += count;
    }
}

} // namespace

TEST(TrsBatchAppend, EqualsTheSameTransitionsAddedOneByOne)
{
    struct signal_case
    {
        const char* name;
        std::size_t count;
        std::uint64_t widest_gap;
        std::uint64_t huge_gap;
        std::size_t largest_batch;
    };
    const signal_case cases[] = {
        {"one sample apart, one batch", 5000, 1, 1, 5000},
        {"dense, small batches", 20000, 8, 100, 7},
        {"one to three slices", 20000, 3000, 300000, 600},
        {"up to five slices", 8000, 1u << 24, 1u << 28, 1500},
        {"offsets beyond 32 bits", 3000, 1ull << 40, 1ull << 50, 64},
        {"single transitions", 2000, 100000, 1ull << 33, 1},
    };
    for (const signal_case& each : cases) {
        SCOPED_TRACE(each.name);
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            const signal_t signal = random_signal(seed, each.count, each.widest_gap, each.huge_gap);
            trs::store one_by_one;
            for (const trs::transition& t : signal)
                one_by_one.add(t.sample, t.level);
            trs::store batched;
            add_in_batches(batched, signal, seed + 100, each.largest_batch);
            expect_same_store(batched, one_by_one);
            trs::store flipped;
            add_flips_in_batches(flipped, signal, seed + 200, each.largest_batch);
            expect_same_store(flipped, one_by_one);
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(ascending ? "flip masks, ascending" : "flip masks, out of order");
                for_each_pair_coding([&] {
                    trs::store masked;
                    add_flip_masks_in_batches(masked, signal, seed + 300, each.largest_batch, ascending);
                    expect_same_store(masked, one_by_one);
                });
            }
            ASSERT_EQ(trs_test::walk_forward(batched).size(), signal.size() + 1);
        }
    }
}

// Every fill level of the newest chunk, followed by transitions of one to
// four slices: the slices that do not fit continue in a chunk that starts at
// the straddling transition.
TEST(TrsBatchAppend, StraddlingTransitionsMatchAtEveryChunkEnd)
{
    for (std::uint32_t filled = 488; filled <= 500; ++filled) {
        SCOPED_TRACE(filled);
        for (const std::uint64_t offset :
             {std::uint64_t{70}, std::uint64_t{5000}, std::uint64_t{300000}, std::uint64_t{1} << 30}) {
            trs::store one_by_one;
            trs::store batched;
            signal_t signal;
            // One slice each: the bare level byte and filled - 1 transitions
            // at sample 0 fill the chunk to `filled`.
            for (std::uint32_t i = 1; i < filled; ++i)
                signal.push_back(trs::transition{0, static_cast<std::uint8_t>(i & 1)});
            signal.push_back(trs::transition{offset, 0});
            signal.push_back(trs::transition{offset + 3, 1});
            signal.push_back(trs::transition{offset + 4000, 0});
            for (const trs::transition& t : signal)
                one_by_one.add(t.sample, t.level);
            batched.add_batch(signal.data(), signal.size());
            expect_same_store(batched, one_by_one);
        }
    }
}

// Samples may step back as long as they stay in the newest chunk: a batch
// codes them as add does. Transitions at sample 0 of one slice each go
// ahead, so that a step falls at the end of the chunk too.
TEST(TrsBatchAppend, SamplesSteppingBackWithinTheChunkMatch)
{
    struct step_case
    {
        std::size_t lead;
        signal_t signal;
    };
    const step_case cases[] = {
        {0, {{100, 1}, {50, 0}, {5000, 1}, {70, 0}}},
        {2, {{3, 1}, {2, 0}, {1, 1}, {0, 0}}},
        {1, {{70, 0}, {300000, 1}, {300001, 0}, {64, 1}, {65, 0}, {1u << 30, 1}}},
        {480, {{100, 1}, {50, 0}, {5000, 1}, {70, 0}}},
        // The wide transition fills the chunk exactly; the next one, going
        // back, opens a chunk of its own.
        {493, {{1u << 30, 1}, {5, 0}}},
    };
    for (const step_case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.signal.size() << " transitions after " << each.lead);
        signal_t batch(each.lead, trs::transition{0, 0});
        batch.insert(batch.end(), each.signal.begin(), each.signal.end());
        trs::store one_by_one;
        for (const trs::transition& t : batch)
            one_by_one.add(t.sample, t.level);
        trs::store batched;
        batched.add_batch(batch.data(), batch.size());
        expect_same_store(batched, one_by_one);
    }
}

// Flip masks over every fill level of the newest chunk, and samples that
// step back within it: blocks that fit, blocks that straddle the chunk end
// and blocks out of order all leave the store as add of each in turn.
TEST(TrsBatchAppend, FlipMasksMatchAtChunkEndsAndWithStepsBack)
{
    struct mask_case
    {
        std::vector<std::size_t> leads;
        std::vector<std::uint64_t> tail;
    };
    std::vector<std::size_t> every_end;
    for (std::size_t lead = 0; lead <= 500; lead += lead < 430 ? 43 : 1)
        every_end.push_back(lead);
    const mask_case cases[] = {
        {every_end, {64, 65, 4095, 4096, 4097}},
        {every_end, {10, 20, 30, 40, 50, 60, 70, 80, 90, 4000}},
        {every_end, {70, 300000, 300001, 1u << 30}},
        {{0, 2, 200}, {100, 50, 5000, 70}},
        {{0, 2, 200}, {3, 2, 1, 0}},
        {{1, 300}, {70, 300000, 300001, 64, 65, 1u << 30}},
    };
    for (const mask_case& each : cases) {
        for (const std::size_t lead : each.leads) {
            SCOPED_TRACE(testing::Message() << each.tail.size() << " transitions after " << lead);
            std::vector<std::uint64_t> samples(lead, 0);
            samples.insert(samples.end(), each.tail.begin(), each.tail.end());
            trs::store one_by_one;
            for (std::size_t k = 0; k < samples.size(); ++k)
                one_by_one.add(samples[k], static_cast<int>(k & 1));
            // Every sample picked: full masks, the bits beyond the samples ignored.
            const std::vector<std::uint64_t> masks((samples.size() + 63) / 64 + 1, ~std::uint64_t{0});
            for_each_pair_coding([&] {
                trs::store masked;
                masked.add_flip_masks(flip_samples_of(samples.data(), samples.size()), masks.data(), masks.size(),
                                      0);
                expect_same_store(masked, one_by_one);
            });
        }
    }
}

// A batch goes on from whatever the store holds: an end mark, a loaded block,
// a cleared store; an empty batch writes nothing, not even the level byte.
TEST(TrsBatchAppend, ContinuesAnyStoreAndIgnoresAnEmptyBatch)
{
    trs::store channel;
    channel.add_batch(nullptr, 0);
    EXPECT_TRUE(channel.is_empty());
    EXPECT_EQ(channel.size_bytes(), 0u);

    const signal_t signal = random_signal(9, 3000, 5000, 1u << 20);
    const signal_t head(signal.begin(), signal.begin() + 1000);
    const signal_t middle(signal.begin() + 1000, signal.begin() + 2000);
    const signal_t tail(signal.begin() + 2000, signal.end());

    trs::store ended;
    trs::store ended_one_by_one;
    ended.set_end(1, 1);
    ended_one_by_one.set_end(1, 1);
    ended.add_batch(signal.data(), signal.size());
    for (const trs::transition& t : signal)
        ended_one_by_one.add(t.sample, t.level);
    expect_same_store(ended, ended_one_by_one);

    trs::store loaded;
    trs::store written;
    written.add_batch(head.data(), head.size());
    QDataStream in(trs_test::saved(written));
    loaded.load(in);
    loaded.add_batch(middle.data(), middle.size());
    written.add_batch(middle.data(), middle.size());
    expect_same_store(loaded, written);

    trs::store copied(written);
    copied.add_batch(tail.data(), tail.size());
    written.add_batch(tail.data(), tail.size());
    expect_same_store(copied, written);

    written.clear();
    written.add_batch(head.data(), head.size());
    trs::store fresh;
    fresh.add_batch(head.data(), head.size());
    expect_same_store(written, fresh);
}

// One writer appends in batches while readers walk: every transition a reader
// decodes is one the writer appended, at its place in the sequence.
TEST(TrsBatchAppend, ReadersSeeWholeTransitionsWhileBatchesAreAppended)
{
    const signal_t signal = random_signal(21, 150000, 2000, 1u << 26);
    vel::semaphore data_ready(1, 0);
    trs::manager transitions(1, &data_ready);
    trs::store& written = *transitions.get_channel_store(0).transitions;
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        // Batches of up to 900 with short pauses, as the conversion of a
        // capture hands them over, so that the readers walk meanwhile.
        std::mt19937_64 random(5);
        for (std::size_t done = 0; done < signal.size();) {
            const std::size_t count = std::min<std::size_t>(random() % 901, signal.size() - done);
            written.add_batch(signal.data() + done, count);
            done += count;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        written.set_end(static_cast<std::int64_t>(signal.back().sample + 1), signal.back().level);
        writing = false;
    });

    // Answer k + 1 of a forward walk is transition k (answer 0 is the
    // initial level at sample 0).
    auto forward_reader = [&] {
        do {
            trs::iterator cursor = transitions.get_iterator(0);
            cursor.reset(0, 10.0, 0);
            std::size_t k = 0;
            while (cursor.has_next()) {
                const trs::tr at = cursor.next();
                if (k > 0) {
                    ASSERT_LE(k, signal.size());
                    ASSERT_EQ(at.sample, static_cast<std::int64_t>(signal[k - 1].sample)) << k;
                    ASSERT_EQ(at.level, signal[k - 1].level) << k;
                }
                ++k;
            }
        } while (writing);
    };
    auto backward_reader = [&] {
        do {
            trs::iterator cursor = transitions.get_iterator(0);
            cursor.reset(written.get_last_sample(), 10.0, 0);
            trs::tr at = cursor.previous();
            std::int64_t before = at.sample + 1;
            while (!at.first) {
                ASSERT_LT(at.sample, before);
                const auto found = std::lower_bound(
                    signal.begin(), signal.end(), static_cast<std::uint64_t>(at.sample),
                    [](const trs::transition& t, std::uint64_t sample) { return t.sample < sample; });
                ASSERT_TRUE(found != signal.end() && found->sample == static_cast<std::uint64_t>(at.sample));
                ASSERT_EQ(at.level, found->level);
                before = at.sample;
                at = cursor.previous();
            }
        } while (writing);
    };
    auto seeking_reader = [&] {
        std::mt19937_64 random(3);
        do {
            const std::int64_t end = written.get_last_sample();
            trs::iterator cursor = transitions.get_iterator(0);
            cursor.reset(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(end + 1)),
                         2000.0 / static_cast<double>(std::max<std::int64_t>(end, 1)), end);
            std::int64_t before = -1;
            for (int steps = 0; steps < 5000 && cursor.has_next(); ++steps) {
                const trs::tr at = cursor.next();
                ASSERT_GE(at.sample, before);
                ASSERT_LE(at.level, trs::level_merged);
                before = at.sample;
            }
        } while (writing);
    };

    std::thread readers[] = {std::thread(forward_reader), std::thread(backward_reader),
                             std::thread(seeking_reader)};
    writer.join();
    for (std::thread& reader : readers)
        reader.join();

    trs::store one_by_one;
    for (const trs::transition& t : signal)
        one_by_one.add(t.sample, t.level);
    one_by_one.set_end(static_cast<std::int64_t>(signal.back().sample + 1), signal.back().level);
    expect_same_store(written, one_by_one);
}

// A second writer of a channel (a signal builder ahead of a capture) or a
// device gone out of order can hand a batch a transition before the newest
// chunk, which cannot be coded. Every batch form refuses it as add does: the
// transitions before it stay, it and the rest are not written, and the store
// goes on whole for the next batch and for a save.
TEST(TrsBatchAppend, ATransitionBeforeTheNewestChunkIsRefusedAndWhatCameBeforeStays)
{
    const std::vector<std::uint64_t> samples = {10010, 10020, 9999, 10030};
    const std::size_t kept = 2;
    const struct
    {
        const char* name;
        std::function<void(trs::store&)> append;
    } forms[] = {
        {"add_batch",
         [&](trs::store& channel) {
             signal_t batch;
             for (std::size_t k = 0; k < samples.size(); ++k)
                 batch.push_back(trs::transition{samples[k], static_cast<std::uint8_t>(k & 1)});
             channel.add_batch(batch.data(), batch.size());
         }},
        {"add_flips", [&](trs::store& channel) { channel.add_flips(samples.data(), samples.size(), 0); }},
        {"add_flip_masks",
         [&](trs::store& channel) {
             const std::uint64_t every_sample = (std::uint64_t{1} << samples.size()) - 1;
             channel.add_flip_masks(flip_samples_of(samples.data(), samples.size()), &every_sample, 1, 0);
         }},
    };
    // A full first chunk, then a newest one that starts at sample 10000.
    const auto with_newest_chunk_at_10000 = [](trs::store& channel) {
        for (int level = 1; channel.size_bytes() < 499; level ^= 1)
            channel.add(0, level);
        channel.add(10000, 1);
        channel.add(10005, 0);
    };
    trs::store expected;
    with_newest_chunk_at_10000(expected);
    for (std::size_t k = 0; k < kept; ++k)
        expected.add(samples[k], static_cast<int>(k & 1));
    expected.add(10040, 1);

    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        for_each_pair_coding([&] {
            trs::store channel;
            with_newest_chunk_at_10000(channel);
            EXPECT_THROW(form.append(channel), std::invalid_argument);
            const signal_t next = {trs::transition{10040, 1}};
            channel.add_batch(next.data(), next.size());
            expect_same_store(channel, expected);
            QDataStream in(trs_test::saved(channel));
            trs::store reloaded;
            EXPECT_NO_THROW(reloaded.load(in));
        });
    }
}
