// The time blocks of a workspace follow its data: new transitions make
// every block measure its span again.

#include "workspace_fixture.h"

#include "common/held_gate.h"
#include "common/signal_counter.h"
#include "features/annotations/manager.h"
#include "features/trs/manager.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace workspace_test;

namespace {

class TimeBlocks : public ::testing::Test
{
protected:
    TimeBlocks()
    {
        // Installed while no block exists, so before any thread can call
        // it, and never replaced: a worker and the device's restart thread
        // call it with nothing ordering them after a later assignment.
        notes().cb.notify = [hold = display_hold, shown = notes().cb.notify,
                             gui = std::this_thread::get_id()] {
            if (hold->armed && std::this_thread::get_id() != gui)
                hold->gate.pass();
            shown();
        };
        // Every channel ends at 1000; channel 0 starts low and has two edges
        // in the span (the edge count takes its first level as one more).
        capture({100, 200});
        annotations::markers& markers = notes().get_markers();
        const qint64 start = markers.add_marker(0);
        const qint64 end = markers.add_marker(0);
        markers.move_marker(start, 0, annotations::markers::no_channel, 1.0, false, false, -1, -1);
        markers.move_marker(end, 1000, annotations::markers::no_channel, 1.0, false, false, -1, -1);
        block = notes().get_timeblocks().get_timeblock(notes().get_timeblocks().add_timeblock(start, end, 0));
        block->add_measure(annotations::measure_edges, 0);
    }

    annotations::manager& notes() { return device().get_annotations(); }
    Workspace_device& device() { return *workspace.get_device(); }
    trs::store& channel(std::uint64_t index)
    {
        return *device().get_trs_manager().get_channel_store(index).transitions;
    }

    // A capture as a device core writes it: the store cleared, then each
    // channel's transitions appended up to sample 1000.
    void capture(const std::vector<std::uint64_t>& edges_on_channel_0)
    {
        trs::manager& store = device().get_trs_manager();
        store.reset(store.get_sampling_period(), trs::manager::all_channels);
        int level = 0;
        channel(0).add(0, level);
        for (std::uint64_t sample : edges_on_channel_0)
            channel(0).add(sample, level ^= 1);
        for (std::uint64_t c = 0; c < store.channels_count(); ++c)
            channel(c).set_end(1000, c == 0 ? static_cast<std::uint8_t>(level) : 0);
    }

    // Once the block has measured that many edges; else what it last showed.
    ::testing::AssertionResult settles_on(double edges)
    {
        double shown = -1.0;
        const bool settled = test_wait::until_serving_events([&] {
            const std::vector<annotations::measure> values = block->get_measures();
            if (block->get_state() != annotations::timeblock::state_computed || values.size() != 1)
                return false;
            shown = values[0].value();
            return shown == edges;
        });
        if (settled)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the block shows " << shown << " edges";
    }

    // While armed, the display updates made off the test's thread wait at
    // the gate. Held by the installed callback, which outlives the test body.
    struct held_displays
    {
        std::atomic<bool> armed{false};
        held_gate gate;
    };

    stand_in_family kt{hw::device_t::kt, make_one_slot};
    box_answers boxes;
    Workspace workspace{kt4_demo, nullptr};
    std::shared_ptr<held_displays> display_hold = std::make_shared<held_displays>();
    std::shared_ptr<annotations::timeblock> block;
};

TEST_F(TimeBlocks, ANewCaptureIsMeasuredAgainAndShown)
{
    ASSERT_TRUE(settles_on(3));
    // The blocks end their computations on their own threads; the views hear
    // of it on the device's thread only, where their connections are made
    // and removed.
    signal_counter shown(&device(), &Workspace_device::annotationChanged);
    auto elsewhere = std::make_shared<std::atomic<int>>(0);
    const QThread* home = device().thread();
    QObject::connect(&device(), &Workspace_device::annotationChanged, [elsewhere, home] {
        if (QThread::currentThread() != home)
            ++*elsewhere;
    });

    capture({300});
    EXPECT_TRUE(settles_on(2));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return shown.count() >= 1; }));
    EXPECT_EQ(elsewhere->load(), 0) << "sent on a worker thread";

    capture({100, 300, 400, 600});
    EXPECT_TRUE(settles_on(5));
}

// A workspace whose blocks compute is not quiet: closed, it ends in the
// background instead of making the closing thread wait for them. A worker
// still inside its display update counts, though the block's state already
// reads computed.
TEST_F(TimeBlocks, AWorkspaceIsNotQuietWhileItsBlocksCompute)
{
    ASSERT_TRUE(settles_on(3));
    held_gate& gate = display_hold->gate;
    gate.arm_watchdog();
    display_hold->armed = true;
    const auto [start, end] = block->get_marker_ids();
    annotations::tb_manager& blocks = notes().get_timeblocks();
    const auto held = blocks.get_timeblock(blocks.add_timeblock(start, end, 0));
    held->add_measure(annotations::measure_edges, 0);
    // Its worker sets the state, then waits at the gate in the display update.
    ASSERT_TRUE(
        test_wait::until([&] { return held->get_state() == annotations::timeblock::state_computed; }));
    EXPECT_FALSE(workspace.is_quiet());
    display_hold->armed = false;
    gate.open();
    EXPECT_TRUE(test_wait::until([&] { return workspace.is_quiet(); }));
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "the test's thread waited for a held worker";
}

} // namespace
