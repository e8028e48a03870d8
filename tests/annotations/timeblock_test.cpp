#include "annotations_fixture.h"

#include "injected_allocation_failure.h"

#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using annotations::timeblock;

namespace {

class Timeblocks : public AnnotationsFixture
{
protected:
    std::atomic<int> displays{0};

    void SetUp() override
    {
        notes.cb.notify = [this] { ++displays; };
        transitions.set_sampling_period(1e-6);
    }

    bool computed(const std::shared_ptr<timeblock>& block)
    {
        return wait_for([&] { return block->get_state() == timeblock::state_computed; });
    }

    double value_of(const std::shared_ptr<timeblock>& block, std::uint32_t kind)
    {
        for (const annotations::measure& each : block->get_measures()) {
            if (each.kind() == kind)
                return each.value();
        }
        ADD_FAILURE() << "no measure of kind " << kind;
        return -1.0;
    }
};

} // namespace

TEST_F(Timeblocks, IdsAreTheSmallestFreeNumbers)
{
    EXPECT_EQ(timeblocks().add_timeblock(1, 2, 0), 1);
    EXPECT_EQ(timeblocks().add_timeblock(1, 2, 0), 2);
    timeblocks().remove_timeblock(1);
    EXPECT_EQ(timeblocks().add_timeblock(1, 2, 0), 1);
    EXPECT_EQ(timeblocks().at(0)->get_id(), 2);
    try {
        timeblocks().at(2);
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Vector out of range marker index");
    }
    try {
        timeblocks().get_timeblock(9);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid timeblock id");
    }
    timeblocks().remove_timeblock(9);
    EXPECT_EQ(timeblocks().count(), 2u);
    timeblocks().remove_timeblock(annotations::tb_manager::all_timeblocks);
    EXPECT_EQ(timeblocks().count(), 0u);
}

TEST_F(Timeblocks, OneMeasurePerKind)
{
    capture({}, 1000);
    const auto block =
        timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(10), marker_at(20), 0));
    EXPECT_EQ(block->get_state(), timeblock::state_computed);
    block->add_measure(3, 2);
    block->add_measure(3, 5);
    using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    EXPECT_EQ(block->get_measure_keys(), (keys_t{{3, 5}}));
    block->add_measure(3, 5);
    block->add_measure(9, 0);
    EXPECT_EQ(block->get_measure_keys(), (keys_t{{3, 5}, {9, 0}}));
}

// What the rows under the channels are laid out from, all blocks in one
// read: each block's channel, marker ids (as the computation turned them)
// and number of measures, in list order.
TEST_F(Timeblocks, LayoutEntriesFollowTheList)
{
    capture({{100, 1}, {150, 0}}, 1000);
    const qint64 a = marker_at(10);
    const qint64 b = marker_at(20);
    const qint64 late = marker_at(400);
    const qint64 first = timeblocks().add_timeblock(a, b, 2);
    const qint64 gone = timeblocks().add_timeblock(a, late, 0);
    const qint64 turned = timeblocks().add_timeblock(late, b, 3);
    for (const std::uint32_t kind : {3u, 9u, 10u})
        timeblocks().get_timeblock(first)->add_measure(kind, 0);
    timeblocks().get_timeblock(turned)->add_measure(3, 0);
    timeblocks().remove_timeblock(gone);
    ASSERT_TRUE(computed(timeblocks().get_timeblock(turned)));

    const auto entries = timeblocks().layout_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].channel, 2u);
    EXPECT_EQ(entries[0].keys.start_marker_id, a);
    EXPECT_EQ(entries[0].keys.end_marker_id, b);
    EXPECT_EQ(entries[0].keys.measures, 3u);
    EXPECT_EQ(entries[1].channel, 3u);
    EXPECT_EQ(entries[1].keys.start_marker_id, b) << "turned round by its computation";
    EXPECT_EQ(entries[1].keys.end_marker_id, late);
    EXPECT_EQ(entries[1].keys.measures, 1u);
}

TEST_F(Timeblocks, ComputesItsMeasuresBetweenTheMarkers)
{
    capture({{100, 1}, {150, 0}, {200, 1}, {260, 0}, {325, 1}}, 1000);
    // The start marker lies after the end marker: the block turns round.
    const qint64 late = marker_at(400);
    const qint64 early = marker_at(50);
    const auto block = timeblocks().get_timeblock(timeblocks().add_timeblock(late, early, 0));
    for (std::uint32_t kind : {0u, 3u, 4u, 9u, 17u})
        block->add_measure(kind, 0);
    ASSERT_TRUE(computed(block));
    EXPECT_DOUBLE_EQ(value_of(block, 0), 9000.0);
    EXPECT_DOUBLE_EQ(value_of(block, 3), 3.5e-4);
    EXPECT_DOUBLE_EQ(value_of(block, 4), 1.85e-4);
    EXPECT_DOUBLE_EQ(value_of(block, 9), 5.0);
    EXPECT_DOUBLE_EQ(value_of(block, 17), 5.75e-5);
    EXPECT_EQ(block->get_start_marker_id(), early);
    EXPECT_EQ(block->get_end_marker_id(), late);
}

TEST_F(Timeblocks, TransitionsOnTheBoundsCountAndNoneAfterTheLast)
{
    capture({{100, 1}, {150, 0}, {200, 1}}, 1000);
    const auto on_bounds =
        timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(100), marker_at(200), 0));
    on_bounds->add_measure(annotations::measure_edges, 0);
    const auto after =
        timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(500), marker_at(900), 0));
    after->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(computed(on_bounds));
    ASSERT_TRUE(computed(after));
    EXPECT_EQ(value_of(on_bounds, annotations::measure_edges), 3.0);
    EXPECT_EQ(value_of(after, annotations::measure_edges), 0.0);
}

TEST_F(Timeblocks, MovedMarkerRestartsItsBlocks)
{
    capture({{100, 1}, {150, 0}, {200, 1}, {260, 0}, {325, 1}}, 1000);
    const qint64 start = marker_at(50);
    const qint64 end = marker_at(400);
    const auto block = timeblocks().get_timeblock(timeblocks().add_timeblock(start, end, 0));
    const int added = displays.load();
    block->add_measure(annotations::measure_edges, 0);
    // A computation announces its end after it has set its state, so the
    // state alone does not tell that the display update was made.
    ASSERT_TRUE(wait_for([&] { return displays.load() >= added + 1; }));
    ASSERT_TRUE(computed(block));
    const int before = displays.load();
    EXPECT_EQ(before, added + 1);

    markers().move_marker(end, 170, annotations::markers::no_channel, 1.0, false, true, -1, -1);
    ASSERT_TRUE(wait_for([&] { return displays.load() >= before + 2; }));
    ASSERT_TRUE(computed(block));
    EXPECT_EQ(value_of(block, annotations::measure_edges), 2.0);
    // One display update from the handler, one from the completed computation.
    EXPECT_EQ(displays.load(), before + 2);

    // A marker that no block uses still updates the display once.
    markers().move_marker(marker_at(5), 6, annotations::markers::no_channel, 1.0, false, true, -1, -1);
    EXPECT_EQ(displays.load(), before + 3);
}

TEST_F(Timeblocks, RemovedMarkerRemovesItsBlocks)
{
    capture({}, 1000);
    const qint64 a = marker_at(10);
    const qint64 b = marker_at(20);
    const qint64 c = marker_at(30);
    timeblocks().add_timeblock(a, b, 0);
    timeblocks().add_timeblock(b, c, 0);
    timeblocks().add_timeblock(a, c, 0);
    markers().remove_marker(b);
    ASSERT_EQ(timeblocks().count(), 1u);
    EXPECT_EQ(timeblocks().at(0)->get_id(), 3);
    const int before = displays.load();
    markers().remove_marker(annotations::markers::all_markers);
    EXPECT_EQ(timeblocks().count(), 0u);
    EXPECT_EQ(displays.load(), before + 1);
}

TEST_F(Timeblocks, MovingABlockKeepsItInsideTheData)
{
    capture({{100, 1}, {700, 0}}, 1000);
    const qint64 start = marker_at(100);
    const qint64 end = marker_at(400);
    const qint64 id = timeblocks().add_timeblock(start, end, 0);
    const auto block = timeblocks().get_timeblock(id);
    block->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(computed(block));

    EXPECT_EQ(timeblocks().move_timeblock(id, 900, 1, 1.0, false), 700);
    EXPECT_EQ(markers().get_marker(start).sample, 700);
    EXPECT_EQ(markers().get_marker(end).sample, 1000);
    EXPECT_EQ(block->get_channel(), 1u);
    ASSERT_TRUE(computed(block));
    EXPECT_EQ(value_of(block, annotations::measure_edges), 0.0); // channel 1 holds no edge there

    // A block longer than the data starts at 0.
    transitions.clear(3);
    EXPECT_EQ(timeblocks().move_timeblock(id, 300, 0, 1.0, false), 0);
    EXPECT_EQ(markers().get_marker(start).sample, 0);
    EXPECT_THROW(timeblocks().move_timeblock(77, 0, 0, 1.0, false), std::runtime_error);
}

TEST_F(Timeblocks, BlockWhoseMarkerIsGoneStaysUncomputed)
{
    capture({}, 1000);
    const auto block = timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(10), 42, 0));
    block->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(wait_for([&] { return !block->is_restarting(); }));
    block->stop();
    EXPECT_EQ(block->get_state(), timeblock::state_not_computed);
}

// Whatever escapes a computation stays on its worker: the block is left
// without a result and the program goes on; the next restart computes again.
TEST_F(Timeblocks, ComputationThatThrowsEndsWithoutAResult)
{
    capture({{100, 1}, {150, 0}}, 1000);
    struct failure
    {
        const char* name;
        std::function<void()> raise;
    };
    const failure failures[] = {
        {"runtime error", [] { throw std::runtime_error("display gone"); }},
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"not an exception", [] { throw 42; }},
    };
    for (const failure& each : failures) {
        SCOPED_TRACE(each.name);
        std::atomic<int> calls{0};
        notes.cb.notify = [&] {
            ++calls;
            each.raise();
        };
        const auto block =
            timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(50), marker_at(400), 0));
        block->add_measure(annotations::measure_edges, 0);
        ASSERT_TRUE(wait_for([&] { return calls.load() > 0; }));
        block->stop();
        EXPECT_EQ(block->get_state(), timeblock::state_not_computed);

        notes.cb.notify = [this] { ++displays; };
        block->restart();
        ASSERT_TRUE(computed(block));
        EXPECT_EQ(value_of(block, annotations::measure_edges), 2.0);
        // Its worker calls the display callback after the result: it ends
        // before the next pass replaces the callback.
        block->stop();
    }
}

// Markers move (the trigger marker included) from several threads while the
// blocks walk a long channel: restarts must neither deadlock nor join one
// worker twice. Run under the sanitizers.
TEST_F(Timeblocks, MarkersMovedFromManyThreadsWhileBlocksCompute)
{
    for (std::uint64_t i = 1; i <= 300000; ++i)
        channel(0).add(i * 3, static_cast<int>(i & 1));
    for (std::uint64_t i = 1; i < transitions.channels_count(); ++i)
        channel(i).set_end(900003, 0);
    const qint64 trigger = markers().place_trigger_marker(450000);
    const qint64 left = marker_at(10);
    const qint64 right = marker_at(890000);
    std::vector<std::shared_ptr<timeblock>> blocks;
    for (auto [from, to] : {std::pair{left, right}, std::pair{trigger, right}, std::pair{left, trigger}}) {
        blocks.push_back(timeblocks().get_timeblock(timeblocks().add_timeblock(from, to, 0)));
        for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; kind += 3)
            blocks.back()->add_measure(kind, 0);
    }

    std::atomic<bool> stop{false};
    auto mover = [&](qint64 id, qint64 base) {
        return std::async(std::launch::async, [&, id, base] {
            for (qint64 step = 0; !stop; ++step)
                markers().move_marker(id, base + (step % 100) * 1000, 0, 0.001, true, true, -1, -1);
        });
    };
    std::vector<std::future<void>> workers;
    workers.push_back(mover(left, 0));
    workers.push_back(mover(right, 800000));
    workers.push_back(std::async(std::launch::async, [&] {
        for (qint64 step = 0; !stop; ++step)
            markers().place_trigger_marker(400000 + step % 50);
    }));
    workers.push_back(std::async(std::launch::async, [&] {
        while (!stop)
            timeblocks().restart_all();
    }));
    workers.push_back(std::async(std::launch::async, [&] {
        for (std::uint32_t kind = 0; !stop; kind = (kind + 1) % annotations::measure_kinds_count)
            blocks[0]->add_measure(kind, 0);
    }));

    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    for (auto& worker : workers) {
        if (worker.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "threads deadlocked";
            std::abort();
        }
    }
    // The trigger marker kept being replaced: blocks bound to an old id stay
    // uncomputed, the first block computes again.
    blocks[0]->restart();
    EXPECT_TRUE(computed(blocks[0]));
}

// A workspace that closes ends every computation before its views go: after
// stop_all no block is left computing; the blocks stay and compute again on
// a restart.
TEST_F(Timeblocks, StopAllEndsEveryComputationAndKeepsTheBlocks)
{
    for (std::uint64_t i = 1; i <= 300000; ++i)
        channel(0).add(i * 3, static_cast<int>(i & 1));
    const qint64 left = marker_at(10);
    const qint64 right = marker_at(890000);
    std::vector<std::shared_ptr<timeblock>> blocks;
    for (int n = 0; n < 3; ++n) {
        blocks.push_back(timeblocks().get_timeblock(timeblocks().add_timeblock(left, right, 0)));
        for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind)
            blocks.back()->add_measure(kind, 0);
    }
    timeblocks().stop_all();
    const int displays_at_stop = displays;
    for (const auto& block : blocks)
        EXPECT_NE(block->get_state(), timeblock::state_computing);
    EXPECT_EQ(timeblocks().count(), 3u);

    timeblocks().restart_all();
    for (const auto& block : blocks)
        EXPECT_TRUE(computed(block));
    EXPECT_GT(displays, displays_at_stop);
}

// New data with no block to measure changes nothing shown: the views, whose
// searches run again on every display update, are not disturbed.
TEST_F(Timeblocks, RestartAllWithoutBlocksLeavesTheDisplayAlone)
{
    const int before = displays;
    timeblocks().restart_all();
    EXPECT_EQ(displays, before);
}

// A block without measures has nothing to walk the transitions for: a
// restart starts no worker (thousands of such blocks restart on every new
// data) and leaves it computed at once, its markers in sample order, or not
// computed when a marker is gone.
TEST_F(Timeblocks, ABlockWithoutMeasuresIsSettledAtOnceWithoutAWorker)
{
    capture({{100, 1}}, 1000);
    const qint64 late = marker_at(300);
    const qint64 early = marker_at(50);
    const auto reversed = timeblocks().get_timeblock(timeblocks().add_timeblock(late, early, 0));
    const auto orphan = timeblocks().get_timeblock(timeblocks().add_timeblock(late, 99, 0));
    timeblocks().restart_all();
    EXPECT_EQ(reversed->get_state(), timeblock::state_computed);
    EXPECT_EQ(reversed->get_start_marker_id(), early);
    EXPECT_EQ(reversed->get_end_marker_id(), late);
    EXPECT_EQ(orphan->get_state(), timeblock::state_not_computed);

    // The first measure starts a worker, which measures the ordered span.
    reversed->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(computed(reversed));
    EXPECT_EQ(value_of(reversed, annotations::measure_edges), 1.0);
}

namespace {

// Blocks whose computations hold every worker of the shared pool: each one
// waits in its display update until the gate opens. A block measured after
// them is queued behind them.
class QueuedTimeblocks : public Timeblocks
{
protected:
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool gate_open = false;
    std::atomic<int> held{0};
    std::vector<std::shared_ptr<timeblock>> busy;

    void SetUp() override
    {
        Timeblocks::SetUp();
        capture({{100, 1}, {150, 0}}, 1000);
    }

    void TearDown() override
    {
        open_gate();
        timeblocks().stop_all();
        notes.cb.notify = [this] { ++displays; };
    }

    void open_gate()
    {
        if (!gate_open)
            gate.set_value();
        gate_open = true;
    }

    std::shared_ptr<timeblock> new_block()
    {
        return timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(50), marker_at(400), 0));
    }

    // The pool never has more workers than the machine has cores.
    void hold_every_worker()
    {
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < workers; ++i)
            busy.push_back(new_block());
        const auto test_thread = std::this_thread::get_id();
        notes.cb.notify = [this, test_thread] {
            if (std::this_thread::get_id() != test_thread) {
                ++held;
                opened.wait();
            }
            ++displays;
        };
        for (const auto& block : busy)
            block->add_measure(annotations::measure_edges, 0);
        ASSERT_TRUE(wait_for([&] { return held.load() > 0; }));
    }

    // Runs `action` on another thread; false when it did not return while the
    // workers were held (it returns once the gate opens).
    bool returns_while_held(const std::function<void()>& action)
    {
        auto done = std::async(std::launch::async, action);
        const bool returned =
            done.wait_for(std::chrono::milliseconds(test_wait::generous_ms)) == std::future_status::ready;
        open_gate();
        done.get();
        return returned;
    }
};

} // namespace

// Stopping a block whose computation waits for a worker cancels it at once:
// it does not wait behind the computations ahead of it, and it never runs.
TEST_F(QueuedTimeblocks, StoppingAQueuedBlockDoesNotWaitForTheComputationsAhead)
{
    const auto queued = new_block();
    hold_every_worker();
    queued->add_measure(annotations::measure_edges, 0);
    EXPECT_TRUE(returns_while_held([&] { queued->stop(); }));
    EXPECT_EQ(queued->get_state(), timeblock::state_not_computed);

    for (const auto& block : busy)
        EXPECT_TRUE(computed(block));
    queued->restart();
    ASSERT_TRUE(computed(queued));
    EXPECT_EQ(value_of(queued, annotations::measure_edges), 2.0);
}

// A measure removed while the block's computation waits for a worker: the
// cancelled computation starts again with the measures left, and the block
// ends computed.
TEST_F(QueuedTimeblocks, AMeasureRemovedWhileQueuedLeavesTheOthersComputed)
{
    const auto queued = new_block();
    hold_every_worker();
    queued->add_measures({{annotations::measure_edges, 0}, {annotations::measure_rising_edges, 0}});
    ASSERT_EQ(queued->get_state(), timeblock::state_not_computed);
    // Cancelled without waiting for the computations ahead of it.
    queued->remove_measures(annotations::measure_rising_edges);
    open_gate();

    ASSERT_TRUE(computed(queued));
    ASSERT_EQ(queued->get_measures().size(), 1u);
    EXPECT_EQ(value_of(queued, annotations::measure_edges), 2.0);
}

// Blocks removed while their computations are queued go at once, and their
// tasks, run later, touch nothing of them (run under the address sanitizer).
TEST_F(QueuedTimeblocks, BlocksDestroyedWhileQueuedAreNeverTouchedAgain)
{
    std::vector<std::shared_ptr<timeblock>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(new_block());
    hold_every_worker();
    for (const auto& block : queued)
        block->add_measure(annotations::measure_edges, 0);
    EXPECT_TRUE(returns_while_held([&] {
        for (const auto& block : queued)
            timeblocks().remove_timeblock(block->get_id());
        queued.clear();
    }));

    for (const auto& block : busy)
        EXPECT_TRUE(computed(block));
    // Queued after the removed blocks' tasks: once it is computed, those
    // tasks have left the queue.
    const auto later = new_block();
    later->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(computed(later));
    EXPECT_EQ(value_of(later, annotations::measure_edges), 2.0);
    EXPECT_EQ(timeblocks().count(), busy.size() + 1);
}

// A new capture restarts every block: the computations of the old data,
// queued and running, are all cancelled at once, so each block computes once
// more, not once for the old data and once for the new. (Cancelled block by
// block, the workers would go on computing the queued blocks of the old data
// while the restart waits for the first.)
TEST_F(QueuedTimeblocks, RestartAllCancelsTheQueuedComputationsInOneStep)
{
    std::vector<std::shared_ptr<timeblock>> queued;
    for (int i = 0; i < 2000; ++i)
        queued.push_back(new_block());
    hold_every_worker();
    for (const auto& block : queued)
        block->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(
        wait_for([&] { return held.load() == static_cast<int>(timeblocks().computation_threads()); }));
    const int held_at_restart = held.load();
    const int before = displays.load();

    // It waits for the held computations, which end once the gate opens.
    auto restarted = std::async(std::launch::async, [this] { timeblocks().restart_all(); });
    // Every worker is held: only the restart empties the queue.
    ASSERT_TRUE(wait_for([&] { return timeblocks().queued_computations() == 0; }));
    open_gate();
    restarted.get();
    ASSERT_TRUE(wait_for([&] { return !timeblocks().computing(); }));

    const int blocks = static_cast<int>(busy.size() + queued.size());
    // The held computations end, every block computes once, and the restart
    // updates the display once.
    EXPECT_EQ(displays.load() - before, held_at_restart + blocks + 1);
    for (const auto& block : queued)
        ASSERT_EQ(block->get_state(), timeblock::state_computed);
}

// A measure removed while the block walks its channel cuts the walk short:
// the block computes again with the measures left. A block already computed
// keeps its figures without a new walk.
TEST_F(Timeblocks, AMeasureRemovedWhileTheBlockComputesLeavesTheOthersComputed)
{
    for (std::uint64_t i = 1; i <= 300000; ++i)
        channel(0).add(i * 3, static_cast<int>(i & 1));
    for (std::uint64_t i = 1; i < transitions.channels_count(); ++i)
        channel(i).set_end(900003, 0);
    const auto block =
        timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(0), marker_at(900003), 0));
    std::vector<std::pair<std::uint32_t, std::uint8_t>> every_measure;
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind)
        every_measure.emplace_back(kind, 0);
    block->add_measures(every_measure);
    // Cut short while it walks (or, should it end first, removed from a
    // computed block: the result is the same).
    ASSERT_TRUE(wait_for([&] { return block->get_state() != timeblock::state_not_computed; }));
    block->remove_measures(annotations::measure_rising_edges);

    ASSERT_TRUE(computed(block));
    EXPECT_EQ(block->get_measures().size(), every_measure.size() - 1);
    EXPECT_EQ(value_of(block, annotations::measure_edges), 300001.0);
    EXPECT_EQ(value_of(block, annotations::measure_falling_edges), 150001.0);

    const int before = displays.load();
    block->remove_measures(annotations::measure_falling_edges);
    EXPECT_EQ(block->get_state(), timeblock::state_computed);
    EXPECT_EQ(value_of(block, annotations::measure_edges), 300001.0);
    EXPECT_FALSE(timeblocks().computing());
    EXPECT_EQ(displays.load(), before + 1);
}

// A block whose restart failed (no memory for its computation) is not left
// marked as restarting: the next move of its marker restarts it.
TEST_F(Timeblocks, ARestartThatThrowsDoesNotLeaveTheBlockSkipped)
{
    capture({{100, 1}, {150, 0}, {200, 1}}, 1000);
    const qint64 start = marker_at(50);
    const qint64 end = marker_at(400);
    const auto block = timeblocks().get_timeblock(timeblocks().add_timeblock(start, end, 0));
    block->add_measure(annotations::measure_edges, 0);
    ASSERT_TRUE(computed(block));

    bool threw = false;
    {
        injected_allocation_failure no_memory(0, SIZE_MAX, injected_allocation_failure::where::this_thread);
        try {
            block->restart();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    }
    ASSERT_TRUE(threw);
    EXPECT_FALSE(block->is_restarting());
    EXPECT_EQ(block->get_state(), timeblock::state_not_computed);

    markers().move_marker(end, 170, annotations::markers::no_channel, 1.0, false, true, -1, -1);
    ASSERT_TRUE(computed(block));
    EXPECT_EQ(value_of(block, annotations::measure_edges), 2.0);
}

// A workspace opened or duplicated without a measured block starts no
// computation thread; the first computation starts one, and never more than
// a few however many blocks are queued.
TEST_F(Timeblocks, NoComputationThreadBeforeABlockNeedsOne)
{
    capture({{100, 1}, {150, 0}}, 1000);
    const qint64 start = marker_at(50);
    const qint64 end = marker_at(400);
    std::vector<std::shared_ptr<timeblock>> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(timeblocks().get_timeblock(timeblocks().add_timeblock(start, end, 0)));
    timeblocks().restart_all();
    markers().move_marker(end, 300, annotations::markers::no_channel, 1.0, false, true, -1, -1);
    EXPECT_EQ(timeblocks().computation_threads(), 0u);

    for (const auto& block : blocks)
        block->add_measure(annotations::measure_edges, 0);
    EXPECT_GE(timeblocks().computation_threads(), 1u);
    EXPECT_LE(timeblocks().computation_threads(), 4u);
    for (const auto& block : blocks)
        ASSERT_TRUE(computed(block));
}

// A block holds only the measures the application computes, each kind once,
// whatever it is asked to add.
TEST_F(Timeblocks, ABlockHoldsOnlyTheKindsTheApplicationComputes)
{
    capture({{100, 1}, {150, 0}}, 1000);
    const auto block =
        timeblocks().get_timeblock(timeblocks().add_timeblock(marker_at(50), marker_at(400), 0));
    std::vector<std::pair<std::uint32_t, std::uint8_t>> every_byte;
    for (std::uint32_t kind = 0; kind < 256; ++kind)
        every_byte.emplace_back(kind, static_cast<std::uint8_t>(kind % 3));
    every_byte.emplace_back(annotations::measure_edges, 7);
    block->add_measures(every_byte);
    block->add_measure(1000, 0);

    const auto keys = block->get_measure_keys();
    ASSERT_EQ(keys.size(), std::size_t{annotations::measure_kinds_count});
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind) {
        const std::uint8_t channel =
            kind == annotations::measure_edges ? 7 : static_cast<std::uint8_t>(kind % 3);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), std::pair{kind, channel}), 1) << kind;
    }
    ASSERT_TRUE(computed(block));
    EXPECT_EQ(value_of(block, annotations::measure_edges), 2.0);
    EXPECT_EQ(value_of(block, annotations::measure_rising_edges), 1.0);
}

namespace {

// A block turned round by every restart: its start marker moves back and
// forth across its end marker on one thread while others read its markers.
class TurningTimeblock : public Timeblocks
{
protected:
    std::atomic<int> moves{0};

    void SetUp() override
    {
        Timeblocks::SetUp();
        capture({}, 1000);
    }

    // Moves `moving` back and forth across the block's other marker (at
    // 500), each move restarting the blocks that use it, while `while_turning`
    // runs on this thread, until it returns false.
    void turn(qint64 moving, const std::function<bool()>& while_turning)
    {
        std::atomic<bool> done{false};
        moves = 0;
        auto mover = std::async(std::launch::async, [&] {
            for (int i = 0; !done; ++i) {
                markers().move_marker(moving, i % 2 == 0 ? 900 : 100, annotations::markers::no_channel, 1.0,
                                      false, true, -1, -1);
                ++moves;
            }
        });
        while (while_turning()) {
        }
        done = true;
        mover.get();
    }
};

} // namespace

// The block's two marker ids are swapped as one: a reader never finds the
// block without one of its markers.
TEST_F(TurningTimeblock, UsesMarkerNeverMissesAMarkerTheBlockUses)
{
    const qint64 moving = marker_at(100);
    const qint64 fixed = marker_at(500);
    const auto block = timeblocks().get_timeblock(timeblocks().add_timeblock(moving, fixed, 0));
    int reads = 0;
    int misses = 0;
    turn(moving, [&] {
        ++reads;
        if (!block->uses_marker(moving) || !block->uses_marker(fixed))
            ++misses;
        const auto [start, end] = block->get_marker_ids();
        if (std::minmax(start, end) != std::minmax(moving, fixed))
            ++misses;
        return moves.load() < 3000;
    });
    EXPECT_GT(reads, 0);
    EXPECT_EQ(misses, 0) << "in " << reads << " reads";
}

// A marker removed while its blocks are restarted (and turned round by
// their computations, on the workers) removes the blocks: none is left bound
// to the removed marker.
TEST_F(TurningTimeblock, RemovingAMarkerDuringRestartsRemovesItsBlocks)
{
    for (int round = 0; round < 200; ++round) {
        const qint64 moving = marker_at(100);
        const qint64 fixed = marker_at(500);
        for (int i = 0; i < 8; ++i) {
            const qint64 id = i % 2 == 0 ? timeblocks().add_timeblock(moving, fixed, 0)
                                         : timeblocks().add_timeblock(fixed, moving, 0);
            timeblocks().get_timeblock(id)->add_measure(annotations::measure_edges, 0);
        }
        // Removed a little way into the turns, a different way each round.
        turn(moving, [&] {
            if (moves.load() < 1 + round % 16)
                return true;
            markers().remove_marker(fixed);
            return false;
        });
        ASSERT_EQ(timeblocks().count(), 0u) << "round " << round;
        markers().remove_marker(moving);
    }
}

namespace {

// What waits for a running computation of a block.
enum class waiting_action { remove_block, remove_marker, move_marker, move_block, stop_all };

class ListWhileWaiting : public QueuedTimeblocks, public ::testing::WithParamInterface<waiting_action>
{
};

std::string waiting_action_name(const ::testing::TestParamInfo<waiting_action>& info)
{
    const char* names[] = {"RemoveBlock", "RemoveMarker", "MoveMarker", "MoveBlock", "StopAll"};
    return names[static_cast<int>(info.param)];
}

} // namespace

// An action that waits for a block's running computation does not hold the
// list meanwhile: the views, which read it on every paint, go on reading it.
TEST_P(ListWhileWaiting, TheListIsReadWhileAnActionWaitsForAComputation)
{
    hold_every_worker();
    ASSERT_TRUE(
        wait_for([&] { return held.load() == static_cast<int>(timeblocks().computation_threads()); }));
    // The first block's computation started first: it is held. The list
    // holds its last reference.
    const qint64 id = busy.front()->get_id();
    const qint64 end = busy.front()->get_end_marker_id();
    busy.erase(busy.begin());
    auto action = std::async(std::launch::async, [&] {
        switch (GetParam()) {
        case waiting_action::remove_block:
            timeblocks().remove_timeblock(id);
            break;
        case waiting_action::remove_marker:
            markers().remove_marker(end);
            break;
        case waiting_action::move_marker:
            markers().move_marker(end, 450, annotations::markers::no_channel, 1.0, false, true, -1, -1);
            break;
        case waiting_action::move_block:
            timeblocks().move_timeblock(id, 60, 0, 1.0, false);
            break;
        case waiting_action::stop_all:
            timeblocks().stop_all();
            break;
        }
    });
    std::size_t read = 0;
    EXPECT_TRUE(returns_while_held([&] {
        for (int i = 0; i < 100000; ++i)
            read += timeblocks().count();
    }));
    action.get();
    EXPECT_GT(read, 0u);
}

INSTANTIATE_TEST_SUITE_P(Actions, ListWhileWaiting,
                         ::testing::Values(waiting_action::remove_block, waiting_action::remove_marker,
                                           waiting_action::move_marker, waiting_action::move_block,
                                           waiting_action::stop_all),
                         waiting_action_name);
