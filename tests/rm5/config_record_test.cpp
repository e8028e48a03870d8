// The RM5 configuration record: its byte form in workspace files and the
// clock dividers.

#include "hw/exception.h"
#include "hw/rm5/config.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using bytes = std::vector<std::uint8_t>;

// Shared by the absent, round-trip and damaged-form tests. set_frequency leaves the stored divider
// as it was, so each clock also needs compute_divider; 25 MHz sampling, for example, gives code 4.
rm5::config_t every_field_changed()
{
    rm5::config_t c;
    c.inputs = 0x0E3F;
    c.trig_sequence = 2;
    c.trig_in_50_ohm = 0;
    c.trig_out_level = 0;
    c.ext_trig_polarity = {0, 1};
    c.ext_trig_enable = {1, 1};
    c.trig_clock[0].set_frequency(1000000);
    c.trig_clock[0].compute_divider();
    c.trig_clock[1].set_frequency(5000000);
    c.trig_clock[1].compute_divider();
    c.ext_trig_edge = 3;
    c.sample_clock.set_frequency(25000000);
    c.sample_clock.compute_divider();
    c.logic_level_mv = {1800, 2500, 5000};
    c.samples = 123456789;
    c.post_trig_samples = 100000000;
    c.run_bit_after_arm = 1;
    return c;
}

// Offset 0 holds the tag, 2 for a record that is present, and offset 3 the record version, 1.
TEST(Rm5ConfigRecord, DefaultRecordIs82BytesWithTagVersionAndLastFlag)
{
    bytes form;
    rm5::serialize(rm5::config_t{}, form);
    ASSERT_EQ(form.size(), 82u);
    EXPECT_EQ(bytes(form.begin(), form.begin() + 4), (bytes{0x02, 0x00, 0x00, 0x01}));
    EXPECT_EQ(form.back(), 0x00);
}

TEST(Rm5ConfigRecord, AbsentRecordTakesOneByteAndChangesNothing)
{
    // Tag 1 stands for no record. The 0x77 behind it must stay unread, so index moves from 0 to 1.
    const bytes form{0x01, 0x77};
    rm5::config_t record = every_field_changed();
    std::size_t index = 0;
    rm5::deserialize(record, form, index);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(record, every_field_changed());
}

TEST(Rm5ConfigRecord, RoundTripKeepsEveryFieldButTheTriggerOutputLevel)
{
    const rm5::config_t written = every_field_changed();
    bytes form{0xEE}; // the record need not start the vector
    rm5::serialize(written, form);

    rm5::config_t read;
    // The written level is 0, so starting from 1 shows whether deserialize touches the field. The
    // level is then copied over so that the final comparison covers the rest of the record.
    read.trig_out_level = 1;
    std::size_t index = 1;
    rm5::deserialize(read, form, index);
    EXPECT_EQ(index, form.size());
    EXPECT_EQ(read.trig_out_level, 1);
    read.trig_out_level = written.trig_out_level;
    EXPECT_EQ(read, written);
}

// The damaged forms come from a record unlike the default one, so a field assigned before the
// damage was noticed would show in the comparison with rm5::config_t{}.
TEST(Rm5ConfigRecord, DamagedFormsAreRefusedAndLeaveRecordAndIndexAlone)
{
    bytes good;
    rm5::serialize(every_field_changed(), good);
    std::vector<std::pair<std::string, bytes>> damaged;
    bytes bad_tag = good;
    bad_tag[0] = 3;
    damaged.emplace_back("tag 3", bad_tag);
    bytes bad_version = good;
    bad_version[3] = 2;
    damaged.emplace_back("record version 2", bad_version);
    bytes bad_divider = good;
    bad_divider[11] = 0; // engine A's divider block version
    damaged.emplace_back("divider version 0", bad_divider);
    // Covers each proper prefix, from the empty vector up to one byte short of the full form.
    for (std::size_t length = 0; length < good.size(); ++length)
        damaged.emplace_back("cut to " + std::to_string(length), bytes(good.begin(), good.begin() + length));

    for (const auto& [name, form] : damaged) {
        rm5::config_t record;
        std::size_t index = 0;
        try {
            rm5::deserialize(record, form, index);
            ADD_FAILURE() << name << ": taken";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream") << name;
        }
        EXPECT_EQ(record, rm5::config_t{}) << name;
        EXPECT_EQ(index, 0u) << name;
    }
}

// The code is the whole quotient of 125 MHz by the frequency, less one: 41666666 goes in 3 times
// and gives 2, 488281 goes in 256 times and gives 255. The sampling clock has two codes outside
// this rule, 0 for 250 MHz and 1 for 125 MHz.
TEST(Rm5ClockDivider, CodesOfTheSamplingAndTriggerClocks)
{
    struct case_t
    {
        bool sampling;
        std::uint32_t hz;
        std::uint32_t code;
    };
    const std::vector<case_t> cases = {
        {true, 250000000, 0},
        {true, 125000000, 1},
        {true, 41666666, 2},
        {true, 25000000, 4},
        {true, 1000000, 124},
        {true, 488282, 254},
        {false, 125000000, 0},
        {false, 1000000, 124},
        {false, 488282, 254},
        {false, 62500000, 1},
        // The last 8-bit code: quotients from 256 up to, not including, 257.
        {true, 488281, 255},
        {false, 488281, 255},
        {false, 486382, 255},
    };
    for (const case_t& c : cases) {
        // The copy from a default record decides whether the sampling or the trigger rule applies;
        // 125 MHz is code 1 under the first and 0 under the second.
        rm5::clock_divider divider =
            c.sampling ? rm5::config_t{}.sample_clock : rm5::config_t{}.trig_clock[0];
        divider.set_frequency(c.hz);
        EXPECT_EQ(divider.compute_divider(), c.code) << c.hz;
        EXPECT_EQ(divider.divider, c.code) << c.hz;
    }
}

TEST(Rm5ClockDivider, FrequenciesNoDividerMakesAreInvalidConfiguration)
{
    // 62.5 MHz and 50 MHz would get the alternative clock's code 1 (the
    // device would sample at 125 MHz); at 125 MHz / 257 and below the code
    // passes 8 bits.
    const std::vector<std::pair<bool, std::uint32_t>> cases = {
        {true, 62500000}, {true, 50000000}, {true, 0},  {true, 300000000},  {true, 486381},
        {false, 486381},  {false, 2000},    {false, 0}, {false, 200000000},
    };
    for (const auto& [sampling, hz] : cases) {
        rm5::clock_divider divider = sampling ? rm5::config_t{}.sample_clock : rm5::config_t{}.trig_clock[0];
        // 77 is a marker that a failed compute_divider must leave in place.
        divider.divider = 77;
        divider.set_frequency(hz);
        try {
            divider.compute_divider();
            ADD_FAILURE() << hz << " Hz taken";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration) << hz;
        }
        EXPECT_EQ(divider.divider, 77) << hz;
    }
}

} // namespace
