// The status poller: status frames and completion bits into the shared
// status record, requests, and the start-up wait.

#include "hw/serial_registry.h"
#include "hw/vt7g/status_getter.h"

#include "vt7g_fixture.h"

#include <stdexcept>

namespace {

using namespace vt7g_test;

class Vt7gStatus : public Vt7gFixture
{
protected:
    void SetUp() override
    {
        Vt7gFixture::SetUp();
        getter = std::make_unique<vt7g::status_getter>(host->link, log.fn(), board, event, core_version,
                                                       controller_version);
        open_alive();
    }
    void TearDown() override
    {
        getter.reset();
        Vt7gFixture::TearDown();
        hw::opened_serials().remove(serial);
    }

    // Sends a status frame from the device and waits until the poller took
    // it (the event is released after each frame it applied).
    void deliver(const vel_com::bytes& payload)
    {
        event.set_count(0);
        device->link().send(vt7g::command::status, payload);
        ASSERT_TRUE(event.wait(vel::timeout{test_wait::generous_ms, false}));
    }

    // A core block: format, flags a, b, oci_done, [oci_paused,] overflow,
    // flag_d, triggered, FPGA version, buffer level, value b, two probes.
    static vel_com::bytes core_block(std::uint8_t format, bool paused, std::uint8_t fpga)
    {
        vel_com::bytes block{format, 0, 0, 1};
        if (format == 2)
            block.push_back(paused ? 1 : 0);
        const vel_com::bytes rest{1, 0, 1, fpga, 3, 0, 1, 1, 0, 31, 0, 0, 0, 1, 0, 0, 29, 0, 0, 0};
        block.insert(block.end(), rest.begin(), rest.end());
        return block;
    }

    vt7g::status_board board;
    vel::semaphore event{1000, 0};
    vel::version<std::uint16_t> core_version;
    vel::version<std::uint16_t> controller_version;
    std::unique_ptr<vt7g::status_getter> getter;
};

TEST_F(Vt7gStatus, FrameWithoutCoresSetsVersionTemperatureAndClock)
{
    deliver({1, 1, 2, 0x34, 0x12, 45, 1, 0, 0});
    const vt7g::status_t status = board.get();
    EXPECT_EQ(status.controller_major, 1);
    EXPECT_EQ(status.controller_minor, 2);
    EXPECT_EQ(status.controller_build, 4660);
    EXPECT_EQ(status.temperature, 45);
    EXPECT_TRUE(status.clock_locked);
    EXPECT_TRUE(status.cores.empty());
    EXPECT_TRUE(getter->all_oci_done());

    // The device answers requests with that frame: no cores to wait for.
    vt7g::status_t no_cores = device->status();
    no_cores.cores.clear();
    device->set_status(no_cores);
    EXPECT_THROW(getter->wait_for_startup(serial, 20000), std::out_of_range);
}

TEST_F(Vt7gStatus, CoreBlocksOfBothFormatsInOneFrame)
{
    vel_com::bytes frame{1, 3, 1, 7, 0, 50, 0, 1, 2};
    const vel_com::bytes first = core_block(1, false, 0x11);
    const vel_com::bytes second = core_block(2, true, 0x23);
    ASSERT_EQ(first.size(), 24u);
    ASSERT_EQ(second.size(), 25u);
    frame.insert(frame.end(), first.begin(), first.end());
    frame.insert(frame.end(), second.begin(), second.end());
    deliver(frame);
    const vt7g::status_t status = board.get();
    ASSERT_EQ(status.cores.size(), 2u);
    for (const vt7g::core_status_t& core : status.cores) {
        EXPECT_TRUE(core.oci_done);
        EXPECT_TRUE(core.overflow);
        EXPECT_TRUE(core.triggered);
        EXPECT_EQ(core.buffer_level, 3);
        EXPECT_TRUE(core.probes[0].present);
        EXPECT_EQ(core.probes[0].temperature, 31);
        EXPECT_EQ(core.probes[1].temperature, 29);
    }
    EXPECT_FALSE(status.cores[0].oci_paused);
    EXPECT_TRUE(status.cores[1].oci_paused);
    EXPECT_EQ(status.cores[0].fpga_version, 0x11);
    EXPECT_EQ(status.cores[1].fpga_version, 0x23);
    EXPECT_TRUE(status.flag_g);
}

// A malformed frame changes nothing and releases nobody; the link goes on.
TEST_F(Vt7gStatus, MalformedFramesChangeNothing)
{
    vel_com::bytes good{1, 3, 1, 7, 0, 50, 1, 0, 1};
    const vel_com::bytes block = core_block(2, true, 0x23);
    good.insert(good.end(), block.begin(), block.end());
    deliver(good);
    const std::size_t probe_tag = 9 + 18;
    auto edited = [&](std::size_t at, std::uint8_t value) {
        vel_com::bytes b = good;
        b[at] = value;
        return b;
    };
    const std::vector<vel_com::bytes> malformed = {
        edited(0, 2),                                 // format tag
        edited(9, 3),                                 // core record format
        edited(probe_tag, 0),                         // probe tag
        vel_com::bytes(good.begin(), good.end() - 1), // cut short
        {1, 9, 9},                                    // cut inside the build number
    };
    // Each malformed frame is logged by the link (one at a time: a read
    // reports its first failure only).
    auto failures = [&] {
        std::size_t count = 0;
        for (const std::string& line : log.lines())
            count += line.rfind("HW exceptionr: ", 0) == 0 ? 1 : 0;
        return count;
    };
    for (std::size_t i = 0; i < malformed.size(); ++i) {
        device->link().send(vt7g::command::status, malformed[i]);
        ASSERT_TRUE(wait_until([&] { return failures() == i + 1; })) << "frame " << i;
    }
    EXPECT_EQ(event.count(), 0);
    const vt7g::status_t kept = board.get();
    EXPECT_EQ(kept.controller_major, 3);
    ASSERT_EQ(kept.cores.size(), 1u);
    EXPECT_EQ(kept.cores[0].fpga_version, 0x23);
    EXPECT_TRUE(kept.cores[0].probes[0].present);
    deliver(edited(5, 51));
    EXPECT_EQ(board.get().temperature, 51);
}

TEST_F(Vt7gStatus, StartupSetsVersionsFromTheFirstCoresFpgaCode)
{
    vt7g::status_t status = device->status();
    status.controller_major = 2;
    status.controller_minor = 5;
    status.controller_build = 300;
    status.cores.at(0).fpga_version = 0x23;
    device->set_status(status);
    EXPECT_TRUE(getter->wait_for_startup(serial, 20000));
    EXPECT_EQ(core_version.to_string("."), "2.3.0");
    EXPECT_EQ(controller_version.to_string("."), "2.5.300");
    EXPECT_TRUE(hw::opened_serials().contains(serial));
    EXPECT_GE(log.count("Waiting for device, FPGA version code = 35"), 1u);
}

// 20000 ms of start-up window are 41 passes of 500 ms each, whatever the
// pause of the timing profile.
TEST_F(Vt7gStatus, StartupOnASilentDeviceAsks41Times)
{
    device->set_silent(true);
    EXPECT_FALSE(getter->wait_for_startup(serial, 20000));
    flush_link();
    EXPECT_EQ(device->link().count(vt7g::command::status), 41u);
    EXPECT_EQ(log.count("No response while waiting for device startup"), 41u);
    EXPECT_EQ(core_version.to_string("."), "0.0.0");
}

TEST_F(Vt7gStatus, CompletionBitsAndTheirWaits)
{
    vt7g::status_t status = device->status();
    status.cores.resize(3);
    device->set_status(status);
    ASSERT_TRUE(getter->request_status(10000));
    ASSERT_EQ(board.get().cores.size(), 3u);

    device->send_oci_done(5);
    EXPECT_FALSE(getter->wait_oci_done(true, 50)); // never all done
    ASSERT_TRUE(wait_until([&] { return board.get().cores[0].oci_done; }));
    const vt7g::status_t after = board.get();
    EXPECT_TRUE(after.cores[0].oci_done);
    EXPECT_FALSE(after.cores[1].oci_done);
    EXPECT_TRUE(after.cores[2].oci_done);
    EXPECT_FALSE(getter->all_oci_done());
    EXPECT_FALSE(getter->wait_oci_done(true, 0)); // answers at once

    // Waiting without limit ends when the completion frame comes.
    std::thread completion([&] {
        flush_link();
        device->send_oci_done(7);
    });
    EXPECT_TRUE(getter->wait_oci_done(true, vt7g::status_getter::no_limit));
    completion.join();
}

// The device answers, then leaves the bus to reboot: the next look at the
// bus misses it, the one after finds it back.
TEST_F(Vt7gStatus, RebootRequestsAreAnsweredByAStatusFrame)
{
    EXPECT_TRUE(getter->reboot());
    // The close waits for the write that carried the request: the device
    // has left by then.
    host->usb.close();
    EXPECT_TRUE(device->away());
    EXPECT_FALSE(host->usb.open(wanted(serial)));
    open_alive();
    EXPECT_FALSE(device->away());
    EXPECT_TRUE(getter->reboot_to_bootloader());
    EXPECT_EQ(device->reboot_history(), (std::vector<std::uint8_t>{2, 3}));
    const auto frames = device->link().received(vt7g::command::status);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, (vel_com::bytes{2}));
    EXPECT_EQ(frames[1].payload, (vel_com::bytes{3}));
}

} // namespace
