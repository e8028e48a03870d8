#include "features/trs/resizer.h"

#include "features/trs/store.h"
#include "trs_test_util.h"

#include <gtest/gtest.h>

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

// Every transition from the first slice on, duplicates included.
transitions_t all_transitions(const trs::store& channel)
{
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    transitions_t seen;
    trs::tr at = cursor.previous();
    // previous at 0 lands on the last slice at 0: walk back to the first.
    while (!at.first)
        at = cursor.previous();
    seen.emplace_back(at.sample, at.level);
    while (!at.last) {
        at = cursor.next();
        seen.emplace_back(at.sample, at.level);
    }
    return seen;
}

} // namespace

TEST(TrsResizer, CutsACapturedChannelAtTheNewCount)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {900, 0}});
    channel.set_end(1000, 0);
    trs::resizer::resize_channel(channel, 500, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {500, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 500);
    EXPECT_FALSE(channel.is_rescaled());
}

TEST(TrsResizer, CutBeforeTheLastTransitionWritesItOnce)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {300, 0}, {900, 1}});
    channel.set_end(1000, 1);
    trs::resizer::resize_channel(channel, 200, true);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {200, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 200);
    EXPECT_TRUE(channel.is_rescaled());
}

TEST(TrsResizer, ConstantChannelGetsAnEndMarkAtTheNewCount)
{
    trs::store channel;
    channel.set_end(1000, 1);
    trs::resizer::resize_channel(channel, 800, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 1}, {800, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 800);

    // A capture that started with a change at sample 0 is still constant.
    trs::store from_zero;
    from_zero.add(0, 1);
    from_zero.set_end(1000, 1);
    trs::resizer::resize_channel(from_zero, 800, false);
    trs::iterator cursor(&from_zero);
    cursor.reset(400, 10.0, 0);
    EXPECT_EQ(cursor.previous().level, 1);
    EXPECT_EQ(from_zero.get_last_sample(), 800);
}

TEST(TrsResizer, EndMarkMovesToTheNewCount)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {1000, 1}});
    trs::resizer::resize_channel(channel, 3000, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {3000, 1}}));
    EXPECT_EQ(channel.get_last_sample(), 3000);
}

TEST(TrsResizer, ExtendingKeepsEveryTransition)
{
    trs::store channel;
    trs_test::fill(channel, {{100, 1}, {900, 0}});
    channel.set_end(1000, 0);
    trs::resizer::resize_channel(channel, 5000, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}, {100, 1}, {900, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 5000);
}

TEST(TrsResizer, EmptyChannelBecomesAConstantLowOne)
{
    trs::store channel;
    trs::resizer::resize_channel(channel, 250, false);
    EXPECT_EQ(all_transitions(channel), (transitions_t{{0, 0}}));
    EXPECT_EQ(channel.get_last_sample(), 250);
}

TEST(TrsResizer, ResizesEveryChannelOnItsOwnThread)
{
    std::vector<trs::store> stores(4);
    std::vector<std::mutex> mutexes(4);
    std::vector<trs::channel_store_t> channels;
    for (std::size_t i = 0; i < stores.size(); ++i) {
        trs_test::fill(stores[i], {{10 * (i + 1), 1}, {1000, 0}});
        stores[i].set_end(2000, 0);
        channels.push_back({&mutexes[i], &stores[i]});
    }
    trs::resizer(channels).resize(1500, true);
    for (const trs::store& each : stores) {
        EXPECT_EQ(each.get_last_sample(), 1500);
        EXPECT_TRUE(each.is_rescaled());
    }
}
