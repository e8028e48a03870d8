// The sample readers against the emulated device's stream endpoint: bytes
// reach the buffer in the order the device sent them, and a taker waits for
// them instead of polling.

#include "features/devices/devices_monitor.h"
#include "hw/pa2/data_retriever.h"

#include "pa2_fixture.h"
#include "timing_override.h"

#include <future>

namespace {

using namespace pa2_test;

// The handle with the data interface and the two readers on it.
struct stream_host
{
    explicit stream_host(const pa2::print_fn& print)
        : data(usb, pa2::data_interface, pa2::data_out_endpoint, pa2::data_in_endpoint,
               libusb::interface_bulk::read_lock_t::stream),
          retriever(data, print)
    {
        usb.init_context();
    }

    libusb::handle usb;
    libusb::interface_bulk data;
    pa2::data_retriever retriever;
};

class Pa2Retriever : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<sim::pa2_device>(default_serial);
        device->plug_into(env);
        host = hw::make_core<stream_host>(printed.fn());
        ASSERT_TRUE(host->usb.open(wanted()));
    }
    void TearDown() override { host.reset(); }

    sim::environment env;
    printed_texts printed;
    std::shared_ptr<sim::pa2_device> device;
    std::shared_ptr<stream_host> host;
};

TEST_F(Pa2Retriever, ChunksReachTheBufferInTheOrderTheDeviceSentThem)
{
    // Many small chunks, each a run of one counter value: two readers take
    // turns reading them.
    constexpr int chunks = 2000;
    std::vector<std::uint8_t> sent;
    for (int k = 0; k < chunks; ++k) {
        const std::vector<std::uint8_t> chunk(4, static_cast<std::uint8_t>(k));
        device->queue_bulk_in(sim::pa2_device::stream_in, chunk);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    std::vector<std::uint8_t> received;
    ASSERT_TRUE(until([&] {
        const std::vector<std::uint8_t> taken = host->retriever.take();
        received.insert(received.end(), taken.begin(), taken.end());
        return received.size() >= sent.size();
    }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(env.log().count_text("libusb_claim_interface(0)"), 1u);
}

TEST_F(Pa2Retriever, ATakerWaitsForTheNextBytes)
{
    std::future<std::vector<std::uint8_t>> taken = std::async(std::launch::async, [&] {
        return host->retriever.take(std::chrono::milliseconds(test_wait::generous_ms));
    });
    // Whenever the taker began, it returns with what the device sends.
    device->queue_bulk_in(sim::pa2_device::stream_in, {1, 2, 3});
    EXPECT_EQ(taken.get(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(Pa2Retriever, ADeviceGoneFromTheBusIsRemembered)
{
    EXPECT_EQ(host->retriever.lost_code(), 0);
    device->pull_out_of(env);
    ASSERT_TRUE(until([&] { return host->retriever.lost_code() == libusb::error::no_device; }));
    EXPECT_TRUE(printed.wait_for("Libusb RX exception: -4\n"));
}

// The retriever ends at once while a reader pauses for an hour after the
// device left the bus.
TEST_F(Pa2Retriever, EndsAtOnceWhileAReaderPauses)
{
    const test_support::timing_override idle_an_hour(
        [](hw::timing_profile& timing) { timing.pa2_link_idle_ms = 60 * 60 * 1000; });
    device->pull_out_of(env);
    ASSERT_TRUE(printed.wait_for("Libusb RX exception: -4\n"));
    host.reset();
}

std::vector<std::string> listed(const devices_monitor& monitor)
{
    std::vector<std::string> texts;
    for (const auto& record : monitor.get_devices())
        texts.push_back(record.serial + " " + record.description);
    return texts;
}

TEST(Pa2Emulator, TheDevicesMonitorListsItAsAPa2)
{
    sim::environment env;
    auto device = std::make_shared<sim::pa2_device>("6401317-0042");
    device->plug_into(env);
    devices_monitor monitor;
    monitor.start();
    const std::vector<std::string> expected = {"6401317-0042 PA2"};
    EXPECT_TRUE(until([&] { return listed(monitor) == expected; }));
    device->pull_out_of(env);
    EXPECT_TRUE(until([&] { return listed(monitor).empty(); }));
}

} // namespace
