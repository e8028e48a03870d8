// Where the capture lies in the memory stream, from the device's trigger report.

#include "hw/kt/kt_config.h"
#include "hw/kt/kt_trigger_report.h"

#include "kt_fixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> report_bytes(std::uint32_t t)
{
    return {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8),
            static_cast<std::uint8_t>(t >> 16)};
}

TEST(KtTriggerReport, WordAndFraction)
{
    struct row
    {
        std::uint32_t t;
        std::uint32_t trig_addr;
        std::uint32_t trig_frac;
    };
    const row rows[] = {
        {0x000000, 1, 0},  {0x000001, 1, 0},        {0x000012, 2, 1},
        {0x000024, 3, 2},  {0x000038, 4, 3},        {0x00004F, 5, 3},
        {0x0000A6, 11, 2}, {0xFFFFF0, 0x100000, 0}, {0x123458, 0x12346, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.t);
        const kt::trigger_report report = kt::decode_trigger_report(report_bytes(r.t));
        EXPECT_EQ(report.trig_addr, r.trig_addr);
        EXPECT_EQ(report.trig_frac, r.trig_frac);
    }
    EXPECT_THROW(kt::decode_trigger_report({0x10, 0x00}), std::out_of_range);
}

// A ring of 1024 + 1 words; 513 pre-trigger words.
TEST(KtTriggerReport, OriginAndTriggerIndex)
{
    struct row
    {
        const char* name;
        std::uint32_t trig_addr;
        std::uint32_t trig_frac;
        std::int64_t origin_words;
        std::uint32_t trig_index;
    };
    const row rows[] = {
        {"mid-ring", 801, 2, 801 - 513, 4 * 513 - 2},
        {"first pre-trigger word at the ring's start", 513, 0, 0, 4 * 513},
        {"ring's top word", 1025, 3, 1025 - 513, 4 * 513 - 3},
        // The first pre-trigger word lies before the ring's start: it is
        // counted back from the ring's top word.
        {"wrapped", 101, 1, 101 - 513 + 1024 + 1, 4 * 512 - 1},
        {"wrapped, trigger in the first word", 1, 3, 1 - 513 + 1024 + 1, 4 * 512 - 3},
        {"wrapped to the top word", 512, 0, 1024, 4 * 512},
    };
    const kt::config c = kt_test::small_capture();
    ASSERT_EQ(c.pre_trig_words(), 513);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<kt::data_location> location =
            kt::locate_data(c, kt::trigger_report{r.trig_addr, r.trig_frac});
        ASSERT_TRUE(location);
        EXPECT_EQ(location->origin_bytes, 2 * r.origin_words);
        EXPECT_EQ(location->trig_index, r.trig_index);
    }
}

TEST(KtTriggerReport, ReportsOutsideTheRingAreRefused)
{
    const kt::config c = kt_test::small_capture();
    EXPECT_FALSE(kt::locate_data(c, kt::trigger_report{1026, 0}));
    EXPECT_FALSE(kt::locate_data(c, kt::trigger_report{0x100000, 3}));
    EXPECT_TRUE(kt::locate_data(c, kt::trigger_report{1025, 0}));

    // No pre-trigger words: the trigger word is the first decoded one, so a
    // trigger inside it would come before the first decoded sample.
    kt::config no_pre_trigger = c;
    no_pre_trigger.post_trig_depth = c.cap_depth + 4;
    ASSERT_EQ(no_pre_trigger.pre_trig_words(), 0);
    EXPECT_FALSE(kt::locate_data(no_pre_trigger, kt::trigger_report{300, 0}));
    EXPECT_FALSE(kt::locate_data(no_pre_trigger, kt::trigger_report{300, 3}));
}

// Depths read from a damaged record, which no frame carries, give no
// location (they once overflowed its arithmetic).
TEST(KtTriggerReport, DepthsNoFrameCarriesGiveNoLocation)
{
    struct row
    {
        const char* name;
        std::uint64_t cap_depth, post_trig_depth;
    };
    const row rows[] = {
        {"capture words beyond the frame", 4 * (kt::config::max_frame_words + 1), 4096},
        {"huge capture depth", 0x8000000000000000ull, 4096},
        {"post-trigger depth past the capture depth", 4096, 0x4000000000000000ull},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kt::config c = kt_test::small_capture();
        c.cap_depth = r.cap_depth;
        c.post_trig_depth = r.post_trig_depth;
        EXPECT_FALSE(kt::locate_data(c, kt::trigger_report{0x20000, 1}));
    }
}

} // namespace
