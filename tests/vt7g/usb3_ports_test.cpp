// The USB 3 data ports of the capture cores, created and opened through the
// link.

#include "hw/driver_exceptions.h"

#include "injected_allocation_failure.h"
#include "vt7g_fixture.h"

#include <stdexcept>

namespace {

using namespace vt7g_test;

// Unlike the base fixture, which plugs in one VT7L, this plugs in a device whose serial differs
// from the inherited serial member. That member keeps its value, so open_alive(), which asks for
// it, would not match the device used here.
class Vt7gPorts : public Vt7gFixture
{
protected:
    // A VT7H: three cores, so three ports can be opened.
    void SetUp() override
    {
        device = std::make_shared<sim::vt7g_device>("6405733-0001");
        device->plug_into(env);
        host = hw::make_core<vt7g_host>(log.fn());
    }

    // A running total over the whole test, so it is compared with an earlier reading.
    // open_handle_count() is the current number and falls again when ports are cleared.
    std::size_t creates() { return env.log().count("FT_Create"); }
};

TEST_F(Vt7gPorts, OpenedOncePerCountAndAgainAfterClearing)
{
    // Held by reference, so the checks after creating and after clearing read the link's current
    // ports.
    auto& ports = host->link.usb3_ports();
    host->link.create_usb3_interfaces(2);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports.at(0)->handle(), nullptr);
    EXPECT_NE(ports.at(1)->handle(), nullptr);
    EXPECT_THROW(ports.at(2), std::out_of_range);
    const std::size_t opened = creates();
    EXPECT_EQ(opened, 2u);
    EXPECT_EQ(env.d3xx().open_handle_count(), 2u);
    EXPECT_EQ(log.count("Core 0 USB3 port open, handle ok?true"), 1u);
    EXPECT_EQ(log.count("Core 1 USB3 port open, handle ok?true"), 1u);
    EXPECT_EQ(log.count("Tryin USB buffer capacity reserve: 128.000000MB"), 1u);

    // Asking for the same count again logs the request but opens nothing: the total stays at 2.
    host->link.create_usb3_interfaces(2);
    EXPECT_EQ(log.count("creating USB3 interfaces"), 2u);
    EXPECT_EQ(creates(), opened);

    host->link.clear_usb3_interfaces();
    EXPECT_EQ(log.count("Clearing USB3 interfaces"), 1u);
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(env.d3xx().open_handle_count(), 0u);
    host->link.create_usb3_interfaces(2);
    // Clearing forgets the ports, so both are opened anew: 2 + 2 = 4 creations in all, with only 2
    // handles open.
    EXPECT_EQ(creates(), 2 * opened);
    EXPECT_EQ(env.d3xx().open_handle_count(), 2u);
}

TEST_F(Vt7gPorts, AFourthCoreHasNoPort)
{
    // Cores 0 to 2 are opened before the missing one throws, and their three handles stay open.
    EXPECT_THROW(host->link.create_usb3_interfaces(4), std::out_of_range);
    EXPECT_EQ(env.d3xx().open_handle_count(), 3u);
    EXPECT_EQ(log.count("Core 2 USB3 port open, handle ok?true"), 1u);
}

// A port that failed to open is not taken for an open one by the next call.
TEST_F(Vt7gPorts, APortThatFailedToOpenIsOpenedByTheNextCall)
{
    env.d3xx().unplug("640587700002");
    EXPECT_THROW(host->link.create_usb3_interfaces(2), d3xx::exception);
    EXPECT_EQ(log.count("Core 1 USB3 port open, handle ok?false"), 1u);
    env.d3xx().plug(device->core_ports().at(1));
    host->link.create_usb3_interfaces(2);
    EXPECT_NE(host->link.usb3_ports().at(1)->handle(), nullptr);
    // Exactly two handles: the retry has not left core 0's port open twice.
    EXPECT_EQ(env.d3xx().open_handle_count(), 2u);
}

TEST_F(Vt7gPorts, BufferCapacityHalvesWhileAllocationsFail)
{
    {
        injected_allocation_failure failure(128000000, 128000000,
                                            injected_allocation_failure::where::this_thread);
        host->link.create_usb3_interfaces(1);
        // Shows that the injection really hit a reservation; otherwise the halving below would
        // prove nothing.
        EXPECT_GT(injected_allocation_failure::failures(), 0u);
    }
    const std::vector<std::string> expected = {
        "creating USB3 interfaces",
        "Tryin USB buffer capacity reserve: 128.000000MB",
        "reserve Failed!",
        "Tryin USB buffer capacity reserve: 64.000000MB",
        "Core 0 USB3 port open, handle ok?true",
    };
    std::vector<std::string> port_lines;
    for (const std::string& line : log.lines()) {
        // "reserve Failed!" lacks the word USB, so it is picked by its full text; other log lines
        // are left out.
        if (line.find("USB") != std::string::npos || line == "reserve Failed!")
            port_lines.push_back(line);
    }
    EXPECT_EQ(port_lines, expected);
    EXPECT_EQ(host->link.usb3_ports().at(0)->buffer_capacity(), 64000000u);
}

} // namespace
