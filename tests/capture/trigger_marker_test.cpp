/*
 * Checks how a capture's trigger reaches the trigger marker and the time blocks bound to it. Two
 * tests call the marker functions directly, with or without a trigger mode set in a slot. The last
 * one feeds a real capture from two threads: the sink works out the trigger sample and calls the
 * function it was built with, the marker moves, and the move callback restarts the block.
 */
#include "hw/zelvaro_capture/trigger_marker.h"

#include "capture_test_util.h"
#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/varnet/vnt_core.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace capture_test;

class TriggerMarkerTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so holder and analog_channels must
    // stay above annotations, which is built from them, and annotations above the markers
    // reference taken from it.
    store_holder holder{36};
    vac::manager analog_channels;
    annotations::manager annotations{holder.manager, analog_channels};
    annotations::markers& markers = annotations.get_markers();
    vnt_core slot_a{hw::model_t::vt7m};
    vnt_core slot_b{hw::model_t::vt7m};
};

TEST_F(TriggerMarkerTest, ACaptureWithoutTriggerGetsNoMarker)
{
    hw::add_trigger_marker(markers, slot_a, slot_b, 100);
    EXPECT_EQ(markers.count(), 0u);
    EXPECT_EQ(markers.get_trigger_marker_id(), -1);
}

TEST_F(TriggerMarkerTest, EitherSlotPlacesTheOneTriggerMarker)
{
    slot_b.mode = vnt::mode_t::edge_rising;
    const auto add_trig_fn = hw::make_add_trig_fn(markers, slot_a, slot_b);
    add_trig_fn(100);
    // The second call moves the marker from 100 to 250 instead of adding another one.
    add_trig_fn(250);
    ASSERT_EQ(markers.count(), 1u);
    const annotations::marker trigger = markers.get_marker(markers.get_trigger_marker_id());
    EXPECT_EQ(trigger.type, 1u);
    EXPECT_EQ(trigger.sample, 250);
}

// From the device thread that completes the trigger computation to the time
// blocks bound to the trigger marker: the blocks restart, and whoever listens
// to the marker's move may look at the markers and at the capture, since no
// lock of either is held by then.
TEST_F(TriggerMarkerTest, TheTriggerRestartsTheTimeBlocksOfItsMarker)
{
    slot_a.mode = vnt::mode_t::logic_change;
    callback_log log;
    hw::zelvaro_capture<vt7g_record> sink(36, holder.manager, 1000,
                                          hw::make_add_trig_fn(markers, slot_a, slot_b), log.log_fn());

    // A block from the trigger marker of an earlier capture to a user marker.
    hw::add_trigger_marker(markers, slot_a, slot_b, 0);
    const qint64 trigger_id = markers.get_trigger_marker_id();
    const qint64 end_id = markers.add_marker(0);
    markers.move_marker(end_id, 150, annotations::markers::no_channel, 1.0, false, false, -1, -1);
    annotations::tb_manager& timeblocks = annotations.get_timeblocks();
    timeblocks.add_timeblock(trigger_id, end_id, 18);

    vel::semaphore displayed(1, 0);
    annotations.cb.notify = [&] { displayed.notify(); };
    qint64 seen_sample = -1;
    bool seen_triggered = false;
    // The handler already installed is what restarts the blocks, so it is kept and called after
    // the test's own look at the marker and the capture.
    const auto restart_blocks = markers.cb.notify_marker_moved;
    markers.cb.notify_marker_moved = [&, restart_blocks](long long id) {
        seen_sample = markers.get_marker(id).sample;
        seen_triggered = sink.is_triggered();
        restart_blocks(id);
    };

    sink.reset(100, 1e-6, 100);
    std::vector<std::thread> feeders;
    // Each group needs a thread of its own, because append holds a group with history at its
    // trigger record until the other has reported. The histories span 40 and 60 samples, and the
    // shorter one puts the trigger at 40.
    for (std::uint8_t g = 0; g < 2; ++g) {
        feeders.emplace_back([&sink, g] {
            for (auto r : {record<vt7g_record>(0, 0), record<vt7g_record>(1, 40 + 20 * g),
                           record<vt7g_record>(0, 60, true), record<vt7g_record>(1, 80)})
                sink.append(r, g);
        });
    }
    for (std::thread& feeder : feeders)
        feeder.join();
    sink.consume_all();

    EXPECT_EQ(log.lines().back(), "nearest trigger marker calculated as: 40");
    // These values were written on a feeder thread; the joins above make them visible here.
    EXPECT_EQ(seen_sample, 40);
    EXPECT_TRUE(seen_triggered);
    ASSERT_TRUE(displayed.wait(vel::timeout{test_wait::generous_ms, false}))
        << "the time block did not restart";
    EXPECT_EQ(markers.get_marker(markers.get_trigger_marker_id()).sample, 40);
}

} // namespace
