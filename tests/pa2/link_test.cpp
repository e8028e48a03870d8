// The PA2 control link against the emulated device: where it talks, pings,
// status replies, configuration loads, its printed texts and a stuck
// transmitter.

#include "hw/driver_exceptions.h"
#include "hw/exception.h"

#include "pa2_fixture.h"
#include "timing_override.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using namespace pa2_test;

using Pa2Link = LinkFixture;

std::vector<std::uint8_t> status_payload(const std::string& text, std::uint8_t a, std::uint8_t b,
                                         std::uint8_t overrun)
{
    // Sized up front: growing a one-byte vector trips a false bounds warning
    // of the optimiser.
    std::vector<std::uint8_t> payload(text.size() + 4);
    payload[0] = 2;
    std::copy(text.begin(), text.end(), payload.begin() + 1);
    payload[text.size() + 1] = a;
    payload[text.size() + 2] = b;
    payload[text.size() + 3] = overrun;
    return payload;
}

TEST_F(Pa2Link, TalksOnInterface1ThroughEndpoints02And82)
{
    open_answered();
    flush_link();
    EXPECT_GE(env.log().count_text("libusb_claim_interface(1)"), 1u);
    EXPECT_EQ(env.log().count_text("libusb_claim_interface(0)"), 0u);
    EXPECT_GE(env.log().count_text("libusb_bulk_transfer(0x82, 512)"), 1u);
    // The marker frame: 2 start, 2 length, command, acknowledge, 2 CRC.
    EXPECT_GE(env.log().count_text("libusb_bulk_transfer(0x2, 8)"), 1u);
    for (const std::string& text : env.log().texts("libusb_bulk_transfer")) {
        const bool control = text.rfind("libusb_bulk_transfer(0x2,", 0) == 0 ||
                             text.rfind("libusb_bulk_transfer(0x82,", 0) == 0;
        EXPECT_TRUE(control) << text;
    }
}

TEST_F(Pa2Link, APingAnswerIsAPayloadBeginningWithThePingBytes)
{
    const std::vector<std::vector<std::uint8_t>> wrong_replies = {{0xAA, 0xBB, 0xCC, 0xDE},
                                                                  {0xAA, 0xBB, 0xCC}};
    // Answered wrongly from the first ping on: the link pings as soon as the
    // device is open.
    device->set_ping_reply(wrong_replies.front());
    ASSERT_TRUE(host->usb.open(wanted()));
    for (const std::vector<std::uint8_t>& reply : wrong_replies) {
        device->set_ping_reply(reply);
        const std::size_t pings = device->link().count(pa2::command::ping);
        ASSERT_TRUE(device->link().wait_count(pa2::command::ping, pings + 3));
        EXPECT_FALSE(host->link.answered());
    }
    device->set_ping_reply({0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02});
    EXPECT_TRUE(until([&] { return host->link.answered(); }));
}

TEST_F(Pa2Link, AnsweredSurvivesACloseAndReopenWithoutAnotherPing)
{
    open_answered();
    flush_link();
    const std::size_t pings = device->link().count(pa2::command::ping);
    host->usb.close();
    EXPECT_TRUE(host->link.answered());
    ASSERT_TRUE(host->usb.open(wanted()));
    flush_link(0x7D);
    flush_link(0x7D);
    EXPECT_TRUE(host->link.answered());
    EXPECT_EQ(device->link().count(pa2::command::ping), pings);
}

TEST_F(Pa2Link, StatusRepliesFillTheRecordAndSetThenClearTheOverrun)
{
    open_answered();
    device->set_status_reply(status_payload("PA2 2.1", 0x11, 0x22, 1));
    ASSERT_TRUE(host->getter.request(5000));
    pa2::status_t status = host->status.get();
    EXPECT_EQ(status.text, "PA2 2.1");
    EXPECT_EQ(status.byte_a, 0x11);
    EXPECT_EQ(status.byte_b, 0x22);
    EXPECT_TRUE(status.overrun);
    EXPECT_TRUE(host->link.overrun());
    EXPECT_EQ(printed.count("status_getter: overrun!\n"), 1u);

    // A reply the device sends on its own counts the same.
    device->set_status_reply(status_payload("PA2 2.1", 0x11, 0x23, 0));
    device->send_status();
    ASSERT_TRUE(until([&] { return !host->link.overrun(); }));
    EXPECT_EQ(host->status.get().byte_b, 0x23);
    EXPECT_FALSE(host->status.get().overrun);
    EXPECT_EQ(printed.count("status_getter: overrun!\n"), 1u);
}

TEST_F(Pa2Link, MalformedStatusRepliesCountAsNoReply)
{
    open_answered();
    ASSERT_TRUE(host->getter.request(5000));
    const pa2::status_t before = host->status.get();

    // Ten bytes: the receive thread reports the short reply.
    device->set_status_reply({2, 'P', 'A', '2', ' ', '1', '.', '0', 0, 0});
    EXPECT_FALSE(host->getter.request(300));
    ASSERT_TRUE(printed.wait_for_prefix("Error: standard exception - "));
    // A reply that is not a status reply: dropped with a diagnostic.
    auto wrong = status_payload("PA2 9.9", 7, 7, 1);
    wrong[0] = 3;
    device->set_status_reply(wrong);
    EXPECT_FALSE(host->getter.request(300));
    EXPECT_TRUE(printed.wait_for_prefix("status_getter: invalid status reply"));

    const pa2::status_t after = host->status.get();
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.byte_a, before.byte_a);
    EXPECT_FALSE(host->link.overrun());
    EXPECT_EQ(printed.count("status_getter: overrun!\n"), 0u);

    try {
        host->getter.request_or_throw(100);
        ADD_FAILURE() << "no exception";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    EXPECT_EQ(printed.count("NR8\n"), 1u);
}

TEST_F(Pa2Link, LoadSendsTheRecordAndAnUnansweredLoadFailsWithCode12)
{
    open_answered();
    pa2::config cfg;
    cfg.total_samples = 4321;
    cfg.post_trigger_samples = 4000;
    cfg.run = 1;
    host->loader.load(cfg);
    std::vector<std::uint8_t> form;
    cfg.serialize(form);
    ASSERT_EQ(device->loaded_configs().size(), 1u);
    EXPECT_EQ(device->loaded_configs().back(), form);

    // The device's own wait for the answer.
    hw::timing_profile timing = hw::timing();
    timing.pa2_load_answer_ms = 200;
    hw::set_timing(timing);
    device->ignore_next(pa2::command::config, 1);
    try {
        host->loader.load(cfg);
        ADD_FAILURE() << "no exception";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    // Not sent again; the next load is answered.
    EXPECT_EQ(device->link().count(pa2::command::config), 2u);
    host->loader.load(cfg);
    EXPECT_EQ(device->link().count(pa2::command::config), 3u);
}

// The record is the wire form itself: what the application never makes
// (here as a workspace file could hold it) does not reach the device.
TEST_F(Pa2Link, ARecordBeyondItsLimitsIsRefusedBeforeAnythingIsSent)
{
    open_answered();
    const std::function<void(pa2::config&)> changes[] = {
        [](pa2::config& c) { c.target_voltage = 9999; },
        [](pa2::config& c) { c.target_voltage = 1000; },
        [](pa2::config& c) { c.sampling_rate = 100000000; },
        [](pa2::config& c) { c.sampling_rate = 0; },
        [](pa2::config& c) { c.post_trigger_samples = c.total_samples + 1; },
        [](pa2::config& c) { c.total_samples = c.post_trigger_samples = 0; },
        [](pa2::config& c) { c.run = 2; },
    };
    for (const auto& change : changes) {
        pa2::config cfg;
        change(cfg);
        ASSERT_NE(pa2::limit_breach(cfg), nullptr);
        try {
            host->loader.load(cfg);
            ADD_FAILURE() << "loaded " << pa2::limit_breach(cfg);
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration) << pa2::limit_breach(cfg);
        }
    }
    EXPECT_EQ(device->link().count(pa2::command::config), 0u);
    host->loader.load(pa2::config{});
    EXPECT_EQ(device->link().count(pa2::command::config), 1u);
}

TEST_F(Pa2Link, ConcurrentLoadsTakeTurns)
{
    open_answered();
    constexpr int loads_per_thread = 20;
    std::atomic<int> failures{0};
    auto loader = [&](std::uint64_t total) {
        pa2::config cfg;
        cfg.total_samples = total;
        cfg.post_trigger_samples = total;
        for (int k = 0; k < loads_per_thread; ++k) {
            try {
                host->loader.load(cfg);
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread first(loader, 1111);
    std::thread second(loader, 2222);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    const auto configs = device->loaded_configs();
    ASSERT_EQ(configs.size(), 2u * loads_per_thread);
    for (const auto& payload : configs) {
        pa2::config read;
        std::size_t index = 0;
        read.deserialize(payload, index);
        EXPECT_TRUE(read.total_samples == 1111 || read.total_samples == 2222);
    }
}

// The closer holds the write lock: the transmit thread waits with one
// frame, the queue fills, and the next send gives up without queuing.
TEST_F(Pa2Link, AFullQueuePrintsNR1AndFailsWithCode12)
{
    open_answered();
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
    EXPECT_EQ(printed.count("NR1\n"), 1u);
    flush_link();
    EXPECT_EQ(device->link().count(0x44), 101u);
}

TEST_F(Pa2Link, LinkFailuresArePrintedAsThePa2PrintsThem)
{
    open_answered();
    flush_link();
    // A frame of a command without a handler.
    device->link().send(5, {1, 2});
    EXPECT_TRUE(printed.wait_for("Error: VELCOM error #1\n"));
    // A write that times out loses its frame.
    device->set_bulk_out_failure(libusb::error::timeout);
    host->link.send(0x45, {1});
    EXPECT_TRUE(printed.wait_for("LibUSB ERR - -7\n"));
    device->set_bulk_out_failure(0);
    flush_link();
    EXPECT_EQ(device->link().count(0x45), 0u);
    // A device gone from the bus: both threads report libusb's code.
    device->pull_out_of(env);
    host->link.send(0x46, {});
    EXPECT_TRUE(printed.wait_for("Error: libusb rx error #-4 - LIBUSB Error\n"));
    EXPECT_TRUE(printed.wait_for("Libusb TX exception: -4\n"));
}

// A link ends at once whatever its threads wait for: here both pause for
// an hour after the device left the bus.
TEST_F(Pa2Link, EndsAtOnceWhileItsThreadsPause)
{
    open_answered();
    const test_support::timing_override idle_an_hour(
        [](hw::timing_profile& timing) { timing.pa2_link_idle_ms = 60 * 60 * 1000; });
    device->pull_out_of(env);
    host->link.send(0x46, {});
    ASSERT_TRUE(printed.wait_for("Error: libusb rx error #-4 - LIBUSB Error\n"));
    ASSERT_TRUE(printed.wait_for("Libusb TX exception: -4\n"));
    host.reset();
}

// Without a recorder the texts go to standard output as they stand.
TEST(Pa2Console, TextsGoToStandardOutputAsTheyStand)
{
    testing::internal::CaptureStdout();
    pa2::standard_output()("NR1\n");
    pa2::standard_output()(pa2::formatted("LibUSB ERR - %d\n", -7));
    pa2::standard_output()(pa2::formatted("Error: VELCOM error #%d\n", 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NR1\nLibUSB ERR - -7\nError: VELCOM error #1\n");
}

} // namespace
