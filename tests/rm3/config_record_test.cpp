// The RM3 configuration record: its byte form in workspace files, the
// trigger clock divider and the configuration frame the FPGA receives.

#include "hw/exception.h"
#include "hw/rm3/rm3_config.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using bytes = std::vector<std::uint8_t>;

// Exact bytes and refusals are checked for three things: the record's serialized form, the trigger
// clock divider and the frame built from a record and two step lists. Tests start from a default
// record or from changed_record(), alter the fields of interest and compare the result. Some
// refusals arrive as a hw::exception, whose code code_of returns; others are caught as
// std::runtime_error. code_of gives 0 when nothing is thrown and lets other exception types
// through, which fails the calling test.
int code_of(const std::function<void()>& act)
{
    try {
        act();
    } catch (const hw::exception& e) {
        return e.code();
    }
    return 0;
}

// Paired fields get unequal values, such as {1, 0} and {0, 1}, so swapping two elements on the way
// back breaks the equality check. The sample count needs more than 32 bits, which exposes a count
// cut to four bytes.
rm3::config changed_record()
{
    rm3::config cfg;
    cfg.samples = 123456789012ull;
    cfg.post_trig_samples = 1000;
    cfg.trig_clock = {100000000, 3052};
    cfg.logic_level = {0, 1, 4};
    cfg.ext_clock = true;
    cfg.ext_clock_edge = 2;
    cfg.control_bit5 = true;
    cfg.ext_trig_enable = {1, 0};
    cfg.ext_trig_polarity = {0, 1};
    cfg.trig_out_level = 0;
    cfg.trig_sequence = 2;
    cfg.input_termination = {true, false, true, false, false, true};
    cfg.industrial_port = {false, true, true};
    return cfg;
}

TEST(Rm3ConfigForm, DefaultsTakeFiftyBytesEndingInTheMagicWord)
{
    bytes form;
    rm3::serialize(rm3::config{}, form);
    ASSERT_EQ(form.size(), 50u);
    EXPECT_EQ(form.front(), 0x00); // version
    // The word is 0xAABBCCDD, stored low byte first like the sample count.
    EXPECT_EQ(bytes(form.end() - 4, form.end()), (bytes{0xDD, 0xCC, 0xBB, 0xAA}));
    // samples 20,000,000 little-endian right after the version
    EXPECT_EQ(bytes(form.begin() + 1, form.begin() + 5), (bytes{0x00, 0x2D, 0x31, 0x01}));

    rm3::config read;
    // Makes the target differ from the defaults, so a read that changed nothing could not pass the
    // comparison below.
    read.samples = 1;
    std::uint64_t index = 0;
    rm3::deserialize(read, form, index);
    EXPECT_EQ(index, 50u);
    EXPECT_EQ(read, rm3::config{});
}

TEST(Rm3ConfigForm, EveryFieldReadsBackAfterOtherData)
{
    // The two leading bytes show that serialize appends to the vector and that deserialize starts
    // at the index it is given, not at 0.
    bytes form = {0x11, 0x22};
    rm3::serialize(changed_record(), form);
    std::uint64_t index = 2;
    rm3::config read;
    rm3::deserialize(read, form, index);
    EXPECT_EQ(index, form.size());
    EXPECT_EQ(read, changed_record());
}

TEST(Rm3ConfigForm, ABadFormIsRefusedAndTheRecordKept)
{
    bytes good;
    rm3::serialize(rm3::config{}, good);
    struct damage
    {
        const char* name;
        bytes form;
    };
    bytes other_version = good;
    other_version[0] = 1;
    // Everything before the last byte stays valid, so a reader that stored fields before checking
    // the closing word would spoil the kept record.
    bytes bad_magic = good;
    bad_magic.back() = 0xAB;
    const damage cases[] = {
        {"short", bytes(good.begin(), good.end() - 1)},
        {"empty", {}},
        {"other version", other_version},
        {"wrong magic word", bad_magic},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        rm3::config kept = changed_record();
        std::uint64_t index = 0;
        try {
            rm3::deserialize(kept, d.form, index);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream");
        }
        // A refused form must change neither the record nor the index, so a caller can go on with
        // what it had.
        EXPECT_EQ(kept, changed_record());
        EXPECT_EQ(index, 0u);
    }
    rm3::config kept = changed_record();
    // Index 51 lies beyond the 50 bytes. Subtracting it from the size in unsigned arithmetic would
    // wrap to a huge remainder, so this position needs its own case.
    std::uint64_t past_end = good.size() + 1;
    EXPECT_THROW(rm3::deserialize(kept, good, past_end), std::runtime_error);
    EXPECT_EQ(kept, changed_record());
}

// The divider is 200,000,000 / clock - 1 in whole numbers: 1 MHz gives 200 - 1 = 199, and 3052 Hz
// gives 65530 - 1 = 65529. One step lower, 3051 Hz gives 65551, which is above 65535.
TEST(Rm3ClockDivider, SixteenBitDividerOfTheTwoHundredMegahertzBase)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {200000000, 0}, {100000000, 1}, {10000000, 19}, {1000000, 199}, {3052, 65529},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rm3::clock_divider(c.first), c.second) << c.first << " Hz";
}

TEST(Rm3ClockDivider, ClocksOutsideTheRangeAreRefused)
{
    // No whole divider yields a clock strictly between 100 and 200 MHz: 150 MHz would round down
    // to divider 0, the same as the full 200 MHz. A clock of 0 has no quotient at all.
    for (std::uint32_t hz : {100000001u, 150000000u, 0u, 200000001u}) {
        try {
            rm3::clock_divider(hz);
            ADD_FAILURE() << hz << " Hz accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid clock value") << hz;
        }
    }
    // Below 3052 Hz the divider needs more than the frame's 16 bits.
    for (std::uint32_t hz : {3051u, 2000u, 1u})
        EXPECT_EQ(code_of([&] { rm3::clock_divider(hz); }), hw::HW_invalid_configration) << hz << " Hz";
}

const std::uint64_t step_a = 0x0102030405060708ull;
const std::uint64_t step_b = 0x1112131415161718ull;

// The frame is a 16-byte header, then 0xF4 with the steps of A and 0xF5 with the steps of B. Each
// step is eight bytes, low byte first, so step_a goes out as 08 07 up to 01.
TEST(Rm3Frame, DefaultsWithOneStepPerEngine)
{
    const bytes frame = rm3::frame(rm3::config{}, {step_a}, {step_b});
    const bytes expected = {0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x83, 0x00, 0x17, 0x02,
                            0x02, 0x02, 0x00, 0x00, 0xF4, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
                            0x01, 0xF5, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(frame, expected);

    // The overload with an output vector appends: the byte already there stays in front and the
    // frame follows it.
    bytes appended = {0xAA};
    rm3::frame(rm3::config{}, {step_a}, {step_b}, appended);
    EXPECT_EQ(bytes(appended.begin() + 1, appended.end()), expected);
}

TEST(Rm3Frame, FieldsTakeTheirPlaces)
{
    rm3::config cfg = changed_record();
    cfg.ext_trig_polarity = {1, 1};
    cfg.trig_out_level = 1;
    cfg.trig_sequence = 1;
    cfg.samples = 1000;
    cfg.post_trig_samples = 500;
    cfg.trig_clock = {10000000, 1000000};
    const bytes frame = rm3::frame(cfg, {step_a, step_a}, {step_b});
    EXPECT_EQ(frame[4], 19); // divider A, low byte
    EXPECT_EQ(frame[5], 0);
    EXPECT_EQ(frame[6], 2); // steps A
    EXPECT_EQ(frame[7], 1); // steps B
    // The sequence sits in bits 3 and 4 of this byte, hence 1 << 3; the whole byte is 0xAF.
    EXPECT_EQ(frame[8], 0x01 | 0x02 | 0x04 | (1 << 3) | 0x20 | 0x80);
    EXPECT_EQ(frame[9], 0x01 | 0x04 | 0x20); // terminations of channels 1, 3 and 6
    EXPECT_EQ(frame[10], 115);               // half the samples before the trigger
    EXPECT_EQ(bytes(frame.begin() + 11, frame.begin() + 14), (bytes{0, 1, 4}));
    EXPECT_EQ(frame[14], 199); // divider B
    // Header, then marker plus two steps for A (1 + 16), then marker plus one step for B (1 + 8).
    EXPECT_EQ(frame.size(), 16u + 17u + 9u);
}

// The byte scales the part before the trigger to 0..230: 230 * (samples - post_trig_samples) /
// samples. With the defaults that is 230 * 2,000,000 / 20,000,000 = 23.
TEST(Rm3Frame, PreTriggerShare)
{
    rm3::config cfg;
    EXPECT_EQ(rm3::frame(cfg, {}, {})[10], 23); // 2,000,000 of 20,000,000
    cfg.post_trig_samples = cfg.samples;
    EXPECT_EQ(rm3::frame(cfg, {}, {})[10], 0);
    cfg.post_trig_samples = 0;
    EXPECT_EQ(rm3::frame(cfg, {}, {})[10], 230);
}

TEST(Rm3Frame, AnEmptyListForcesModeThreeAndLeavesItsBlockOut)
{
    rm3::config cfg;
    // Sequence 1 is set so that the 3 found in bits 3 and 4 can only come from the empty list; the
    // last check shows 1 surviving when both lists have steps.
    cfg.trig_sequence = 1;
    const bytes only_a = rm3::frame(cfg, {step_a}, {});
    EXPECT_EQ((only_a[8] >> 3) & 3, 3);
    ASSERT_EQ(only_a.size(), 16u + 9u);
    EXPECT_EQ(only_a[16], 0xF4);

    const bytes only_b = rm3::frame(cfg, {}, {step_b});
    EXPECT_EQ((only_b[8] >> 3) & 3, 3);
    ASSERT_EQ(only_b.size(), 16u + 9u);
    // With A empty its marker is gone too, so B's block moves up to directly behind the header.
    EXPECT_EQ(only_b[16], 0xF5);

    EXPECT_EQ(rm3::frame(cfg, {}, {}).size(), 16u);
    EXPECT_EQ((rm3::frame(cfg, {step_a}, {step_b})[8] >> 3) & 3, 1);
}

TEST(Rm3Frame, RefusedRequests)
{
    // The step count has one byte in the header, so 255 is the largest list that fits; 256 would
    // wrap to 0.
    const std::vector<std::uint64_t> max_steps(255, step_a);
    const std::vector<std::uint64_t> too_many(256, step_a);
    const bytes full = rm3::frame(rm3::config{}, max_steps, max_steps);
    EXPECT_EQ(full.size(), 16u + 2 * (1u + 255u * 8u));
    EXPECT_EQ(full[6], 255);

    struct refused
    {
        const char* name;
        std::function<void(rm3::config&)> change;
        std::vector<std::uint64_t> a;
        std::vector<std::uint64_t> b;
    };
    // Each case spoils one thing in a default record. The empty lists do not hide a bad sequence:
    // 4 is refused although an empty list would replace it with 3. Both sample fields are zeroed
    // together so that the case is not caught merely as more post-trigger samples than samples.
    const refused cases[] = {
        {"256 steps in A", [](rm3::config&) {}, too_many, {}},
        {"256 steps in B", [](rm3::config&) {}, {}, too_many},
        {"polarity A 2", [](rm3::config& c) { c.ext_trig_polarity[0] = 2; }, {}, {}},
        {"polarity B 2", [](rm3::config& c) { c.ext_trig_polarity[1] = 2; }, {}, {}},
        {"trigger output 2", [](rm3::config& c) { c.trig_out_level = 2; }, {}, {}},
        {"no samples", [](rm3::config& c) { c.samples = c.post_trig_samples = 0; }, {}, {}},
        {"more post-trigger samples than samples",
         [](rm3::config& c) { c.post_trig_samples = c.samples + 1; },
         {},
         {}},
        {"engine B clock below 3052 Hz", [](rm3::config& c) { c.trig_clock[1] = 2000; }, {}, {}},
        // Beyond what the application lets the record hold.
        {"logic level 3", [](rm3::config& c) { c.logic_level[1] = 3; }, {}, {}},
        {"clock edge 3", [](rm3::config& c) { c.ext_clock_edge = 3; }, {}, {}},
        {"sequence 4", [](rm3::config& c) { c.trig_sequence = 4; }, {}, {}},
        {"external trigger flag 2", [](rm3::config& c) { c.ext_trig_enable[0] = 2; }, {}, {}},
        {"more than 2T samples", [](rm3::config& c) { c.samples = rm3::limits::max_samples + 1; }, {}, {}},
    };
    for (const refused& r : cases) {
        rm3::config cfg;
        r.change(cfg);
        bytes out = {0x55};
        EXPECT_EQ(code_of([&] { rm3::frame(cfg, r.a, r.b, out); }), hw::HW_invalid_configration) << r.name;
        // The output vector must come back as it was, with no half-written frame behind the old
        // byte.
        EXPECT_EQ(out, bytes{0x55}) << r.name;
    }
    // A clock that is too fast surfaces as the divider's std::runtime_error, so it is checked
    // apart from the cases that carry a configuration code.
    rm3::config fast;
    fast.trig_clock[0] = 100000001;
    EXPECT_THROW(rm3::frame(fast, {}, {}), std::runtime_error);
}

} // namespace
