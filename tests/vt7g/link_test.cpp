// The control link against the emulated device: pings, delivery of replies,
// bad frames, the closing flag and a stuck transmitter.

#include "hw/driver_exceptions.h"
#include "hw/exception.h"

#include "vt7g_fixture.h"

#include <cstdio>

namespace {

using namespace vt7g_test;

using Vt7gLink = Vt7gFixture;

const std::vector<std::uint8_t> ping_bytes = {0xAA, 0xBB, 0xCC, 0xDD};

TEST_F(Vt7gLink, PingsUntilTheReplyIsExactlyThePingBytes)
{
    const std::vector<std::vector<std::uint8_t>> wrong_replies = {{0xAA, 0xBB, 0xCC},
                                                                  {0xAA, 0xBB, 0xCC, 0xDE}};
    // Answered wrongly from the first ping on: the link pings as soon as the
    // device is open.
    device->set_ping_reply(wrong_replies.front());
    ASSERT_TRUE(host->usb.open(wanted(serial)));
    for (const auto& reply : wrong_replies) {
        device->set_ping_reply(reply);
        // Three more pings, each answered wrongly: still not alive.
        const std::size_t pings = device->link().count(vt7g::command::ping);
        ASSERT_TRUE(device->link().wait_count(vt7g::command::ping, pings + 3));
        EXPECT_FALSE(host->link.is_alive());
    }
    for (const auto& ping : device->link().received(vt7g::command::ping))
        EXPECT_EQ(ping.payload, ping_bytes);

    device->set_ping_reply(ping_bytes);
    ASSERT_TRUE(wait_until([&] { return host->link.is_alive(); }));
    // Once alive the link stops pinging: pings queued before are written
    // ahead of the first marker, none after it.
    flush_link(0x7E);
    const std::size_t pings = device->link().count(vt7g::command::ping);
    flush_link(0x7D);
    flush_link(0x7D);
    EXPECT_EQ(device->link().count(vt7g::command::ping), pings);

    // Closing the device ends the liveness.
    host->usb.close();
    EXPECT_TRUE(wait_until([&] { return !host->link.is_alive(); }));
}

TEST_F(Vt7gLink, RepliesReachTheirHandlerWhateverTheAcknowledge)
{
    struct seen_frame
    {
        vel_com::acknowledge ack;
        vel_com::bytes payload;
    };
    std::mutex mutex;
    std::vector<seen_frame> seen;
    host->link.add_handler(0x40, [&](vel_com::acknowledge ack, vel_com::bytes payload) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({ack, std::move(payload)});
    });
    open_alive();
    device->link().send(0x40, {1, 2, 3}, 5);
    device->link().send(0x40, {}, 0);
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() == 2;
    }));
    EXPECT_EQ(static_cast<int>(seen[0].ack), 5);
    EXPECT_EQ(seen[0].payload, (vel_com::bytes{1, 2, 3}));
    EXPECT_EQ(static_cast<int>(seen[1].ack), 0);
    EXPECT_TRUE(seen[1].payload.empty());

    // Removed: the next frame of the command is one without a handler.
    host->link.remove_handler(0x40);
    device->link().send(0x40, {});
    EXPECT_TRUE(log.wait_for("VELCOM error: 1"));
}

TEST_F(Vt7gLink, UnknownAndCorruptFramesDoNotLoseTheFramesAfterThem)
{
    std::atomic<int> delivered{0};
    host->link.add_handler(0x41, [&](vel_com::acknowledge, vel_com::bytes payload) {
        if (payload == vel_com::bytes{9})
            ++delivered;
    });
    open_alive();
    // One read: an unknown command, a frame with a bad CRC, then a good one.
    vel_com::bytes burst = device->link().build(0x66, {1, 2});
    const vel_com::bytes good = device->link().build(0x41, {9});
    vel_com::bytes corrupt = good;
    corrupt.back() ^= 0xFF;
    burst.insert(burst.end(), corrupt.begin(), corrupt.end());
    burst.insert(burst.end(), good.begin(), good.end());
    device->link().send_raw(burst);
    ASSERT_TRUE(log.wait_for("VELCOM error: 1"));
    EXPECT_TRUE(wait_until([&] { return delivered == 1; }));
}

// While the closer holds the flag, queued frames are taken and dropped and
// nothing received is delivered, not even data already waiting.
TEST_F(Vt7gLink, ClosingFlagDropsQueuedFramesAndDeliversNothing)
{
    std::atomic<int> delivered{0};
    host->link.add_handler(0x42, [&](vel_com::acknowledge, vel_com::bytes) { ++delivered; });
    open_alive();
    flush_link();
    host->usb.closing() = true;
    device->link().send(0x42, {});
    for (int k = 0; k < 5; ++k)
        host->link.send(0x43, {static_cast<std::uint8_t>(k)});
    ASSERT_TRUE(wait_until([&] { return host->link.queued_frames() == 0; }));
    // The threads stop while the flag is still raised.
    host.reset();
    EXPECT_EQ(device->link().count(0x43), 0u);
    EXPECT_EQ(delivered, 0);
}

// The closer holds the transmit lock: the transmit thread waits with one
// frame, the queue fills, and the next send gives up.
TEST_F(Vt7gLink, SendFailsWithCode12WhenTheQueueStaysFull)
{
    open_alive();
    flush_link();
    int queued = 0;
    {
        std::lock_guard<std::mutex> closer(host->usb.transmit_lock());
        try {
            for (; queued < 200; ++queued)
                host->link.send(0x44, {});
            ADD_FAILURE() << "every send was queued";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_not_responding);
        }
    }
    EXPECT_EQ(queued, 101); // one taken by the waiting transmit thread, 100 queued
    EXPECT_EQ(log.count("No response after TX"), 1u);
    // Once the lock is free every queued frame goes out.
    flush_link();
    EXPECT_EQ(device->link().count(0x44), 101u);
}

TEST_F(Vt7gLink, OutTimeOutIsPrintedAndTheFrameLost)
{
    open_alive();
    flush_link();
    device->set_bulk_out_failure(libusb::error::timeout);
    testing::internal::CaptureStdout();
    // Frames of 9 bytes: no other frame of the test has that length.
    for (std::uint8_t k = 1; k <= 3; ++k)
        host->link.send(0x45, {k});
    // The third write began after the first two had failed and been printed.
    const bool attempted = env.log().wait_for_text("libusb_bulk_transfer(0x4, 9)", 3,
                                                   std::chrono::milliseconds(test_wait::generous_ms));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(attempted);
    EXPECT_NE(printed.find("LibUSB ERR - -7\nLibUSB ERR - -7\n"), std::string::npos) << printed;
    device->set_bulk_out_failure(0);
    flush_link();
    // The failed frames are not sent again.
    for (const auto& frame : device->link().received(0x45))
        EXPECT_EQ(frame.payload, (vel_com::bytes{3}));
}

TEST_F(Vt7gLink, AnIoErrorOnTheInEndpointIsLoggedAndTheDeviceForgotten)
{
    open_alive();
    env.faults().fail_call("libusb_bulk_transfer", 1, libusb::error::io);
    ASSERT_TRUE(wait_until(
        [&] { return log.count("Libusb RX exception: -1") + log.count("Libusb TX exception: -1") == 1; }));
    EXPECT_TRUE(wait_until([&] { return !host->link.is_alive(); }));
    EXPECT_EQ(host->usb.device(), nullptr);
    EXPECT_TRUE(host->usb.claimed_interfaces().empty());
}

} // namespace
