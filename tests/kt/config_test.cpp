// The KT record's workspace form and the configuration frame the device gets.

#include "hw/exception.h"
#include "hw/kt/kt_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Turns a refusal into a comparable value: the code of a thrown hw::exception, or 0 when `act`
// returns normally, so a table of cases can list accepted and refused inputs side by side. An
// exception of another type passes through and fails the calling test.
int hw_code(const std::function<void()>& act)
{
    try {
        act();
    } catch (const hw::exception& e) {
        return e.code();
    }
    return 0;
}

// 63 bytes with no padding between fields. The tests below index into it by offset: the voltage
// fills bytes 47 to 54, the four single-byte fields are 55 to 58 and the magic is 59 to 62. A
// field added, removed or resized moves these offsets.
const bytes default_kt3_form = {
    0x00,                                           // version
    0x40, 0x78, 0x7D, 0x01,                         // clk
    0x00, 0xC2, 0xEB, 0x0B,                         // trig_clk
    0x80, 0x84, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, // cap_depth
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // gen_depth
    0x40, 0x77, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, // post_trig_depth
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // diff_pair, probe_mode, pull_enable, pull_down
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66,
    0x66, 0x66, 0x66, 0x66, 0x66, 0x0A, 0x40, // target_voltage 3.3
    0x00, 0x01, 0x01, 0x01,                   // control_bit4, mode, cap_side, gen_side
    0xDD, 0xCC, 0xBB, 0xAA,                   // magic
};

// Compares two records through their serialized bytes, so a mismatch in a stored field shows up,
// the voltage being compared bit for bit rather than within a tolerance.
void expect_same_record(const kt::config& a, const kt::config& b)
{
    bytes fa, fb;
    kt::serialize(a, fa);
    kt::serialize(b, fb);
    EXPECT_EQ(fa, fb);
}

TEST(KtConfigForm, DefaultKt3RecordHasItsBytesAndReadsBack)
{
    const kt::config kt3(hw::model_t::kt3);
    bytes form;
    kt::serialize(kt3, form);
    EXPECT_EQ(form, default_kt3_form);

    // Appended after other bytes, and read at that offset into a record
    // that differs everywhere.
    bytes stream = {0xAB};
    // serialize appends and leaves the 0xAB in front untouched; the comparison therefore skips the
    // first byte.
    kt::serialize(kt3, stream);
    ASSERT_EQ(bytes(stream.begin() + 1, stream.end()), form);
    kt::config read(hw::model_t::kt1);
    read.diff_pair = {1, 1};
    read.mode = kt::opmode::gen;
    read.target_voltage = 5.0;
    std::uint64_t index = 1;
    kt::deserialize(read, stream, index);
    // The index moves past exactly the bytes consumed: it starts at 1 and the form is 63 bytes
    // long, giving 64.
    EXPECT_EQ(index, 64u);
    expect_same_record(read, kt3);
}

// Reading normalizes flags, so a nonzero byte such as 0x7F or 0x20 becomes 1 and 0 stays 0. The
// mode is not checked here, so a successful read does not mean that the device can run the record.
TEST(KtConfigForm, FlagsReadAsOneAndTheModeUnchanged)
{
    bytes form = default_kt3_form;
    form[55] = 0x7F; // control_bit4
    form[56] = 0x09; // mode: no run of the device, kept as it is
    form[57] = 0x00; // cap_side
    form[58] = 0x20; // gen_side
    kt::config read;
    std::uint64_t index = 0;
    kt::deserialize(read, form, index);
    EXPECT_EQ(read.control_bit4, 1);
    EXPECT_EQ(static_cast<int>(read.mode), 9);
    EXPECT_EQ(read.cap_side, 0);
    EXPECT_EQ(read.gen_side, 1);
}

// Refusal is all or nothing: neither the record nor the caller's index may move, even when the
// fault sits in the last bytes. A reader that filled the record field by field before checking the
// magic would fail the "wrong magic" case.
TEST(KtConfigForm, BadFormsAreRefusedAndChangeNothing)
{
    struct bad_form
    {
        const char* name;
        std::function<void(bytes&)> spoil;
    };
    // Each entry spoils one thing in a valid form. Cutting to 50 bytes leaves three of the eight
    // voltage bytes, and offset 61 is the third byte of the magic.
    const bad_form cases[] = {
        {"empty", [](bytes& f) { f.clear(); }},
        {"one byte short", [](bytes& f) { f.pop_back(); }},
        {"cut inside the voltage", [](bytes& f) { f.resize(50); }},
        {"version 1", [](bytes& f) { f[0] = 1; }},
        {"wrong magic", [](bytes& f) { f[61] = 0xBC; }},
    };
    for (const bad_form& c : cases) {
        SCOPED_TRACE(c.name);
        bytes form = default_kt3_form;
        c.spoil(form);
        // The record starts with a model and clock different from those in the form, so a partial
        // write would be visible in the final comparison.
        kt::config record(hw::model_t::kt2);
        record.clk = 1000000;
        const kt::config before = record;
        std::uint64_t index = 0;
        try {
            kt::deserialize(record, form, index);
            // Records the failure without leaving the test, so the index and record checks below
            // still run for this case.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream");
        }
        EXPECT_EQ(index, 0u);
        expect_same_record(record, before);
    }
}

TEST(KtConfigDefaults, PerModel)
{
    struct row
    {
        hw::model_t model;
        std::uint64_t cap_depth;
        std::uint64_t post_trig_depth;
    };
    // The post-trigger default is nine tenths of the capture depth, for example 1800000 of
    // 2000000. A value-initialized model and pe6 get the same depths as the KT1.
    const row rows[] = {
        {hw::model_t{}, 256000, 230400},      {hw::model_t::kt1, 256000, 230400},
        {hw::model_t::kt2, 1000000, 900000},  {hw::model_t::kt3, 2000000, 1800000},
        {hw::model_t::kt4, 4000000, 3600000}, {hw::model_t::pe6, 256000, 230400},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.model));
        const kt::config c(r.model);
        EXPECT_EQ(c.clk, 25000000u);
        EXPECT_EQ(c.trig_clk, 200000000u);
        EXPECT_EQ(c.cap_depth, r.cap_depth);
        EXPECT_EQ(c.gen_depth, 0u);
        EXPECT_EQ(c.post_trig_depth, r.post_trig_depth);
        EXPECT_EQ(c.mode, kt::opmode::capture);
        EXPECT_EQ(c.cap_side, 1);
        EXPECT_EQ(c.gen_side, 1);
        EXPECT_DOUBLE_EQ(c.target_voltage, 3.3);
    }
    // A KT1 serial number names the KT1 model, whose core takes the KT1 defaults.
    EXPECT_EQ(hw::get_model("6403121-0042"), hw::model_t::kt1);
}

// For the KT3 defaults, 2000000 - 1800000 leaves 200000 samples before the trigger, and the helper
// reports 4 more, one extra word. With 4 samples to a word, 200004 samples are 50001 words and the
// full depth is 500000 words.
TEST(KtConfigDepths, PreTriggerHelpers)
{
    const kt::config kt3(hw::model_t::kt3);
    EXPECT_EQ(kt3.pre_trig_depth(), 200004u);
    EXPECT_EQ(kt3.pre_trig_words(), 50001);
    EXPECT_EQ(kt3.depth_words(), 500000);
}

// Compares whole frames byte for byte, so a change to one field that disturbs a neighbour sharing
// its byte is caught. Without trigger words the frame ends after 25 bytes; the last example adds
// 0xF4 and the word 5, low byte first.
TEST(KtFrame, Examples)
{
    struct example
    {
        const char* name;
        std::function<kt::config()> record;
        std::vector<std::uint32_t> words;
        bytes frame;
    };
    const example examples[] = {
        {"default KT3",
         [] { return kt::config(hw::model_t::kt3); },
         {},
         {0xF1, 0x01, 0x04, 0x00, 0x00, 0x00, 0x20, 0xA1, 0x07, 0x20, 0xA1, 0x07, 0xD1,
          0xDD, 0xF6, 0x00, 0x00, 0xF0, 0x0F, 0x0F, 0x81, 0x46, 0x20, 0x01, 0x01}},
        {"KT3, trigger clock 100 MHz, generator side 0",
         [] {
             kt::config c(hw::model_t::kt3);
             c.trig_clk = 100000000;
             c.gen_side = 0;
             return c;
         },
         {},
         {0xF1, 0x09, 0x04, 0x00, 0x01, 0x00, 0x20, 0xA1, 0x07, 0x20, 0xA1, 0x07, 0xD1,
          0xDD, 0xF6, 0x00, 0x00, 0xF0, 0x0F, 0x0F, 0x81, 0x46, 0x20, 0x01, 0x00}},
        {"10 MHz, 5.0 V, outputs, pulls, one trigger word",
         [] {
             kt::config c(hw::model_t::kt3);
             c.clk = 10000000;
             c.cap_depth = 1000000;
             c.gen_depth = 1000000;
             c.post_trig_depth = 900000;
             c.diff_pair = {1, 0};
             c.probe_mode = {1, 2, 0, 0};
             c.pull_enable = {0, 0, 1, 1};
             c.pull_down = {0, 0, 0, 1};
             c.target_voltage = 5.0;
             return c;
         },
         {5},
         {0xF1, 0x41, 0x0A, 0x00, 0x00, 0x00, 0x90, 0xD0, 0x03, 0x20, 0xA1, 0x27, 0xE9, 0x6E, 0xC3,
          0x00, 0x01, 0x30, 0x07, 0xF7, 0xC4, 0x72, 0x20, 0x01, 0x01, 0xF4, 0x05, 0x00, 0x00, 0x00}},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(kt::config::frame(e.record(), e.words), e.frame);
    }
}

// At 100 MHz and below, the upper half of the code is 100000000 / clk and the low bit is set: 25
// MHz gives 4, 2 kHz gives 50000. 200 MHz has its own code, 0.
TEST(KtFrame, ClockCodes)
{
    EXPECT_EQ(kt::config::clock_code(200000000), 0u);
    EXPECT_EQ(kt::config::clock_code(100000000), (1u << 16) | 1u);
    EXPECT_EQ(kt::config::clock_code(25000000), (4u << 16) | 1u);
    EXPECT_EQ(kt::config::clock_code(10000), (10000u << 16) | 1u);
    EXPECT_EQ(kt::config::clock_code(2000), (50000u << 16) | 1u);
    // Between 100 MHz and 200 MHz nothing is accepted, not even one hertz off either end, and 0 is
    // refused as well.
    for (const std::uint32_t refused : {100000001u, 199999999u, 200000001u, 0u}) {
        SCOPED_TRACE(refused);
        try {
            kt::config::clock_code(refused);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid clock value");
        }
    }
    // frame passes the clock refusal on to its caller instead of returning bytes with a substitute
    // clock.
    kt::config fast(hw::model_t::kt3);
    fast.clk = 150000000;
    EXPECT_THROW(kt::config::frame(fast, {}), std::runtime_error);
}

// The word count travels in the single byte 16, so 255 is the most it can express. The size is 25
// fixed bytes, the 0xF4 byte and four bytes per word: 1046 in all.
TEST(KtFrame, AtMost255TriggerWords)
{
    const kt::config c(hw::model_t::kt3);
    const std::vector<std::uint32_t> full(255, 0x01020304);
    const bytes frame = kt::config::frame(c, full);
    ASSERT_EQ(frame.size(), 25u + 1u + 4u * 255u);
    EXPECT_EQ(frame[16], 255);
    EXPECT_EQ(frame[25], 0xF4);
    EXPECT_EQ((bytes(frame.end() - 4, frame.end())), (bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(hw_code([&] { kt::config::frame(c, std::vector<std::uint32_t>(256, 0)); }),
              hw::HW_invalid_configration);
}

TEST(KtFrame, DepthsTheDeviceCannotTakeAreRefused)
{
    struct row
    {
        const char* name;
        std::uint64_t cap_depth, gen_depth, post_trig_depth;
        int code;
    };
    // The minimum compares samples with words: a depth of 4000 is 1000 words, so 100 samples pass,
    // while 4096 is 1024 words and needs 102.4, so 100 fails and 104 passes. The pattern end is
    // capture plus pattern words: 0xFFFF0 + 0xF just fits in 20 bits, and 0xFFFF0 + 0x10 does not.
    // The post-trigger field carries the word count plus one, so 0xFFFFF words already overflow
    // it.
    const row rows[] = {
        {"capture depth not a multiple of 4", 4098, 0, 2048, hw::HW_invalid_configration},
        {"pattern depth not a multiple of 4", 4096, 6, 2048, hw::HW_invalid_configration},
        {"post-trigger depth not a multiple of 4", 4096, 0, 2050, hw::HW_invalid_configration},
        // The device needs a tenth of the capture words (102.4 of 1024) after the trigger.
        {"post-trigger depth under a tenth of the words", 4096, 0, 100, hw::HW_invalid_configration},
        {"post-trigger depth at a tenth of the words", 4000, 0, 100, 0},
        {"post-trigger depth just over a tenth", 4096, 0, 104, 0},
        // The frame's end-of-pattern and post-trigger fields hold 20 bits of words.
        {"capture and pattern words filling their field", 4 * 0xFFFF0, 4 * 0xF, 4 * 0x1FFFF, 0},
        {"capture words beyond their field", 4 * 0x100000, 0, 4 * 0x1FFFF, hw::HW_invalid_configration},
        {"pattern end beyond its field", 4 * 0xFFFF0, 4 * 0x10, 4 * 0x1FFFF, hw::HW_invalid_configration},
        {"post-trigger words beyond their field", 4096, 0, 4 * 0xFFFFF, hw::HW_invalid_configration},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kt::config c(hw::model_t::kt3);
        c.cap_depth = r.cap_depth;
        c.gen_depth = r.gen_depth;
        c.post_trig_depth = r.post_trig_depth;
        EXPECT_EQ(hw_code([&] { kt::config::frame(c, {}); }), r.code);
    }
}

// The threshold follows the voltage and is held to one byte, 0 for -1.0 and 255 for 1e9. The level
// does not scale that way: 3.0, -1.0 and 1e9 all give 70, the value for 3.3.
TEST(KtFrame, VoltageCodes)
{
    struct row
    {
        double volts;
        std::uint8_t threshold;
        std::uint8_t level;
    };
    const row rows[] = {{1.8, 70, 30},   {2.8, 110, 44}, {3.3, 129, 70}, {3.6, 141, 79},
                        {5.0, 196, 114}, {3.0, 118, 70}, {-1.0, 0, 70},  {1e9, 255, 70}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.volts);
        // Both code functions return a value even for voltages that frame refuses, so they are
        // checked before the range test skips the rest of the row.
        EXPECT_EQ(kt::config::threshold_code(r.volts), r.threshold);
        EXPECT_EQ(kt::config::level_code(r.volts), r.level);
        kt::config c(hw::model_t::kt3);
        c.target_voltage = r.volts;
        // A voltage no model offers never reaches a frame.
        if (r.volts < kt::limits::min_voltage || r.volts > kt::limits::max_voltage) {
            EXPECT_THROW(kt::config::frame(c, {}), hw::exception);
            continue;
        }
        // Bytes 20 and 21 carry the threshold and the level unchanged.
        const bytes frame = kt::config::frame(c, {});
        EXPECT_EQ(frame[20], r.threshold);
        EXPECT_EQ(frame[21], r.level);
    }
}

} // namespace
