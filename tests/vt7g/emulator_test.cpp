// The emulated VT7G as the rest of the program sees it.

#include "features/devices/devices_monitor.h"
#include "hw/vt7g/config_loader.h"

#include "vt7g_fixture.h"

namespace {

using namespace vt7g_test;

std::vector<std::string> listed(const devices_monitor& monitor)
{
    std::vector<std::string> texts;
    for (const auto& record : monitor.get_devices())
        texts.push_back(record.serial + " " + record.description);
    return texts;
}

TEST(Vt7gEmulator, TheDevicesMonitorListsItAsItsModel)
{
    sim::environment env;
    auto vt7h = std::make_shared<sim::vt7g_device>("6405733-0042");
    EXPECT_EQ(vt7h->core_count(), 3);
    vt7h->plug_into(env);
    devices_monitor monitor;
    monitor.start();
    // Its core ports are part of it, not devices of their own.
    const std::vector<std::string> expected = {"6405733-0042 VT7H"};
    EXPECT_TRUE(wait_until([&] { return listed(monitor) == expected; }));

    vt7h->pull_out_of(env);
    EXPECT_TRUE(wait_until([&] { return listed(monitor).empty(); }));
}

// Unplugging the emulator under an open link: transfers fail with "no
// device", the link logs them and goes on, and nothing is answered.
TEST_F(Vt7gFixture, PullingTheDeviceOutMakesTheLoadersGiveUp)
{
    vt7g::config_loader loader(host->link);
    open_alive();
    device->pull_out_of(env);
    EXPECT_TRUE(log.wait_for("Libusb RX exception: -4"));
    try {
        loader.set_oci_run(1);
        ADD_FAILURE() << "answered";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
}

} // namespace
