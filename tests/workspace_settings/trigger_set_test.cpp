/*
 * Checks the defaults of the trigger record and its binary form, from a full round trip to
 * renumbered modes, damaged fields and cut streams. The helpers build steps, wrap them in the
 * length-prefixed block the record embeds, and compare them field by field. Two kinds of bad input
 * are kept apart: impossible values make the reader throw with a message, while a stream that
 * merely stops short sets its status without throwing.
 */
#include "global/workspace_settings/trigger_set.h"

#include <gtest/gtest.h>

#include "stream_test_util.h"

#include <vector>

namespace {

// Clears no_max so that the given t_max counts as a limit; the other fields keep the defaults of a
// new step.
vnt::step_t step_on(int channel, std::uint8_t code, double t_max)
{
    vnt::step_t step;
    step.conditions.at(channel) = code;
    step.t_max = t_max;
    step.no_max = false;
    return step;
}

// Puts an 8-byte length before the serialized step. The bytes are appended one by one because
// streaming a QByteArray would add a count of its own.
QByteArray step_block(const vnt::step_t& step)
{
    std::vector<std::uint8_t> bytes;
    step.serialize(bytes);
    QByteArray block = stream_of(qint64(bytes.size()));
    for (std::uint8_t b : bytes) {
        block.append(char(b));
    }
    return block;
}

void expect_same_step(const vnt::step_t& a, const vnt::step_t& b)
{
    EXPECT_EQ(a.conditions, b.conditions);
    EXPECT_EQ(a.t_max, b.t_max);
    EXPECT_EQ(a.t_min, b.t_min);
    EXPECT_EQ(a.no_max, b.no_max);
    EXPECT_EQ(a.no_min, b.no_min);
    EXPECT_EQ(a.is_delay, b.is_delay);
}

TEST(TriggerSet, Defaults)
{
    TriggerSet set;
    EXPECT_EQ(set.mode, 99);
    EXPECT_EQ(set.bus, -1);
    EXPECT_TRUE(set.center_on_trigger);
    EXPECT_FALSE(set.fit_from_trigger);
    EXPECT_EQ(set.step.t_max, 0.001);
    EXPECT_FALSE(set.step.no_min);
    EXPECT_FALSE(set.step.no_max);
    EXPECT_FALSE(set.step.is_delay);
    set.mode = 5;
    set.steps.push_back(vnt::step_t());
    set.setDefaults();
    EXPECT_EQ(set.mode, 99);
    EXPECT_TRUE(set.steps.empty());
}

TEST(TriggerSet, RoundTripWithThreeSteps)
{
    TriggerSet set;
    set.mode = 5;
    set.channel = 3;
    // Needs more than 32 bits (4886718345), so a narrowed field would show.
    set.channel_value = 0x123456789;
    set.step = step_on(1, vnt::cond::high_pulse, 2e-6);
    set.steps = {step_on(0, vnt::cond::rising, 0), step_on(2, vnt::cond::high, 1e-3),
                 step_on(3, vnt::cond::falling, 5)};
    set.bus = 2;
    set.bus_value = QStringLiteral("0x5A");
    set.center_on_trigger = false;
    set.fit_from_trigger = true;

    const QByteArray bytes = written(set);
    // Version, mode, channel value, channel, then the step block.
    EXPECT_EQ(bytes.left(11), stream_of(qint8(3), qint8(5), qint64(0x123456789), qint8(3)));
    // The head takes 1 + 1 + 8 + 1 = 11 bytes, the block length 8 and the step 151, so the step
    // count starts at byte 170.
    const int after_step = 11 + 8 + 151;
    EXPECT_EQ(bytes.mid(after_step, 4), stream_of(qint32(3)));

    TriggerSet read;
    EXPECT_EQ(read_back(bytes, read), 0);
    EXPECT_EQ(read.mode, 5);
    EXPECT_EQ(read.channel, 3);
    EXPECT_EQ(read.channel_value, 0x123456789);
    expect_same_step(read.step, set.step);
    ASSERT_EQ(read.steps.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        expect_same_step(read.steps[k], set.steps[k]);
    }
    EXPECT_EQ(read.bus, 2);
    EXPECT_EQ(read.bus_value, "0x5A");
    EXPECT_FALSE(read.center_on_trigger);
    EXPECT_TRUE(read.fit_from_trigger);
}

TEST(TriggerSet, Version2RenumbersTheModes)
{
    // Pairs of stored and expected mode: 1 stays, 2 becomes 0, and 3, 6 and 11 drop by one. The
    // stored 0, 12 and 99 all give 99, the default mode.
    const std::pair<int, int> modes[] = {{1, 1},   {2, 0},  {3, 2},   {6, 5},
                                         {11, 10}, {0, 99}, {12, 99}, {99, 99}};
    for (const auto& [stored, read_mode] : modes) {
        SCOPED_TRACE(stored);
        const QByteArray bytes = stream_of(qint8(2), qint8(stored), qint64(0), qint8(0)) +
                                 step_block(vnt::step_t()) +
                                 stream_of(qint32(0), qint32(-1), QString(), true, false);
        TriggerSet read;
        EXPECT_EQ(read_back(bytes, read), 0);
        EXPECT_EQ(read.mode, read_mode);
    }
}

TEST(TriggerSet, DamagedRecordsAreRefused)
{
    TriggerSet read;
    QDataStream::Status status = QDataStream::Ok;
    EXPECT_EQ(refusal(stream_of(qint8(4), qint8(1)), read, &status),
              "error version while importing TriggerSet");
    EXPECT_EQ(status, QDataStream::ReadCorruptData);

    // A valid start with a known mode, so whatever is appended to it below holds the first fault
    // the reader meets.
    const QByteArray head = stream_of(qint8(3), qint8(5), qint64(0), qint8(0));
    EXPECT_EQ(refusal(stream_of(qint8(3), qint8(42), qint64(0), qint8(0)) + step_block(vnt::step_t()), read),
              "unknown trigger mode 42 in TriggerSet");
    EXPECT_EQ(refusal(head + stream_of(qint64(1) << 40), read), "trigger step block of 1099511627776 bytes");
    EXPECT_EQ(refusal(head + stream_of(qint64(-1)), read), "trigger step block of -1 bytes");
    QByteArray bad_tag = step_block(vnt::step_t());
    // Bytes 0 to 7 are the block length, so index 8 is the first byte of the step itself.
    bad_tag[8] = 9;
    EXPECT_EQ(refusal(head + bad_tag, read), "trigger step block: filestream seems corrupted");
    // The length of 3 matches the bytes present, so the outer stream is complete and it is the
    // step's own parser that runs out.
    EXPECT_EQ(refusal(head + stream_of(qint64(3), qint8(2), qint8(0), qint8(0)), read),
              "trigger step block: trigger record ends early at byte 3");
    EXPECT_EQ(refusal(head + step_block(vnt::step_t()) + stream_of(qint32(-2)), read),
              "trigger step list of -2 steps");
}

TEST(TriggerSet, StreamEndingEarlyKeepsWhatWasRead)
{
    TriggerSet set;
    set.steps = {step_on(0, vnt::cond::rising, 0), step_on(1, vnt::cond::rising, 0)};
    const QByteArray bytes = written(set);
    // A cut at 5 falls inside the 8-byte channel value, which spans bytes 2 to 9; the last cut
    // drops a single byte.
    for (int cut : {5, 30, 200, int(bytes.size()) - 200, int(bytes.size()) - 1}) {
        SCOPED_TRACE(cut);
        TriggerSet read;
        QDataStream in(bytes.left(cut));
        EXPECT_NO_THROW(in >> read);
        EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
    }
}

} // namespace
