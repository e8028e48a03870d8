// Sample words of the stream: five samples and a repeat count per word, and
// words cut across the buffers the readers collect.

#include "hw/pa2/sample_words.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/pa2/pa2_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct word_case
{
    std::uint32_t word;
    std::vector<int> states;
    std::vector<int> delays;
};

TEST(Pa2SampleWords, FiveSamplesFirstToFifthAndTheRepeatCount)
{
    const word_case cases[] = {
        {0xFF543210, {5, 4, 3, 2, 1}, {1, 1, 1, 1, 1}},
        {0xFF543213, {5, 4, 3, 2, 1}, {16, 1, 1, 1, 1}},
        // Bits 24 to 31 change nothing.
        {0x00543213, {5, 4, 3, 2, 1}, {16, 1, 1, 1, 1}},
        {0xA5543210, {5, 4, 3, 2, 1}, {1, 1, 1, 1, 1}},
        // The longest repeat: 15 groups of five.
        {0x00FEDCBF, {15, 14, 13, 12, 11}, {76, 1, 1, 1, 1}},
        {0x00000000, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
    };
    for (const word_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        const auto samples = pa2::decode_word(c.word);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].state, c.states[i]) << "sample " << i;
            EXPECT_EQ(samples[i].delay, c.delays[i]) << "sample " << i;
        }
    }
}

TEST(Pa2SampleWords, BytesOfAPartialWordWaitForTheNextBuffer)
{
    pa2::word_splitter splitter;
    std::vector<std::uint32_t> words;
    auto collect = [&](std::uint32_t word) {
        words.push_back(word);
        return true;
    };

    // Ten bytes: two words, the last two bytes kept.
    EXPECT_TRUE(splitter.split({0x10, 0x32, 0x54, 0xFF, 0x13, 0x32, 0x54, 0x00, 0x20, 0x43}, collect));
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0xFF543210, 0x00543213}));
    EXPECT_EQ(splitter.pending(), 2u);

    // One more byte is still not a word; the next two complete it.
    EXPECT_TRUE(splitter.split({0x65}, collect));
    EXPECT_EQ(words.size(), 2u);
    EXPECT_TRUE(splitter.split({0x00, 0x01}, collect));
    EXPECT_EQ(words.back(), 0x00654320u);
    EXPECT_EQ(splitter.pending(), 1u);

    // A caller that stops the split drops the rest of that buffer.
    pa2::word_splitter stopping;
    int seen = 0;
    EXPECT_FALSE(stopping.split(std::vector<std::uint8_t>(12, 0), [&](std::uint32_t) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

// The emulator's encoding, read back with the host's decoder, plays the
// known signal sample for sample, holds included.
TEST(Pa2SampleWords, EmulatorWordsDecodeToTheKnownSignal)
{
    sim::known_signal signal = sim::known_signal::pattern(4, 5000, 0, 11, 120);
    const std::vector<std::uint32_t> words = sim::pa2_device::encode(signal, 4999);
    std::int64_t sample_count = 0; // sum of the delays: sample t ends at t + 1
    bool held_long = false;
    std::uint8_t last = 0;
    for (std::uint32_t word : words) {
        for (const pa2::sample_t& sample : pa2::decode_word(word)) {
            // Every sample of a hold repeats the levels before it.
            for (std::int64_t t = sample_count; t < sample_count + sample.delay - 1; ++t)
                ASSERT_EQ(signal.word(t, 0, 4), last) << "held sample " << t;
            sample_count += sample.delay;
            held_long = held_long || sample.delay > 1;
            ASSERT_EQ(signal.word(sample_count - 1, 0, 4), sample.state) << "sample " << sample_count - 1;
            last = sample.state;
        }
    }
    EXPECT_GE(sample_count, 5000);
    EXPECT_TRUE(held_long);
}

} // namespace
