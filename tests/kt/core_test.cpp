// Opening a KT device: the version probe, the bring-up from the boot stage,
// the device lock, and closing.

#include "kt_fixture.h"

#include "hw/serial_registry.h"

namespace {

using namespace kt_test;

// Drives a kt::core against the emulated device and checks both ends: the bytes, commands and
// frames the device recorded, and the status, flags and versions the core publishes. The fixture's
// open() serves tests in which opening succeeds and notes how many commands it took; a test that
// expects a refusal calls core().open(serial) itself and catches the exception. Runs go on in
// their own thread, so a test waits for the device to play before it interferes, and reads a run's
// final flags after run_error has waited for it.
std::vector<std::uint8_t> probe_bytes()
{
    return {0xFD, 0x00, 0x01, 0x02, 0xFE};
}

// (cap_side, gen_side) of each frame.
std::vector<std::pair<int, int>> sides_of(const std::vector<std::vector<std::uint8_t>>& frames)
{
    std::vector<std::pair<int, int>> sides;
    // at() throws on a frame shorter than 25 bytes, so a truncated frame fails the test instead of
    // being read past its end.
    for (const auto& f : frames)
        sides.emplace_back(f.at(23), f.at(24));
    return sides;
}

TEST_F(KtTest, AnApplicationThatAnswersIsOnlyReset)
{
    open();
    // Equality rather than a prefix check: any byte recorded after the single probe would fail
    // here.
    EXPECT_EQ(device->written(), probe_bytes());
    EXPECT_EQ(device->stage(), sim::kt_device::stage_t::application);
    EXPECT_EQ(core().boot.state.load(), kt::boot_link::application);
    EXPECT_EQ(core().status.get().state, 1);
    EXPECT_EQ(core().status.get().text, "");
    EXPECT_EQ(core().progress.get(), 0);
    EXPECT_FALSE(core().capture.cfg_done);
    EXPECT_FALSE(core().generator.done_flag);
}

// The same fixture with the device starting in its boot stage, so that open() has to take the
// bring-up path.
class KtBootTest : public KtTest
{
protected:
    KtBootTest() : KtTest(sim::kt_device::stage_t::boot) {}
};

TEST_F(KtBootTest, ABootStageIsLeftForTheApplicationWhichThenBlinks)
{
    // Differs from the boot version checked below, so mixing up the two versions would show.
    device->set_app_version(2, 7);
    open();
    EXPECT_EQ(device->stage(), sim::kt_device::stage_t::application);

    std::vector<command_kind> kinds;
    for (const auto& c : device->commands())
        kinds.push_back(c.kind);
    using k = command_kind;
    const std::vector<command_kind> expected = {
        k::probe, // the open's probe: boot stage
        k::frame,
        k::mode,
        k::probe, // stop, probe
        k::probe, // boot version
        k::start_application,
        k::probe, // 0x93, probe
        k::probe, // application version
        k::frame,
        k::frame,
        k::frame,
        k::frame,
        k::frame, // five blinks
        k::frame,
        k::frame,
        k::frame,
        k::frame,
        k::frame,
        k::frame // and the idle frame
    };
    EXPECT_EQ(kinds, expected);

    const auto frames = device->frames();
    ASSERT_EQ(frames.size(), 12u);
    // The first frame belongs to the stop before the boot version is read. The other eleven are
    // five pairs of (1, 1) and (0, 0), then the idle frame (1, 0).
    EXPECT_EQ(sides_of({frames.begin() + 1, frames.end()}),
              (std::vector<std::pair<int, int>>{
                  {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(core().boot_version.to_string("."), "0.1.0");
    EXPECT_EQ(core().app_version.to_string("."), "2.7.0");
    EXPECT_EQ(core().status.get().state, 1);
    EXPECT_TRUE(hw::opened_serials().contains(serial));
}

TEST_F(KtTest, AnApplicationThatStaysSilentIsNotResponding)
{
    device->set_silent(true);
    try {
        core().open(serial);
        ADD_FAILURE() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    // The first probe and twenty attempts of stop and probe.
    std::size_t probes = 0;
    for (const auto& c : device->commands())
        probes += c.kind == command_kind::probe;
    EXPECT_EQ(probes, 21u);
    EXPECT_EQ(core().status.get().state, 2);
    // The lock is free again.
    device->set_silent(false);
    EXPECT_NO_THROW(core().open(serial));
}

TEST_F(KtTest, OpenWhileARunHoldsTheDeviceIsBusyAndLeavesTheRunAlone)
{
    open();
    kt::config c = small_capture();
    c.mode = kt::opmode::gen;
    c.gen_depth = 8;
    core().start(c, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(test_wait::until([&] { return device->playing(); }));
    ASSERT_TRUE(test_wait::until([&] { return core().status.get().state == 9; }));
    // Counted only once the device plays and the status reads 9, so that commands of the starting
    // run are not taken for ones sent by the refused open.
    const std::size_t sent = device->commands().size();

    try {
        core().open(serial);
        ADD_FAILURE() << "opened";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_busy);
    }
    EXPECT_EQ(device->commands().size(), sent);
    EXPECT_TRUE(device->playing());
    EXPECT_FALSE(core().generator.done_flag);

    core().abort();
    // A looping pattern has no end of its own, so an abort is its normal end and leaves no error.
    EXPECT_EQ(run_error(core()), 0);
    EXPECT_TRUE(core().generator.done_flag);
    EXPECT_FALSE(device->playing());
}

TEST_F(KtTest, ALoopingPatternWithoutPatternIsRefused)
{
    open();
    kt::config c = small_capture();
    c.mode = kt::opmode::gen;
    core().start(c, {});
    EXPECT_EQ(run_error(core()), hw::HW_invalid_configration);
    EXPECT_EQ(device->commands().size(), opened_commands);
}

TEST_F(KtTest, CloseOnAClosedCoreMakesNoCall)
{
    // Drops whatever the setup logged, leaving only the calls close() makes.
    env.log().clear();
    core().close();
    EXPECT_TRUE(env.log().calls().empty());

    open();
    core().close();
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
    env.log().clear();
    core().close();
    EXPECT_TRUE(env.log().calls().empty());
}

TEST_F(KtTest, DestroyingTheCoreEndsALoopingRun)
{
    open();
    kt::config c = small_capture();
    c.mode = kt::opmode::gen;
    c.gen_depth = 4;
    core().start(c, {1, 2, 3, 4});
    ASSERT_TRUE(test_wait::until([&] { return device->playing(); }));
    // The run is still looping and nobody has called abort, so tearing down the host must both
    // stop the device and close its handle. The device and env belong to the fixture and can still
    // be asked afterwards.
    host.reset();
    EXPECT_FALSE(device->playing());
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
}

} // namespace
