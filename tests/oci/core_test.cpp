/*
 * Exercises oci::core against a device made of lambdas, which record what they are given and can
 * refuse a program. The tests fill the core's program store, either with steps and loops or by
 * drawing transitions on channels, then call start_chunk() and examine the words that reached
 * load_chunk. They also check that the store is empty afterwards, whether the device took the
 * chunk or not. Log lines are part of the expected behaviour, so a Qt message handler collects
 * them while a test runs.
 */
#include "oci_test_util.h"

#include "features/oci/oci_core.h"
#include "features/oci/oci_loop.h"
#include "features/trs/store.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using oci_test::levels;

// A Qt message handler is a plain function with no user pointer, so the lines go to a static list.
// It outlives each fixture, which is why the constructor clears it.
QStringList& captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured().append(message);
}

// The device family's side: records the calls and takes programs until told
// they do not fit.
class OciCore : public ::testing::Test
{
protected:
    // The core is already built when this body runs and was given only the address of device_. The
    // callbacks assigned here reach it because it looks them up through that pointer at the time
    // of a call.
    OciCore()
    {
        device_.set_clock_output_enable = [this](std::uint64_t c, bool on) {
            calls_.push_back("enable " + std::to_string(c) + " " + std::to_string(on));
        };
        device_.set_clock_output_value = [this](std::uint64_t c, std::uint64_t v) {
            calls_.push_back("value " + std::to_string(c) + " " + std::to_string(v));
        };
        device_.set_idle_state = [this](std::uint64_t c, bool level) {
            calls_.push_back("idle " + std::to_string(c) + " " + std::to_string(level));
        };
        device_.set_io = [](std::uint64_t, oci::io_t io) { return io != 1; };
        device_.set_out_voltage = [](std::uint64_t, std::uint16_t mv) { return mv >= 1800 && mv <= 3300; };
        device_.get_sample_rate = [] { return 125000000u; };
        // The program is copied before the answer is given, since the core empties its words
        // afterwards. A refused chunk is recorded too.
        device_.load_chunk = [this](std::vector<oci::word>& program) {
            chunks_.push_back(program);
            return fits_;
        };
        device_.wait_done = [](std::uint32_t timeout_ms) { return timeout_ms >= 10; };
        captured().clear();
        previous_handler_ = qInstallMessageHandler(capture);
    }
    ~OciCore() override { qInstallMessageHandler(previous_handler_); }

    // Declared before core_, so that it is constructed first and destroyed last; the core keeps
    // pointing at it.
    oci::core::callbacks device_;
    oci::core core_{oci::caps::variant_vt7l, &device_};
    std::vector<std::string> calls_;
    std::vector<std::vector<oci::word>> chunks_;
    bool fits_ = true;
    QtMessageHandler previous_handler_;
};

TEST_F(OciCore, ForwardsToTheDeviceCallbacks)
{
    // The argument type picks the overload: std::uint8_t switches the output on or off,
    // std::uint64_t sets its value. Plain integer literals would not make that choice clear.
    core_.set_clock_output(1, std::uint8_t{1});
    core_.set_clock_output(1, std::uint64_t{5000000});
    core_.set_idle_state(7, 1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"enable 1 1", "value 1 5000000", "idle 7 1"}));
    EXPECT_TRUE(core_.set_io(0, 2));
    EXPECT_FALSE(core_.set_io(0, 1));
    EXPECT_FALSE(core_.set_out_voltage(0, 5000));
    EXPECT_EQ(core_.get_sample_rate(), 125000000u);
    EXPECT_TRUE(core_.wait_done(100));
    EXPECT_EQ(core_.capabilities().channels, 18);
}

TEST_F(OciCore, EmptyCallbackRaisesBadFunctionCall)
{
    // Every std::function in here is empty, and calling one throws std::bad_function_call. The
    // core must let that exception through to its caller.
    oci::core::callbacks empty;
    oci::core bare(oci::caps::variant_vt7h, &empty);
    EXPECT_THROW(bare.set_io(0, 0), std::bad_function_call);
    EXPECT_THROW(bare.wait_done(1), std::bad_function_call);
}

TEST_F(OciCore, ProgramsGoToTheDeviceInChunks)
{
    oci::store& program = core_.program();
    program.add_step(levels(1), 1000, false);
    program.add_step(levels(2), 20, false);
    ASSERT_TRUE(core_.start_chunk());

    oci::loop l(program, 0, 0, 100);
    // The hold goes into the loop's body, and loop::end() then brings the loop into the program's
    // words. One hold of 7 repeated 100 times plays as a hundred sevens.
    program.add_hold(levels(4), 7, false, l.body());
    oci::loop::end(l, program.words());
    oci::store::push_word(oci::control_word(oci::command::pause), program.words());
    ASSERT_TRUE(core_.start_chunk());

    ASSERT_EQ(chunks_.size(), 2u);
    // The step of 1000 comes back as 1 and 488, and 1 * 512 + 488 = 1000; the step of 20 stays
    // whole. The second chunk holds none of this, as the first start emptied the words.
    EXPECT_EQ(oci_test::played(chunks_[0]), (std::vector<std::int64_t>{1, 488, 20}));
    EXPECT_EQ(oci_test::played(chunks_[1]), std::vector<std::int64_t>(100, 7));
    EXPECT_EQ(chunks_[1].back().cmd, oci::command::pause);
    EXPECT_TRUE(program.words().empty());
    EXPECT_TRUE(captured().contains("OCI Core : All done, started"));
}

TEST_F(OciCore, DrawnSignalsAreClearedAfterALoadedAndARefusedChunk)
{
    auto channels = core_.program().get_channel_stores();
    channels[0].transitions->add(0, 1);
    channels[0].transitions->add(600, 0);
    channels[0].transitions->set_end(800, 0);
    core_.set_repeat_count(2);
    // The count covers a single pass, 800, even with a repeat count of 2. The repeats show in the
    // played chunk: 600 as 1 and 88 (512 + 88), then the remaining 200, all of it twice.
    EXPECT_EQ(core_.get_max_samples_count(), 800);

    ASSERT_TRUE(core_.start_chunk());
    EXPECT_EQ(oci_test::played(chunks_[0]), (std::vector<std::int64_t>{1, 88, 200, 1, 88, 200}));
    EXPECT_EQ(core_.get_max_samples_count(), 0);

    // The channel pointers fetched at the start are used again: clearing empties the transitions
    // but leaves their stores in place.
    channels[0].transitions->add(0, 1);
    channels[0].transitions->set_end(100, 1);
    fits_ = false;
    EXPECT_FALSE(core_.start_chunk());
    EXPECT_TRUE(captured().contains("OCI Core : Starting chunck failed (chunk too big)"));
    EXPECT_EQ(core_.get_max_samples_count(), 0);
    EXPECT_TRUE(core_.program().words().empty());
}

// Counting the room left for a drawing must not freeze it: after a redraw,
// the chunk holds the new drawing.
TEST_F(OciCore, RedrawAfterCountingSendsTheNewDrawing)
{
    auto channels = core_.program().get_channel_stores();
    channels[0].transitions->add(0, 1);
    channels[0].transitions->add(100, 0);
    // This call is the point of the test: it has to work out the words of the first drawing, two
    // of them, to know what is left.
    EXPECT_EQ(core_.program().get_remaining_words(oci::mode_t::drawn), 57500u - 2u);

    channels[1].transitions->add(0, 0);
    channels[1].transitions->add(50, 1);
    ASSERT_TRUE(core_.start_chunk());

    // Channel 0 changes at 0 and 100, channel 1 at 0 and 50, so the merged drawing has two
    // stretches of 50. A drawing frozen by the count would lack the edge at 50.
    EXPECT_EQ(oci_test::played(chunks_.at(0)), (std::vector<std::int64_t>{50, 50}));
}

TEST_F(OciCore, EndlessRepeatOfADrawingIsOneLoop)
{
    auto channels = core_.program().get_channel_stores();
    channels[0].transitions->add(0, 1);
    channels[0].transitions->add(10, 0);
    channels[0].transitions->set_end(20, 0);
    core_.set_repeat_count(0);

    ASSERT_TRUE(core_.start_chunk());

    const std::vector<oci::word>& chunk = chunks_.at(0);
    // At least two words are required first, because size() - 2 is unsigned and would wrap around
    // on a shorter chunk.
    ASSERT_GE(chunk.size(), 2u);
    EXPECT_EQ(chunk[chunk.size() - 2].cmd, oci::command::loop_end);
    // A loop count of 0 stands for endless, matching the repeat count set above. The end word
    // still follows the loop.
    EXPECT_EQ(chunk[chunk.size() - 2].loop_count, 0u);
    EXPECT_EQ(chunk.back().cmd, oci::command::end);
}

} // namespace
