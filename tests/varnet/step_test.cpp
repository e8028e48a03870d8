/*
 * Covers a trigger step and the list that holds steps: their byte forms, the queries on channel
 * conditions and the check for several transitions in one step. A list is saved as a tag, a count
 * and its steps one after another. Both readers take a start index and move it past what they
 * read, and both accept an older, shorter form under tag 1. A list is read all or nothing: on an
 * error the index and the steps already held stay as they were.
 */
#include "features/varnet/vnt_core.h"
#include "features/varnet/vnt_step.h"
#include "features/varnet/vnt_steps.h"

#include "step_builders.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Only for records refused for their content. A cut record throws std::out_of_range, which is not
// a runtime_error, so it would pass this catch and fail the test.
std::string runtime_error_text(const bytes& record)
{
    vnt_core slot(hw::model_t::kt2);
    std::size_t index = 0;
    try {
        slot.steps.deserialize(record, index);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(TriggerStep, DefaultStepBytes)
{
    // A tag, 128 condition codes, two eight-byte times and six flags: 1 + 128 + 16 + 6 = 151
    // bytes.
    bytes expected{2};
    expected.insert(expected.end(), 128 + 16, 0);
    expected.insert(expected.end(), {1, 1, 0, 0, 0, 0});
    bytes written;
    vnt::step_t().serialize(written);
    EXPECT_EQ(written.size(), 151u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(vnt::step_t().get_evt_channel(), -1);
}

TEST(TriggerStep, QueriesAndLevelInversion)
{
    vnt::step_t step = step_with({{0, vnt::cond::high}, {1, vnt::cond::low}, {5, vnt::cond::falling}});
    EXPECT_TRUE(step.has_level());
    EXPECT_TRUE(step.has_transition());
    EXPECT_EQ(step.get_evt_channel(), 5);
    EXPECT_EQ(step.transition_mask().count(), 1u);
    EXPECT_TRUE(step.transition_mask()[5]);
    step.invert_levels();
    EXPECT_EQ(step.conditions[0], vnt::cond::low);
    EXPECT_EQ(step.conditions[1], vnt::cond::high);
    EXPECT_EQ(step.conditions[5], vnt::cond::falling);
    // Codes 3 to 7 are the transitions; running from 0 to 9 tests both borders.
    for (std::uint8_t code = 0; code < 10; ++code) {
        EXPECT_EQ(vnt::step_t::is_transition(code), code >= 3 && code <= 7) << int(code);
    }
    EXPECT_THROW(step.conditions.at(128), std::out_of_range);
}

TEST(TriggerStep, OlderTagReadsWholeSeconds)
{
    // Tag 1 stores a time as one byte of whole seconds, the maximum before the minimum, so the
    // record has 1 + 128 + 2 + 6 = 137 bytes.
    bytes record{1};
    record.insert(record.end(), 128, 0);
    record[1 + 3] = vnt::cond::rising;
    record.insert(record.end(), {5, 2, 0, 0, 1, 0, 0, 7});
    std::size_t index = 0;
    const vnt::step_t step = vnt::step_t::deserialize(record.data(), record.size(), index);
    EXPECT_EQ(index, 137u);
    EXPECT_EQ(step.t_max, 5.0);
    EXPECT_EQ(step.t_min, 2.0);
    EXPECT_FALSE(step.no_max);
    EXPECT_FALSE(step.no_min);
    EXPECT_TRUE(step.is_delay);
    EXPECT_TRUE(step.any_change); // any non-zero byte reads as true
    EXPECT_EQ(step.get_evt_channel(), 3);
}

TEST(TriggerStepList, RoundTripKeepsEverythingButTexts)
{
    vnt_core slot(hw::model_t::rm5);
    vnt::step_t first = step_with({{0, vnt::cond::rising}, {7, vnt::cond::high}});
    first.text = "edge";
    first.t_max = 1.5e-3;
    first.no_max = false;
    vnt::step_t second = step_with({{1, vnt::cond::low}});
    second.is_delay = true;
    second.t_min = 2e-6;
    second.no_min = false;
    second.aux_flag = true;
    slot.steps.assign({first, second});

    bytes written;
    slot.steps.serialize(written);
    EXPECT_EQ(written.size(), 1 + 8 + 2 * 151u);

    vnt_core copy(hw::model_t::rm5);
    // This step keeps index 0, so the steps read are found at k + 1.
    copy.steps.append(vnt::step_t());
    std::size_t index = 0;
    copy.steps.deserialize(written, index);
    EXPECT_EQ(index, written.size());
    ASSERT_EQ(copy.steps.size(), 3u); // appended, not replaced
    for (std::uint16_t k = 0; k < 2; ++k) {
        const vnt::step_t original = slot.steps.get_step(k);
        const vnt::step_t read = copy.steps.get_step(k + 1);
        EXPECT_EQ(read.conditions, original.conditions);
        EXPECT_EQ(read.t_max, original.t_max);
        EXPECT_EQ(read.t_min, original.t_min);
        EXPECT_EQ(read.no_max, original.no_max);
        EXPECT_EQ(read.no_min, original.no_min);
        EXPECT_EQ(read.is_delay, original.is_delay);
        EXPECT_EQ(read.aux_flag, original.aux_flag);
        EXPECT_TRUE(read.text.empty());
    }
}

TEST(TriggerStepList, OlderListWithOneByteCount)
{
    bytes record{1, 2};
    for (int k = 0; k < 2; ++k) {
        record.push_back(1);
        // The second step has code 1 on all 128 channels. Channel 127 reads as 1 only if the
        // reader found the start of that step, byte 139 of the record.
        record.insert(record.end(), 128, k);
        record.insert(record.end(), {3, 0, 1, 1, 0, 0, 0, 0});
    }
    vnt_core slot(hw::model_t::kt2);
    std::size_t index = 0;
    slot.steps.deserialize(record, index);
    ASSERT_EQ(slot.steps.size(), 2u);
    EXPECT_EQ(slot.steps.get_step(1).conditions[127], 1);
    EXPECT_EQ(slot.steps.get_step(1).t_max, 3.0);
}

TEST(TriggerStepList, DamagedRecordsThrowAndAppendNothing)
{
    EXPECT_EQ(runtime_error_text({3, 0, 0}), "filestream seems corrupted");

    // A tag and a count of 1 in eight bytes, low byte first. The step therefore starts at index 9,
    // where its own tag is damaged below.
    bytes one_step{2, 1, 0, 0, 0, 0, 0, 0, 0};
    vnt::step_t().serialize(one_step);
    bytes bad_step_tag = one_step;
    bad_step_tag[9] = 7;
    EXPECT_EQ(runtime_error_text(bad_step_tag), "filestream seems corrupted");

    vnt_core slot(hw::model_t::kt2);
    slot.steps.append(vnt::step_t());
    // Cut inside the tag, inside a condition, inside a time, inside a flag.
    for (std::size_t length : {std::size_t(0), std::size_t(50), std::size_t(140), one_step.size() - 1}) {
        SCOPED_TRACE(length);
        const bytes cut(one_step.begin(), one_step.begin() + static_cast<std::ptrdiff_t>(length));
        std::size_t index = 0;
        EXPECT_THROW(slot.steps.deserialize(cut, index), std::out_of_range);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(slot.steps.size(), 1u);
    }

    // A count far beyond the bytes that follow is refused before reading on.
    bytes huge{2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t index = 0;
    EXPECT_THROW(slot.steps.deserialize(huge, index), std::out_of_range);
}

TEST(TriggerStepList, CheckAndAccessors)
{
    vnt_core slot(hw::model_t::kt2);
    std::string text = "stale";
    EXPECT_FALSE(slot.steps.check(text));
    EXPECT_EQ(text, "No any trigger steps defined");

    // Two levels beside a single transition are allowed. The step added after it has two
    // transitions, and that one step makes the whole list fail.
    slot.steps.append(step_with({{0, vnt::cond::high}, {1, vnt::cond::low}, {2, vnt::cond::falling}}));
    EXPECT_TRUE(slot.steps.check(text));
    EXPECT_EQ(text, "");

    slot.steps.append(step_with({{0, vnt::cond::rising}, {1, vnt::cond::falling}}));
    EXPECT_FALSE(slot.steps.check(text));
    EXPECT_EQ(text,
              "One or more trigger step contains multiple transitions. Only one transition is allowed in "
              "a single step");

    EXPECT_THROW(slot.steps.get_step(2), std::out_of_range);
    slot.steps.clear();
    EXPECT_EQ(slot.steps.size(), 0u);

    // A t_max counts only while no_max is false, so the unused 2 s must not hide the 1 ms in use.
    // With no maximum in use the result is 0.
    vnt::step_t unused_max;
    unused_max.t_max = 2;
    unused_max.no_max = true;
    vnt::step_t used_max;
    used_max.t_max = 1e-3;
    used_max.no_max = false;
    slot.steps.assign({unused_max, used_max});
    EXPECT_EQ(slot.steps.max_t_max(), 1e-3);
    slot.steps.assign({unused_max});
    EXPECT_EQ(slot.steps.max_t_max(), 0.0);
}

} // namespace
