/*
 * Runs trs iterators on several threads while the channels of their manager change. In the first
 * test one thread appends to channel 0, and reader lambdas check the order and levels of what they
 * decode until an atomic flag tells them that the writer is done. In the second the test thread
 * itself resizes, loads and clears the channels, so its readers can check only that levels stay in
 * range. A failed ASSERT returns from its lambda and so ends just that reader.
 */
#include "features/trs/iterator_batch.h"
#include "features/trs/manager.h"

#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Transition k of the writer lies at sample k * (k % 7 + 1) summed up, with
// alternating levels, so a reader can check what it sees.
constexpr int transitions_written = 200000;

} // namespace

// One writer appends while readers walk forward, backward, merged and seek;
// every answer must be a consistent transition (run under the sanitizers).
TEST(TrsConcurrency, ReadersWalkWhileOneWriterAppends)
{
    vel::semaphore data_ready(1, 0);
    trs::manager transitions(2, &data_ready);
    trs::store& written = *transitions.get_channel_store(0).transitions;
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        // Starting at 1 keeps the first transition after the initial level, which a walk answers
        // at sample 0. The gaps run from 1 to 7: k = 0, 1, 2, 3 lie at samples 1, 2, 4, 7, so
        // samples strictly ascend.
        std::uint64_t sample = 1;
        for (int k = 0; k < transitions_written; ++k) {
            written.add(sample, k & 1);
            sample += static_cast<std::uint64_t>(k % 7 + 1);
        }
        // The last k is 199999, which is odd, so level 1 carries on the level of the last
        // transition and the end mark brings no change of level.
        written.set_end(static_cast<std::int64_t>(sample), 1);
        writing = false;
    });

    auto forward_reader = [&] {
        std::int64_t walks = 0;
        // Counting walks gives at least one full walk even if the writer is done before this
        // thread starts.
        while (writing || walks == 0) {
            trs::iterator cursor = transitions.get_iterator(0);
            cursor.reset(0, 10.0, 0);
            trs::tr previous{};
            bool started = false;
            while (cursor.has_next()) {
                const trs::tr at = cursor.next();
                if (started) {
                    ASSERT_GT(at.sample, previous.sample);
                    ASSERT_NE(at.level, previous.level);
                }
                ASSERT_LE(at.level, 1);
                previous = at;
                started = true;
            }
            ++walks;
        }
    };
    auto backward_reader = [&] {
        do {
            trs::iterator cursor = transitions.get_iterator(0);
            cursor.reset(written.get_last_sample(), 10.0, 0);
            trs::tr at = cursor.previous();
            // One past the first answer, so that the first strict comparison passes.
            std::int64_t before = at.sample + 1;
            while (!at.first) {
                ASSERT_LT(at.sample, before);
                before = at.sample;
                at = cursor.previous();
            }
        } while (writing);
    };
    auto drawing_reader = [&] {
        do {
            // Can still be 0 while nothing is written, so the scale below divides by at least 1.
            // With the end mark at sample 799995 a pixel covers about 400 samples.
            const std::int64_t end = written.get_last_sample();
            trs::iterator cursor = transitions.get_iterator(0);
            // 2000 pixels over the whole channel, as a zoomed-out view draws it.
            cursor.reset(0, 2000.0 / static_cast<double>(std::max<std::int64_t>(end, 1)), end);
            std::int64_t before = -1;
            for (int steps = 0; steps < 100000 && cursor.has_next(); ++steps) {
                const trs::tr at = cursor.next();
                // At this scale answers may be merged, so only the order is checked, and equal
                // samples pass.
                ASSERT_GE(at.sample, before);
                before = at.sample;
            }
        } while (writing);
    };
    // Two cursors walking in step through batches of 64 steps, as words are read.
    auto batched_reader = [&] {
        std::int64_t walks = 0;
        while (writing || walks == 0) {
            trs::iterator ahead = transitions.get_iterator(0);
            trs::iterator behind = transitions.get_iterator(0);
            ahead.reset(0, 10.0, 0);
            behind.reset(0, 10.0, 0);
            trs::iterator* const both[] = {&ahead, &behind};
            trs::tr previous{};
            bool started = false;
            bool more = true;
            // The cursor behind stays one answer back: in the first batch ahead reads answers 0 to
            // 63 and behind 0 to 62; the second batch starts with ahead at 64 and behind at 63,
            // which ahead had read in the batch before.
            while (more) {
                const trs::iterator_batch batch(both, 2);
                // `last` tells of the data the batch reads: a batch that ended
                // its 64 steps on what was then the last transition leaves it
                // to the next one, which may read more after it.
                bool previous_in_batch = false;
                // After 64 steps has_next is not asked again, so more stays true and a new batch
                // goes on; it turns false only when ahead has run out.
                for (int steps = 0; steps < 64 && (more = ahead.has_next()); ++steps) {
                    const trs::tr at = ahead.next();
                    if (started) {
                        ASSERT_GT(at.sample, previous.sample);
                        ASSERT_NE(at.level, previous.level);
                        trs::tr again = behind.next();
                        if (!previous_in_batch)
                            again.last = previous.last;
                        ASSERT_EQ(again, previous);
                    }
                    ASSERT_LE(at.level, 1);
                    previous = at;
                    previous_in_batch = true;
                    started = true;
                }
            }
            ++walks;
        }
    };
    auto waiting_reader = [&] {
        int woken = 0;
        // The timeout brings the loop back to look at writing even when no new transition wakes
        // it.
        while (writing)
            woken += transitions.wait_for_new_transitions(vel::timeout{50, false}) ? 1 : 0;
        (void)woken;
    };

    std::thread readers[] = {std::thread(forward_reader), std::thread(forward_reader),
                             std::thread(backward_reader), std::thread(drawing_reader),
                             std::thread(waiting_reader), std::thread(batched_reader)};
    writer.join();
    for (std::thread& reader : readers)
        reader.join();

    trs::iterator cursor = transitions.get_iterator(0);
    cursor.reset(0, 10.0, 0);
    int seen = 0;
    while (cursor.has_next()) {
        cursor.next();
        ++seen;
    }
    // One answer more than the writer added: the initial level at sample 0 comes first.
    EXPECT_EQ(seen, transitions_written + 1);
}

// Readers keep reading while the channels are cleared, resized and loaded.
TEST(TrsConcurrency, ReadersSurviveClearResizeAndLoad)
{
    vel::semaphore data_ready(1, 0);
    trs::manager transitions(3, &data_ready);
    for (std::uint64_t ch = 0; ch < 3; ++ch) {
        trs::store& channel = *transitions.get_channel_store(ch).transitions;
        // Channel ch changes every ch + 2 samples, 4999 times: channel 0 up to sample 9998,
        // channel 2 up to 19996.
        for (std::uint64_t i = 1; i < 5000; ++i)
            channel.add(i * (ch + 2), static_cast<int>(i & 1));
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << transitions;
    }
    std::atomic<bool> running{true};
    auto reader = [&] {
        while (running) {
            trs::bus_iterator bus = transitions.get_bus_iterator({});
            bus.reset();
            for (int steps = 0; steps < 2000 && bus.has_next(); ++steps)
                bus.next();
            trs::iterator cursor = transitions.get_iterator(1);
            cursor.reset(3000, 0.01, 0);
            // One step back, then two forward, without asking has_next: the cursor may run past
            // either end or over a cleared channel and must still answer with a level in range.
            for (int steps = 0; steps < 200; ++steps) {
                const trs::tr at = steps % 3 == 0 ? cursor.previous() : cursor.next();
                ASSERT_LE(at.level, trs::level_none);
            }
            // A clock and a data line read in batches, as a word is.
            trs::iterator clock = transitions.get_iterator(2);
            trs::iterator data = transitions.get_iterator(0);
            clock.reset(2000, 10.0, 0);
            data.reset(2000, 10.0, 0);
            trs::iterator* const word[] = {&clock, &data};
            // A new batch every 32 steps lets the channels change between batches, while both
            // cursors read on from where they were.
            for (int batches = 0; batches < 20; ++batches) {
                const trs::iterator_batch batch(word, 2);
                for (int steps = 0; steps < 32; ++steps) {
                    ASSERT_LE(clock.next().level, trs::level_none);
                    ASSERT_LE(data.next().level, trs::level_none);
                }
            }
        }
    };
    std::thread readers[] = {std::thread(reader), std::thread(reader)};
    for (int round = 0; round < 20; ++round) {
        transitions.resize(4000 + round * 100, true);
        QDataStream in(bytes);
        in >> transitions;
        // Rounds 0, 5, 10 and 15 leave the channels cleared until the next load; after the other
        // rounds the next resize meets loaded channels.
        if (round % 5 == 0)
            transitions.clear(trs::manager::all_channels);
    }
    running = false;
    for (std::thread& each : readers)
        each.join();
}
