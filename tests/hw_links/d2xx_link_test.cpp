/*
 * Drives the D2XX listing, device and pin classes against a simulated driver that logs its calls
 * and can fail or interrupt a chosen one. Opening a link obtains a handle and nothing more; the
 * first transfer configures the device, and a pin operation or a new opening makes that
 * configuration due again. Errors come out as d2xx::exception carrying the driver's status, except
 * in the listing, which returns no devices. Operations share one process-wide lock, so the tests
 * also check that it is waited for and released. Open handles are counted because the driver
 * refuses a device whose old handle was never closed.
 */
#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/drivers/ftdi/d2xx_listing.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/simulated/sim_environment.h"
#include "vel_cpp/utils/vel_elapsed_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using bytes = std::vector<std::uint8_t>;

class D2xxLink : public ::testing::Test
{
protected:
    // Returns the simulated device so that a test can queue replies for it and inspect what it
    // received after it was plugged in.
    std::shared_ptr<sim::d2xx_device> plug(const std::string& serial,
                                           const std::string& description = "Halvin KT1")
    {
        auto device = std::make_shared<sim::d2xx_device>(serial, description);
        env.d2xx().plug(device);
        return device;
    }

    // As a fixture member it outlives the links declared in a test body, so their destructors
    // still find the simulated driver.
    sim::environment env;
};

// A serial without the "64" beginning can still be kept: "390-0042" described as "MIRROW" gets
// "64028" in front and becomes "64028390-0042". The description alone is not enough, as "12345678"
// with "MIRROW RMx" is dropped, and "6404610X" is not prefixed a second time. The one-character
// serial "6" checks a text shorter than the prefix.
TEST_F(D2xxLink, ListingKeepsTheMakersDevicesAndPrefixesMirrowSerials)
{
    struct row
    {
        const char* serial;
        const char* description;
        const char* listed_as; // nullptr: dropped
    };
    const row rows[] = {
        {"6403121A1", "Halvin KT1", "6403121A1"},
        {"FT12AB34", "USB Serial", nullptr},
        {"390-0042", "MIRROW", "64028390-0042"},
        {"390-0043", "MIRROW V2", "64028390-0043"},
        {"6404610X", "MIRROW RMx", "6404610X"},
        {"12345678", "MIRROW RMx", nullptr},
        {"6", "short", nullptr},
    };
    for (const row& r : rows) {
        plug(r.serial, r.description);
    }
    const auto listed = d2xx::list_devices("64", true);
    std::vector<std::string> serials;
    for (const auto& entry : listed) {
        serials.push_back(entry.serial);
    }
    // Built from the same table in plugging order, so the comparison also checks that the listing
    // keeps that order.
    std::vector<std::string> expected;
    for (const row& r : rows) {
        if (r.listed_as) {
            expected.push_back(r.listed_as);
        }
    }
    EXPECT_EQ(serials, expected);
    ASSERT_FALSE(listed.empty());
    // Index 1 is the first Mirrow, because the row before it in the table was dropped. Its serial
    // changes, but its description does not.
    EXPECT_EQ(listed[1].description, "MIRROW");
}

TEST_F(D2xxLink, DevicePluggedInDuringAListingWaitsForTheNextOne)
{
    plug("6403121A1");
    // The count is taken, then a device arrives before the texts are read.
    env.faults().on_call("FT_ListDevices", 2, [&] { plug("6403122B2", "Halvin KT2"); });
    const auto first = d2xx::list_devices("64", false);
    // The count taken by the first call was 1, so the newcomer is left out, and the entry already
    // counted must still be the right one.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].serial, "6403121A1");
    EXPECT_EQ(d2xx::list_devices("64", false).size(), 2u);
}

TEST_F(D2xxLink, DevicePulledOutDuringAListingIsDropped)
{
    plug("6403121A1");
    plug("6403122B2", "Halvin KT2");
    // The second FT_ListDevices call finds one device although the first one counted two. The
    // missing one must leave no blank entry behind.
    env.faults().on_call("FT_ListDevices", 2, [&] { env.d2xx().unplug("6403121A1"); });
    const auto listed = d2xx::list_devices("64", false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].serial, "6403122B2");
}

TEST_F(D2xxLink, ListingFailureGivesNoDevices)
{
    plug("6403121A1");
    env.faults().fail_call("FT_ListDevices", 1, d2xx::status::io_error);
    // A driver error and an empty bus look the same to the caller: no exception is raised.
    EXPECT_TRUE(d2xx::list_devices("64", true).empty());
}

TEST_F(D2xxLink, OpenConfiguresOncePerOpeningInOrder)
{
    auto sim_device = plug("6403121A1");
    // Eight bytes let both reads of four complete in full, so the log shows plain reads without a
    // time-out.
    sim_device->queue_reply({1, 2, 3, 4, 5, 6, 7, 8});
    d2xx::device link;
    link.open("6403121A1");
    // Opening makes just the FT_OpenEx call; the four setup calls wait for the first transfer.
    EXPECT_FALSE(link.configured());
    EXPECT_EQ(link.read(4), (bytes{1, 2, 3, 4}));
    EXPECT_EQ(link.read(4), (bytes{5, 6, 7, 8}));
    // The setup calls stand between the opening and the first read, and the second read goes
    // straight to FT_Read. A change in their order or number fails here.
    EXPECT_EQ(env.log().texts(), (std::vector<std::string>{
                                     "FT_OpenEx(6403121A1, 1)",
                                     "FT_SetBitMode(h1, 0xff, 0x40)",
                                     "FT_SetLatencyTimer(h1, 2)",
                                     "FT_SetUSBParameters(h1, 65536, 65536)",
                                     "FT_SetTimeouts(h1, 500, 500)",
                                     "FT_Read(h1, 4)",
                                     "FT_Read(h1, 4)",
                                 }));
    const auto settings = sim_device->settings();
    EXPECT_EQ(settings.latency_ms, 2);
    EXPECT_EQ(settings.read_timeout_ms, 500u);
    EXPECT_EQ(settings.write_timeout_ms, 500u);
}

TEST_F(D2xxLink, OpeningAnAbsentDeviceRaisesAndStaysClosed)
{
    d2xx::device link;
    try {
        link.open("6403121ZZ");
        FAIL() << "no exception";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::device_not_found);
    }
    EXPECT_EQ(link.handle(), nullptr);
}

// Opening an open device again must not drop its handle: the library keeps
// a device open until its handle is closed, and refuses to open it again.
TEST_F(D2xxLink, OpeningAgainClosesTheHandleHeldBefore)
{
    plug("6403121A1");
    plug("6403122B2", "Halvin KT2");
    d2xx::device link;
    link.open("6403121A1");
    // Configures the link, so that configured() being false after the next opening proves the
    // state was reset and was not simply never set.
    link.read(1);

    link.open("6403121A1");
    EXPECT_FALSE(link.configured());
    EXPECT_EQ(env.d2xx().open_handle_count(), 1u);
    link.open("6403122B2");
    EXPECT_EQ(env.d2xx().open_handle_count(), 1u);
    // h1 went with the first reopening and h2 with the move to the other device, while the third
    // handle is still open.
    EXPECT_EQ(env.log().texts("FT_Close"), (std::vector<std::string>{"FT_Close(h1)", "FT_Close(h2)"}));

    // The first device is free for anyone again.
    d2xx::device other;
    EXPECT_NO_THROW(other.open("6403121A1"));
    link.close();
    other.close();
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
}

TEST_F(D2xxLink, ReopenAfterTheDeviceWasLostReleasesTheLostHandle)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    env.d2xx().unplug("6403121A1");
    // A new simulated device under the same serial. The link still holds the handle of the lost
    // one, which has to be closed without raising before the new opening.
    plug("6403121A1");
    EXPECT_NO_THROW(link.open("6403121A1"));
    EXPECT_EQ(env.d2xx().open_handle_count(), 1u);
}

TEST_F(D2xxLink, ReopenWhoseCloseFailsRaisesAndOpensNothing)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    env.faults().fail_call("FT_Close", 1, d2xx::status::io_error);
    try {
        link.open("6403121A1");
        FAIL() << "no exception";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
    // The handle is forgotten even though closing it failed, so the link never offers a handle of
    // uncertain state.
    EXPECT_EQ(link.handle(), nullptr);
    // The one call is the first opening; the failed close ended the second attempt before it
    // reached the driver.
    EXPECT_EQ(env.log().count("FT_OpenEx"), 1u);
}

TEST_F(D2xxLink, PinOperationForcesReconfiguration)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    link.read(1);
    // Pins use bit mode 0x20 in place of the 0x40 that transfers need, so the next read has to
    // configure again. In the mask 0x11, 0x10 makes pin 0 an output and 0x01 sets it high.
    link.pins().set_pin(0, true);
    EXPECT_FALSE(link.configured());
    link.read(1);
    EXPECT_EQ(env.log().texts("FT_SetBitMode"), (std::vector<std::string>{
                                                    "FT_SetBitMode(h1, 0xff, 0x40)",
                                                    "FT_SetBitMode(h1, 0x11, 0x20)",
                                                    "FT_SetBitMode(h1, 0xff, 0x40)",
                                                }));
    // The time-outs are set a second time too, which shows that the whole setup is repeated and
    // not just the bit mode.
    EXPECT_EQ(env.log().count("FT_SetTimeouts"), 2u);
}

TEST_F(D2xxLink, FailedBitModeLeavesTheDeviceUnconfiguredForTheNextTry)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    env.faults().fail_call("FT_SetBitMode", 1, d2xx::status::io_error);
    try {
        link.read(1);
        FAIL() << "no exception";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
    EXPECT_FALSE(link.configured());
    // Setup stops at the first call that fails, so the latency timer was not reached.
    EXPECT_EQ(env.log().count("FT_SetLatencyTimer"), 0u);
    link.read(1);
    EXPECT_TRUE(link.configured());
    EXPECT_EQ(env.log().count("FT_SetLatencyTimer"), 1u);
    // The FTDI lock was released on the way out.
    EXPECT_TRUE(d2xx::ftdi_lock().try_lock());
    // The try_lock above took the mutex for this thread; leaving it locked would block every later
    // operation that waits for it.
    d2xx::ftdi_lock().unlock();
}

TEST_F(D2xxLink, ReadOfNothingMakesNoReadCallButCountsAsCommunication)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    // Ages the communication stamp to at least 30 ms, so that a renewed stamp can be told from the
    // old one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_GE(d2xx::stamp_age_ms(), 30);
    // An old stamp would be older than this timer, started before the read.
    const vel::elapsed_timer since_the_read;
    EXPECT_TRUE(link.read(0).empty());
    // If read(0) left the stamp alone, its age would be 30 ms or more, against a timer started a
    // moment ago.
    EXPECT_LE(d2xx::stamp_age_ms(), since_the_read.elapsed_ms());
    // A read of zero bytes still runs the setup; just the FT_Read call is skipped.
    EXPECT_TRUE(link.configured());
    EXPECT_EQ(env.log().count("FT_Read"), 0u);
}

TEST_F(D2xxLink, ReadAtTheTimeoutReturnsWhatArrived)
{
    auto sim_device = plug("6403121A1");
    sim_device->queue_reply({9, 8, 7});
    d2xx::device link;
    link.open("6403121A1");
    // Three bytes for a request of 64 is a normal result, not an error, so callers must check the
    // size they get back.
    EXPECT_EQ(link.read(64), (bytes{9, 8, 7}));
    EXPECT_TRUE(link.read(64).empty());
}

TEST_F(D2xxLink, WritesReachTheDevice)
{
    auto sim_device = plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    EXPECT_EQ(link.write({0x55, 0xAA}), 2u);
    EXPECT_EQ(link.write_byte(0x21), 1u);
    EXPECT_EQ(sim_device->written(), (bytes{0x55, 0xAA, 0x21}));
    sim_device->queue_reply({1, 2, 3});
    EXPECT_EQ(link.queue_status(), 3u);
    // The number counts calls from the moment the fault is set: two writes have already been made,
    // and 1 means the next one.
    env.faults().fail_call("FT_Write", 1, d2xx::status::io_error);
    EXPECT_THROW(link.write_byte(1), d2xx::exception);
    // A failed write leaves the link open; closing it or trying again is up to the caller.
    EXPECT_NE(link.handle(), nullptr);
}

TEST_F(D2xxLink, PurgeEmptiesTheReceiveQueue)
{
    auto sim_device = plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    sim_device->queue_reply({1, 2, 3});
    link.purge(d2xx::purge_rx);
    // The three queued bytes were never read, so a count of 0 can come from the purge alone.
    EXPECT_EQ(link.queue_status(), 0u);
    EXPECT_EQ(env.log().count_text("FT_Purge(h1, 1)"), 1u);
    env.faults().fail_call("FT_Purge", 1, d2xx::status::io_error);
    try {
        link.purge(d2xx::purge_rx);
        ADD_FAILURE() << "no error";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
}

TEST_F(D2xxLink, WrappedOperationsWaitForTheProcessWideLock)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    // Held before the two tasks start, so neither can get through early. The checks up to the
    // unlock must not leave the test: the futures are destroyed before this lock, and the
    // destructor of a std::async future waits for its task, which would then never finish.
    std::unique_lock<std::mutex> held(d2xx::ftdi_lock());
    auto probe = std::async(std::launch::async, [&] { return link.is_connected(); });
    auto listing = std::async(std::launch::async, [] { return d2xx::list_devices("64", true); });
    EXPECT_EQ(probe.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    // A short wait is enough, since the listing has had the 30 ms above to start as well.
    EXPECT_EQ(listing.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    // Has to come before get(), which would otherwise wait for tasks that are waiting for this
    // lock.
    held.unlock();
    EXPECT_TRUE(probe.get());
    EXPECT_EQ(listing.get().size(), 1u);
}

TEST_F(D2xxLink, LostDeviceIsReleasedByTheProbeAndCloseThenDoesNothing)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    env.d2xx().unplug("6403121A1");
    // The probe does more than report: on finding the device gone it closes the handle, which the
    // checks below confirm.
    EXPECT_FALSE(link.is_connected());
    EXPECT_EQ(link.handle(), nullptr);
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
    const std::size_t closes = env.log().count("FT_Close");
    EXPECT_EQ(closes, 1u);
    link.close();
    // With the handle already gone, close() must not reach the driver a second time.
    EXPECT_EQ(env.log().count("FT_Close"), closes);
}

TEST_F(D2xxLink, CloseOfALostDeviceStillReleasesItsHandle)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    env.d2xx().unplug("6403121A1");
    // Nothing probed the link before this, so close() itself meets the lost device. It must treat
    // that as a normal end and still give the handle back.
    EXPECT_NO_THROW(link.close());
    EXPECT_EQ(link.handle(), nullptr);
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
}

TEST_F(D2xxLink, CloseFailureRaisesButTheDeviceCountsAsClosed)
{
    plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    // Unlike a lost device, an I/O error on closing is reported, yet the link ends up closed and
    // unconfigured all the same.
    env.faults().fail_call("FT_Close", 1, d2xx::status::io_error);
    try {
        link.close();
        FAIL() << "no exception";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
    EXPECT_EQ(link.handle(), nullptr);
    EXPECT_FALSE(link.configured());
}

TEST_F(D2xxLink, DestructorClosesWithoutThrowing)
{
    plug("6403121A1");
    {
        d2xx::device link;
        link.open("6403121A1");
        // Set inside the scope, so the failing close is the one made by the destructor. An
        // exception leaving a destructor would end the whole test program.
        env.faults().fail_call("FT_Close", 1, d2xx::status::io_error);
    }
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
    {
        d2xx::device never_opened;
    }
    // Unchanged at 1: destroying a link that was never opened makes no driver call.
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
}

// The upper four bits of the mask make pins outputs and the lower four give their levels. Pin 0
// low adds 0x10; pin 1 high adds 0x20 and 0x02, together 0x32.
TEST_F(D2xxLink, CbusPinsAreOpenDrainLines)
{
    auto sim_device = plug("6403121A1");
    d2xx::device link;
    link.open("6403121A1");
    d2xx_gpio& pins = link.pins();
    EXPECT_EQ(pins.read_pins(), 0x0F); // all released, pulled up
    pins.set_pin(0, false);            // driven low
    pins.set_pin(1, true);
    EXPECT_EQ(pins.mask(), 0x32);
    sim_device->pull_cbus_low(2, true);
    // Pin 0 is driven low by the link and pin 2 is pulled low from outside, which leaves pins 1
    // and 3 high: 0x02 + 0x08.
    EXPECT_EQ(pins.read_pins(), 0x0A);
    // Releasing a pin: clear its direction bit and apply.
    pins.set_mask(static_cast<std::uint8_t>(pins.mask() & ~0x10));
    pins.apply();
    // 0x32 without 0x10 is 0x22. Pin 0 is no longer driven and floats high, adding 0x01 to 0x0A,
    // while pin 2 is still held low.
    EXPECT_EQ(pins.read_pins(), 0x0B);
    EXPECT_EQ(sim_device->cbus_mask(), 0x22);
    env.faults().fail_call("FT_GetBitMode", 1, d2xx::status::io_error);
    EXPECT_THROW(pins.read_pins(), d2xx::exception);
}

// EXPECT_DEATH runs the statement in a child process and matches the failed condition as a regular
// expression, hence the escaped brackets. The link is never opened, so the size check must come
// before any use of the handle.
TEST(D2xxLinkDeath, WritingNothingIsAProgrammingError)
{
    sim::environment env;
    d2xx::device link;
    EXPECT_DEATH(link.write({}), "v.size\\(\\)");
}

} // namespace
