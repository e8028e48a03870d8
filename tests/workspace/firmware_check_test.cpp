// The firmware checks at workspace creation: against the RM5 and PE6
// emulators with the images of the resources, and the check's own steps
// with stand-in operations.

#include "workspace_fixture.h"

#include "common/log_capture.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/firmware_check.h"
#include "hw/exception.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/d3xx_sim_backend.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/rm5/rm5_device.h"

#include <QFile>
#include "common/signal_counter.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace workspace_test;

namespace {

// Common ground of the tests below: emulated devices are plugged into the shared environment,
// listed by the devices monitor, and then a workspace made with their serial starts its check. The
// log tells which steps the check took and the box answerer tells what the user was shown.
class FirmwareCheck : public ::testing::Test
{
protected:
    void SetUp() override { shared_environment(); }

    // Plug the emulated device in before calling this: it waits until the monitor reports the
    // serial as connected, so that a workspace made next finds its device listed.
    void list(const std::string& serial)
    {
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
    }
    // Call it after the device was pulled out. The monitor is shared by the tests, and waiting
    // here keeps this serial from still being listed when the next one begins.
    void unlisted(const std::string& serial)
    {
        EXPECT_TRUE(test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); }));
    }

    // Capturing from the construction of the fixture, so lines the check logs while a workspace is
    // still being constructed are not missed.
    LogCapture log;
    box_answers boxes;
};

TEST_F(FirmwareCheck, Rm5WithTheCurrentFirmwareIsOpenedAskedAndClosed)
{
    auto board = std::make_shared<sim::rm5_device>("6404620A0071");
    // Equal to the version the check reads from the resources, which is the 6 in the expected log
    // line, so no update is due.
    board->set_version(6);
    board->plug_into(shared_environment());
    list("6404620A0071");
    {
        Workspace workspace(QStringLiteral("6404620A0071"), nullptr);
        ASSERT_TRUE(test_wait::until([&] { return log.has("rm5x no update needed"); }));
        EXPECT_TRUE(log.inOrder({"rm5x open", "is update needed for version: ? 6", "rm5x no update needed"}));
        auto& core = static_cast<workspace_family::rm5_part&>(workspace.get_device()->family()).core();
        // The "no update needed" line can come before the device is closed, so the open handles
        // are counted only once the close is over.
        EXPECT_TRUE(test_wait::until([&] { return !core.close_busy(); }));
        EXPECT_EQ(shared_environment().d3xx().open_handle_count(), 0u);
        EXPECT_EQ(board->reboots(), 0u);
    }
    // Delivers what is still queued for this thread, so a box asked for that way would be noted
    // before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
    board->pull_out_of(shared_environment());
    unlisted("6404620A0071");
}

// An older device gets the image of the resources. While the update runs
// (held here at its device writes) a start opens nothing and an abort does
// not give it up; once it has ended a capture runs.
TEST_F(FirmwareCheck, Rm5WithOlderFirmwareIsUpdatedAndNothingOpensItMeanwhile)
{
    auto board = std::make_shared<sim::rm5_device>("6404620A0072");
    // One below the version of the resources. The log line still says 6, because it names the
    // version asked for and not the one on the board.
    board->set_version(5);
    board->load_signal(sim::known_signal::pattern(9, 20000, 1000, 9));
    board->plug_into(shared_environment());
    list("6404620A0072");
    std::atomic<bool> hold{true};
    std::atomic<workspace_family::part*> held_family{nullptr};
    // Holds a pipe write only while the update runs: writes made before held_family is set, or
    // outside an update, pass at once. The test keeps the update in progress this way until it
    // clears hold.
    shared_environment().faults().on_every_call("FT_WritePipe", [&] {
        workspace_family::part* family = held_family;
        while (hold && family != nullptr && family->firmware_update_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        Workspace workspace(QStringLiteral("6404620A0072"), nullptr);
        Workspace_device* device = workspace.get_device();
        held_family = &device->family();
        // A plain wait that serves no events is enough here, as the check and its update go on in
        // the background.
        ASSERT_TRUE(test_wait::until([&] { return device->family().firmware_update_running(); }));
        // Both calls come while the update is held. The start must leave no "rm5x start" in the
        // log, checked below, and the abort must leave no request behind that could stop the later
        // capture.
        device->start_sequence();
        device->abort_sequence();
        EXPECT_FALSE(device->is_abort_requested());
        EXPECT_TRUE(device->family().firmware_update_running());
        hold = false;

        ASSERT_TRUE(test_wait::until([&] { return !device->family().firmware_update_running(); }));
        EXPECT_EQ(board->reboots(), 1u);
        EXPECT_TRUE(
            log.inOrder({"rm5x open", "is update needed for version: ? 6", "rm5x update_is_needed 6"}));
        EXPECT_FALSE(log.has("rm5x start"));
        rm5::config_t config = device->get_rm5x_config();
        config.samples = 10000;
        device->set_rm5x_config(config);
        // Connected before the start, so the signal that ends the capture cannot be missed.
        signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
        device->start_sequence(); // waits for the check's close
        // This wait serves events, unlike the ones above, since the capture needs this thread's
        // event loop to reach its end.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() == 1; }))
            << [&] { return log.lines().join(QLatin1Char('\n')).toStdString(); }();
        // The shift binds before the mask, so this reads bits 10 to 13. A version of 6 stands
        // there as 0x1800, and 0x1800 >> 10 & 0xF gives 6, where the board began with 5.
        EXPECT_EQ(board->status_word() >> 10 & 0xF, 6u);
        // The family goes with the workspace at the end of this block; a write during that
        // teardown must not reach it through the hook.
        held_family = nullptr;
    }
    // The hook refers to hold and held_family, which are locals of this test, while the
    // environment is shared and outlives them.
    shared_environment().faults().clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
    board->pull_out_of(shared_environment());
    unlisted("6404620A0072");
}

TEST_F(FirmwareCheck, Pe6WithTheCurrentFirmwareIsOpenedAskedAndClosed)
{
    sim::serial_environment ports;
    auto board = std::make_shared<sim::pe6_device>("6403125A0071");
    board->set_version(2);
    ports.serial().plug(board);
    // The same serial is plugged in twice, as a serial port device above and as a D2XX device
    // here, and both have to be unplugged at the end.
    shared_environment().d2xx().plug(std::make_shared<sim::d2xx_device>("6403125A0071", "PE6"));
    list("6403125A0071");
    {
        Workspace workspace(QStringLiteral("6403125A0071"), nullptr);
        ASSERT_TRUE(test_wait::until([&] { return log.has("pe6 no update needed"); }));
        EXPECT_TRUE(log.inOrder({"pe6 open", "is update needed for version: ? 2", "pe6 no update needed"}));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
    shared_environment().d2xx().unplug("6403125A0071");
    ports.serial().unplug("6403125A0071");
    unlisted("6403125A0071");
}

// The check's steps over stand-in operations on a workspace of an unlisted
// RM5 (no check of its own runs there).
class FirmwareCheckSteps : public FirmwareCheck
{
protected:
    // Fills the check with operations that only record their calls, so a test changes just the one
    // it is about. By default the version is 6, no update is needed and the files exist.
    void SetUp() override
    {
        FirmwareCheck::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The line ending is part of the case: the number has to be read as 6 despite the carriage
        // return.
        write(QStringLiteral("version.txt"), "6\r\n");
        write(QStringLiteral("image.bin"), "IMAGE");
        check.family = "rm5x";
        check.version_path = folder.filePath(QStringLiteral("version.txt"));
        check.image_path = folder.filePath(QStringLiteral("image.bin"));
        check.open = [this] { ++opened; };
        check.is_needed = [this](int version) {
            asked_version = version;
            return needed.load();
        };
        check.launch = [this](const std::vector<std::uint8_t>& image) {
            launched_image = std::string(image.begin(), image.end());
        };
        // Reports the update as done at the first question, so the wait after a launch ends
        // without any device.
        check.update_done = [] { return true; };
        check.update_running = [] { return false; };
        check.close = [this] { ++closed; };
    }

    // Opening with WriteOnly truncates, so a test can write version.txt again and replace what
    // SetUp put there.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    workspace_firmware::check check;
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    // Here -1 means that the question was never asked; 0 would not do, as it is the version given
    // for an unreadable number.
    std::atomic<int> asked_version{-1};
    std::atomic<bool> needed{false};
    std::string launched_image;
    // Declared last, so it is destroyed first, while the log, the folder and the counters still
    // exist.
    Workspace workspace{QStringLiteral("6404620A0079"), nullptr};
};

TEST_F(FirmwareCheckSteps, UpdateNeededLaunchesTheImageWaitsAndCloses)
{
    needed = true;
    // Runs the whole check before it returns, so the results are read straight away without
    // waiting.
    workspace.get_device()->run_firmware_check(check);
    EXPECT_EQ(asked_version, 6);
    EXPECT_EQ(launched_image, "IMAGE");
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(log.inOrder({"rm5x open", "is update needed for version: ? 6", "rm5x update_is_needed 6"}));
}

// A version that cannot be read does not end the check: it is logged, the device is asked about
// version 0, and the close still follows.
TEST_F(FirmwareCheckSteps, VersionFileWithoutANumberGivesVersionZero)
{
    write(QStringLiteral("version.txt"), "six\r\n");
    workspace.get_device()->run_firmware_check(check);
    EXPECT_TRUE(log.has("unable to read fw version in ressources"));
    EXPECT_EQ(asked_version, 0);
    EXPECT_EQ(closed, 1);
}

// In the first row the version file is missing; in the second it is readable and the image is
// missing. Both files are therefore looked for before the device is touched, and a missing one is
// only logged, with no box.
TEST_F(FirmwareCheckSteps, MissingResourceFilesEndTheCheckBeforeAnyOpen)
{
    const struct
    {
        const char* version;
        const char* image;
        const char* line;
    } rows[] = {{"missing.txt", "image.bin", "unable to open version fw file"},
                {"version.txt", "missing.bin", "unable to open fpga fw file"}};
    for (const auto& row : rows) {
        check.version_path = folder.filePath(QString::fromLatin1(row.version));
        check.image_path = folder.filePath(QString::fromLatin1(row.image));
        workspace.get_device()->run_firmware_check(check);
        EXPECT_TRUE(log.has(row.line));
    }
    EXPECT_EQ(opened, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// A device that does not answer while it opens is offered a forced update:
// "Yes" goes on to the update question as if it had opened, "No" ends the
// check with the status idle; other errors are told to the user.
TEST_F(FirmwareCheckSteps, DeviceNotRespondingAtOpenIsOfferedAForcedUpdate)
{
    const QString question = QStringLiteral(
        "Device does not respond to the host. Would you like to force device firmware update ?");
    check.open = [] { throw hw::exception(hw::HW_not_responding); };
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Reset for each answer, so a version left by an earlier pass cannot count. After "No" it
        // stays -1, and after "Yes" it becomes 6.
        asked_version = -1;
        boxes.answer = yes;
        workspace.get_device()->run_firmware_check(check);
        EXPECT_EQ(asked_version, yes ? 6 : -1);
        EXPECT_EQ(workspace.get_device()->get_hw_status().get().state, 1);
    }
    // Both passes write to the same log, so the two answers give one line each.
    EXPECT_EQ(log.exactCount("error ignored"), 2);
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{question, question}));

    check.open = [] { throw hw::exception(hw::HW_busy); };
    workspace.get_device()->run_firmware_check(check);
    QCoreApplication::processEvents();
    // The texts add up over the test: the two questions above and one message for the busy device,
    // which gets no offer of a forced update.
    EXPECT_EQ(boxes.texts().size(), 3u);
    EXPECT_TRUE(log.has("rm5x open hw::exception 7"));
}

// While a firmware update runs the device is neither opened by a start nor
// is the update given up by an abort.
class updating_part : public stand_in_part
{
public:
    using stand_in_part::stand_in_part;
    bool firmware_update_running() const override { return updating; }
    // Static because the part is made inside the workspace, where the test holds no pointer to it.
    // The test can so set the flag before the part exists and change it later.
    static inline std::atomic<bool> updating{true};
};

std::unique_ptr<workspace_family::part> make_updating(const workspace_family::context& ctx)
{
    return std::make_unique<updating_part>(ctx, false);
}

TEST_F(FirmwareCheck, StartAndAbortAreRefusedWhileAnUpdateRuns)
{
    // Has to exist before the workspace, whose construction makes the family part through
    // make_updating.
    stand_in_family kt{hw::device_t::kt, make_updating};
    updating_part::updating = true;
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    device->start_sequence();
    device->abort_sequence();
    QCoreApplication::processEvents();
    // The refusal is silent. The same start after the flag is cleared does show a box, which
    // proves that it was the running update that stopped the first one.
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_FALSE(device->is_abort_requested());

    updating_part::updating = false;
    device->start_sequence(); // the device is not listed: said so
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts(), std::vector<QString>{QStringLiteral("Logic analyzer device not connected")});
}

} // namespace
