/*
 * Runs pattern generator scripts through the real builder and core, with a fake device in place of
 * the hardware, and compares the words of the chunks it receives. A script's calls add steps or
 * samples to the core's program, builder_start_chunk() hands that program to the device's load
 * callback, and the program is then emptied for the next chunk. Scripts run on a worker thread, so
 * tests wait for completion before they read results, and the device and log can be read while a
 * script runs. The core outlives a runner, which is why tests that reuse it look for leftovers.
 */
#include "features/oci/oci_core.h"
#include "features/oci/oci_store.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "oci/oci_test_util.h"
#include "scripting/script_test_support.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/log_capture.h"
#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

// Bounds waits that should succeed, so a script that hangs fails the test instead of blocking the
// whole run.
const vel::timeout generous{test_wait::generous_ms, false};

// The device family's side of a VT7L: records every call; the test decides
// whether programs fit and when playing is done.
class fake_device
{
public:
    // The callbacks capture this object and the core is given their address, so the device must
    // stay in place and outlive the core.
    fake_device()
    {
        callbacks.set_clock_output_enable = [this](std::uint64_t bank, bool on) {
            record("enable " + std::to_string(bank) + " " + std::to_string(on));
        };
        callbacks.set_clock_output_value = [this](std::uint64_t bank, std::uint64_t hz) {
            record("clock " + std::to_string(bank) + " " + std::to_string(hz));
        };
        callbacks.set_idle_state = [this](std::uint64_t channel, bool level) {
            record("idle " + std::to_string(channel) + " " + std::to_string(level));
        };
        // Recorded before it is judged, so the call list shows refused types too. Types 0 to 3 are
        // accepted; false makes the builder report the type as unsupported.
        callbacks.set_io = [this](std::uint64_t channel, oci::io_t io) {
            record("io " + std::to_string(channel) + " " + std::to_string(io));
            return io <= 3;
        };
        callbacks.set_out_voltage = [this](std::uint64_t channel, std::uint16_t mv) {
            record("voltage " + std::to_string(channel) + " " + std::to_string(mv));
            // Both ends of the range are allowed. A refused voltage is recorded all the same.
            return mv >= 1800 && mv <= 3300;
        };
        // At 125 MHz a sample lasts 8 ns, so 125 samples make 1 us.
        callbacks.get_sample_rate = [] { return 125000000u; };
        // Copies the words, because the program is emptied after it has been handed over. The
        // chunk is stored even when the answer is that it does not fit.
        callbacks.load_chunk = [this](std::vector<oci::word>& program) {
            std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back(program);
            return fits.load();
        };
        // Blocks the script's thread until the test notifies the semaphore or the timeout ends;
        // the result tells the script which of the two it was.
        callbacks.wait_done = [this](std::uint32_t timeout_ms) {
            return playing_done.wait(vel::timeout{timeout_ms, false});
        };
    }

    // Returns a copy made under the lock, so a test can look at the calls while a script is still
    // adding to them.
    std::vector<std::string> calls_made() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::vector<std::vector<oci::word>> chunks_loaded() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return chunks;
    }

    oci::core::callbacks callbacks;
    // Read on the script's thread and set by the test, hence atomic.
    std::atomic<bool> fits{true};
    vel::semaphore playing_done{1, 0};

private:
    void record(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }

    mutable std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::vector<oci::word>> chunks;
};

// Builds the word expected for one step: the listed channels high, the others low, for the given
// number of samples. The default loop level 3 is that of a word outside of any loop.
oci::word hold_word(std::initializer_list<int> high_channels, std::int64_t hold, std::uint8_t loop_level = 3)
{
    oci::word w;
    w.hold = hold;
    for (const int channel : high_channels)
        w.levels[static_cast<std::size_t>(channel / 32)] |= 1u << (channel % 32);
    w.loop_level = loop_level;
    return w;
}

// Joins a script runner with a core, a workspace and the fake device. The runner is replaced
// freely, while the core and the device last for the whole test and keep their state between runs.
class OciBuilderTest : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        open(QStringLiteral("pg.js"));
    }

    void open(const QString& file_name)
    {
        // The old runner goes first. A plain assignment would build the new one while the old one
        // still existed on the same core.
        runner.reset();
        runner = std::make_unique<script::oci_builder>(file_name, log.callback(), QStringLiteral("VT7L"),
                                                       &workspace, &core, &progress);
    }

    void TearDown() override
    {
        // Ends and joins a worker that may still run, before the base class takes the script
        // folder down.
        runner.reset();
        library_folder_fixture::TearDown();
    }

    void write_generator(const QByteArray& body)
    {
        write_script(QStringLiteral("pg.js"), "function on_pattern_generate() {\n" + body + "\n}\n");
    }

    // Runs the body as "on_pattern_generate" to its end.
    void run(const QByteArray& body)
    {
        // Rewrites pg.js; the runner opened on that name picks the new text up at its next start.
        write_generator(body);
        runner->start();
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(runner->wait_for_completion(generous));
        // Completion is signalled from the worker itself. Waiting for its end as well lets the
        // test read the program and the runner without a race.
        runner->wait_worker_done();
    }

    // Runs each statement on its own and logs "ok" + its value or its error.
    void run_each(const std::vector<QByteArray>& statements)
    {
        // Catches each error, so a refused call does not keep the later ones from running. A call
        // without a result logs "ok undefined".
        QByteArray body = "function t(f) { try { Zelvaro.console_info_msg('ok ' + f()); }\n"
                          "  catch (e) { Zelvaro.console_info_msg(e.message); } }\n";
        for (const QByteArray& statement : statements)
            body += "t(function () { return " + statement + "; });\n";
        run(body);
    }

    transitions_t program_channel(std::uint64_t channel)
    {
        // Refers to the store inside the core's program, so it is to be read only while no script
        // is building.
        trs::store& store = *core.program().transitions().get_channel_store(channel).transitions;
        transitions_t seen;
        // An empty store has no transition for the cursor to stand on and gives an empty list.
        if (store.is_empty())
            return seen;
        trs::iterator cursor(&store);
        cursor.reset(0, 10.0, 0);
        // The bound keeps the test finite should no transition be marked as the last. That last
        // one is part of the result.
        for (int i = 0; i < 1000; ++i) {
            const trs::tr at = cursor.next();
            seen.emplace_back(at.sample, at.level);
            if (at.last)
                break;
        }
        return seen;
    }

    // Members are destroyed from last to first: the runner goes before the core, workspace and
    // semaphore it points to, and the core before the device whose callbacks it calls.
    script_test::console_log log;
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    trs::manager workspace{18, &data_ready};
    fake_device device;
    oci::core core{oci::caps::variant_vt7l, &device.callbacks};
    std::unique_ptr<script::oci_builder> runner;
};

TEST_F(OciBuilderTest, StepsGoIntoTheChunkHandedToTheDevice)
{
    // The remaining count is asked before and after the first step, and falls from 57500 to 57499:
    // a hold of 100 takes one word.
    run_each({"Zelvaro.builder_get_remaining_trs()", "Zelvaro.builder_add_step([1, 0, 1], 100)",
              "Zelvaro.builder_get_remaining_trs()", "Zelvaro.builder_add_step([0, 1], 600)",
              "Zelvaro.builder_get_loop_level()", "Zelvaro.builder_start_chunk()"});

    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("ok 57500"), QStringLiteral("ok undefined"),
                                           QStringLiteral("ok 57499"), QStringLiteral("ok undefined"),
                                           QStringLiteral("ok 3"), QStringLiteral("ok undefined")}));
    ASSERT_EQ(device.chunks_loaded().size(), 1u);
    // The step of 600 samples does not fit in one plain word. It is split into a scaled word,
    // whose unit is 512 samples, and a plain one for the rest: 1 x 512 + 88 = 600.
    oci::word long_hold = hold_word({1}, 1);
    long_hold.scaled = 1;
    EXPECT_EQ(device.chunks_loaded()[0],
              (std::vector<oci::word>{hold_word({0, 2}, 100), long_hold, hold_word({1}, 88),
                                      oci::control_word(oci::command::end)}));
    EXPECT_TRUE(runner->wait_for_chunk(generous));
    // Handing the chunk over empties the program, so a second chunk would start from nothing.
    EXPECT_TRUE(core.program().words().empty());
    EXPECT_TRUE(runner->last_run_ok());
    EXPECT_EQ(runner->get_kind(), script::kind::pattern_gen);
}

// Steps and pauses are one way to build, samples and cycles the other.
TEST_F(OciBuilderTest, ModesDoNotMix)
{
    // The first add_samples() is refused because a step came before it, yet it switches the mode:
    // the same call then succeeds, a cycle is accepted too, and now the pause and the step are the
    // ones refused.
    run_each({"Zelvaro.builder_add_step([1], 10)", "Zelvaro.builder_add_samples(0, 1, 10)",
              "Zelvaro.builder_add_samples(0, 1, 10)", "Zelvaro.builder_add_pause()",
              "Zelvaro.builder_add_cycle(0, 0.5, 10)", "Zelvaro.builder_add_step([1], 0)"});
    EXPECT_EQ(
        log.messages(),
        (QStringList{QStringLiteral("ok undefined"), QStringLiteral("Cannot mix different builder modes"),
                     QStringLiteral("ok true"), QStringLiteral("Cannot mix different builder modes"),
                     QStringLiteral("ok undefined"), QStringLiteral("Cannot mix different builder modes")}));
}

// A hold or a count of cycles would size the program: what no chunk of the
// device can take is refused instead of filling memory.
TEST_F(OciBuilderTest, HoldsAndCyclesBeyondTheDeviceMemoryAreRefused)
{
    // The first hold is refused outright. The second one is accepted and fills nearly everything:
    // fewer than 1000 of the 57500 words are left.
    run_each({"Zelvaro.builder_add_step([1], 9e15)", "Zelvaro.builder_add_step([1], 15000000000)",
              "Zelvaro.builder_get_remaining_trs() < 1000"});
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("Invalid hold: longer than the device memory can hold"),
                           QStringLiteral("ok undefined"), QStringLiteral("ok true")}));

    // Both runs use the same core, so the long step is cleared and a new runner opened before
    // samples are built.
    log.clear();
    core.program().clear();
    open(QStringLiteral("pg.js"));
    // The refused call adds no samples: the count afterwards is 30, from the 3 cycles of 10
    // samples alone.
    run_each({"Zelvaro.builder_add_cycles(0, 0.5, 10, 1e12)", "Zelvaro.builder_add_cycles(0, 0.5, 10, 3)",
              "Zelvaro.builder_get_samples_acc(0)"});
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("Too many cycles for the device memory (at most 57500)"),
                           QStringLiteral("ok undefined"), QStringLiteral("ok 30")}));
}

TEST_F(OciBuilderTest, LoopsNestThreeDeepAndMustBeClosed)
{
    // Level 3 means that no loop is open. Three open loops read as level 2, so levels count up
    // from 0 for the outermost. The fourth start, the pause and the first chunk start are refused
    // without closing anything, and three loop ends lead back to level 3.
    run_each(
        {"Zelvaro.builder_loop_end()", "Zelvaro.builder_get_loop_level()", "Zelvaro.builder_add_step([1], 4)",
         "Zelvaro.builder_loop_start(2)", "Zelvaro.builder_loop_start(2)", "Zelvaro.builder_loop_start(2)",
         "Zelvaro.builder_get_loop_level()", "Zelvaro.builder_loop_start(2)", "Zelvaro.builder_add_pause()",
         "Zelvaro.builder_add_step([1], 5)", "Zelvaro.builder_add_step([0], 5)",
         "Zelvaro.builder_add_step([1], 5)", "Zelvaro.builder_start_chunk()", "Zelvaro.builder_loop_end()",
         "Zelvaro.builder_loop_end()", "Zelvaro.builder_loop_end()", "Zelvaro.builder_get_loop_level()",
         "Zelvaro.builder_start_chunk()"});

    EXPECT_EQ(log.messages(),
              (QStringList{
                  QStringLiteral("Invalid loop sequence: calling loop_end without any active loops"),
                  QStringLiteral("ok 3"), QStringLiteral("ok undefined"), QStringLiteral("ok undefined"),
                  QStringLiteral("ok undefined"), QStringLiteral("ok undefined"), QStringLiteral("ok 2"),
                  QStringLiteral("Maximum number of nested loops exceeded (3)"),
                  QStringLiteral("Cannot insert pause inside a loop"), QStringLiteral("ok undefined"),
                  QStringLiteral("ok undefined"), QStringLiteral("ok undefined"),
                  QStringLiteral("Cannot start chunk because one or more loop are still open"),
                  QStringLiteral("ok undefined"), QStringLiteral("ok undefined"),
                  QStringLiteral("ok undefined"), QStringLiteral("ok 3"), QStringLiteral("ok undefined")}));
    // Only the second start handed a chunk over, and no pause went into it.
    const auto chunks = device.chunks_loaded();
    // A refused start that still reached the device would give a second chunk here.
    ASSERT_EQ(chunks.size(), 1u);
    for (const oci::word& w : chunks[0])
        EXPECT_NE(w.cmd, oci::command::pause);
    EXPECT_EQ(chunks[0].back(), oci::control_word(oci::command::end));
}

// Layouts the device cannot play end the script with an error; the program
// keeps what it held before the refused loop end.
TEST_F(OciBuilderTest, LoopsTheDeviceCannotStartAreRefusedAsScriptErrors)
{
    struct refused_case
    {
        QByteArray body;
        QString error;
        // The first case keeps its three steps and the pause, 4 words. In the second the inner
        // loop is closed but belongs to the outer one, which is dropped as a whole, so 0 are left.
        std::size_t words_kept;
    };
    const refused_case cases[] = {
        {"for (var i = 0; i < 3; ++i) Zelvaro.builder_add_step([1], 10 + i);\n"
         "Zelvaro.builder_add_pause();\n"
         "Zelvaro.builder_loop_start(10);\n"
         "for (var i = 0; i < 3; ++i) Zelvaro.builder_add_step([0, 1], 20 + i);\n"
         "Zelvaro.builder_loop_end();",
         QStringLiteral("a repeated loop cannot start right after a pause: add a step between them"), 4},
        {"Zelvaro.builder_loop_start(10);\n"
         "Zelvaro.builder_loop_start(0);\n"
         "for (var i = 0; i < 3; ++i) Zelvaro.builder_add_step([1], 30 + i);\n"
         "Zelvaro.builder_loop_end();\n"
         "Zelvaro.builder_loop_end();",
         QStringLiteral(
             "a repeating loop cannot end with a loop without end: add a step after the inner loop"),
         0},
    };
    for (const refused_case& c : cases) {
        // Opening a new runner ends the old one, so nothing else uses the program when it is
        // cleared.
        open(QStringLiteral("pg.js"));
        core.program().clear();
        log.clear();
        // The loop end throws without a catch in the script, so this last message must not appear.
        run(c.body + "\nZelvaro.console_info_msg('after');");

        EXPECT_FALSE(runner->last_run_ok());
        // value(0) gives an empty string for an empty log, where at(0) would abort the test
        // program.
        EXPECT_EQ(log.messages().value(0), QStringLiteral("Script error: Error: ") + c.error);
        EXPECT_FALSE(log.messages().contains(QStringLiteral("after")));
        EXPECT_EQ(core.program().words().size(), c.words_kept);
    }
}

// While a loop is open its final size in words is not known, so the remaining count is an estimate
// that must not promise too much.
TEST_F(OciBuilderTest, RemainingWordsCountTheOpenLoops)
{
    // Takes the count once inside the loop and once after its end, and logs both in one line.
    run("Zelvaro.builder_loop_start(1000);\n"
        "Zelvaro.builder_add_step([1], 5);\nZelvaro.builder_add_step([0], 5);\nZelvaro.builder_add_step([1], "
        "5);\n"
        "var open = Zelvaro.builder_get_remaining_trs();\n"
        "Zelvaro.builder_loop_end();\n"
        "Zelvaro.console_info_msg(open + ',' + Zelvaro.builder_get_remaining_trs());");
    const QStringList counts = log.messages().value(0).split(',');
    ASSERT_EQ(counts.size(), 2);
    // The estimate of the open loop is never below what its closing takes.
    EXPECT_LE(counts[0].toInt(), counts[1].toInt());
    // With no loop open the count is exact: the capacity less the words in the program.
    EXPECT_EQ(counts[1].toInt(), 57500 - static_cast<int>(core.program().words().size()));
}

// Channels of different lengths must end together, so the chunk runs to the end of the longest
// one.
TEST_F(OciBuilderTest, SamplesChannelsAreClosedAtTheChunkEnd)
{
    // Channel 0 gets 100 samples, channel 1 gets 50 high and 250 low, and channel 2 none, only a
    // high idle level. The chunk is therefore 50 + 250 = 300 samples long.
    run("Zelvaro.builder_set_io(0, Zelvaro.io_type.float);\n"
        "Zelvaro.builder_set_io(1, Zelvaro.io_type.push_pull);\n"
        "Zelvaro.builder_set_io(2, Zelvaro.io_type.open_drain_pull_up);\n"
        "Zelvaro.builder_set_idle_state(2, true);\n"
        "Zelvaro.builder_add_samples(0, 1, 100);\n"
        "Zelvaro.builder_add_samples(1, 1, 50);\n"
        "Zelvaro.builder_add_samples(1, 0, 250);\n"
        "Zelvaro.console_info_msg([Zelvaro.io_type.push_pull, Zelvaro.io_type.open_drain_no_pull,\n"
        "    Zelvaro.io_type.open_drain_pull_up, Zelvaro.io_type.float].join());\n"
        "Zelvaro.builder_start_chunk();\n"
        "Zelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(1));");

    // Channel 0 is floating; channel 2 has only its idle level, so the chunk
    // gives it a transition to that level at 0 and closes every channel at
    // the chunk's end with the other level.
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("0,1,2,3"),
                           QStringLiteral("Channel 1 is not in an output-capable configuration.\n"
                                          "constructed signals on that channel will have no effect."),
                           QStringLiteral("0")}));
    ASSERT_EQ(device.chunks_loaded().size(), 1u);
    // Channel 0 stays high past its own 100 samples up to the end at 300. Only the fall of channel
    // 1 at 50 splits the chunk, into 50 and 250 samples.
    EXPECT_EQ(device.chunks_loaded()[0],
              (std::vector<oci::word>{hold_word({0, 1, 2}, 50), hold_word({0, 2}, 250),
                                      oci::control_word(oci::command::end)}));
    // The transitions are dropped with the hand-over, just as samples_acc went back to 0 in the
    // script's log.
    EXPECT_TRUE(program_channel(0).empty());
}

// Sends values beyond the limits through each setting and compares what the script is told with
// what reaches the device.
TEST_F(OciBuilderTest, DeviceSettingsAreCheckedAndLimited)
{
    // 68036 is 65536 + 2500, 259 is 256 + 3 and 256 is one past the largest 8-bit value: cut to 16
    // or 8 bits they would turn into valid arguments. The checks must therefore come before any
    // narrowing.
    run_each({"Zelvaro.builder_set_clock_output(5, true, 1000000)",
              "Zelvaro.builder_set_clock_output(8, true, 100000000)",
              "Zelvaro.builder_set_clock_output(17, false, 1)",
              "Zelvaro.builder_set_clock_output(18, true, 1000)",
              "Zelvaro.builder_set_repeat_count(4294967295)", "Zelvaro.builder_set_repeat_count(268435455)",
              "Zelvaro.builder_set_out_voltage(9, 5000)", "Zelvaro.builder_set_out_voltage(9, 68036)",
              "Zelvaro.builder_set_out_voltage(3, 2500)", "Zelvaro.builder_set_io(4, 7)",
              "Zelvaro.builder_set_io(4, 259)", "Zelvaro.builder_set_idle_state(256, true)",
              "Zelvaro.builder_get_maximum_samples_count()", "Zelvaro.builder_get_sample_rate()",
              "Zelvaro.builder_get_max_chunk_size()"});

    // The text counts channels from 1, so the script's channel 9 appears as 10.
    const QString voltage_error = QStringLiteral("Setting output voltage on channel (10) failed. Please "
                                                 "note: Voltage should be expressed in millivolts. "
                                                 "Allowed range is 1800mV to 3300 mV.");
    // Limits and refused settings are logged as warnings and the call still returns, so its "ok"
    // follows the warning. Invalid channels throw and leave one line only. That makes 23 lines for
    // 15 statements.
    EXPECT_EQ(
        log.messages(),
        (QStringList{QStringLiteral("Invalid clock channel. Possible values: 8, 17"),
                     QStringLiteral("Clock out frequency limited to 62499999(max) by hardware"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("Clock out frequency limited to 7(min) by hardware"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("Invalid channel number"),
                     QStringLiteral("repeat_cycles limited to 268435455 by hardware"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("ok undefined"),
                     voltage_error,
                     QStringLiteral("ok undefined"),
                     voltage_error,
                     QStringLiteral("ok undefined"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("Unsupported io type on channel 4"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("Unsupported io type on channel 4"),
                     QStringLiteral("ok undefined"),
                     QStringLiteral("Invalid channel number"),
                     QStringLiteral("function builder_get_maximum_samples_count() is not available for this "
                                    "mode. \nUse builder_get_available_memory() instead."),
                     QStringLiteral("ok 0"),
                     QStringLiteral("ok 125000000"),
                     QStringLiteral("ok 57500")}));
    // 68036 mV and io type 259 never reach the device as 2500 mV and float;
    // channel 256 is not channel 0.
    EXPECT_EQ(device.calls_made(),
              (std::vector<std::string>{"clock 0 62499999", "enable 0 1", "clock 1 7", "enable 1 0",
                                        "voltage 9 5000", "voltage 3 2500", "io 4 7"}));
    // The value beyond the limit was cut to 268435455, which is 2^28 - 1, and that same number is
    // then accepted without a warning.
    EXPECT_EQ(core.program().repeat_count(), 268435455u);
    // Both accepted clock channels count, also channel 17, whose output was switched off. Channels
    // that only had a voltage or io type set do not.
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{8, 17}));
}

// Checks that a chunk reaches the device while the script is still running, not just at its end.
TEST_F(OciBuilderTest, ChunksAreHandedOverAsTheyFill)
{
    write_generator("Zelvaro.builder_add_step([1], 10);\n"
                    "Zelvaro.builder_start_chunk();\n"
                    "Zelvaro.console_info_msg('first played ' + Zelvaro.builder_wait_done(60000));\n"
                    "Zelvaro.builder_add_step([0, 1], 20);\n"
                    "Zelvaro.builder_start_chunk();");
    // Started by hand, since run() would wait for a completion that cannot come before the test
    // notifies the device.
    runner->start();
    ASSERT_TRUE(runner->wait_for_chunk(generous));
    // The script waits for the device while the first chunk plays.
    EXPECT_EQ(device.chunks_loaded().size(), 1u);
    // This wait has to time out: the script is held in builder_wait_done() until the notification
    // below.
    EXPECT_FALSE(runner->wait_for_completion(vel::timeout{100, false}));
    device.playing_done.notify();
    ASSERT_TRUE(runner->wait_for_completion(generous));
    // The second chunk is announced separately; the first announcement was used up by the wait
    // above.
    EXPECT_TRUE(runner->wait_for_chunk(generous));
    runner->wait_worker_done();

    const auto chunks = device.chunks_loaded();
    ASSERT_EQ(chunks.size(), 2u);
    // The second chunk begins with its own step, which shows that the program was emptied in
    // between.
    EXPECT_EQ(chunks[0].front(), hold_word({0}, 10));
    EXPECT_EQ(chunks[1].front(), hold_word({1}, 20));
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("first played true")}));
    EXPECT_TRUE(runner->last_run_ok());
}

// Lets the device refuse the chunk and checks that the script ends there with an error.
TEST_F(OciBuilderTest, ChunkTooBigEndsTheChunkAndFailsTheRun)
{
    device.fits = false;
    run("Zelvaro.builder_add_step([1], "
        "10);\nZelvaro.builder_start_chunk();\nZelvaro.console_info_msg('after');");
    // A refused chunk must still wake whoever waits for it, or that caller would sit out the whole
    // timeout.
    EXPECT_TRUE(runner->wait_for_chunk(generous));
    EXPECT_FALSE(runner->last_run_ok());
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("Chunk too big for the device memory.")));
    EXPECT_FALSE(log.messages().contains(QStringLiteral("after")));
    // The refused words are dropped too, so they cannot get into a later chunk.
    EXPECT_TRUE(core.program().words().empty());
}

// A run that failed, or was stopped, before its chunk leaves steps or
// samples in the program: the next run hands the device its own alone.
TEST_F(OciBuilderTest, RunAfterAFailedOrStoppedRunStartsFromAnEmptyProgram)
{
    struct run_case
    {
        const char* what;
        QByteArray earlier; // the earlier run's body, which never starts its chunk
        bool stopped;       // stopped while it loops, else failed by an error
        QByteArray next;
        std::vector<oci::word> chunk;
    };
    // The sample cases need channel 0 as an output in both runs.
    const QByteArray outputs = "Zelvaro.builder_set_io(0, Zelvaro.io_type.push_pull);\n";
    const std::vector<oci::word> first_step{hold_word({0}, 20), oci::control_word(oci::command::end)};
    // 100 plays of one step: 3 ahead, 2 for the odd count, a marked block of
    // 4 played 23 times and 3 after it.
    const oci::word step = hold_word({0}, 5);
    // The played steps add up to 5 + 4 x 23 + 3 = 100. The word with loop level 0 is the first of
    // the repeated block, and the control word after its fourth step carries the count.
    const std::vector<oci::word> looped{step, step,
                                        step, step,
                                        step, hold_word({0}, 5, 0),
                                        step, step,
                                        step, oci::control_word(oci::command::loop_end, 23),
                                        step, step,
                                        step, oci::control_word(oci::command::end)};
    const run_case cases[] = {
        {"steps after a failed run", "Zelvaro.builder_add_step([1, 1, 1], 1000);\nfail_here();", false,
         "Zelvaro.builder_add_step([1], 20);\nZelvaro.builder_start_chunk();", first_step},
        {"steps after a stopped run",
         "Zelvaro.builder_add_step([1, 1, 1], 1000);\nZelvaro.console_info_msg('built');\nwhile (true) {}",
         true, "Zelvaro.builder_add_step([1], 20);\nZelvaro.builder_start_chunk();", first_step},
        // The earlier run's channel 2 would stay high through the chunk and
        // stretch it to the earlier run's 1000 samples.
        {"samples after a failed run", outputs + "Zelvaro.builder_add_samples(2, 1, 1000);\nfail_here();",
         false, outputs + "Zelvaro.builder_add_samples(0, 1, 20);\nZelvaro.builder_start_chunk();",
         first_step},
        {"samples after a stopped run",
         outputs +
             "Zelvaro.builder_add_samples(2, 1, 1000);\nZelvaro.console_info_msg('built');\nwhile (true) {}",
         true, outputs + "Zelvaro.builder_add_samples(0, 1, 20);\nZelvaro.builder_start_chunk();",
         first_step},
        // Steps counted from where the earlier run was would leave a loop no
        // room before its start.
        {"loop after a failed run",
         "for (var i = 0; i < 3; i++) Zelvaro.builder_add_step([1], 5);\nfail_here();", false,
         "Zelvaro.builder_loop_start(100);\nZelvaro.builder_add_step([1], 5);\nZelvaro.builder_loop_end();\n"
         "Zelvaro.builder_start_chunk();",
         looped},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new runner on the same core: whatever is left over can only come from the core's
        // program.
        open(QStringLiteral("pg.js"));
        log.clear();
        // The device keeps the chunks of all cases, so the new one is recognised by the growth of
        // the count.
        const std::size_t loaded = device.chunks_loaded().size();
        write_generator(c.earlier);
        runner->start();
        if (c.stopped) {
            // The message follows the building calls, so the steps or samples are in the program
            // when the stop comes.
            ASSERT_TRUE(test_wait::until([&] { return log.messages().contains(QStringLiteral("built")); }));
            runner->stop();
        }
        ASSERT_TRUE(runner->wait_for_completion(generous));
        runner->wait_worker_done();
        // A stopped run counts as not ok, the same as one that ended with an error.
        EXPECT_FALSE(runner->last_run_ok());

        run(c.next);
        EXPECT_TRUE(runner->last_run_ok()) << log.messages().join('\n').toStdString();
        const auto chunks = device.chunks_loaded();
        // One more chunk and no other: the earlier run handed nothing over, not even when it was
        // ended.
        ASSERT_EQ(chunks.size(), loaded + 1);
        EXPECT_EQ(chunks.back(), c.chunk);
    }
}

TEST_F(OciBuilderTest, OneWorkerAtATime)
{
    write_generator("Zelvaro.console_info_msg('started'); while (true) {}");
    runner->start();
    // Without this wait the second start could come before the first script runs at all, and there
    // would be nothing to stop.
    ASSERT_TRUE(test_wait::until([&] { return !log.messages().isEmpty(); }));
    // A second start stops the first run and joins its worker before its own run.
    write_generator("Zelvaro.console_info_msg('second');");
    runner->start();
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    EXPECT_EQ(log.messages().filter(QStringLiteral("started")).size(), 1);
    EXPECT_EQ(log.messages().filter(QStringLiteral("second")).size(), 1);
    // The completion above was used up by its wait. A zero timeout shows that the stopped first
    // run left no second one behind.
    EXPECT_FALSE(runner->wait_for_completion(vel::timeout{0, false}));

    // Destroyed during a run: the worker is joined, nothing runs on.
    write_generator("Zelvaro.console_info_msg('third'); while (true) {}");
    runner->start();
    ASSERT_TRUE(test_wait::until([&] { return log.messages().contains(QStringLiteral("third")); }));
    // The endless script has to be stopped for this to return. The reset in TearDown then finds no
    // runner and does nothing.
    runner.reset();
}

// Covers two ways out of a wait for the device: the abort request alone and the full stop.
TEST_F(OciBuilderTest, WaitForTheDeviceEndsOnAStop)
{
    write_generator("Zelvaro.console_info_msg('waiting');\n"
                    "Zelvaro.console_info_msg('waited ' + Zelvaro.builder_wait_done());");
    // Logged right before the wait begins, as the sign that the script has got that far.
    const auto waiting = [&] { return log.messages().contains(QStringLiteral("waiting")); };

    // A stop's request ends the wait: the script is told false and goes on
    // to its end by itself. Without the engine's abort, no grace time runs
    // out on a script thread that gets the processor late.
    runner->start();
    ASSERT_TRUE(test_wait::until(waiting));
    runner->request_abort();
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("waiting"), QStringLiteral("waited false")}));
    // The script reached its own end, so the run counts as ok although an abort was requested.
    EXPECT_TRUE(runner->last_run_ok());
    EXPECT_EQ(runner->get_status(), script::status::idle);

    // The whole stop returns while the script waits (a wait that a stop did
    // not end would last for good) and leaves the run over. Whether the
    // script still writes its last line before the abort's grace ends
    // depends on the scheduler: only what the runner records is checked.
    log.clear();
    runner->start();
    ASSERT_TRUE(test_wait::until(waiting));
    runner->stop();
    EXPECT_EQ(runner->get_status(), script::status::idle);
    EXPECT_FALSE(runner->get_engine().is_running());
    EXPECT_TRUE(runner->wait_for_completion(generous));
    // Either no line or "waited false" may be there; "true" would claim that the device had
    // finished.
    EXPECT_FALSE(log.messages().contains(QStringLiteral("waited true")));
}

// A script that launches another one waits for it, and both build on the same program and device.
TEST_F(OciBuilderTest, LaunchedGeneratorSharesTheProgram)
{
    // Adds a step but starts no chunk, so its words can leave only with the chunk of the script
    // that launched it.
    write_script(QStringLiteral("part.js"),
                 "function on_pattern_generate() {\n"
                 "  Zelvaro.builder_set_io(5, Zelvaro.io_type.open_drain_no_pull);\n"
                 "  Zelvaro.builder_add_step([1, 1], 30);\n"
                 "}\n");
    LogCapture debug_log;
    run("Zelvaro.builder_add_step([1], "
        "10);\nZelvaro.launch_builder('part.js');\nZelvaro.builder_start_chunk();");
    EXPECT_EQ(debug_log.exactCount(QStringLiteral("Running OCI BUILDER subworker")), 1);
    ASSERT_EQ(device.chunks_loaded().size(), 1u);
    // The launched script's step lies between the first script's step and the end word, in the
    // order of the calls.
    EXPECT_EQ(device.chunks_loaded()[0], (std::vector<oci::word>{hold_word({0}, 10), hold_word({0, 1}, 30),
                                                                 oci::control_word(oci::command::end)}));
    // Settings of the launched script reach the same device; 1 is open_drain_no_pull.
    EXPECT_EQ(device.calls_made(), (std::vector<std::string>{"io 5 1"}));
}

// Runs the example that ships with the program, so a change to the builder that breaks it is
// noticed.
TEST_F(OciBuilderTest, BuiltInExamplePlaysACounterTenTimes)
{
    script::register_builtin_scripts();
    ASSERT_TRUE(settings->loadRessourceDec(false, false));
    open(QStringLiteral("pattern_generator_example.js"));
    // Notified ahead of the run: the semaphore keeps it, so a wait for the device returns at once.
    device.playing_done.notify();
    runner->start();
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();

    EXPECT_TRUE(runner->last_run_ok());
    // The example must cause no warning and write nothing itself.
    EXPECT_EQ(log.messages(), QStringList());
    const auto chunks = device.chunks_loaded();
    // All ten rounds are in a single chunk, not one chunk for each round.
    ASSERT_EQ(chunks.size(), 1u);
    // 256 counter values of 1 us (125 samples) each, played ten times.
    EXPECT_EQ(oci_test::played(chunks[0]), std::vector<std::int64_t>(2560, 125));
    const std::vector<std::string> calls = device.calls_made();
    // 256 values need eight channels, 0 to 7. Channel 7 is the last one and is set up exactly
    // once, while channel 8 gets no idle level.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "voltage 7 3300"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "io 7 0"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "idle 8 0"), 0);
}

} // namespace
