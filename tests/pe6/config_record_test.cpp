// The PE6 configuration record's byte form and its clock dividers.

#include "hw/exception.h"
#include "hw/pe6/config.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Puts both outcomes into one int: a code from 0 up, or the error code negated. The clock is taken
// by value, so the caller's clock keeps its frequency and code from row to row.
int divider_code(pe6::clock_divider clock, std::uint32_t hz)
{
    clock.set_frequency(hz);
    try {
        return static_cast<int>(clock.compute_divider());
    } catch (const hw::exception& e) {
        return -e.code();
    }
}

TEST(Pe6ConfigRecord, DefaultRecordIs66BytesWithVersionsAndClocks)
{
    bytes form;
    pe6::serialize(pe6::config_t{}, form);
    ASSERT_EQ(form.size(), 66u);
    // Multi-byte numbers are stored low byte first: 40 59 73 07 below is 0x07735940, which is
    // 125,000,000.
    EXPECT_EQ(bytes(form.begin(), form.begin() + 8), (bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
    // Frequency and base of trigger clock A: 125,000,000.
    EXPECT_EQ(bytes(form.begin() + 8, form.begin() + 12), (bytes{0x40, 0x59, 0x73, 0x07}));
    EXPECT_EQ(bytes(form.begin() + 12, form.begin() + 16), (bytes{0x40, 0x59, 0x73, 0x07}));
    // The clocks' forms start 14 bytes apart, at offsets 6, 20 and 34, each with its version byte
    // first.
    EXPECT_EQ(form[20], 1);
    EXPECT_EQ(form[34], 1);
}

TEST(Pe6ConfigRecord, RoundTripKeepsEveryFieldWithTheDividerCodes)
{
    pe6::config_t c;
    c.trig_sequence = 2;
    c.trig_clock[0].set_frequency(1000000);
    // Setting a frequency does not update the code, so this has to run before the record is
    // serialized.
    c.trig_clock[0].compute_divider();
    c.trig_clock[1].set_frequency(25000000);
    c.trig_clock[1].compute_divider();
    c.sample_clock.set_frequency(2500000);
    c.sample_clock.compute_divider();
    c.logic_level_mv[0] = 1800;
    c.samples = 123456789;
    c.post_trig_samples = 1234;
    bytes form{0xEE}; // something before it
    pe6::serialize(c, form);

    pe6::config_t read;
    // Starts past the leading byte: serialize() appends to what the vector holds, and
    // deserialize() moves the index to the end of what it read.
    std::size_t index = 1;
    pe6::deserialize(read, form, index);
    EXPECT_EQ(index, form.size());
    EXPECT_TRUE(read == c);
    // 125 MHz / 1 MHz = 125 and 125 MHz / 2.5 MHz = 50; the code is one less than the quotient.
    EXPECT_EQ(read.trig_clock[0].divider, 124);
    EXPECT_EQ(read.sample_clock.divider, 49);
}

TEST(Pe6ConfigRecord, DamagedFormsAreRefusedAndLeaveRecordAndIndexAlone)
{
    bytes good;
    pe6::serialize(pe6::config_t{}, good);
    struct damage
    {
        const char* what;
        std::size_t offset; // byte changed, or the new length when value < 0
        int value;
    };
    for (const damage& d :
         {damage{"record version", 0, 2}, damage{"sequence version", 1, 0}, damage{"divider version", 20, 3},
          damage{"cut in a field", 60, -1}, damage{"empty", 0, -1}}) {
        bytes form = good;
        if (d.value < 0)
            form.resize(d.offset);
        else
            form[d.offset] = static_cast<std::uint8_t>(d.value);
        pe6::config_t read;
        // A marker that a partial read could overwrite. The form cut to 60 of 66 bytes breaks off
        // only near its end, after earlier fields were readable, so the record must not be filled
        // in as the bytes are parsed.
        read.samples = 77;
        std::size_t index = 0;
        try {
            pe6::deserialize(read, form, index);
            ADD_FAILURE() << d.what << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream") << d.what;
        }
        EXPECT_EQ(read.samples, 77) << d.what;
        EXPECT_EQ(index, 0u) << d.what;
    }
}

TEST(Pe6ClockDivider, CodesOfTheSamplingAndTriggerClocks)
{
    const pe6::clock_divider sampling = pe6::config_t{}.sample_clock;
    const pe6::clock_divider trigger = pe6::config_t{}.trig_clock[0];
    struct row
    {
        const pe6::clock_divider& clock;
        std::uint32_t hz;
        int code; // negative: the hardware error code
    };
    // The trigger code is 125 MHz over the frequency, rounded down, less one: 486382 Hz gives 256
    // and code 255, while 486381 Hz gives 257 and would need code 256. On the sampling clock codes
    // 0 and 1 mean 250 and 125 MHz, so 62.5 MHz, whose quotient of 2 would also lead to code 1, is
    // refused.
    for (const row& r : {row{sampling, 250000000, 0}, row{sampling, 125000000, 1}, row{sampling, 25000000, 4},
                         row{sampling, 2500000, 49},
                         // Not makeable: refused instead of stopping the program.
                         row{sampling, 100000000, -hw::HW_invalid_configration},
                         // The alternative clock's code would make the device sample twice as fast.
                         row{sampling, 62500000, -hw::HW_invalid_configration},
                         row{sampling, 0, -hw::HW_invalid_configration}, row{trigger, 125000000, 0},
                         row{trigger, 62500000, 1}, row{trigger, 1000000, 124}, row{trigger, 488282, 254},
                         // 125 MHz / 256 and the slowest clocks of the same quotient take
                         // the last 8-bit code; one hertz slower the code needs 9 bits.
                         row{trigger, 488281, 255}, row{trigger, 486382, 255},
                         row{trigger, 486381, -hw::HW_invalid_configration},
                         row{trigger, 2000, -hw::HW_invalid_configration}}) {
        EXPECT_EQ(divider_code(r.clock, r.hz), r.code) << r.hz << " Hz";
    }
}

TEST(Pe6ClockDivider, RefusedFrequencyKeepsThePreviousCode)
{
    pe6::clock_divider clock = pe6::config_t{}.sample_clock;
    clock.set_frequency(25000000);
    clock.compute_divider();
    clock.set_frequency(100000000);
    EXPECT_THROW(clock.compute_divider(), hw::exception);
    // 125 MHz / 25 MHz = 5 gave code 4. Neither the new frequency nor the failed computation
    // replaces it, so after a throw the code no longer belongs to the frequency that was set.
    EXPECT_EQ(clock.divider, 4);
}

} // namespace
