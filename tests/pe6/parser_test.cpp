// The PE6 buffer parser: slots, repeat counts, the start-up drop, force and
// records split across passes.

#include "hw/exception.h"
#include "hw/pe6/internal/buffer_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using record_t = pe6::buffer_parser::record_t;

// A comparable copy of what the parser hands to its callback, kept so that a test can look at the
// slots after the pass is over.
struct slot
{
    unsigned word;
    unsigned trigger;
    unsigned delay;
    bool operator==(const slot& o) const
    {
        return word == o.word && trigger == o.trigger && delay == o.delay;
    }
};

// GoogleTest uses this to print a slot when a comparison fails.
std::ostream& operator<<(std::ostream& os, const slot& s)
{
    return os << "{" << s.word << "," << s.trigger << "," << s.delay << "}";
}

class Pe6Parser : public ::testing::Test
{
protected:
    // Past the start-up drop: five records of trigger-clear slots.
    void warm_up()
    {
        // Six records of ten slots are 60 slots, beyond the 41 that a fresh parser drops. The 19
        // that come through are cleared below, so a test starts with an empty list.
        for (int r = 0; r < 6; ++r)
            parser.parse(zero_record(), false);
        seen.clear();
    }

    // Bit 7 of the last byte is the marker a record must carry; the bits below it hold the repeat
    // count, here 0.
    static bytes zero_record() { return {0, 0, 0, 0, 0, 0, 0, 0x80}; }

    std::vector<slot> seen;
    // The callback writes to seen, which is declared first and so outlives the parser.
    pe6::buffer_parser parser{[this](record_t& r) { seen.push_back({r.word, r.is_trigger, r.delay}); }};
};

TEST_F(Pe6Parser, SlotsAndRepeatCountsOfSettledRecords)
{
    struct row
    {
        const char* what;
        bytes record;
        std::vector<slot> first_two;
    };
    const std::vector<row> rows{
        {"slot 0 all ones", {0x1F, 0, 0, 0, 0, 0, 0, 0x80}, {{15, 1, 1}, {0, 0, 1}}},
        {"repeat count 5, slot 1 word 3", {0x60, 0, 0, 0, 0, 0, 0, 0x85}, {{0, 0, 51}, {3, 0, 1}}},
    };
    for (const row& r : rows) {
        warm_up();
        parser.parse(r.record, false);
        ASSERT_EQ(seen.size(), 10u) << r.what;
        EXPECT_EQ(seen[0], r.first_two[0]) << r.what;
        EXPECT_EQ(seen[1], r.first_two[1]) << r.what;
    }
    // The rest of the first record: nine slots of nothing.
    warm_up();
    parser.parse({0x1F, 0, 0, 0, 0, 0, 0, 0x80}, false);
    for (std::size_t k = 1; k < 10; ++k)
        EXPECT_EQ(seen[k], (slot{0, 0, 1})) << k;
}

TEST_F(Pe6Parser, EverySlotPositionDecodes)
{
    warm_up();
    // Slot k carries k + 1 (trigger clear) or, for k = 9, word 15 with trigger.
    bytes record(8, 0);
    // Slot k takes bits 5k to 5k + 4, counted from the low bit of byte 0: four bits of word, then
    // the trigger bit. Slots cross byte borders: slot 3 carries 4, whose bit 2 is record bit 17,
    // so byte 2 gets 0x02.
    for (unsigned k = 0; k < 10; ++k) {
        const unsigned value = k == 9 ? 0x1F : k + 1;
        for (unsigned b = 0; b < 5; ++b)
            if ((value >> b) & 1u)
                record[(5 * k + b) / 8] =
                    static_cast<std::uint8_t>(record[(5 * k + b) / 8] | 1u << ((5 * k + b) % 8));
    }
    // The slots end at bit 49, in byte 6, so the marker does not touch them.
    record[7] = static_cast<std::uint8_t>(record[7] | 0x80);
    parser.parse(record, false);
    ASSERT_EQ(seen.size(), 10u);
    for (unsigned k = 0; k < 9; ++k)
        EXPECT_EQ(seen[k], (slot{k + 1, 0, 1})) << k;
    EXPECT_EQ(seen[9], (slot{15, 1, 1}));
}

TEST_F(Pe6Parser, FreshParserDropsTheFirst41TriggerClearSlots)
{
    bytes records;
    for (unsigned r = 0; r < 5; ++r) {
        bytes record = zero_record();
        record[0] = static_cast<std::uint8_t>(r + 1);            // slot 0 word = record number + 1
        record[0] = static_cast<std::uint8_t>(record[0] | 0x20); // slot 1 word 1
        records.insert(records.end(), record.begin(), record.end());
    }
    parser.parse(records, false);
    // Slot 1 of the fifth record is the first one handed on.
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.front(), (slot{1, 0, 1}));
}

TEST_F(Pe6Parser, TriggerSlotInTheStartUpIsHandedOn)
{
    parser.parse({0x10, 0, 0, 0, 0, 0, 0, 0x80}, false);
    // The nine clear slots after the trigger are still dropped, so a trigger does not end the
    // start-up drop.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (slot{0, 1, 1}));
}

TEST_F(Pe6Parser, ForceFlagsEveryRecordHandedOn)
{
    warm_up();
    parser.parse({0x1F, 0, 0, 0, 0, 0, 0, 0x80}, true);
    ASSERT_EQ(seen.size(), 10u);
    // The record has the trigger bit in slot 0 alone; force sets the flag for the other nine.
    for (const slot& s : seen)
        EXPECT_EQ(s.trigger, 1u);
}

TEST_F(Pe6Parser, PartialRecordWaitsForTheNextPass)
{
    warm_up();
    bytes thirteen = zero_record();
    const bytes second{0x1F, 0, 0, 0, 0, 0, 0, 0x80};
    thirteen.insert(thirteen.end(), second.begin(), second.begin() + 5);
    parser.parse(thirteen, false);
    // Of the 13 bytes, 8 make a record with its ten slots and 5 stay pending. The next pass brings
    // the missing 3.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(parser.pending(), 5u);
    parser.parse(bytes(second.begin() + 5, second.end()), false);
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen[10], (slot{15, 1, 1}));
    EXPECT_EQ(parser.pending(), 0u);
}

TEST_F(Pe6Parser, RecordWithoutItsMarkerEndsTheStreamAfterTheRecordsBefore)
{
    warm_up();
    bytes stream = zero_record();
    stream.insert(stream.end(), {0x1F, 0, 0, 0, 0, 0, 0, 0x00});
    try {
        parser.parse(stream, false);
        // FAIL returns from the test and does not throw, so the handler below doesn't see it.
        FAIL() << "stream out of step accepted";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_no_data);
    }
    // The ten slots of the good first record were handed on before the exception; those of the
    // second were not.
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(Pe6Parser, EmptyPassGivesNothing)
{
    // Uses a fresh parser: an empty pass is neither an error nor the start of a record.
    parser.parse({}, false);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(parser.pending(), 0u);
}

} // namespace
