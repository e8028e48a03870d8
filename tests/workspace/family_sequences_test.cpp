// The RM3x, RM5x, PE6 and PA2 capture sequences against their emulators.

#include "workspace_fixture.h"

#include "common/log_capture.h"
#include "highlevel/workspace/family_pa2.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm5.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/pa2/pa2_device.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/rm5/rm5_device.h"

#include "common/signal_counter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace workspace_test;

namespace {

// Runs a step on the thread that logged a given line, right after the line
// (that thread waits for the step), while it lives. One at a time. The
// workspace's threads log while the handler is installed and removed: what
// the handler reads is set under a lock it takes too, so a line logged right
// after the installation waits until the handler it passes lines on to is
// known.
class on_logged
{
public:
    on_logged(QString line, std::function<void()> step)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        line_ = std::move(line);
        step_ = std::move(step);
        previous_ = qInstallMessageHandler(&on_logged::take);
    }
    ~on_logged() { qInstallMessageHandler(previous_handler()); }
    on_logged(const on_logged&) = delete;
    on_logged& operator=(const on_logged&) = delete;

private:
    static QtMessageHandler previous_handler()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return previous_;
    }

    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::function<void()> step;
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            previous = previous_;
            if (text == line_)
                step = step_;
        }
        previous(type, context, text);
        if (step)
            step();
    }

    static inline std::mutex mutex_;
    static inline QString line_;
    static inline std::function<void()> step_;
    static inline QtMessageHandler previous_ = nullptr;
};

// A workspace bound to an emulated device the devices monitor lists, and
// the debug lines logged meanwhile.
class FamilySequence : public ::testing::Test
{
protected:
    void TearDown() override
    {
        workspace.reset();
        QCoreApplication::processEvents();
        if (unplug) {
            unplug();
            test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
        }
    }

    void open_workspace(const std::string& serial_number)
    {
        serial = serial_number;
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
        workspace = std::make_unique<Workspace>(QString::fromStdString(serial), nullptr);
        device = workspace->get_device();
        // A start made while the creation-time job runs waits for its end
        // (and for this thread's events): the sequences start at once after it.
        ASSERT_TRUE(test_wait::until([&] { return !device->has_running_job(); }));
    }

    // Starts and waits for the report the sequence gives after its close step.
    bool run_to_end()
    {
        signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
        device->start_sequence();
        return test_wait::until_serving_events([&] { return finished.count() >= 1; });
    }

    void set_triggers(vnt::mode_t a, vnt::mode_t b)
    {
        device->get_trigger(0).mode = a;
        device->get_trigger(1).mode = b;
    }

    // A Stop asked while the sequence is on its way to a run that would
    // wait for ever: the sequence thread is held at the line it logs before
    // a step until the abort has asked the core to stop (the status says
    // "Aborting"). Held at the open, the device opens with the stop already
    // asked; held at the start, the run starts after it, and a start clears
    // the core's stop request. Either way the abort ends at idle, and once
    // the device lets runs end (release) the next start captures, without a
    // message.
    void stop_while_the_run_starts(const QString& family, const std::function<void()>& release)
    {
        const auto state_is = [this](hw::state_t state) {
            return device->get_hw_status().get().state == static_cast<std::uint8_t>(state);
        };
        for (const QString& step : {QStringLiteral(" open"), QStringLiteral(" start")}) {
            SCOPED_TRACE((family + step).toStdString());
            on_logged held(family + step, [&] { test_wait::until([&] { return state_is(hw::state_t::aborting); }); });
            device->start_sequence();
            device->abort_sequence();
            ASSERT_TRUE(test_wait::until_serving_events(
                [&] { return !device->has_running_job() && state_is(hw::state_t::idle); }));
        }
        release();
        ASSERT_TRUE(run_to_end());
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.texts().empty());
    }

    LogCapture log;
    box_answers boxes;
    std::string serial;
    std::function<void()> unplug;
    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
};

// The post-trigger limit and trigger-sequence mode a start writes into the
// configuration, per trigger slots set.
struct limit_row
{
    vnt::mode_t a;
    vnt::mode_t b;
    std::uint64_t post_trigger;
    std::uint64_t expected_post;
    std::uint32_t expected_sequence;
};

constexpr std::uint64_t limit_samples = 10000;
constexpr vnt::mode_t seq_edge = vnt::mode_t::edge_rising;
constexpr vnt::mode_t seq_none = vnt::mode_t::none;

const limit_row limit_rows[] = {
    {seq_edge, seq_edge, 9500, 9000, 1},          // both triggers: limited to 90 %
    {seq_edge, seq_edge, 8000, 8000, 1},          // under the limit: kept
    {seq_edge, seq_none, 9500, 9000, 3},          // one trigger: "A & B" and the limit
    {seq_none, seq_none, 5000, limit_samples, 3}, // none: everything after the start
};

// --- RM3x

class Rm3Sequence : public FamilySequence
{
protected:
    void SetUp() override
    {
        board = std::make_shared<sim::rm3_device>("6404610A0061", sim::rm3_device::revision::b);
        board->play(sim::known_signal::pattern(9, 40000, 2000, 5));
        board->plug_into(shared_environment());
        unplug = [this] { board->pull_out_of(shared_environment()); };
        open_workspace("6404610A0061");
        rm3::config config = device->get_rm3x_config();
        config.samples = limit_samples;
        config.post_trig_samples = 9500;
        config.trig_sequence = 1;
        device->set_rm3x_config(config);
    }

    std::shared_ptr<sim::rm3_device> board;
};

TEST_F(Rm3Sequence, PostTriggerLimitIsWrittenIntoTheCurrentAndTheCaptureConfiguration)
{
    for (const limit_row& row : limit_rows) {
        SCOPED_TRACE(row.post_trigger);
        set_triggers(row.a, row.b);
        rm3::config config = device->get_rm3x_config();
        config.post_trig_samples = row.post_trigger;
        config.trig_sequence = 1;
        device->set_rm3x_config(config);
        ASSERT_TRUE(run_to_end());
        for (const rm3::config& taken : {device->get_rm3x_config(), device->get_rm3x_capture_config()}) {
            EXPECT_EQ(taken.post_trig_samples, row.expected_post);
            EXPECT_EQ(taken.trig_sequence, row.expected_sequence);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(Rm3Sequence, WithoutTriggerNormalModeCapturesOnceOpenedAndClosed)
{
    device->set_trigger_mode(true);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(board->frames_loaded(), 1);
    EXPECT_TRUE(device->is_first_stage());
    EXPECT_TRUE(log.inOrder({"rm3x open", "rm3x start", "rm3x started", "cfg_done ok", "trig_flag ok",
                             "ready_flag ok", "rm3x close", "rm3x_start_sequence finished"}));
    EXPECT_EQ(log.exactCount("rm3x started"), 1);
    EXPECT_EQ(device->get_trs_manager().get_available_samples() > 0, true);
}

// "Normal mode" with a trigger repeats until the user aborts; an abort
// while the trigger is awaited ends the cycle, closes and starts no other.
TEST_F(Rm3Sequence, NormalModeWithATriggerRepeatsUntilAbortedAtTheTrigger)
{
    set_triggers(seq_edge, seq_none);
    device->set_trigger_mode(true);
    board->hold_trigger(true);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return board->armed(); }));
    board->fire_trigger();
    ASSERT_TRUE(test_wait::until([&] { return !device->is_first_stage(); }));
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 2 && board->armed(); }));

    device->abort_sequence();
    // The sequence's close and the abort's end each report.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return finished.count() == 2 && !device->has_running_job(); }));
    workspace.reset();
    EXPECT_TRUE(log.inOrder({"trig_flag ok", "ready_flag ok", "rm3x started", "trig_flag ok",
                             "trig_flag break", "rm3x close", "rm3x_start_sequence finished"}));
    EXPECT_EQ(log.exactCount("rm3x started"), 2);
    EXPECT_EQ(log.exactCount("trig_flag break"), 1);
    EXPECT_TRUE(boxes.texts().empty());
    board->hold_trigger(false);
}

// A device pulled out while its trigger is awaited: the core's run stores
// the error, the next poll reports it and the sequence ends without its
// close report, the first stage set.
TEST_F(Rm3Sequence, ErrorStoredByTheCoreIsReportedAtTheNextPoll)
{
    set_triggers(seq_edge, seq_none);
    board->hold_trigger(true);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return board->armed(); }));
    board->pull_out_of(shared_environment());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
    EXPECT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    EXPECT_TRUE(device->is_first_stage());
    workspace.reset();
    EXPECT_EQ(finished.count(), 0);
    board->hold_trigger(false);
    board->plug_into(shared_environment());
}

TEST_F(Rm3Sequence, StopWhileTheRunStartsEndsItAndTheNextRunCaptures)
{
    set_triggers(seq_edge, seq_none);
    board->hold_trigger(true);
    stop_while_the_run_starts(QStringLiteral("rm3x"), [this] { board->hold_trigger(false); });
}

// --- RM5x

class Rm5Sequence : public FamilySequence
{
protected:
    void SetUp() override
    {
        board = std::make_shared<sim::rm5_device>("6404620A0061");
        board->set_version(6); // as the image of the resources: no update
        board->load_signal(sim::known_signal::pattern(9, 40000, 2000, 6));
        board->plug_into(shared_environment());
        unplug = [this] { board->pull_out_of(shared_environment()); };
        open_workspace("6404620A0061");
        ASSERT_TRUE(test_wait::until([&] { return log.has("rm5x no update needed"); }));
        rm5::config_t config = device->get_rm5x_config();
        config.samples = limit_samples;
        config.post_trig_samples = 9500;
        config.trig_sequence = 1;
        device->set_rm5x_config(config);
    }

    rm5::core& core() { return static_cast<workspace_family::rm5_part&>(device->family()).core(); }

    std::shared_ptr<sim::rm5_device> board;
};

TEST_F(Rm5Sequence, PostTriggerLimitReplacesTheCurrentRecordWhichTheCaptureShares)
{
    for (const limit_row& row : limit_rows) {
        SCOPED_TRACE(row.post_trigger);
        set_triggers(row.a, row.b);
        rm5::config_t config = device->get_rm5x_config();
        config.post_trig_samples = row.post_trigger;
        config.trig_sequence = 1;
        device->set_rm5x_config(config);
        auto& family = static_cast<workspace_family::rm5_part&>(device->family());
        const auto before = family.config();
        ASSERT_TRUE(run_to_end());
        EXPECT_EQ(family.config(), family.capture_config());
        EXPECT_EQ(before->post_trig_samples, row.post_trigger); // a reader's record stays
        EXPECT_EQ(family.capture_config()->post_trig_samples, row.expected_post);
        EXPECT_EQ(family.capture_config()->trig_sequence, row.expected_sequence);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(Rm5Sequence, LogicLevelsBelow1200AreRaisedForTheDeviceOnly)
{
    rm5::config_t config = device->get_rm5x_config();
    config.logic_level_mv = {{900, 1800, 1200}};
    device->set_rm5x_config(config);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(core().config.logic_level_mv, (std::array<std::uint16_t, 3>{{1200, 1800, 1200}}));
    EXPECT_EQ(device->get_rm5x_config().logic_level_mv[0], 900);
    EXPECT_TRUE(log.inOrder({"rm5x start", "rm5x started", "cfg_done ok", "trig_flag ok", "ready_flag ok",
                             "rm5x close", "rm5x_start_sequence finished"}));
}

TEST_F(Rm5Sequence, WithoutTriggerNormalModeCapturesOnce)
{
    device->set_trigger_mode(true);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(board->arms(), 1u);
    EXPECT_EQ(log.exactCount("rm5x started"), 1);
    EXPECT_TRUE(device->is_first_stage());
}

TEST_F(Rm5Sequence, NormalModeWithATriggerRepeatsUntilAborted)
{
    set_triggers(seq_edge, seq_edge);
    device->set_trigger_mode(true);
    board->set_trigger_hold(true);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 1; }));
    EXPECT_TRUE(device->is_first_stage());
    board->set_trigger_hold(false);
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("trig_flag ok") == 1; }));
    board->set_trigger_hold(true); // the next cycle waits for its trigger
    // The run logs the flag before it leaves the first stage: wait for the stage itself.
    ASSERT_TRUE(test_wait::until([&] { return !device->is_first_stage(); }));
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 2; }));
    device->abort_sequence();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return log.has("rm5x_start_sequence finished"); }));
    EXPECT_TRUE(device->is_first_stage());
    workspace.reset(); // joins the abort
    EXPECT_TRUE(
        log.inOrder({"ready_flag ok", "rm5x started", "trig_flag ok", "trig_flag break", "rm5x close"}));
    EXPECT_EQ(log.exactCount("rm5x started"), 2);
    EXPECT_TRUE(boxes.texts().empty());
    board->set_trigger_hold(false);
}

TEST_F(Rm5Sequence, StopWhileTheRunStartsEndsItAndTheNextRunCaptures)
{
    set_triggers(seq_edge, seq_none);
    board->set_trigger_hold(true);
    stop_while_the_run_starts(QStringLiteral("rm5x"), [this] { board->set_trigger_hold(false); });
}

// --- PE6

class Pe6Sequence : public FamilySequence
{
protected:
    void SetUp() override
    {
        board = std::make_shared<sim::pe6_device>("6403125A0061");
        board->set_version(2); // as the image of the resources: no update
        board->load_signal(sim::known_signal::pattern(4, 40000, 2000, 7));
        ports.serial().plug(board);
        // Its USB bridge is what the devices monitor lists.
        shared_environment().d2xx().plug(std::make_shared<sim::d2xx_device>("6403125A0061", "PE6"));
        unplug = [this] {
            shared_environment().d2xx().unplug("6403125A0061");
            ports.serial().unplug("6403125A0061");
        };
        open_workspace("6403125A0061");
        ASSERT_TRUE(test_wait::until([&] { return log.has("pe6 no update needed"); }));
        pe6::config_t config = device->get_pe6_config();
        config.samples = static_cast<std::int64_t>(limit_samples);
        config.post_trig_samples = 9500;
        config.logic_level_mv = {{900}};
        device->set_pe6_config(config);
    }

    pe6::core& core() { return static_cast<workspace_family::pe6_part&>(device->family()).core(); }

    sim::serial_environment ports;
    std::shared_ptr<sim::pe6_device> board;
};

// "Normal mode" with a trigger repeats: the run is ended by an abort.
TEST_F(Pe6Sequence, RepeatingRunTakesTheLimitAndTheRaisedLogicLevelUntilAborted)
{
    set_triggers(seq_edge, seq_none);
    device->set_trigger_mode(true);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("ready_flag ok") >= 1; }));
    EXPECT_EQ(device->get_pe6_capture_config().post_trig_samples, 9000);
    EXPECT_EQ(device->get_pe6_capture_config().trig_sequence, 3u);
    EXPECT_EQ(core().config.logic_level_mv[0], 1200);
    device->abort_sequence();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return log.has("pe6 close"); }));
    workspace.reset();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(Pe6Sequence, WithoutTriggerRunsOnceAndCloses)
{
    device->set_trigger_mode(true);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(board->arms(), 1u);
    EXPECT_EQ(device->get_pe6_capture_config().post_trig_samples, static_cast<std::int64_t>(limit_samples));
    EXPECT_TRUE(
        log.inOrder({"pe6 open", "pe6 start", "pe6 started", "cfg_done ok", "trig_flag ok", "ready_flag ok",
                     "pe6 raise_exception", "pe6 close", "pe6_start_sequence finished"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// A run that fails after its last flag (a broken record ends it once its
// ready flag is up): the close step closes the port, then reports the error.
TEST_F(Pe6Sequence, RunFailingAfterItsLastFlagIsClosedThenReported)
{
    board->set_broken_record(300);
    // The run fails only once the sequence has passed its last flag...
    core().status.set_observer([this](std::uint8_t state, const std::string&) {
        if (state == 1 && core().ready_flag())
            test_wait::until([&] { return log.has("ready_flag ok"); });
    });
    // ...and the close step begins once the run has ended.
    on_logged close_step(QStringLiteral("pe6 raise_exception"),
                         [this] { test_wait::until([&] { return !core().capture_busy(); }); });
    device->start_sequence();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
    EXPECT_EQ(board->open_ports(), 0u);
    EXPECT_TRUE(log.inOrder({"ready_flag ok", "pe6 raise_exception", "pe6 close"}));
    EXPECT_FALSE(log.has("pe6_start_sequence finished"));
}

TEST_F(Pe6Sequence, StopWhileTheRunStartsEndsItAndTheNextRunCaptures)
{
    set_triggers(seq_edge, seq_none);
    board->set_trigger_hold(true);
    stop_while_the_run_starts(QStringLiteral("pe6"), [this] { board->set_trigger_hold(false); });
}

// --- PA2

class Pa2Sequence : public FamilySequence
{
protected:
    void SetUp() override
    {
        board = std::make_shared<sim::pa2_device>("6401317A0061");
        board->set_signal(sim::known_signal::pattern(4, 40000, 0, 8));
        board->plug_into(shared_environment());
        unplug = [this] { board->pull_out_of(shared_environment()); };
        open_workspace("6401317A0061");
        pa2::config config = device->get_pa2_config();
        config.total_samples = 5000;
        config.post_trigger_samples = 4500;
        device->set_pa2_config(config);
    }

    std::shared_ptr<sim::pa2_device> board;
};

TEST_F(Pa2Sequence, CapturesOnceAndCloses)
{
    device->set_trigger_mode(true);
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(log.inOrder({"pa2 open", "pa2 start", "pa2 started", "cfg_done ok", "trig_flag ok",
                             "ready_flag ok", "pa2 close", "pa2_start_sequence finished"}));
    EXPECT_EQ(log.exactCount("pa2 started"), 1);
    EXPECT_EQ(device->get_pa2_capture_config().total_samples, 5000u);
    EXPECT_EQ(device->get_pa2_capture_config().post_trigger_samples, 4500u); // no limit for PA2
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// An abort returns from the sequence without its close; the abort's own
// close step closes, and the next capture runs as usual (the abort's error
// left in the core is not taken for the next run's).
TEST_F(Pa2Sequence, AbortLeavesTheCloseToTheAbortAndTheNextCaptureRuns)
{
    pa2::config config = device->get_pa2_config();
    config.total_samples = 100000000;
    device->set_pa2_config(config);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return board->armed(); }));
    device->abort_sequence();
    // The abort's close stops the device's run.
    ASSERT_TRUE(test_wait::until([&] { return !board->armed(); }));

    // The next start waits for the abort; its run is the only one closed
    // by a sequence.
    config.total_samples = 5000;
    device->set_pa2_config(config);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return log.exactCount("pa2_start_sequence finished") == 1 && !device->has_running_job(); }));
    EXPECT_EQ(log.exactCount("pa2 open"), 2);
    EXPECT_EQ(log.exactCount("pa2 close"), 1);
    EXPECT_EQ(log.exactCount("pa2_start_sequence finished"), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// The PA2 has no trigger: a long run streams until it is stopped.
TEST_F(Pa2Sequence, StopWhileTheRunStartsEndsItAndTheNextRunCaptures)
{
    pa2::config config = device->get_pa2_config();
    config.total_samples = 100000000;
    device->set_pa2_config(config);
    stop_while_the_run_starts(QStringLiteral("pa2"), [&] {
        config.total_samples = 5000;
        device->set_pa2_config(config);
    });
    EXPECT_FALSE(board->armed());
}

// A device that opens for longer than the abort waits for the sequence (it
// says so in the log): the abort goes on waiting, closes once the sequence
// has ended and ends at idle; the next start captures.
TEST_F(Pa2Sequence, StopWhileTheDeviceOpensForLongerThanTheAbortWaitsEndsAtIdle)
{
    const QString waited = QStringLiteral("Stop: the capture sequence did not end within %1 ms")
                               .arg(Workspace_device::capture_end_limit.count());
    {
        on_logged held(QStringLiteral("pa2 open"),
                       [&] { test_wait::until([&] { return !log.startingWith(waited).isEmpty(); }); });
        device->start_sequence();
        device->abort_sequence();
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return !device->has_running_job() &&
                   device->get_hw_status().get().state == static_cast<std::uint8_t>(hw::state_t::idle);
        }));
    }
    EXPECT_EQ(log.startingWith(waited), QStringList{waited + QStringLiteral("; waiting for it")});
    ASSERT_TRUE(run_to_end());
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
