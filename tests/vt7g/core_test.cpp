// The VT7G device core: capabilities, register map, open, stop, close and
// disposal against the emulated device.

#include "hw/drivers/driver-libusb/opened_devices.h"

#include "timing_override.h"
#include "vt7g_core_fixture.h"

#include <stdexcept>

namespace {

using namespace vt7g_test;

TEST(Vt7gCapabilities, LimitsOfEachModel)
{
    struct row
    {
        hw::model_t model;
        std::size_t channels;
        std::uint8_t groups;
        std::uint8_t probes;
    };
    for (const row& r : {row{hw::model_t::vt7l, 18, 1, 2}, row{hw::model_t::vt7m, 36, 2, 4},
                         row{hw::model_t::vt7h, 54, 3, 6}}) {
        SCOPED_TRACE(static_cast<int>(r.model));
        const vt7g::capabilities caps(r.model);
        EXPECT_EQ(caps.model, r.model);
        EXPECT_EQ(caps.channels, r.channels);
        EXPECT_EQ(caps.ch_factory(r.model), r.channels);
        EXPECT_EQ(caps.groups_count, r.groups);
        EXPECT_EQ(caps.probes_count, r.probes);
        EXPECT_EQ(caps.io_types.values(), (std::vector<std::uint8_t>{0, 2, 3}));
        EXPECT_EQ(caps.max_clk_div, 255);
        EXPECT_EQ(caps.vout_min_mv, 1800);
        EXPECT_EQ(caps.vout_max_mv, 3300);
        EXPECT_EQ(caps.threshold_min_mv, 0);
        EXPECT_EQ(caps.threshold_max_mv, 3000);
    }
}

class Vt7gCore : public Vt7gCoreFixture
{
};

// A VT7M core is built: its trigger engines take the model.
TEST_F(Vt7gCore, EveryModelBuildsACoreWithTwoTriggerEngines)
{
    for (const char* sn : {"6405731-0001", "6405732-0001", "6405733-0001"}) {
        SCOPED_TRACE(sn);
        core.reset();
        device.reset();
        make(sn);
        EXPECT_EQ(core->caps().groups_count, device->core_count());
        EXPECT_EQ(core->get_config().groups.size(), device->core_count());
        EXPECT_TRUE(core->get_config().groups.back().master);
        EXPECT_EQ(core->trigger_a().get_caps().channels, 18);
        EXPECT_EQ(core->trigger_b().get_caps().max_clk, 250000000u);
        EXPECT_EQ(core->status().get().state, 1);
        device->pull_out_of(env);
    }
}

// The FPGA registers are reached over GPIO lines this platform does not
// drive: reads give 0xFF and nothing leaves the host.
TEST_F(Vt7gCore, RegisterMapReadsHighAndRefusesWhatLiesOutside)
{
    make("6405731-0001");
    vt7g::register_block_b& b = core->registers_b();
    EXPECT_EQ(b.base, 0x31u);
    EXPECT_EQ(b.channel_mask.address, 0x34u);
    EXPECT_EQ(b.channel_mask.bytes, 3);
    EXPECT_EQ(b.channel_mask.first_mask, 0xFF);
    EXPECT_EQ(b.channel_mask.last_mask, 0x03);
    const vt7g::register_block_a& a = core->registers_a();
    EXPECT_EQ(a.state_clk_mode.address, 5u);
    EXPECT_EQ(a.state_clk_mode.bytes, 1);
    EXPECT_EQ(a.state_clk_mode.first_mask, 0xC0);
    EXPECT_EQ(a.state_clk_mode.last_mask, 0xC0);
    EXPECT_EQ(a.state_clk_source.first_mask, 0x20);

    const std::size_t calls = env.log().calls().size();
    std::vector<std::uint8_t> out{1, 2};
    b.channel_mask.read(0x34, 3, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}));
    b.channel_mask.write(0x34, {0x12, 0x34, 0x01});
    EXPECT_EQ(env.log().calls().size(), calls);

    EXPECT_THROW(b.channel_mask.read(0x7F, 1, out), std::out_of_range);
    EXPECT_THROW(b.channel_mask.write(0x80, {0}), std::out_of_range);
    // A write whose last byte would reach 0x7F is refused as a whole.
    EXPECT_THROW(b.channel_mask.write(0x7E, {1, 2}), std::out_of_range);
    EXPECT_NO_THROW(b.channel_mask.write(0x7D, {1, 2}));

    b.access.set_chip_select(4);
    EXPECT_THROW(b.channel_mask.read(0x34, 1, out), std::out_of_range);
    b.access.set_chip_select(3);
    EXPECT_NO_THROW(b.channel_mask.read(0x34, 1, out));
}

TEST_F(Vt7gCore, OpenWaitsForStartUpThenOpensAPortPerCore)
{
    make("6405733-0001");
    core->open(serial);
    EXPECT_EQ(core->serial(), serial);
    EXPECT_EQ(env.d3xx().open_handle_count(), 3u);
    EXPECT_EQ(core->core_version().to_string(".", false), "2.1");
    const std::vector<std::string> lines = log.lines();
    const auto startup = std::find(lines.begin(), lines.end(), "Waiting for device, FPGA version code = 33");
    const auto ports = std::find(lines.begin(), lines.end(), "creating USB3 interfaces");
    ASSERT_NE(startup, lines.end());
    ASSERT_NE(ports, lines.end());
    EXPECT_LT(startup, ports);
    EXPECT_EQ(core->status().get().text, "Waiting for device startup");
    EXPECT_TRUE(hw::opened_serials().contains(serial));
}

// With the device already open, open neither opens it again nor takes the
// new serial number.
TEST_F(Vt7gCore, OpenOnAnOpenHandleKeepsTheDeviceAndItsSerial)
{
    make("6405731-0001");
    core->open(serial);
    const std::size_t usb_opens = env.log().count("libusb_open");
    const std::size_t port_opens = env.log().count("FT_Create");
    core->open("6405731-0002");
    EXPECT_EQ(env.log().count("libusb_open"), usb_opens);
    EXPECT_EQ(env.log().count("FT_Create"), port_opens);
    EXPECT_EQ(core->serial(), serial);
    hw::opened_serials().remove("6405731-0002");
}

TEST_F(Vt7gCore, OpenWhileACaptureHoldsTheCoreIsBusy)
{
    make("6405731-0001");
    device->set_capture_signal(capture_signal(18, 2000, 500, 1));
    device->set_trigger_on_arm(false);
    core->open(serial);
    core->start();
    ASSERT_TRUE(wait_state(4));
    try {
        core->open(serial);
        ADD_FAILURE() << "open went through";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_busy);
    }
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(core->status().get().text, "");
    core->stop();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
}

// An open right after a close waits for the close to end instead of
// finding the device busy, and opens it again.
TEST_F(Vt7gCore, OpenRightAfterACloseWaitsForTheClose)
{
    make("6405731-0001");
    core->open(serial);
    core->close();
    EXPECT_NO_THROW(core->open(serial));
    EXPECT_EQ(env.d3xx().open_handle_count(), 1u);
    EXPECT_EQ(core->serial(), serial);
}

// A start while a run waits for its trigger gives up after the run lock
// limit with "busy" instead of waiting for that run to end; the run goes on
// untouched and ends on its stop.
TEST_F(Vt7gCore, StartWhileARunWaitsForItsTriggerIsBusy)
{
    const test_support::timing_override short_lock(
        [](hw::timing_profile& timing) { timing.vt7g_run_lock_ms = 200; });

    make("6405731-0001");
    device->set_capture_signal(capture_signal(18, 2000, 500, 5));
    device->set_trigger_on_arm(false);
    core->open(serial);
    core->start();
    ASSERT_TRUE(wait_state(4));
    try {
        core->start();
        ADD_FAILURE() << "start went through";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_busy);
    }
    EXPECT_TRUE(core->cfg_done().load());
    EXPECT_EQ(core->status().get().state, 4);
    EXPECT_FALSE(core->exceptions().is_set());
    core->stop();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
}

TEST_F(Vt7gCore, StopWithoutARunDoesNotStopTheNextOne)
{
    make("6405731-0001");
    device->set_capture_signal(capture_signal(18, 3000, 300, 2));
    core->open(serial);
    configure(2000, 1500);
    core->stop();
    core->start();
    wait_ready();
    EXPECT_FALSE(core->exceptions().is_set());
}

// Close stops a capture that waits for its trigger, takes the core lock once
// the run has let go of it, and closes the link and the ports.
TEST_F(Vt7gCore, CloseStopsARunningCaptureThenClosesEverything)
{
    make("6405732-0001");
    device->set_capture_signal(capture_signal(36, 2000, 500, 3));
    device->set_trigger_on_arm(false);
    core->open(serial);
    core->start();
    ASSERT_TRUE(wait_state(4));
    core->close();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
    ASSERT_TRUE(wait_until([&] { return env.d3xx().open_handle_count() == 0; }));
    ASSERT_TRUE(wait_until([&] { return env.usb().open_handle_count() == 0; }));
    EXPECT_TRUE(libusb::opened_devices().records().empty());
    EXPECT_EQ(device->capture_enable_history().back(), 0);
    core.reset();
}

// Releasing the core while its capture waits for a trigger that never comes
// ends the run and joins its thread.
TEST_F(Vt7gCore, ReleasingTheCoreEndsItsCapture)
{
    make("6405731-0001");
    device->set_capture_signal(capture_signal(18, 2000, 500, 4));
    device->set_trigger_on_arm(false);
    core->open(serial);
    core->start();
    ASSERT_TRUE(wait_state(4));
    core.reset();
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
}

TEST_F(Vt7gCore, SetConfigAppliesTheCaptureRules)
{
    make("6405733-0001");
    vt7g::config cfg(3);
    cfg.groups[2].master = false;
    cfg.groups[0].master = true;
    cfg.groups[2].trigger.sequence = 1;
    core->set_config(cfg);
    const vt7g::config ruled = core->get_config();
    EXPECT_EQ(ruled.groups[2].trigger.sequence, 3);
    EXPECT_TRUE(ruled.groups[2].trigger.select_fast[0]);
    EXPECT_EQ(ruled.master_group_number(), 102u);

    for (std::size_t groups : {1u, 2u}) {
        try {
            core->set_config(vt7g::config(groups));
            ADD_FAILURE() << groups << " groups taken";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration);
        }
    }
    EXPECT_EQ(core->get_config().master_group_number(), 102u);
}

} // namespace
