/*
 * Runs builder scripts, which draw signals by adding segments to channels, and checks what ends up
 * in the transition stores and the console log. A test writes scripts into a library folder,
 * starts a builder with a sample count and a sample period, waits for the completion and for the
 * worker, and then walks the channels. The later tests cover launched scripts, two runs meeting on
 * one channel, failures outside the script, and stopping. Scripts that must meet at a given point
 * do so through global keys. The last test works on the table of channel writers alone.
 */
#include "features/scripting/builder/builder.h"
#include "features/scripting/builder/channel_writers.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/global_keys.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "scripting/script_test_support.h"
#include "trs/trs_test_util.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/log_capture.h"
#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

const vel::timeout generous{test_wait::generous_ms, false};

class BuilderTest : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        // Made before sb.js exists: the script text is read when a run starts, so a test can write
        // or change the file afterwards.
        runner = make(script::builder::variant_t::signal);
    }

    void TearDown() override
    {
        // The builder goes first, while the library folder and the stores it points to still
        // exist.
        runner.reset();
        library_folder_fixture::TearDown();
    }

    std::unique_ptr<script::builder> make(script::builder::variant_t variant,
                                          const QString& file_name = QStringLiteral("sb.js"))
    {
        // The builder gets plain pointers to the manager, the channel stores and the semaphore, so
        // all of them have to outlive it.
        return std::make_unique<script::builder>(variant, file_name, log.callback(), QStringLiteral("VT7M"),
                                                 &transitions, transitions.get_channel_stores(), &progress);
    }

    // Writes sb.js with the body as its "on_build_signals" and runs it to its end.
    void run(const QByteArray& body, qint64 samples_count = 1000, const QByteArray& top = QByteArray())
    {
        // The top text stands before the function, for helpers or for other functions of the
        // script. A period of 1e-8 seconds is a rate of 100 MHz.
        write_script(QStringLiteral("sb.js"), top + "\nfunction on_build_signals() {\n" + body + "\n}\n");
        runner->start(samples_count, 1e-8);
        ASSERT_TRUE(runner->wait_for_completion(generous));
        // Waiting for the worker as well means that nothing of the run is still going on when the
        // test reads the stores and the log.
        runner->wait_worker_done();
    }

    // Indexes count from 0, while the messages in the script log count from 1: index 0 is "Channel
    // 1" there.
    trs::store& channel(std::uint64_t index) { return *transitions.get_channel_store(index).transitions; }
    // Every transition of the channel, with the first one's level as it starts.
    transitions_t walk(std::uint64_t index)
    {
        // The end of the channel is not an entry of the list: a channel that goes low at 100 and
        // ends at 1000 gives just {0, 1} and {100, 0}. A store without data gives an empty list.
        transitions_t seen;
        if (channel(index).is_empty())
            return seen;
        trs::iterator cursor(&channel(index));
        cursor.reset(0, 10.0, 0);
        // The bound keeps a store that never reports its last transition from hanging the test.
        for (int i = 0; i < 100000; ++i) {
            const trs::tr at = cursor.next();
            seen.emplace_back(at.sample, at.level);
            if (at.last)
                break;
        }
        return seen;
    }

    // The level in force at a sample.
    int level_at(std::uint64_t index, std::int64_t sample)
    {
        // Keeps the level of the last transition at or before the sample. With {0, 1} and {5, 0},
        // sample 4 is high and sample 5 is low. An empty channel gives -1, which is no logic
        // level.
        int level = -1;
        for (const auto& [at, value] : walk(index)) {
            if (at > sample)
                break;
            level = value;
        }
        return level;
    }

    void install_builtin_scripts()
    {
        script::register_builtin_scripts();
        ASSERT_TRUE(settings->loadRessourceDec(false, false));
    }

    QStringList errors() const
    {
        QStringList lines;
        // Picks lines by level, so a script's own info messages do not count as errors.
        for (const script_test::console_line& line : log.all()) {
            if (line.level == script::console::level_error)
                lines << line.message;
        }
        return lines;
    }

    script_test::console_log log;
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    // Four channels, 0 to 3. Declared before the builder and after the semaphore it points to,
    // which also gives the right order when they are destroyed.
    trs::manager transitions{4, &data_ready};
    std::unique_ptr<script::builder> runner;
};

TEST_F(BuilderTest, SegmentsBecomeTransitionsAndEveryChannelEndsAtTheCount)
{
    // Channel 1 holds an earlier capture, channel 2 nothing.
    channel(1).add(10, 1);
    // The earlier capture ends at 500, short of the run's 1000 samples, so the run has to lengthen
    // it without touching its data.
    channel(1).set_end(500, 1);

    run("Zelvaro.builder_add_samples(0, 1, 100);\nZelvaro.builder_add_samples(0, 0, 50);");

    // The script writes 150 samples; the level of its last segment is held from there to sample
    // 1000.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}, {100, 0}}));
    EXPECT_EQ(channel(0).get_end_state().sample, 1000);
    EXPECT_EQ(channel(0).get_end_state().level, 0);
    EXPECT_TRUE(transitions.is_rescaled(0));

    // The first entry is the level the channel starts with, though only the change at sample 10
    // was added. The old data stays, the end moves from 500 to 1000 at the same level, and the
    // channel is not marked as rescaled, since the script did not write it.
    EXPECT_EQ(walk(1), (transitions_t{{0, 0}, {10, 1}}));
    EXPECT_EQ(channel(1).get_end_state().sample, 1000);
    EXPECT_EQ(channel(1).get_end_state().level, 1);
    EXPECT_FALSE(transitions.is_rescaled(1));
    // A channel nobody wrote ends low, not at the "no level" marker.
    EXPECT_EQ(channel(2).get_end_state().sample, 1000);
    EXPECT_EQ(channel(2).get_end_state().level, 0);
    EXPECT_EQ(trs_test::slices(channel(2)), (std::vector<std::uint8_t>{0}));
    EXPECT_FALSE(transitions.is_rescaled(2));

    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{0}));
    EXPECT_TRUE(runner->get_engine().last_run_ok());
    EXPECT_EQ(runner->get_status(), script::status::idle);
}

TEST_F(BuilderTest, SegmentsJoinAndAreCutAtTheSampleCount)
{
    run("Zelvaro.builder_add_samples(0, 1, 300);\n"
        "Zelvaro.builder_add_samples(0, 1, 200);\n"
        "Zelvaro.builder_add_samples(1, 1, 800);\n"
        "Zelvaro.builder_add_samples(1, 0, 800);\n"
        "Zelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(1));\n"
        "Zelvaro.builder_add_samples(1, 1, 5);\n"
        "Zelvaro.console_info_msg([Zelvaro.builder_get_samples_acc(1), Zelvaro.builder_get_samples_acc(0),\n"
        "    Zelvaro.builder_get_sample_rate(), Zelvaro.builder_get_maximum_samples_count()].join());");

    // Two segments of the same level make one stretch: 300 and 200 high samples leave a single
    // entry at 0.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}}));
    // The second segment of 800 is cut to the 200 samples left, and the count stays at 1000. The 5
    // high samples that follow find no room, but their change of level is still recorded at sample
    // 1000.
    EXPECT_EQ(walk(1), (transitions_t{{0, 1}, {800, 0}, {1000, 1}}));
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("1000"), QStringLiteral("1000,500,100000000,1000")}));
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(BuilderTest, RefusedArgumentsRaiseErrorsAndAddNothing)
{
    // The helper t logs either the result or the error's name and message, so one run can try
    // every refused call in turn. 257 and 256 would become 1 and 0 if cut to eight bits, a valid
    // level and a valid channel, so they show that the range is checked on the full number.
    run("function t(f) { try { Zelvaro.console_info_msg('ok ' + f()); }\n"
        "  catch (e) { Zelvaro.console_info_msg(e.name + ': ' + e.message); } }\n"
        "t(function () { return Zelvaro.builder_add_samples(0, 2, 10); });\n"
        "t(function () { return Zelvaro.builder_add_samples(0, 257, 10); });\n"
        "t(function () { return Zelvaro.builder_add_samples(256, 1, 10); });\n"
        "t(function () { return Zelvaro.builder_add_samples(4, 1, 10); });\n"
        "t(function () { return Zelvaro.builder_add_samples(-1, 1, 10); });\n"
        "t(function () { return Zelvaro.builder_add_samples(1, 1, 0); });\n"
        "t(function () { return Zelvaro.builder_get_samples_acc(260); });\n"
        "t(function () { return Zelvaro.builder_add_samples(3, 0, 10); });");

    EXPECT_EQ(log.messages(), (QStringList{
                                  QStringLiteral("Error: Invalid logic level"),
                                  QStringLiteral("Error: Invalid logic level"),
                                  QStringLiteral("RangeError: Invalid channel number"),
                                  QStringLiteral("RangeError: Invalid channel number"),
                                  QStringLiteral("RangeError: Invalid channel number"),
                                  QStringLiteral("Error: Invalid samples count"),
                                  QStringLiteral("RangeError: Invalid channel number"),
                                  QStringLiteral("ok true"),
                              }));
    // Channel 256 is not channel 0.
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{3}));
    EXPECT_FALSE(transitions.is_rescaled(0));
}

TEST_F(BuilderTest, CyclesSplitEachPeriodByTheDutyCycle)
{
    run("Zelvaro.builder_add_cycles(0, 0.5, 10, 3);\n"
        "Zelvaro.builder_add_cycle(1, 0.25, 100);\n"
        "Zelvaro.builder_add_cycles(2, 0.5, 10, 0);\n"
        "function t(f) { try { f(); } catch (e) { Zelvaro.console_info_msg(e.message); } }\n"
        "t(function () { Zelvaro.builder_add_cycle(3, 1.5, 100); });\n"
        "t(function () { Zelvaro.builder_add_cycle(3, 0, 100); });\n"
        "Zelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(3));");

    // Three periods of 10 at half duty give 5 high and 5 low samples each; below, 0.25 of 100
    // gives 25 high. A count of 0 cycles adds nothing and leaves channel 2 untouched.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}, {5, 0}, {10, 1}, {15, 0}, {20, 1}, {25, 0}}));
    EXPECT_EQ(walk(1), (transitions_t{{0, 1}, {25, 0}}));
    // A duty cycle above 1 leaves no low part; 0 leaves no high part.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("Invalid samples count"),
                                           QStringLiteral("Invalid samples count"), QStringLiteral("100")}));
    // Channel 3 counts as touched and holds 100 samples although both of its calls raised an
    // error: the half that was already added is not taken back when the other one is refused.
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{0, 1, 3}));
}

TEST_F(BuilderTest, EndlessCyclesStopOnceTheChannelIsFull)
{
    // Cycles written on past the count would not end for hours.
    run("Zelvaro.builder_add_cycles(0, 0.5, 10, 1e12);\n"
        "Zelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(0));");
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("1000")}));
    // 1000 samples hold 100 cycles of 10, with two changes each.
    EXPECT_EQ(walk(0).size(), 200u);
    EXPECT_EQ(channel(0).get_end_state().level, 0);
}

TEST_F(BuilderTest, VariantsCallTheirOwnFunction)
{
    // The script defines both functions. The demo variant calls on_build_demo_signals, passed here
    // as the top text, and leaves on_build_signals alone.
    runner = make(script::builder::variant_t::demo);
    EXPECT_EQ(runner->get_kind(), script::kind::builder);
    run("Zelvaro.console_info_msg('signals');", 100,
        "function on_build_demo_signals() { Zelvaro.console_info_msg('demo'); }");
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("demo")}));
}

TEST_F(BuilderTest, NoSamplesCountNoRun)
{
    channel(0).add(10, 1);
    // The run is refused with an error, yet it completes, as the waits inside run() would fail
    // otherwise. The channel keeps its earlier data and is not ended anew.
    run("Zelvaro.console_info_msg('ran');", 0);
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("Samples count = 0, can't run builder")}));
    EXPECT_EQ(log.all()[0].level, script::console::level_error);
    EXPECT_EQ(walk(0), (transitions_t{{0, 0}, {10, 1}}));
    EXPECT_EQ(runner->get_status(), script::status::idle);
}

TEST_F(BuilderTest, BuilderObjectsAreReadAfreshForEachRun)
{
    write_script(QStringLiteral("pulse.js"),
                 "// shared\nZelvaro.BuilderObject = {\n  width: 7,\n"
                 "  put: function (ch) { Zelvaro.builder_add_samples(ch, 1, this.width); }\n};\n");
    // The object's own width decides the length, so the accumulated count tells which text of
    // pulse.js was used.
    const QByteArray body = "var p = Zelvaro.load_builder_object(\"pulse.js\");\np.put(0);\n"
                            "Zelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(0));";
    run(body);
    EXPECT_TRUE(
        runner->get_script_text().contains(QStringLiteral("var p = Zelvaro.BuilderObject_pulse; //")));

    write_script(QStringLiteral("pulse.js"),
                 "// shared\nZelvaro.BuilderObject = {\n  width: 9,\n"
                 "  put: function (ch) { Zelvaro.builder_add_samples(ch, 1, this.width); }\n};\n");
    run(body);
    // 9 and not 7 shows that the file was read again, and 9 and not 16 that the second run starts
    // its channel from the beginning.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("7"), QStringLiteral("9")}));
}

TEST_F(BuilderTest, UnresolvedLoadBuilderObjectCallIsAnError)
{
    // The lower-case spelling is not rewritten before the run, so the call reaches the engine as
    // it stands and fails there.
    run("zelvaro.load_builder_object(\"pulse.js\");");
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("load_builder_object(\"pulse.js\")")));
}

TEST_F(BuilderTest, MissingScriptFailsTheRunButEndsIt)
{
    runner->start(1000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    // A text that says the file is missing takes the place of the script. The run fails on it, but
    // the channels are still ended at the sample count.
    EXPECT_EQ(runner->get_script_text(), QStringLiteral("sb.js NOT FOUND!"));
    EXPECT_EQ(channel(0).get_end_state().sample, 1000);
}

TEST_F(BuilderTest, LaunchedScriptsContinueTheSameChannels)
{
    // The child writes 20 samples and launches a third script before it returns, so a launch is
    // tried from a launched run as well.
    write_script(QStringLiteral("child.js"), "function on_build_signals() {\n"
                                             "  Zelvaro.builder_add_samples(0, 0, 20);\n"
                                             "  Zelvaro.launch_builder('grandchild.js', 2000);\n"
                                             "}\n");
    write_script(QStringLiteral("grandchild.js"),
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 30); }\n");
    LogCapture debug_log;
    run("Zelvaro.builder_add_samples(0, 1, 10);\n"
        "var launched = Zelvaro.launch_builder('child.js');\n"
        "Zelvaro.builder_add_samples(0, 0, 40);\n"
        "Zelvaro.console_info_msg(launched + ',' + Zelvaro.builder_get_samples_acc(0));");

    // A launch returns when the launched script is done, and all runs append to the same position:
    // 10 high from the parent, 20 low from the child, 30 high from the grandchild, then 40 low
    // from the parent. The count of 100 read by the parent includes all of them.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}, {10, 0}, {30, 1}, {60, 0}}));
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("true,100")}));
    // One line for each launched run.
    EXPECT_EQ(debug_log.exactCount(QStringLiteral("Running BUILDER subworker")), 2);
}

// Script helpers that make two runs meet: a script marks a point with a
// global key and waits for the other's.
const QByteArray meeting = "function has(key) {\n"
                           "  try { Zelvaro.get_global_key(key); return true; } catch (e) { return false; }\n"
                           "}\n"
                           "function wait_for(key) {\n"
                           "  while (!has(key)) { if (Zelvaro.abort_is_requested()) throw 'stopped'; }\n"
                           "}\n";

// A page drawn outside any run writes no channel, not even one the builder
// wrote in its last run: another builder's run that holds the channel
// meanwhile ends whole, and the page's call is refused with a script error.
TEST_F(BuilderTest, APageDrawnWhileAnotherRunHoldsTheChannelLeavesThatRunWhole)
{
    // The keys are shared by all scripts, so they are cleared before and after: a "drawn" left
    // over from elsewhere would let the holder pass its wait at once.
    script::global_keys::replace({});
    write_script(QStringLiteral("sb.js"),
                 "/* <NAME> Drawer </NAME> */\n"
                 "function on_draw_gui_signal_builder(page) {\n"
                 "  Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"
                 "  Zelvaro.builder_add_samples(0, 0, 50);\n"
                 "}\n"
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 10); }\n");
    // Writes half of its signal, reports that it holds the channel, and waits until the page has
    // been drawn before it writes the rest.
    write_script(QStringLiteral("holder.js"), "/* <NAME> Holder </NAME> */\n" + meeting +
                                                  "function on_build_signals() {\n"
                                                  "  Zelvaro.builder_add_samples(0, 1, 5);\n"
                                                  "  Zelvaro.set_global_key('holding', '1');\n"
                                                  "  wait_for('drawn');\n"
                                                  "  Zelvaro.builder_add_samples(0, 0, 5);\n"
                                                  "}\n");
    runner = make(script::builder::variant_t::signal);
    // A complete run first, so that the builder already has channel 0 among its touched channels
    // when its page is drawn later.
    runner->start(1000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    ASSERT_EQ(runner->get_touched_channels(), std::vector<std::uint8_t>{0});

    std::unique_ptr<script::builder> holder =
        make(script::builder::variant_t::signal, QStringLiteral("holder.js"));
    holder->start(1000, 1e-8);
    // The key is set after the holder's first segment, so from here on the channel is in the
    // holder's hands.
    ASSERT_TRUE(test_wait::until([] {
        QString value;
        return script::global_keys::get(QStringLiteral("holding"), value);
    }));
    runner->get_gui().draw_page(0);
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    // The text input was added before the refused call and stays on the page, although the drawing
    // script ended with an error.
    EXPECT_EQ(runner->get_gui().get_items(0).size(), 1u);
    // Lets the holder go on. It must come after the drawing, or the two would not overlap.
    script::global_keys::set(QStringLiteral("drawn"), QStringLiteral("1"));
    ASSERT_TRUE(holder->wait_for_completion(generous));
    holder->wait_worker_done();
    script::global_keys::replace({});

    EXPECT_TRUE(holder->get_engine().last_run_ok());
    // The holder's 5 high samples and the change to low at 5, with none of the page's 50 low
    // samples among them.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}, {5, 0}}));
    EXPECT_EQ(channel(0).get_end_state().sample, 1000);
    EXPECT_EQ(errors()
                  .filter(QStringLiteral(
                      "Channels are written only by on_build_signals, not by the configuration page"))
                  .size(),
              1)
        << errors().join('\n').toStdString();
}

// Two builders started together on one channel: the run that writes it first
// keeps it whole, the other is told so once in the script log and builds its
// own channels whole. Here the second writes the shared channel far ahead
// before the first goes on behind it, as a longer signal would.
TEST_F(BuilderTest, TwoBuildersOnOneChannelAtOnceLeaveItToTheFirstWriter)
{
    script::global_keys::replace({});
    // A writes 10 samples, which gives it the channel, and then waits for B to finish. Its 4000
    // segments of 20 bring channel 0 to 80010 samples, within the count of 100000.
    write_script(QStringLiteral("sb.js"), "/* <NAME> Writer A </NAME> */\n" + meeting +
                                              "function on_build_signals() {\n"
                                              "  Zelvaro.builder_add_samples(0, 1, 10);\n"
                                              "  Zelvaro.set_global_key('a_wrote', '1');\n"
                                              "  wait_for('b_done');\n"
                                              "  for (var i = 0; i < 4000; i++)\n"
                                              "    Zelvaro.builder_add_samples(0, i % 2, 20);\n"
                                              "  for (var i = 0; i < 10; i++)\n"
                                              "    Zelvaro.builder_add_samples(1, (i + 1) % 2, 100);\n"
                                              "}\n");
    // B waits until A holds channel 0, then tries 4000 segments there. A refused segment makes the
    // call return false instead of raising an error, so B goes on and fills channel 2 with 4000 *
    // 25 = 100000 samples, exactly the count.
    write_script(QStringLiteral("b.js"),
                 "/* <NAME> Writer B </NAME> */\n" + meeting +
                     "function on_build_signals() {\n"
                     "  wait_for('a_wrote');\n"
                     "  var refused = 0;\n"
                     "  for (var i = 0; i < 4000; i++) {\n"
                     "    if (!Zelvaro.builder_add_samples(0, i % 2, 25)) refused++;\n"
                     "    Zelvaro.builder_add_samples(2, i % 2, 25);\n"
                     "  }\n"
                     "  Zelvaro.console_info_msg('refused ' + refused);\n"
                     "  Zelvaro.set_global_key('b_done', '1');\n"
                     "}\n");
    // Made once the scripts are there: each is named by its header.
    runner = make(script::builder::variant_t::signal);
    std::unique_ptr<script::builder> second =
        make(script::builder::variant_t::signal, QStringLiteral("b.js"));
    runner->start(100000, 1e-8);
    second->start(100000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    ASSERT_TRUE(second->wait_for_completion(generous));
    runner->wait_worker_done();
    second->wait_worker_done();
    script::global_keys::replace({});

    EXPECT_TRUE(runner->get_engine().last_run_ok());
    EXPECT_TRUE(second->get_engine().last_run_ok());
    EXPECT_EQ(errors(), QStringList());
    // One message for 4000 refused segments. It names both builders by the <NAME> in their script
    // headers.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Channel ")),
              QStringList{QStringLiteral(
                  "Channel 1 is being written by Writer A: the signals of Writer B for it are left out")});
    EXPECT_TRUE(log.messages().contains(QStringLiteral("refused 4000")));

    // Channel 0 holds the first writer's signal alone: 10 high, then 4000
    // segments of 20.
    const transitions_t shared = walk(0);
    ASSERT_EQ(shared.size(), 4001u);
    EXPECT_EQ(shared[0], (std::pair<std::int64_t, int>{0, 1}));
    // Entry i is A's loop step i - 1, which starts at 10 + 20 * (i - 1) with level (i - 1) % 2,
    // the same as (i + 1) % 2. So entry 1 is low at 10 and entry 2 is high at 30.
    for (std::size_t i = 1; i < shared.size(); ++i)
        ASSERT_EQ(shared[i], (std::pair<std::int64_t, int>{10 + 20 * (std::int64_t(i) - 1), int(i + 1) % 2}))
            << i;
    // The channel that was refused to B is not listed among its touched ones.
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(second->get_touched_channels(), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(walk(1).size(), 10u);
    EXPECT_EQ(walk(2).size(), 4000u);
    // Channel 3 was written by neither run and is ended at the count all the same.
    for (std::uint64_t each = 0; each < 4; ++each)
        EXPECT_EQ(channel(each).get_end_state().sample, 100000) << each;

    // Once both runs are over, a run of the second writes the channel afresh.
    write_script(QStringLiteral("b.js"),
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 7); }\n");
    second->start(1000, 1e-8);
    ASSERT_TRUE(second->wait_for_completion(generous));
    second->wait_worker_done();
    // The hold on the channel ended with A's run, and nothing of A's 4001 entries is left.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}}));
}

// Something other than a builder (a capture) that writes the channel ahead
// of a running script: the script's segment behind it is refused with an
// error in the script log, and the channel keeps samples that only go on.
TEST_F(BuilderTest, SegmentBehindAnotherWritersDataIsAScriptError)
{
    script::global_keys::replace({});
    write_script(QStringLiteral("sb.js"), meeting + "function on_build_signals() {\n"
                                                    "  Zelvaro.builder_add_samples(0, 1, 10);\n"
                                                    "  Zelvaro.set_global_key('wrote', '1');\n"
                                                    "  wait_for('written');\n"
                                                    "  try { Zelvaro.builder_add_samples(0, 0, 10); }\n"
                                                    "  catch (e) { Zelvaro.console_info_msg(e.message); }\n"
                                                    "}\n");
    // The first segment takes samples 0 to 9, then the script stops at its wait, so the test can
    // write to the channel between the script's two calls.
    runner->start(1000, 1e-8);
    QString value;
    ASSERT_TRUE(test_wait::until([&] { return script::global_keys::get(QStringLiteral("wrote"), value); }));
    // Goes straight to the store, past the builder. The last transition is now at 500, and the
    // script's next segment would start at 10.
    channel(0).add(500, 0);
    script::global_keys::set(QStringLiteral("written"), QStringLiteral("1"));
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    script::global_keys::replace({});

    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("Channel 1 was written by another writer during "
                                                          "the run: the segment at sample 10 is refused")}));
    // The refused segment left no entry at 10; the other writer's change at 500 stands.
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}, {500, 0}}));
}

TEST_F(BuilderTest, LaunchedScriptErrorsGoToTheLaunchedScript)
{
    // Each of the three calls fails in a different part of the script interface: the channels, the
    // global keys and the page items. The child must be able to catch every one, as an error
    // raised in the launching script's engine would skip the child's catch.
    write_script(QStringLiteral("child.js"),
                 "function on_build_signals() {\n"
                 "  try { Zelvaro.builder_add_samples(9, 1, 1); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('child caught ' + e.name); }\n"
                 "  try { Zelvaro.get_global_key('no such key'); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('child caught ' + e.message); }\n"
                 "  try { Zelvaro.gui_get_value('no such item'); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('child caught ' + e.message); }\n"
                 "}\n");
    run("Zelvaro.launch_builder('child.js');\nZelvaro.console_info_msg('parent goes on');");
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("child caught RangeError"),
                           QStringLiteral("child caught Global key \"no such key\" not found"),
                           QStringLiteral("child caught GUI item cannot be found: no such item"),
                           QStringLiteral("parent goes on")}));
    // The parent saw none of the errors, so its own run counts as good.
    EXPECT_TRUE(runner->get_engine().last_run_ok());
}

// A launched script runs on a thread of the launch: what fails there around
// the script (here the console, when the launch reports the refused file
// name) fails the launched run alone, and the launching script goes on.
TEST_F(BuilderTest, FailureAroundALaunchedRunFailsThatRunOnly)
{
    runner = std::make_unique<script::builder>(
        script::builder::variant_t::signal, QStringLiteral("sb.js"),
        [this](const QString& msg, const QString& prefix, std::int64_t sample, int level) {
            // Fails for this one message and passes everything else on, so the report of the
            // failure itself can still reach the log.
            if (msg.startsWith(QLatin1String("Script file name leaves")))
                throw std::runtime_error("console full");
            log.callback()(msg, prefix, sample, level);
        },
        QStringLiteral("VT7M"), &transitions, transitions.get_channel_stores(), &progress);
    run("Zelvaro.console_info_msg('launched ' + Zelvaro.launch_builder('../outside.js'));\n"
        "Zelvaro.builder_add_samples(0, 1, 10);");
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Script error: Internal error: console full")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // The launch still returns true although the launched run failed; the failure is told in the
    // log.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("launched true")));
    EXPECT_TRUE(runner->get_engine().last_run_ok());
    // Sample 5 lies in the 10 high samples the launching script adds after the failed launch.
    EXPECT_EQ(level_at(0, 5), 1);
}

// What fails in the worker around the script (here the owner's status
// callback) ends the run as failed; it still completes.
TEST_F(BuilderTest, FailureInTheWorkerEndsTheRunAsFailed)
{
    // Connected without a receiver object, so Qt calls the lambda directly in the thread that
    // emits the signal. The exception is therefore thrown inside the worker, at the change to
    // running.
    const auto failing = QObject::connect(runner.get(), &script::base::status_changed, [](script::status s) {
        if (s == script::status::running)
            throw std::bad_alloc();
    });
    run("Zelvaro.builder_add_samples(0, 1, 10);");
    // Taken off again, so later status changes of this builder no longer reach the throwing
    // lambda.
    QObject::disconnect(failing);
    EXPECT_EQ(runner->get_status(), script::status::idle);
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Script error: Internal error: std::bad_alloc")));
    // The failure came before the script could write, so no channel is touched.
    EXPECT_TRUE(runner->get_touched_channels().empty());
}

TEST_F(BuilderTest, SelfLaunchingScriptStopsAtTheDepthLimit)
{
    write_script(QStringLiteral("self.js"),
                 "function on_build_signals() {\n"
                 "  Zelvaro.builder_add_samples(0, 1, 1);\n"
                 "  if (!Zelvaro.launch_builder('self.js')) Zelvaro.console_info_msg('refused');\n"
                 "}\n");
    run("Zelvaro.launch_builder('self.js');\nZelvaro.console_info_msg(Zelvaro.builder_get_samples_acc(0));");

    const QStringList lines = log.messages();
    EXPECT_EQ(lines.filter(QStringLiteral("nested launches")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("refused")).size(), 1);
    // The outer script adds nothing itself, so the count equals the number of launched runs, the
    // limit. The launch beyond it returns false, which the deepest script reports once.
    EXPECT_EQ(lines.last(), QString::number(script::builder::max_launch_depth));
}

TEST_F(BuilderTest, StopReachesALaunchedScript)
{
    write_script(QStringLiteral("child.js"),
                 "function on_build_signals() { Zelvaro.console_info_msg('child runs'); while (true) {} }\n");
    write_script(QStringLiteral("sb.js"),
                 "function on_build_signals() { Zelvaro.launch_builder('child.js'); while (true) {} }\n");
    runner->start(1000, 1e-8);
    // The child's message shows that the launch is under way, so the stop below meets two scripts,
    // the parent waiting in its launch and the child in an endless loop.
    ASSERT_TRUE(test_wait::until([&] { return log.messages().contains(QStringLiteral("child runs")); }));
    // A stop that did not reach the launched script would never return.
    runner->stop();
    EXPECT_EQ(runner->get_status(), script::status::idle);
    // A stopped run posts its completion as well.
    EXPECT_TRUE(runner->wait_for_completion(generous));
}

// A long builder (a demo signal at the largest depth) ends at its next step
// once a stop is asked, with what it built so far and its channels ended:
// it does not wait for the engine's supervisor to give up on it. Here the
// engine is never asked at all.
TEST_F(BuilderTest, AskedToStopTheScriptEndsAtItsNextStep)
{
    // The script loops without end and catches whatever the calls raise, so it can finish only if
    // the stop cannot be caught by a script.
    write_script(QStringLiteral("sb.js"), "function on_build_signals() {\n"
                                          "    Zelvaro.console_info_msg('building');\n"
                                          "    for (;;) {\n"
                                          "        try { Zelvaro.builder_add_samples(0, 1, 5);\n"
                                          "              Zelvaro.builder_add_samples(0, 0, 5); }\n"
                                          "        catch (e) { Zelvaro.console_info_msg('caught ' + e); }\n"
                                          "    }\n"
                                          "}\n");
    runner->start(1000000000, 1e-8);
    ASSERT_TRUE(test_wait::until([&] { return log.messages().contains(QStringLiteral("building")); }));
    // Sets the request and nothing more. The builder calls inside the loop have to notice it, and
    // the script makes them all the time.
    runner->request_abort();
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    // Uncaught by the script, and told as a stop, not as an error.
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Script stopped")));
    EXPECT_FALSE(log.messages().join(QLatin1Char(' ')).contains(QStringLiteral("caught")));
    // The channel is ended at the full count, although the script was stopped on the way.
    EXPECT_EQ(channel(0).get_end_state().sample, 1000000000);
}

TEST_F(BuilderTest, RestartDropsTheStoppedRunsCompletion)
{
    write_script(QStringLiteral("sb.js"), "function on_build_signals() { while (true) {} }\n");
    runner->start(1000, 1e-8);
    // The first run has to be under way, or the second start would have nothing to stop.
    ASSERT_TRUE(test_wait::until([&] { return runner->get_status() == script::status::running; }));

    write_script(QStringLiteral("sb.js"),
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 5); }\n");
    // Starting again ends the endless run first; its completion must not be taken for that of the
    // new run.
    runner->start(1000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    // Every completion has been posted once the worker is done.
    runner->wait_worker_done();
    // The one wait above used up the new run's completion. A second one found here, without
    // waiting, would be the stopped run's.
    EXPECT_FALSE(runner->wait_for_completion(vel::timeout{0, false}));
    EXPECT_EQ(walk(0), (transitions_t{{0, 1}}));
}

TEST_F(BuilderTest, StartWithGuiTakesTheValuesOfAnotherPage)
{
    // Stands for another page that already holds the user's values. It is never started; it just
    // supplies its items.
    script::base wizard(script::kind::builder, QStringLiteral("sb.js"), log.callback(),
                        QStringLiteral("VT7M"), &transitions, &progress);
    script::gui_item item;
    item.id = QStringLiteral("count");
    item.kind = script::gui_item::hidden_int;
    item.value = QStringLiteral("42");
    // The item goes into page -1, and the check at the end finds it under the same number in the
    // builder's own pages.
    wizard.get_gui().set_items({item}, -1);

    write_script(QStringLiteral("sb.js"),
                 "function on_build_signals() {\n"
                 "  Zelvaro.builder_add_samples(2, 1, Zelvaro.gui_get_value('count'));\n"
                 "}\n");
    runner->start_with_gui(1000, 1e-8, wizard.get_gui());
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();
    EXPECT_EQ(walk(2), (transitions_t{{0, 1}}));
    EXPECT_EQ(runner->get_gui().get_items(-1).size(), 1u);
    // The item's text "42" arrived as a sample count. The accumulated count can still be asked for
    // after the run.
    EXPECT_EQ(runner->builder_get_samples_acc(2), 42);
}

TEST_F(BuilderTest, BuiltInUartGeneratorWritesItsTextThroughTheDecodersObject)
{
    install_builtin_scripts();
    // Made after the built-in scripts are installed, since the generator and the decoder script it
    // borrows from come from there.
    runner = make(script::builder::variant_t::signal, QStringLiteral("uart_generator.js"));
    runner->start(1000000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();

    EXPECT_TRUE(runner->get_engine().last_run_ok());
    EXPECT_EQ(errors(), QStringList());
    // The generator loads the object out of the decoder's script, so the text that ran must
    // contain the replaced name.
    EXPECT_TRUE(runner->get_script_text().contains(QStringLiteral("Zelvaro.BuilderObject_uart;")));
    EXPECT_EQ(runner->get_touched_channels(), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(channel(0).get_end_state().sample, 1000000);

    // The line idles high, then the first frame carries "H" (0x48), least
    // significant bit first, at 115200 baud.
    const transitions_t edges = walk(0);
    ASSERT_GT(edges.size(), 20u);
    EXPECT_EQ(edges[0], (std::pair<std::int64_t, int>{0, 1}));
    ASSERT_EQ(edges[1].second, 0);
    // About 868 samples for each bit.
    const double samples_per_bit = 1e8 / 115200;
    int received = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // edges[1] is the falling edge of the start bit. Half a bit further is its middle and 1.5
        // bits the middle of data bit 0, about 1302 samples after the edge, so reading there
        // leaves room for rounding at the bit borders.
        const auto middle = static_cast<std::int64_t>(edges[1].first + samples_per_bit * (1.5 + bit));
        received |= level_at(0, middle) << bit;
    }
    EXPECT_EQ(received, 'H');
    // 9.5 bits after the edge lies the middle of the stop bit, which must be high.
    EXPECT_EQ(level_at(0, static_cast<std::int64_t>(edges[1].first + samples_per_bit * 9.5)), 1);
}

TEST_F(BuilderTest, BuiltInI2cDemoBuilderDrawsBothLines)
{
    install_builtin_scripts();
    runner = make(script::builder::variant_t::demo, QStringLiteral("i2c.js"));
    runner->start(200000, 1e-8);
    ASSERT_TRUE(runner->wait_for_completion(generous));
    runner->wait_worker_done();

    EXPECT_TRUE(runner->get_engine().last_run_ok());
    EXPECT_EQ(errors(), QStringList());
    std::vector<std::uint8_t> touched = runner->get_touched_channels();
    // Sorted because the order in which the demo first writes its two lines does not matter here.
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, (std::vector<std::uint8_t>{0, 1}));
    for (std::uint64_t line : {0u, 1u}) {
        EXPECT_GT(walk(line).size(), 50u) << line;
        EXPECT_EQ(channel(line).get_end_state().sample, 200000) << line;
    }
    // The first start condition: SDA falls while SCL is high.
    const transitions_t sda = walk(0);
    // The first low level of SDA, channel 0. SCL on channel 1 is then checked at that same sample,
    // as a start condition needs the clock to be high while the data line falls.
    const auto first_fall = std::find_if(sda.begin(), sda.end(), [](const auto& t) { return t.second == 0; });
    ASSERT_NE(first_fall, sda.end());
    EXPECT_EQ(level_at(1, first_fall->first), 1);
}

// The writers' table names a channel by its store's identity: a store made
// where a freed one stood, whose hold was never given back, is free to write.
TEST(ChannelWriters, AStoreMadeWhereAFreedOneStoodInheritsNoHold)
{
    // Two different run numbers: with the same one, the second take could pass as the same run
    // asking again.
    constexpr std::uint64_t gone_run = ~std::uint64_t(0);
    constexpr std::uint64_t later_run = gone_run - 1;
    // Raw, aligned room in which both stores are built by placement new, so that the second surely
    // gets the address of the first. Their destructors have to be called by hand.
    alignas(trs::store) unsigned char room[sizeof(trs::store)];
    auto* freed = new (room) trs::store;
    // Read while the store still exists, since it is needed for the comparison after the store is
    // gone.
    const std::uint64_t freed_identity = freed->identity();
    QString holder;
    ASSERT_TRUE(script::channel_writers::take(freed_identity, gone_run, QStringLiteral("Gone"), holder));
    // The store goes while the hold taken for it is still in the table.
    freed->~store();

    auto* later = new (room) trs::store;
    // Makes sure the addresses are equal, as the test would show nothing otherwise.
    ASSERT_EQ(static_cast<void*>(later), static_cast<void*>(room));
    EXPECT_NE(later->identity(), freed_identity);
    EXPECT_TRUE(script::channel_writers::take(later->identity(), later_run, QStringLiteral("Later"), holder))
        << holder.toStdString();
    // Both holds are given back, so the shared table keeps no entry of this test.
    script::channel_writers::give_back(later_run);
    script::channel_writers::give_back(gone_run);
    later->~store();
}

} // namespace
