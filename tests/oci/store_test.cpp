/*
 * Checks how the store turns steps and drawn transitions into device words, and how much room it
 * reports. Holds are split into units of 512 and a plain rest, so the expected lists show the
 * parts and not the full times. The drawing tests write transitions through the channel stores
 * that the program hands out, then build a chunk, which closes with an end word. Steps added
 * directly land in words(), while a drawing is converted only when a chunk is built or its room is
 * counted.
 */
#include "oci_test_util.h"

#include "features/oci/oci_caps.h"
#include "features/oci/oci_store.h"
#include "features/trs/store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using oci_test::levels;

// One expected word: `hold` counts units of 512 when `scaled` is 1, and single samples when it is
// 0.
struct split
{
    std::int64_t hold;
    std::uint8_t scaled;
};

// With `scaled` set, the input hold already counts units of 512 and needs no split.
struct hold_case
{
    std::int64_t hold;
    bool scaled;
    std::vector<split> expected;
};

class AddHold : public ::testing::TestWithParam<hold_case>
{
};

TEST_P(AddHold, SplitsIntoScaledUnitsAndAPlainRest)
{
    const hold_case& c = GetParam();
    oci::caps capabilities(oci::caps::variant_vt7l);
    oci::store program(capabilities);
    std::vector<oci::word> words;

    program.add_hold(levels(0x15), c.hold, c.scaled, words);

    ASSERT_EQ(words.size(), c.expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].hold, c.expected[i].hold) << "word " << i;
        EXPECT_EQ(words[i].scaled, c.expected[i].scaled) << "word " << i;
        EXPECT_EQ(words[i].cmd, oci::command::puthold);
        EXPECT_EQ(words[i].levels, levels(0x15));
        EXPECT_EQ(words[i].loop_level, oci::no_loop);
        EXPECT_EQ(words[i].loop_count, 0u);
    }
}

// 1000 is 1 * 512 + 488. 300000 is 585 * 512 + 480, and as one word holds at most 511, the 585
// units take two words, 511 and 74. An exact multiple such as 512 gets no word for its empty rest.
INSTANTIATE_TEST_SUITE_P(OciStore, AddHold,
                         ::testing::Values(hold_case{1000, false, {{1, 1}, {488, 0}}},
                                           hold_case{300000, false, {{511, 1}, {74, 1}, {480, 0}}},
                                           hold_case{511, false, {{511, 0}}}, hold_case{512, false, {{1, 1}}},
                                           hold_case{513, false, {{1, 1}, {1, 0}}},
                                           hold_case{7, true, {{7, 1}}}, hold_case{1, false, {{1, 0}}}));

// A broken script must get an error, not stop the program.
TEST(OciStore, HoldOfNoTimeIsRefused)
{
    oci::caps capabilities(oci::caps::variant_vt7l);
    oci::store program(capabilities);
    EXPECT_THROW(program.add_step(levels(1), 0, false), std::invalid_argument);
    EXPECT_THROW(program.add_step(levels(1), -5, true), std::invalid_argument);
    // The refusal comes before anything is stored, so a failed step leaves no partial word behind.
    EXPECT_TRUE(program.words().empty());
}

TEST(OciStore, CapabilitiesByVariant)
{
    oci::caps low(oci::caps::variant_vt7l);
    oci::caps high(oci::caps::variant_vt7h);
    EXPECT_EQ(low.channels, 18);
    EXPECT_EQ(low.banks, 2);
    EXPECT_EQ(high.channels, 54);
    EXPECT_EQ(high.banks, 6);
    EXPECT_EQ(high.loop_margin, 3);
    EXPECT_EQ(high.max_chunk_size, 57500u);
    // Nine bits hold values up to 511, the largest hold in the split cases above.
    EXPECT_EQ(high.hold_bits, 9);
    EXPECT_EQ(high.repeat_counter_bits, 28);
    EXPECT_EQ(high.clock_divider_bits, 24);
    EXPECT_EQ(low.repeat_counter_bits, 28);
    EXPECT_EQ(low.clock_divider_bits, 24);
    EXPECT_DOUBLE_EQ(high.sample_period_s, 8e-9);

    oci::store program(high);
    EXPECT_EQ(program.get_channel_stores().size(), 54u);
}

TEST(OciStore, RemainingWordsInStepsMode)
{
    oci::caps capabilities(oci::caps::variant_vt7h);
    oci::store program(capabilities);
    for (int i = 0; i < 100; ++i) {
        program.add_step(levels(i), 10, false);
    }
    // A hold of 10 fits one word, so 100 steps leave 57500 - 100. The end word is not counted
    // here, unlike in drawn mode.
    EXPECT_EQ(program.get_remaining_words(oci::mode_t::steps), 57400u);
}

// Past the limit there is no room left, rather than a wrapped-around count.
TEST(OciStore, RemainingWordsNeverWrapAround)
{
    oci::caps capabilities(oci::caps::variant_vt7l);
    // Lowered before the store is built, so that 12 steps are enough to pass the limit; an
    // unsigned 10 - 12 would come out huge.
    capabilities.max_chunk_size = 10;
    oci::store program(capabilities);
    for (int i = 0; i < 12; ++i) {
        program.add_step(levels(i), 10, false);
    }
    EXPECT_EQ(program.get_remaining_words(oci::mode_t::steps), 0u);
}

class DrawnProgram : public ::testing::Test
{
protected:
    DrawnProgram()
    {
        // Fetched once and used for all drawing. Tests go on drawing through these same handles
        // after clear(), so clear() has to empty the stores in place.
        channels_ = program_.get_channel_stores();
        // Channel 0 high until 1000 then low until 2000; channel 1 rises at 300.
        draw(0, {{0, 1}, {1000, 0}});
        // Gives the last stretch its length: without an end at 2000, nothing would be held after
        // the transition at 1000.
        channels_[0].transitions->set_end(2000, 0);
        draw(1, {{0, 0}, {300, 1}});
    }

    void draw(std::size_t channel, const std::vector<std::pair<std::uint64_t, int>>& transitions)
    {
        for (const auto& [sample, level] : transitions) {
            channels_[channel].transitions->add(sample, level);
        }
    }

    // The drawing above, as the device plays it: holds 300, 700, 1000.
    static std::vector<oci::word> drawn_words()
    {
        auto w = [](std::int64_t hold, std::uint8_t scaled, std::uint32_t lv) {
            oci::word word;
            word.hold = hold;
            word.scaled = scaled;
            word.levels = levels(lv);
            return word;
        };
        // Bit 0 is channel 0 and bit 1 is channel 1, so the levels go 1, 3, 2. 700 becomes 512 +
        // 188 and 1000 becomes 512 + 488.
        return {w(300, 0, 1), w(1, 1, 3), w(188, 0, 3), w(1, 1, 2), w(488, 0, 2)};
    }

    oci::caps capabilities_{oci::caps::variant_vt7l};
    // Needs capabilities_ to be initialised first, so the order of these two members matters.
    oci::store program_{capabilities_};
    std::vector<trs::channel_store_t> channels_;
};

TEST_F(DrawnProgram, EveryTransitionStartsAWordHoldingUntilTheNext)
{
    std::vector<oci::word> expected = drawn_words();
    expected.push_back(oci::control_word(oci::command::end));

    EXPECT_EQ(program_.build_chunk_legacy(), expected);
    // Building a chunk does not use up the drawing: the second build gives the same words as the
    // first.
    EXPECT_EQ(program_.build_chunk(), expected);
}

TEST_F(DrawnProgram, RepeatCountPlaysTheDrawingThatOften)
{
    program_.set_repeat_count(40);

    const std::vector<oci::word> chunk = program_.build_chunk();

    std::vector<std::int64_t> once;
    for (const oci::word& w : drawn_words()) {
        once.push_back(w.hold);
    }
    std::vector<std::int64_t> expected;
    for (int i = 0; i < 40; ++i) {
        expected.insert(expected.end(), once.begin(), once.end());
    }
    EXPECT_EQ(oci_test::played(chunk), expected);
    EXPECT_EQ(chunk.back().cmd, oci::command::end);
    // Unrolled, 40 rounds of five words would take 200.
    EXPECT_LT(chunk.size(), 40 * once.size()) << "folded into a loop";
}

// Counting the room left must not keep a program built from a drawing the
// user may still change.
TEST_F(DrawnProgram, RemainingWordsAreCountedWithoutKeepingTheProgram)
{
    // Five words for the drawing and one for the end word.
    EXPECT_EQ(program_.get_remaining_words(oci::mode_t::drawn), 57500u - 6u);
    EXPECT_TRUE(program_.words().empty());

    channels_[2].transitions->add(0, 0);
    channels_[2].transitions->add(1500, 1);
    channels_[2].transitions->add(1700, 0);

    const std::vector<oci::word> chunk = program_.build_chunk();
    // Channel 2 cuts the last 1000 samples at 1500 and 1700 into 500, 200 and 300. Each fits one
    // word, so the drawing now takes six words plus the end word. The 1 is a unit of 512, as
    // played() lists holds unscaled.
    EXPECT_EQ(oci_test::played(chunk), (std::vector<std::int64_t>{300, 1, 188, 500, 200, 300}));
    EXPECT_EQ(program_.get_remaining_words(oci::mode_t::drawn), 57500u - 7u);
}

TEST_F(DrawnProgram, WordEndingWithTheDrawingIsLeftOut)
{
    program_.clear();
    draw(0, {{0, 1}, {1000, 0}});

    // No end is set this time, so the drawing stops at its last transition. The word that would
    // start at 1000 has no length, and only 512 + 488 and the end word remain.
    const std::vector<oci::word> chunk = program_.build_chunk();

    ASSERT_EQ(chunk.size(), 3u);
    EXPECT_EQ(chunk[0].levels, levels(1));
    EXPECT_EQ(chunk[0].hold, 1);
    EXPECT_EQ(chunk[0].scaled, 1);
    EXPECT_EQ(chunk[1].hold, 488);
    EXPECT_EQ(chunk[2].cmd, oci::command::end);
}

TEST_F(DrawnProgram, NothingDrawnPlaysNothingEvenWithoutEnd)
{
    program_.clear();
    // A count of 0 makes an oci::loop endless, and an endless loop without steps throws. An empty
    // drawing must still give a chunk with just the end word.
    program_.set_repeat_count(0);

    EXPECT_EQ(program_.build_chunk(), (std::vector<oci::word>{oci::control_word(oci::command::end)}));
}

TEST_F(DrawnProgram, ClearEmptiesDrawingAndWords)
{
    // The fixture has already drawn, so the program holds both a drawing and a step when it is
    // cleared.
    program_.add_step(levels(1), 5, false);
    program_.clear();
    EXPECT_TRUE(program_.words().empty());
    EXPECT_EQ(program_.transitions().get_max_samples_count(), 0);
}

} // namespace
