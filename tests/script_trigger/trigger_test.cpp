/*
 * Runs trigger scripts through script::trigger and checks the steps they leave in a vnt_core, the
 * messages they log and the state the run ends in. The fixture pairs a decoder with a trigger
 * runner that reads the decoder's GUI values. A test writes a script body, starts the runner,
 * waits for its worker, then looks at slot.steps, the log and the build error. Steps pile up from
 * one run to the next, so a test that counts them over several runs has to clear them itself. The
 * later tests swap in the built-in I2C script or a VT7H slot whose trigger sees a shifted range of
 * channels.
 */
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/trigger/trigger.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_core.h"
#include "scripting/script_test_support.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Fills in just the id, kind and value. Despite the name, the caller chooses the kind, so it also
// stands in for selectors, combo boxes and text inputs that a script reads by id.
script::gui_item hidden(const QString& id, script::gui_item::kind_code kind, const QString& value)
{
    script::gui_item item;
    item.id = id;
    item.kind = kind;
    item.value = value;
    return item;
}

// Owns a decoder and a trigger runner built on top of it. The runner is given the decoder's GUI
// and id, so it has to be recreated whenever the decoder is, and destroyed before it.
class TriggerTest : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        open(QStringLiteral("dec.js"), QStringLiteral("trig.js"));
    }

    // Replaces both scripts, keeping the KT2 model and the shared slot, so steps already in the
    // slot stay there. SetUp calls it once; a test may call it again for another pair.
    void open(const QString& decoder_file, const QString& trigger_file)
    {
        // The old runner was built on the old decoder's GUI, so it goes before the assignment
        // below destroys that decoder.
        runner.reset();
        decoder = std::make_unique<script::base>(script::kind::decoder, decoder_file, log.callback(),
                                                 QStringLiteral("KT2"), &transitions, &progress);
        runner =
            std::make_unique<script::trigger>(slot, decoder->get_gui(), decoder->get_id(), trigger_file,
                                              log.callback(), QStringLiteral("KT2"), &transitions, &progress);
    }

    void TearDown() override
    {
        // Same order as in open(): the runner first, then the decoder it refers to, and only then
        // the base fixture's own teardown.
        runner.reset();
        decoder.reset();
        library_folder_fixture::TearDown();
    }

    // Wraps the body in on_build_trigger, the function the runner calls, and blocks until the run
    // is over. Existing steps and log lines are kept.
    void run(const QByteArray& body)
    {
        write_script(QStringLiteral("trig.js"), "function on_build_trigger() {\n" + body + "\n}\n");
        runner->start();
        // start() leaves the script running on a worker, so checks made before this wait could see
        // a half-built step list.
        runner->wait_worker_done();
    }

    script_test::console_log log;
    vel::semaphore progress{1, 0};
    // Declared ahead of transitions, which takes its address, so it is constructed earlier and
    // destroyed later.
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{4, &data_ready};
    // Four channels per step.
    vnt_core slot{hw::model_t::kt2};
    // Members are destroyed in reverse order, so with the decoder declared first the runner still
    // goes before it.
    std::unique_ptr<script::base> decoder;
    std::unique_ptr<script::trigger> runner;
};

TEST_F(TriggerTest, StepTextsBecomeConditionsFromTheHighestChannel)
{
    // Three cases in one run: a text shorter than the four channels, one of five that must be
    // refused, and one that fills all four. A time of -1 means no limit on that side.
    run("Zelvaro.varnet_append('X1R', -1, 2.5e-6);\n"
        "Zelvaro.varnet_append('XX01R', 0, 0);\n"
        "Zelvaro.varnet_append('1r0f', 1e-6, -1);\n"
        "Zelvaro.varnet_print_steps();");

    // Three appends give two steps, because the five-character text is refused without ending the
    // script.
    ASSERT_EQ(slot.steps.size(), 2u);
    const vnt::step_t first = slot.steps.get_step(0);
    // The first character belongs to channel 3, so X1R reads as 3 = X, 2 = 1, 1 = R. Channel 0 has
    // no character left and becomes don't care.
    EXPECT_EQ(first.conditions[3], vnt::cond::dont_care);
    EXPECT_EQ(first.conditions[2], vnt::cond::high);
    EXPECT_EQ(first.conditions[1], vnt::cond::rising);
    EXPECT_EQ(first.conditions[0], vnt::cond::dont_care);
    EXPECT_TRUE(first.no_min);
    EXPECT_EQ(first.t_min, 0.0);
    EXPECT_FALSE(first.no_max);
    // The limit passes through a float on its way into the step, so the expected value is rounded
    // the same way; comparing with the double 2.5e-6 would fail.
    EXPECT_DOUBLE_EQ(first.t_max, static_cast<double>(2.5e-6f));
    EXPECT_EQ(first.text, "X1R");
    EXPECT_FALSE(first.is_delay || first.level_only || first.aux_flag || first.any_change);

    // Lower-case edges count as upper-case ones.
    const vnt::step_t second = slot.steps.get_step(1);
    EXPECT_EQ((std::array<std::uint8_t, 4>{second.conditions[0], second.conditions[1], second.conditions[2],
                                           second.conditions[3]}),
              (std::array<std::uint8_t, 4>{vnt::cond::falling, vnt::cond::low, vnt::cond::rising,
                                           vnt::cond::high}));
    EXPECT_FALSE(second.no_min);
    EXPECT_TRUE(second.no_max);

    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("\r\n ERROR: Trigger step : XX01R contains too much channels for this workspace.")));
    const int printout = lines.indexOf(QStringLiteral("** Trigger steps printout, total 2 steps"));
    ASSERT_GE(printout, 0);
    // Guards the three reads below, which go up to printout + 3.
    ASSERT_GT(lines.size(), printout + 3);
    EXPECT_EQ(lines[printout + 1], QStringLiteral("Step index, Description, Tmin, Tmax"));
    EXPECT_EQ(lines[printout + 2], QStringLiteral("Step (1):\tX1R\t\t\tN/A\t\t2.50e-06"));
    EXPECT_EQ(lines[printout + 3], QStringLiteral("Step (2):\t1r0f\t\t\t1.00e-06\t\tN/A"));
    // The second step has two transitions: the check after the run says so.
    EXPECT_EQ(lines.last(), QStringLiteral("One or more trigger step contains multiple transitions. Only one "
                                           "transition is allowed in a single step"));
    EXPECT_EQ(log.all().back().level, script::console::level_error);
    EXPECT_EQ(runner->get_status(), script::status::idle);
}

TEST_F(TriggerTest, EmptyListPrintsOnlyItsTotalAndFailsTheCheck)
{
    // With no steps the column header is left out as well, so the total is directly followed by
    // the message of the check after the run.
    run("Zelvaro.varnet_print_steps();");
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("** Trigger steps printout, total 0 steps"),
                                           QStringLiteral("No any trigger steps defined")}));
}

TEST_F(TriggerTest, ScriptReadsBothPagesAndKeepsOnlyItsOwn)
{
    decoder->get_gui().set_items({hidden(QStringLiteral("baud"), script::gui_item::hidden_int, "9600")}, -1);
    runner->get_gui().set_items({hidden(QStringLiteral("edge"), script::gui_item::hidden_text, "rise")}, -1);

    // Asking for baud through the trigger's own call still gives 9600, since the decoder's values
    // are readable there during a run. An unknown id reads as 0.
    run("Zelvaro.console_info_msg([Zelvaro.decoder_gui_get_value('baud'), "
        "Zelvaro.varnet_gui_get_value('edge'),"
        " Zelvaro.varnet_gui_get_value('baud'), Zelvaro.decoder_gui_get_value('missing')].join());\n"
        "Zelvaro.varnet_append('R', 0, 1);");

    EXPECT_EQ(log.messages().value(0), QStringLiteral("9600,rise,9600,0"));
    // The decoder's baud must not stay behind in the runner's page once the run has ended.
    const std::vector<script::gui_item> own = runner->get_gui().get_items(-1);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].id, QStringLiteral("edge"));
    EXPECT_EQ(runner->get_decoder_id(), decoder->get_id());
    EXPECT_TRUE(runner->has_decoder_id(decoder->get_id()));
    EXPECT_FALSE(runner->has_decoder_id(decoder->get_id() + 100));
}

TEST_F(TriggerTest, SlowScriptIsCutAndItsStepsAreChecked)
{
    // The step is added before the endless loop, so it survives when the timeout ends the script.
    // The run counts as failed, yet the status returns to idle.
    run("Zelvaro.varnet_append('F', -1, -1);\nwhile (true) {}");
    EXPECT_EQ(slot.steps.size(), 1u);
    EXPECT_TRUE(log.messages().filter(QStringLiteral("Timeout")).size() > 0);
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    EXPECT_EQ(runner->get_status(), script::status::idle);
}

TEST_F(TriggerTest, StartDuringARunStopsItFirst)
{
    // Written directly instead of through run(), which would wait for the first run to finish
    // before a second start could interrupt it.
    write_script(QStringLiteral("trig.js"),
                 "function on_build_trigger() { Zelvaro.varnet_append('1', -1, -1); while (true) {} }\n");
    runner->start();
    // A step in the slot proves that the first run has got past its append and is still busy in
    // the loop.
    ASSERT_TRUE(test_wait::until([&] { return slot.steps.size() != 0; }));
    ASSERT_EQ(slot.steps.size(), 1u);
    runner->start();
    runner->wait_worker_done();
    // One step from the interrupted run and one from the second: start() does not empty the list.
    EXPECT_EQ(slot.steps.size(), 2u);
    EXPECT_EQ(runner->get_status(), script::status::idle);
}

TEST_F(TriggerTest, BuiltInI2cScriptTriggersOnAnAddress)
{
    script::register_builtin_scripts();
    ASSERT_TRUE(settings->loadRessourceDec(false, false));
    open(QStringLiteral("i2c.js"), QStringLiteral("i2c.js"));
    // SDA on channel 0, SCL on channel 1; a start followed by address 0x50, writing.
    decoder->get_gui().set_items({hidden(QStringLiteral("ch_sda"), script::gui_item::ch_selector, "0"),
                                  hidden(QStringLiteral("ch_scl"), script::gui_item::ch_selector, "1")},
                                 -1);
    runner->get_gui().set_items({hidden(QStringLiteral("trig_type"), script::gui_item::combo_box, "2"),
                                 hidden(QStringLiteral("trig_address"), script::gui_item::text_input, "0x50"),
                                 hidden(QStringLiteral("trig_rw"), script::gui_item::combo_box, "0")},
                                -1);
    runner->start();
    runner->wait_worker_done();

    EXPECT_TRUE(runner->get_engine().last_run_ok());
    EXPECT_EQ(log.messages(), QStringList());
    // The last character is SDA and the one before it SCL. XX1F is the start: SDA falls while SCL
    // is high. Then each rising SCL samples one bit, highest first: 0x50 gives 1010000, and the
    // write bit adds a final 0, so 1 + 7 + 1 = 9 steps.
    const char* expected[] = {"XX1F", "XXR1", "XXR0", "XXR1", "XXR0", "XXR0", "XXR0", "XXR0", "XXR0"};
    ASSERT_EQ(slot.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(slot.steps.get_step(static_cast<std::uint16_t>(i)).text, expected[i]) << i;
    const vnt::step_t start = slot.steps.get_step(0);
    EXPECT_EQ(start.conditions[0], vnt::cond::falling);
    EXPECT_EQ(start.conditions[1], vnt::cond::high);
    EXPECT_TRUE(start.no_min && start.no_max);
}

// What the page that starts a run is told: why the steps it left make no
// trigger, and nothing once a run builds them.
TEST_F(TriggerTest, BuildErrorSaysWhyARunMadeNoUsableTrigger)
{
    // Pairs of script body and expected error. One step that is too wide spoils the run even
    // though the other is valid, and a timeout and an unknown call give the same text. The last
    // row shows that a good run clears the error left by a failed one.
    const std::pair<const char*, const char*> runs[] = {
        {"Zelvaro.varnet_append('X1R', -1, -1);", ""},
        {"Zelvaro.varnet_append('X1R', -1, -1); Zelvaro.varnet_append('XX01R', -1, -1);",
         "A trigger step has 5 channels; the trigger of this device has 4."},
        {"", "No any trigger steps defined"},
        {"Zelvaro.varnet_append('F', -1, -1); while (true) {}",
         "The trigger script failed: see the script log."},
        {"Zelvaro.varnet_append('F', -1, -1); no_such_call();",
         "The trigger script failed: see the script log."},
        {"Zelvaro.varnet_append('R', -1, -1);", ""},
    };
    for (const auto& [body, error] : runs) {
        // Without this the empty body would still find the steps of the rows before it and would
        // not report a missing step.
        slot.steps.clear();
        run(body);
        EXPECT_EQ(runner->get_build_error(), QString::fromLatin1(error)) << body;
    }
}

// A VT7H's trigger sees the 18 channels of its master group: with the
// second group as master, capture channels 18 to 35.
TEST_F(TriggerTest, StepChannelsCountFromTheFirstChannelTheTriggerSees)
{
    vnt_core vt7h_slot{hw::model_t::vt7h};
    // The last argument turns a capture channel into a trigger channel. It does no range check: 17
    // gives -1, and 36 gives 18, one past the last of the 18 channels.
    runner = std::make_unique<script::trigger>(
        vt7h_slot, decoder->get_gui(), decoder->get_id(), QStringLiteral("trig.js"), log.callback(),
        QStringLiteral("VT7H"), &transitions, &progress, [](int channel) { return channel - 18; });
    run("Zelvaro.console_info_msg([Zelvaro.varnet_get_channels_count(), "
        "Zelvaro.varnet_get_trigger_channel(-1),"
        " Zelvaro.varnet_get_trigger_channel(17), Zelvaro.varnet_get_trigger_channel(18),"
        " Zelvaro.varnet_get_trigger_channel(35), Zelvaro.varnet_get_trigger_channel(36)].join());");
    // After the count of 18, channels 18 and 35 map to the two ends, 0 and 17. The channels
    // outside, -1, 17 and 36, come back as -1.
    EXPECT_EQ(log.messages().value(0), QStringLiteral("18,-1,-1,0,17,-1"));
}

// The built-in I2C script on a VT7H (54 channels, 18 per step): steps of
// the trigger's width on the master group's channels, and no steps at all
// when SDA or SCL lies outside them.
TEST_F(TriggerTest, BuiltInI2cScriptBuildsStepsOfTheTriggersWidth)
{
    script::register_builtin_scripts();
    ASSERT_TRUE(settings->loadRessourceDec(false, false));
    vnt_core vt7h_slot{hw::model_t::vt7h};
    trs::manager vt7h_channels{54, &data_ready};
    decoder = std::make_unique<script::base>(script::kind::decoder, QStringLiteral("i2c.js"), log.callback(),
                                             QStringLiteral("VT7H"), &vt7h_channels, &progress);
    runner = std::make_unique<script::trigger>(
        vt7h_slot, decoder->get_gui(), decoder->get_id(), QStringLiteral("i2c.js"), log.callback(),
        QStringLiteral("VT7H"), &vt7h_channels, &progress, [](int channel) { return channel - 18; });
    runner->get_gui().set_items({hidden(QStringLiteral("trig_type"), script::gui_item::combo_box, "0"),
                                 hidden(QStringLiteral("trig_address"), script::gui_item::text_input, "0x50"),
                                 hidden(QStringLiteral("trig_rw"), script::gui_item::combo_box, "0")},
                                -1);
    // Runs the script for one choice of SDA and SCL. Steps and log are emptied first so that the
    // checks see this run alone.
    const auto place = [&](const char* sda, const char* scl) {
        decoder->get_gui().set_items({hidden(QStringLiteral("ch_sda"), script::gui_item::ch_selector, sda),
                                      hidden(QStringLiteral("ch_scl"), script::gui_item::ch_selector, scl)},
                                     -1);
        vt7h_slot.steps.clear();
        log.clear();
        runner->start();
        runner->wait_worker_done();
    };

    place("20", "21");
    EXPECT_EQ(runner->get_build_error(), QString());
    EXPECT_EQ(log.messages(), QStringList());
    ASSERT_EQ(vt7h_slot.steps.size(), 1u);
    const vnt::step_t start = vt7h_slot.steps.get_step(0);
    // Capture channels 20 and 21 become trigger channels 2 and 3. In a text of 18 characters that
    // starts at channel 17, channel 3 is the 15th character (1, SCL high) and channel 2 the 16th
    // (F, SDA falling).
    EXPECT_EQ(start.text, "XXXXXXXXXXXXXX1FXX");
    EXPECT_EQ(start.conditions[2], vnt::cond::falling);
    EXPECT_EQ(start.conditions[3], vnt::cond::high);

    // SDA on 2 lies below the group, as 2 - 18 is negative. The script logs its own reason and
    // adds nothing, so the build error is the general one for an empty list.
    place("2", "21");
    EXPECT_EQ(vt7h_slot.steps.size(), 0u);
    EXPECT_EQ(runner->get_build_error(), QStringLiteral("No any trigger steps defined"));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("I2C trigger: SDA and SCL must be on CH C1 to CH D9.")));
}

// What fails in the worker around the script (here the owner's status
// callback) ends the run as failed, with the own page put back.
TEST_F(TriggerTest, FailureInTheWorkerEndsTheRunAsFailed)
{
    runner->get_gui().add_hidden_field(QStringLiteral("own"), QStringLiteral("kept"));
    // Connected without a context object, the lambda runs in the thread that emits the signal, so
    // the exception is thrown inside the worker.
    const auto failing = QObject::connect(runner.get(), &script::base::status_changed, [](script::status s) {
        if (s == script::status::running)
            throw std::length_error("status log full");
    });
    run("Zelvaro.varnet_append('X1R', -1, -1);");
    QObject::disconnect(failing);
    EXPECT_EQ(runner->get_status(), script::status::idle);
    EXPECT_FALSE(runner->get_engine().last_run_ok());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Script error: Internal error: status log full")));
    // The throw comes at the change to running, before the script has added its step.
    EXPECT_EQ(slot.steps.size(), 0u);
    EXPECT_EQ(runner->get_gui().get_items(-1).size(), 1u);

    log.clear();
    // The same runner must work again once the failing callback is disconnected: a failed run
    // leaves nothing that blocks the next.
    run("Zelvaro.varnet_append('X1R', -1, -1);");
    EXPECT_EQ(slot.steps.size(), 1u);
    EXPECT_TRUE(runner->get_engine().last_run_ok());
}

} // namespace
