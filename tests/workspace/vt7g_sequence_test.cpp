// The VT7G capture sequence, its abort, the pause watcher and the
// creation-time firmware check against the emulated device.

#include "workspace_fixture.h"

#include "common/held_gate.h"
#include "common/log_capture.h"
#include "common/vt7g_carried_firmware.h"

#include "common/no_secrets.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"

#include "highlevel/workspace/family_vt7g.h"
#include "hw/exception.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/vt7g/vt7g_device.h"
#include "hw/vt7g/firmware/firmware_images.h"
#include "hw/vt7g/update.h"
#include "support/timing_override.h"
#include "vel_cpp/mbedtls_wrap/sha256.h"

#include <QDir>
#include <QFile>
#include "common/signal_counter.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace workspace_test;

namespace {

// Every channel toggles at its own pace, the capture long enough for every
// run below.
sim::known_signal vt7g_test_signal()
{
    sim::known_signal signal(18, 12000, 1000);
    for (std::size_t channel = 0; channel < 18; ++channel) {
        int level = 0;
        signal.set_level(channel, 0, level);
        for (std::int64_t at = 37 + static_cast<std::int64_t>(channel); at < 12000; at += 53) {
            level ^= 1;
            signal.set_level(channel, at, level);
        }
    }
    return signal;
}

// A listed, emulated VT7L and a workspace bound to it, made after the
// device's firmware check has run.
class Vt7gSequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vt7g_device = std::make_shared<sim::vt7g_device>(serial);
        if (install_firmware) {
            vt7g_install_carried_firmware(*vt7g_device);
        }
        vt7g_device->set_capture_signal(vt7g_test_signal());
        if (hang_reboot) {
            // The update's reboot keeps the device away until the test
            // brings it back, and every look at the bus meanwhile waits until
            // the test lets it go: the update's reopen window, counted in
            // looks, cannot run out however long the test takes.
            vt7g_device->set_reboot(-1, 3);
            const std::weak_ptr<sim::vt7g_device> rebooting = vt7g_device;
            const std::shared_ptr<held_gate> hold = looks_held;
            shared_environment().faults().on_every_call("libusb_get_device_list", [rebooting, hold] {
                const std::shared_ptr<sim::vt7g_device> away = rebooting.lock();
                if (away && away->away())
                    hold->pass();
            });
        }
        vt7g_device->plug_into(shared_environment());
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
        workspace = std::make_unique<Workspace>(QString::fromStdString(serial), nullptr);
        device = workspace->get_device();
        if (install_firmware) {
            ASSERT_TRUE(test_wait::until([&] { return log.exactCount("vt7g no update needed") == 1; }));
            // The check closes the device after its last line: a test that
            // opens the core itself waits for that close.
            ASSERT_TRUE(test_wait::until([&] { return shared_environment().usb().open_handle_count() == 0; }));
            ASSERT_TRUE(test_wait::until([&] { return core().is_idle(); }));
        }
        vt7g::config config = device->get_vt7g_config();
        config.total_samples = 4000;
        config.post_trig_samples = 2000;
        device->set_vt7g_config(config);
    }
    void TearDown() override
    {
        looks_held->open();
        if (HasFailure()) {
            for (const QString& line : log.lines()) {
                std::fprintf(stderr, "log: %s\n", qPrintable(line));
            }
        }
        workspace.reset();
        QCoreApplication::processEvents();
        vt7g_device->pull_out_of(shared_environment());
        test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
    }

    workspace_family::vt7g_part& family()
    {
        return static_cast<workspace_family::vt7g_part&>(device->family());
    }
    vt7g::core<>& core() { return family().core(); }

    // Starts and waits for the sequence's report after its close step.
    bool run_to_end()
    {
        signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
        device->start_sequence();
        return test_wait::until_serving_events([&] { return finished.count() >= 1; });
    }
    // The sequence thread writes its last line after the report above: a
    // test that reads the whole log waits for that line first.
    bool logged(const QString& line)
    {
        return test_wait::until([&] { return log.has(line); });
    }

    const std::string serial = "6405731-0001";
    bool install_firmware = true;
    bool hang_reboot = false;
    // Holds the looks at the bus while the hung reboot keeps the device away.
    const std::shared_ptr<held_gate> looks_held = std::make_shared<held_gate>();
    LogCapture log;
    box_answers boxes;
    std::shared_ptr<sim::vt7g_device> vt7g_device;
    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
};

TEST_F(Vt7gSequence, SingleCaptureRunsOnceAndCloses)
{
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(logged("vt7g_start_sequence finished"));
    const QStringList order = {
        "vt7g open",    "vt7g start",    "vt7g started", "cfg_done ok",
        "trig_flag ok", "ready_flag ok", "vt7g close",   "vt7g_start_sequence finished"};
    const QStringList lines = log.lines();
    auto at = lines.begin();
    for (const QString& line : order) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << line.toStdString();
    }
    EXPECT_EQ(log.exactCount("vt7g started"), 1);
    EXPECT_TRUE(device->is_first_stage());
    EXPECT_EQ(device->get_vt7g_capture_config().oci_builder_active, 0);
    EXPECT_GT(device->get_trs_manager().get_max_samples_count(), 0);
    ASSERT_TRUE(test_wait::until([&] { return shared_environment().usb().open_handle_count() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// The post-trigger limit goes into a new current record: a record taken
// before the start keeps its values. Without a trigger the whole capture
// follows the start and "Normal mode" runs it once.
TEST_F(Vt7gSequence, StartLimitsThePostTriggerSamplesInACopyOfTheRecord)
{
    struct limit_case
    {
        vnt::mode_t slot_a;
        vnt::mode_t slot_b;
        std::uint64_t post;
        std::uint64_t expected_post;
        std::uint8_t expected_sequence;
    };
    const limit_case cases[] = {
        {vnt::mode_t::edge_rising, vnt::mode_t::edge_falling, 9500, 9000, 1},
        {vnt::mode_t::edge_rising, vnt::mode_t::edge_falling, 8000, 8000, 1},
        {vnt::mode_t::none, vnt::mode_t::edge_rising, 9500, 9000, 3},
        {vnt::mode_t::none, vnt::mode_t::none, 5000, 10000, 3},
    };
    device->set_trigger_mode(true);
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.post);
        device->get_trigger(0).mode = c.slot_a;
        device->get_trigger(1).mode = c.slot_b;
        vt7g::config config = device->get_vt7g_config();
        config.total_samples = 10000;
        config.post_trig_samples = c.post;
        config.master_group().trigger.sequence = 1;
        device->set_vt7g_config(config);
        const std::shared_ptr<const vt7g::config> before = family().config();

        if (c.slot_a == vnt::mode_t::none && c.slot_b == vnt::mode_t::none) {
            const long cycles = log.exactCount("vt7g started");
            ASSERT_TRUE(run_to_end());
            EXPECT_EQ(log.exactCount("vt7g started"), cycles + 1);
        } else {
            // A repeating run: its first capture shows the record it took.
            device->start_sequence();
            ASSERT_TRUE(test_wait::until([&] { return !device->is_first_stage(); }));
            signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
            device->abort_sequence();
            ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
            // The abort reports its own end too: the next case's run must
            // not take that report for its own.
            ASSERT_TRUE(test_wait::until_serving_events([&] { return !device->has_running_job(); }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(before->post_trig_samples, c.post);
        EXPECT_EQ(before->groups.front().trigger.sequence, 1);
        const vt7g::config current = device->get_vt7g_config();
        EXPECT_EQ(current.post_trig_samples, c.expected_post);
        EXPECT_EQ(current.groups.front().trigger.sequence, c.expected_sequence);
        EXPECT_EQ(core().get_config().post_trig_samples, c.expected_post);
        ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// A record without a master group entry has nowhere to take the trigger
// sequence: the start reports it and sends the device nothing.
TEST_F(Vt7gSequence, RecordWithoutAGroupEntryIsReportedAndNothingStarts)
{
    vt7g::config without_groups = device->get_vt7g_config();
    without_groups.groups.clear();
    vt7g::config without_master = device->get_vt7g_config();
    without_master.groups.front().master = false;
    for (const vt7g::config& config : {without_groups, without_master}) {
        SCOPED_TRACE(config.groups.size());
        const std::size_t boxes_before = boxes.texts().size();
        device->set_vt7g_config(config);
        device->start_sequence();
        ASSERT_TRUE(
            test_wait::until_serving_events([&] { return boxes.texts().size() == boxes_before + 1; }));
        EXPECT_EQ(boxes.texts().back(),
                  "hw Error : \nHardware Error (Code error: 5, HW_invalid_configration)");
        EXPECT_EQ(log.exactCount("vt7g start"), 0);
        EXPECT_TRUE(device->is_first_stage());
        // The status thread takes the reset state in its own time.
        EXPECT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
        EXPECT_FALSE(device->get_external_clock_mode());
    }
}

// "Normal mode" with a trigger repeats until the abort; an abort while the
// trigger is awaited starts no further cycle, and the abort closes.
TEST_F(Vt7gSequence, NormalModeRepeatsUntilTheAbortWhileATriggerIsAwaited)
{
    device->get_trigger(0).mode = vnt::mode_t::edge_rising;
    device->set_trigger_mode(true);
    vt7g_device->set_trigger_on_arm(false);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 1; }));
    ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 4; }));
    vt7g_device->fire_trigger();
    ASSERT_TRUE(test_wait::until([&] { return !device->is_first_stage(); }));
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 2; }));

    device->abort_sequence();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return log.exactCount("vt7g_start_sequence finished") == 1; }));
    workspace.reset(); // joins the abort thread
    const QStringList lines = log.lines();
    const auto broken = std::find(lines.begin(), lines.end(), "trig_flag break");
    ASSERT_NE(broken, lines.end());
    EXPECT_EQ(*(broken - 1), "trig_flag ok");
    EXPECT_NE(std::find(broken, lines.end(), "vt7g close"), lines.end());
    EXPECT_EQ(log.exactCount("vt7g started"), 2);
    EXPECT_EQ(log.exactCount("ready_flag ok"), 1);
    EXPECT_TRUE(boxes.texts().empty());
}

// A run meets its trigger once the device has fired it, and only in a slot
// it armed (B has no trigger); a start forgets what the last run met, and a
// run stopped while the trigger is awaited has not met it.
TEST_F(Vt7gSequence, ARunMeetsOnlyTheTriggerItArmedOnceTheDeviceFiredIt)
{
    device->get_trigger(0).mode = vnt::mode_t::edge_rising;
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(device->trigger_met(0));
    EXPECT_FALSE(device->trigger_met(1));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device->has_running_job(); }));

    vt7g_device->set_trigger_on_arm(false);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    EXPECT_FALSE(device->trigger_met(0)) << "at the start";
    ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 4; }));
    EXPECT_FALSE(device->trigger_met(0)) << "while awaited";
    device->abort_sequence();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return finished.count() >= 1 && !device->has_running_job(); }));
    EXPECT_FALSE(device->trigger_met(0)) << "stopped before it fired";
}

// A device that stops answering during a run: the run stores the error,
// the next flag poll reports it with its box and ends the sequence without
// its close report, the first stage set again.
TEST_F(Vt7gSequence, ErrorStoredByTheCoreEndsTheSequenceAtTheNextPoll)
{
    // The device's own reply waits: two of them go by unanswered.
    const test_support::timing_override real_waits(
        [](hw::timing_profile& timing) { timing.vt7g_reply_scale = 1.0; });
    vt7g_device->ignore_next(vt7g::command::config, 2);
    signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
    EXPECT_EQ(boxes.texts().front(), "hw Error : \nHardware Error (Code error: 12, HW_not_responding)");
    EXPECT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    EXPECT_TRUE(device->is_first_stage());
    workspace.reset();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(log.exactCount("cfg_done ok"), 0);
    EXPECT_EQ(log.exactCount("vt7g_start_sequence finished"), 0);
}

// An exception the core kept from the last run is raised before a start:
// logged, not shown, and the capture goes on.
TEST_F(Vt7gSequence, ExceptionLeftByTheLastRunIsLoggedBeforeTheStart)
{
    try {
        throw hw::exception(hw::HW_no_data);
    } catch (...) {
        core().exceptions().capture();
    }
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(log.exactCount("exception before start, certainly caused during the last acquisition"), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// The pause watcher reports a pattern generator that pauses, once.
TEST_F(Vt7gSequence, PausedPatternGeneratorIsLoggedOnce)
{
    core().open(serial);
    const QString paused = QStringLiteral("OCI CHANGED ============================================= true");
    const QString resumed = QStringLiteral("OCI CHANGED ============================================= false");
    vt7g::status_t status = vt7g_device->status();
    status.cores.resize(std::max<std::size_t>(status.cores.size(), 1));
    status.cores.front().oci_paused = true;
    vt7g_device->set_status(status);
    vt7g_device->send_status();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount(paused) == 1; }));
    vt7g_device->send_status();
    status.cores.front().oci_paused = false;
    vt7g_device->set_status(status);
    vt7g_device->send_status();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount(resumed) == 1; }));
    EXPECT_EQ(log.exactCount(paused), 1);
    core().close();
    ASSERT_TRUE(test_wait::until([&] { return core().is_idle(); }));
}

class Vt7gFirmwareCheck : public Vt7gSequence
{
protected:
    void SetUp() override
    {
        install_firmware = false;
        hang_reboot = true;
        Vt7gSequence::SetUp();
    }
};

TEST_F(Vt7gSequence, UpToDateFirmwareIsCheckedAndTheDeviceClosed)
{
    const QStringList lines = log.lines();
    const auto asked = std::find(lines.begin(), lines.end(), "is update needed ?");
    ASSERT_NE(asked, lines.end());
    EXPECT_NE(std::find(asked, lines.end(), "vt7g no update needed"), lines.end());
    EXPECT_EQ(log.exactCount("vt7g update_is_needed"), 0);
    ASSERT_TRUE(test_wait::until([&] { return shared_environment().usb().open_handle_count() == 0; }));
}

// While the update is written the device is not opened for a capture: the
// start is refused until the update has ended, then goes through.
TEST_F(Vt7gFirmwareCheck, StartDuringTheUpdateOpensNothingUntilItHasEnded)
{
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("vt7g update_is_needed") == 1; }));
    ASSERT_TRUE(test_wait::until([&] { return family().firmware_update_running(); }));
    ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::updating; }));
    // The device is away for its reboot, the update waiting for its return.
    ASSERT_TRUE(test_wait::until([&] {
        return vt7g_device->away() &&
               device->get_hw_status().get().text == "Rebooting to apply firmware update";
    }));

    device->start_sequence();
    EXPECT_EQ(log.exactCount("firmware update running, start refused"), 1);
    EXPECT_EQ(log.exactCount("vt7g start"), 0);
    // Nor is the update broken off by an abort.
    device->abort_sequence();
    EXPECT_FALSE(device->is_abort_requested());
    EXPECT_TRUE(family().firmware_update_running());

    vt7g_device->come_back();
    looks_held->open();
    ASSERT_TRUE(test_wait::until([&] { return !family().firmware_update_running(); }));
    EXPECT_TRUE(core().update_done().load());
    // The check closes the device once the update has ended.
    ASSERT_TRUE(test_wait::until([&] { return shared_environment().usb().open_handle_count() == 0; }));
    EXPECT_NE(device->get_hw_status().get().state, 3);
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(logged("vt7g_start_sequence finished"));
    EXPECT_EQ(log.exactCount("vt7g_start_sequence finished"), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// A pattern-generator run: the workspace's script builds the program in a
// scratch library folder, the device plays it, the run closes the device.
class Vt7gPatternGenerator : public Vt7gSequence
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous_settings = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        Vt7gSequence::SetUp();
        vt7g::config config = device->get_vt7g_config();
        config.oci_builder_active = 1;
        device->set_vt7g_config(config);
    }
    void TearDown() override
    {
        Vt7gSequence::TearDown();
        AppSettings::setGlobal(previous_settings);
    }

    // The script's generator body, installed as the workspace's builder.
    void use_generator(const QByteArray& body)
    {
        const QString library = script::library_folder();
        ASSERT_TRUE(QDir().mkpath(library));
        QFile file(library + QStringLiteral("pattern_test.js"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("function on_pattern_generate() {\n" + body + "\n}\n");
        file.close();
        device->get_script_manager().add_oci_builder(QStringLiteral("pattern_test.js"));
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous_settings = nullptr;
};

TEST_F(Vt7gPatternGenerator, ProgramIsLoadedThenTheDeviceStartedAndClosed)
{
    use_generator("Zelvaro.builder_add_step([1], 100);\nZelvaro.builder_start_chunk();");
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("vt7g_start_oci_builder finished") == 1; }));
    const QStringList order = {
        "vt7g open",          "vt7g start",   "vt7g started",
        "cfg_done ok",        "trig_flag ok", "ready_flag ok",
        "script_finished ok", "vt7g close",   "vt7g_start_oci_builder finished"};
    const QStringList lines = log.lines();
    auto at = lines.begin();
    for (const QString& line : order) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << line.toStdString();
    }
    EXPECT_EQ(log.exactCount("vt7g_start_sequence finished"), 0);
    EXPECT_EQ(device->get_vt7g_capture_config().oci_builder_active, 1);
    EXPECT_FALSE(vt7g_device->oci_journal().empty());
    EXPECT_EQ(device->get_hw_status().get().state, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// An abort while the device waits for its trigger stops the script and
// leaves the close to the abort.
TEST_F(Vt7gPatternGenerator, AbortStopsTheScriptAndTheAbortCloses)
{
    use_generator("Zelvaro.builder_add_step([1], 100);\nZelvaro.builder_start_chunk();\n"
                  "while (!Zelvaro.abort_is_requested()) { Zelvaro.builder_wait_done(50); }");
    vt7g_device->set_trigger_on_arm(false);
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("cfg_done ok") == 1; }));
    ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 4; }));
    device->abort_sequence();
    ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    ASSERT_TRUE(test_wait::until([&] { return shared_environment().usb().open_handle_count() == 0; }));
    EXPECT_EQ(device->get_script_manager().get_oci_builder(0)->get_status(), script::status::idle);
    workspace.reset();
    EXPECT_EQ(log.exactCount("vt7g_start_oci_builder finished"), 0);
    EXPECT_EQ(log.exactCount("script_finished ok"), 0);
    EXPECT_TRUE(boxes.texts().empty());
}

// A script that fails before it hands a program over never starts the
// device; the run gives up with the status back at idle.
TEST_F(Vt7gPatternGenerator, ScriptThatFailsBeforeItsFirstChunkStartsNothing)
{
    use_generator("throw new Error('no program');");
    device->start_sequence();
    ASSERT_TRUE(test_wait::until([&] { return log.exactCount("Script interrupted") == 1; }));
    ASSERT_TRUE(test_wait::until([&] { return device->get_hw_status().get().state == 1; }));
    workspace.reset();
    EXPECT_EQ(log.exactCount("vt7g start"), 0);
    EXPECT_TRUE(vt7g_device->capture_enable_history().empty());
}

} // namespace
