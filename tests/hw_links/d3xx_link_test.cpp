/*
 * Drives the D3XX device, listing, GPIO and double-buffer classes against a simulated driver that
 * comes as two library variants, WU and plain. Both are loaded on first use; WU is tried first,
 * and the variant that yields a device is kept for later operations. Device calls return a status,
 * while a library that cannot be loaded raises std::runtime_error. The link remembers the pipe
 * time-out and the GPIO masks, so many checks make sure that these follow what the driver accepted
 * and not what was asked for. The call log proves the order of calls and that no handle is left
 * open.
 */
#include "hw/d3xx/d3xx_buffered_device.h"
#include "hw/d3xx/d3xx_device.h"
#include "hw/d3xx/d3xx_gpio.h"
#include "hw/d3xx/d3xx_library.h"
#include "hw/d3xx/d3xx_listing.h"
#include "hw/d3xx/d3xx_status.h"
#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_error.h"
#include "hw/simulated/sim_environment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using bytes = std::vector<std::uint8_t>;
using visibility = sim::d3xx_device::visibility;

class D3xxLink : public ::testing::Test
{
protected:
    // The visibility says which library variant can see the device, which is what drives the
    // choice of variant in the tests below.
    std::shared_ptr<sim::d3xx_device> plug(const std::string& serial, visibility seen_by = visibility::both)
    {
        auto device = std::make_shared<sim::d3xx_device>(serial, "RM5-CORE", seen_by);
        env.d3xx().plug(device);
        return device;
    }

    // An open device; the log starts after the open.
    std::shared_ptr<sim::d3xx_device> open(d3xx::device& link)
    {
        auto device = plug("6404620A0001");
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
        env.log().clear();
        return device;
    }

    sim::environment env;
};

TEST_F(D3xxLink, EveryOperationNeedsBothLibraryFiles)
{
    plug("6404620A0001");
    env.d3xx().set_loadable(d3xx::variant::wu, false);
    d3xx::device link;
    try {
        link.open("640462", "RM5-CORE", 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not load the dynamic library");
    }
    EXPECT_THROW(d3xx::list_devices("640462", true), std::runtime_error);
    // A failed load settles nothing, so a later attempt starts the choice afresh.
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::none);

    env.d3xx().set_loadable(d3xx::variant::wu, true);
    // WU loads again at this point, so the failure comes from the plain library. One missing
    // function is enough to refuse it, and the message names that function.
    env.d3xx().set_missing_function(d3xx::variant::plain, "FT_ReadGPIO");
    try {
        d3xx::list_devices("640462", true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not locate the function FT_ReadGPIO");
    }
}

// A package with the plain library only, as the maker's Linux one: the WU
// variant is neither loaded nor tried, and every operation works.
TEST_F(D3xxLink, APackageWithoutTheWuVariantWorksWithThePlainLibraryAlone)
{
    plug("6404620A0001");
    // A variant that is not offered is skipped, whereas one that is offered but cannot be loaded
    // makes every operation fail, as in the test above.
    env.d3xx().set_offered(d3xx::variant::wu, false);
    env.d3xx().set_loadable(d3xx::variant::wu, false);
    const std::vector<hw::device_entry> listed = d3xx::list_devices("640462", true);
    ASSERT_EQ(listed.size(), 1u);
    d3xx::device link;
    EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::plain);
    std::uint32_t written = 0;
    EXPECT_EQ(link.write_pipe(bytes{1, 2, 3}, written), d3xx::status::ok);
    EXPECT_EQ(link.close(), d3xx::status::ok);
    EXPECT_EQ(env.d3xx().load_count(), 1u);
    // Looks through the whole log, since a single call made through the WU variant would mean it
    // was tried after all.
    for (const sim::call& c : env.log().calls())
        EXPECT_NE(c.source, "d3xx-wu") << c.function;
}

TEST_F(D3xxLink, LoadingIsRetriedAndHappensOncePerVariant)
{
    plug("6404620A0001");
    env.d3xx().set_loadable(d3xx::variant::plain, false);
    // WU loads before the plain library fails. That part is kept, and the failure itself is not
    // remembered.
    EXPECT_THROW(d3xx::list_devices("640462", false), std::runtime_error);
    env.d3xx().set_loadable(d3xx::variant::plain, true);
    std::vector<std::thread> threads;
    // Eight threads race for the load that is still due; without a common guard several of them
    // could load the plain library.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] { d3xx::list_devices("640462", false); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // WU loaded at the first try, plain at the second; nothing loaded twice.
    EXPECT_EQ(env.d3xx().load_count(), 2u);
}

TEST_F(D3xxLink, DeviceSeenOnlyByThePlainVariantFixesThatVariant)
{
    plug("6404620A0001", visibility::plain_only);
    d3xx::device link;
    EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    EXPECT_NE(link.handle(), nullptr);
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::plain);

    std::vector<std::string> list_calls;
    for (const sim::call& c : env.log().calls()) {
        // Filters the log to the calls that show the search. The source is put in front because
        // both variants export the same function names.
        if (c.function == "FT_CreateDeviceInfoList" || c.function == "FT_Create") {
            list_calls.push_back(c.source + " " + c.text());
        }
    }
    // WU lists first and finds nothing, plain lists next and finds the device, and just the plain
    // library is asked to open it.
    EXPECT_EQ(list_calls, (std::vector<std::string>{"d3xx-wu FT_CreateDeviceInfoList()",
                                                    "d3xx-plain FT_CreateDeviceInfoList()",
                                                    "d3xx-plain FT_Create(0, 0x10)"}));
    // Fixed for good: a device only the WU variant sees is not found.
    plug("6404621B0002", visibility::wu_only);
    EXPECT_TRUE(d3xx::list_devices("6404621", true).empty());
    d3xx::device other;
    EXPECT_EQ(other.open("6404621", "RM5-CORE", 0), d3xx::status::device_not_found);
}

TEST_F(D3xxLink, OpenMatchesSerialPrefixAndWholeDescription)
{
    plug("6404620A0001");
    d3xx::device link;
    // "RM5" is the beginning of "RM5-CORE" but not the whole of it, so it does not match. The
    // serial, in contrast, is given as a prefix.
    EXPECT_EQ(link.open("640462", "RM5", 0), d3xx::status::device_not_found);
    EXPECT_EQ(link.open("640463", "RM5-CORE", 0), d3xx::status::device_not_found);
    EXPECT_EQ(link.handle(), nullptr);
    // A search that finds nothing must not fix a variant, or the device could stay out of reach of
    // the other one.
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::none);
    EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    EXPECT_EQ(env.log().count("FT_SetSuspendTimeout"), 0u);
}

TEST_F(D3xxLink, FailedOpenAttemptLeavesNoHandleBehind)
{
    plug("6404620A0001");
    // The first FT_GetDriverVersion call comes after WU has already opened the device, so the
    // attempt fails while holding a handle.
    env.faults().fail_call("FT_GetDriverVersion", 1, d3xx::status::io_error);
    d3xx::device link;
    // WU opens the device but cannot use it; plain opens it again.
    EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    // A count of 1 shows that the WU handle was closed before plain opened the device.
    EXPECT_EQ(env.d3xx().open_handle_count(), 1u);
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::plain);
}

// Opening an open device again must not drop its handle: the library would
// keep the device and refuse every later open of it.
TEST_F(D3xxLink, OpeningAgainClosesTheHandleHeldBefore)
{
    auto device = plug("6404620A0001");
    plug("6404620A0002");
    d3xx::device link;
    ASSERT_EQ(link.open("6404620A0001", "RM5-CORE", 0), d3xx::status::ok);
    bytes buffer;
    device->queue_pipe_data({1});
    // Makes the link remember 100 as the time-out of h1, which is what the check on the second
    // handle depends on.
    ASSERT_EQ(link.read_pipe(buffer, 1, 100), d3xx::status::ok);

    ASSERT_EQ(link.open("6404620A0001", "RM5-CORE", 0), d3xx::status::ok);
    EXPECT_EQ(env.d3xx().open_handle_count(), 1u);
    // The new handle has the library's own pipe time-out until it is set.
    device->queue_pipe_data({2});
    ASSERT_EQ(link.read_pipe(buffer, 1, 100), d3xx::status::ok);
    // Both reads ask for 100. Had the remembered value survived the reopening, the second call
    // would have been skipped and h2 would have kept the library's own time-out.
    EXPECT_EQ(env.log().texts("FT_SetPipeTimeout"), (std::vector<std::string>{
                                                        "FT_SetPipeTimeout(h1, 0x82, 100)",
                                                        "FT_SetPipeTimeout(h2, 0x82, 100)",
                                                    }));

    ASSERT_EQ(link.open("6404620A0002", "RM5-CORE", 0), d3xx::status::ok);
    EXPECT_EQ(env.d3xx().open_handle_count(), 1u);
    d3xx::device other;
    EXPECT_EQ(other.open("6404620A0001", "RM5-CORE", 0), d3xx::status::ok);
    // One handle for each link: the first moved on to A0002, which left A0001 free for the other.
    EXPECT_EQ(env.d3xx().open_handle_count(), 2u);
}

TEST_F(D3xxLink, ReopenWhoseCloseFailsReturnsThatStatus)
{
    plug("6404620A0001");
    d3xx::device link;
    ASSERT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    env.faults().fail_call("FT_Close", 1, d3xx::status::io_error);
    // The status of the failed close becomes the result of open(); no exception is raised, unlike
    // in the D2XX link.
    EXPECT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::io_error);
    EXPECT_EQ(link.handle(), nullptr);
    // Just the first opening reached FT_Create, so no second handle was made after the failed
    // close.
    EXPECT_EQ(env.log().count("FT_Create"), 1u);
}

TEST_F(D3xxLink, ListingFallsBackToThePlainVariant)
{
    plug("6404620A0001", visibility::plain_only);
    plug("6403121A0001", visibility::plain_only);
    const auto listed = d3xx::list_devices("640462", true);
    // Both devices are visible to the plain variant, but the second serial starts with 640312 and
    // fails the prefix.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].serial, "6404620A0001");
    EXPECT_EQ(listed[0].description, "RM5-CORE");
    // Listing settles the variant just as opening does, so later openings go straight to the plain
    // library.
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::plain);
}

TEST_F(D3xxLink, WritePipeSendsThenFlushesAndAbortsOnFailure)
{
    d3xx::device link;
    auto device = open(link);
    std::uint32_t written = 0;
    EXPECT_EQ(link.write_pipe({0x02, 0x00, 0x00, 0x0A}, written), d3xx::status::ok);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(device->written(), (bytes{0x02, 0x00, 0x00, 0x0A}));
    env.faults().fail_call("FT_WritePipe", 1, d3xx::status::io_error);
    EXPECT_EQ(link.write_pipe({1}, written), d3xx::status::io_error);
    // Set back to 0 on failure; the 4 from the previous write must not remain in the caller's
    // variable.
    EXPECT_EQ(written, 0u);
    // A successful write is followed by a flush, a failed one by an abort of the same pipe and no
    // flush.
    EXPECT_EQ(env.log().texts("FT_"), (std::vector<std::string>{
                                          "FT_WritePipe(h1, 0x2, 4)",
                                          "FT_FlushPipe(h1, 0x2)",
                                          "FT_WritePipe(h1, 0x2, 1)",
                                          "FT_AbortPipe(h1, 0x2)",
                                      }));
}

TEST_F(D3xxLink, TimedReadReturnsThePartialDataAndAbortsThePipe)
{
    d3xx::device link;
    auto device = open(link);
    device->queue_pipe_data({1, 2, 3, 4, 5, 6});
    bytes buffer;
    EXPECT_EQ(link.read_pipe(buffer, 4, 100), d3xx::status::ok);
    EXPECT_EQ(buffer, (bytes{1, 2, 3, 4}));
    // Six bytes were queued and four are taken, so this read gets two and times out. The buffer
    // shrinks to those two, with none of the earlier bytes left behind them.
    EXPECT_EQ(link.read_pipe(buffer, 4, 100), d3xx::status::timeout);
    EXPECT_EQ(buffer, (bytes{5, 6}));
    // The time-out is sent once because the second read asks for the same value. The abort follows
    // the timed-out read alone.
    EXPECT_EQ(env.log().texts("FT_"), (std::vector<std::string>{
                                          "FT_SetPipeTimeout(h1, 0x82, 100)",
                                          "FT_ReadPipe(h1, 0x82, 4)",
                                          "FT_ReadPipe(h1, 0x82, 4)",
                                          "FT_AbortPipe(h1, 0x82)",
                                      }));
    EXPECT_EQ(link.pipe_timeout(), 100);
}

TEST_F(D3xxLink, FailedPipeTimeoutIsNotTakenAsSet)
{
    d3xx::device link;
    auto device = open(link);
    env.faults().fail_call("FT_SetPipeTimeout", 1, d3xx::status::io_error);
    bytes buffer;
    EXPECT_EQ(link.read_pipe(buffer, 1, 250), d3xx::status::io_error);
    // Still 0 after the refusal. Had 250 been remembered, the retry would skip the call and read
    // with the wrong time-out.
    EXPECT_EQ(link.pipe_timeout(), 0);
    device->queue_pipe_data({7});
    EXPECT_EQ(link.read_pipe(buffer, 1, 250), d3xx::status::ok);
    EXPECT_EQ(env.log().count("FT_SetPipeTimeout"), 2u);
    EXPECT_EQ(link.pipe_timeout(), 250);
}

TEST_F(D3xxLink, GpioPinsFollowWhatTheChipAccepted)
{
    d3xx::device link;
    auto device = open(link);
    d3xx_gpio pin0(link, 0);
    d3xx_gpio pin1(link, 1);
    // Pin n has bit 1 << n in the masks, so pin 1 is 0x2. The log below shows the level written
    // before the pin is enabled, so the output starts at the requested level.
    EXPECT_EQ(pin1.set_output(true), d3xx::status::ok);
    EXPECT_EQ(link.gpio_enable_mask(), 0x2u);
    EXPECT_EQ(link.gpio_direction_mask(), 0x2u);
    EXPECT_EQ(pin0.set_input(1), d3xx::status::ok);
    // Enabling pin 0 adds 0x1 and keeps the bit of pin 1: both pins share the masks held by the
    // link. The direction stays 0x2 because pin 0 is an input.
    EXPECT_EQ(link.gpio_enable_mask(), 0x3u);
    EXPECT_EQ(link.gpio_direction_mask(), 0x2u);
    EXPECT_EQ(device->gpio_pull(), 0x1u);
    device->drive_gpio_input(0, true);
    EXPECT_TRUE(pin0.read());
    EXPECT_TRUE(pin1.read());
    EXPECT_EQ(pin1.write(false), d3xx::status::ok);
    EXPECT_FALSE(pin1.read());
    // For the calls with two values the first selects pins and the second gives their setting, so
    // (0x2, 0x0) lowers pin 1 and leaves pin 0 alone.
    EXPECT_EQ(env.log().texts("FT_"), (std::vector<std::string>{
                                          "FT_WriteGPIO(h1, 0x2, 0x2)",
                                          "FT_EnableGPIO(h1, 0x2, 0x2)",
                                          "FT_SetGPIOPull(h1, 0x1, 0x1)",
                                          "FT_EnableGPIO(h1, 0x3, 0x2)",
                                          "FT_ReadGPIO(h1)",
                                          "FT_ReadGPIO(h1)",
                                          "FT_WriteGPIO(h1, 0x2, 0x0)",
                                          "FT_ReadGPIO(h1)",
                                      }));

    // A refused change leaves the masks as the chip has them.
    env.faults().fail_call("FT_EnableGPIO", 1, d3xx::status::io_error);
    EXPECT_EQ(pin1.set_input(2), d3xx::status::io_error);
    EXPECT_EQ(link.gpio_direction_mask(), 0x2u);
    env.faults().fail_call("FT_WriteGPIO", 1, d3xx::status::io_error);
    // The level is written first, and when that is refused the direction must not change either.
    EXPECT_EQ(pin0.set_output(true), d3xx::status::io_error);
    EXPECT_EQ(link.gpio_direction_mask(), 0x2u);
    EXPECT_EQ(device->gpio_direction_mask(), 0x2u);
    env.faults().fail_call("FT_ReadGPIO", 1, d3xx::status::io_error);
    // A failed read returns false, the same as a low pin. The next read gives true, as the input
    // was high all along.
    EXPECT_FALSE(pin0.read());
    EXPECT_TRUE(pin0.read());
}

TEST_F(D3xxLink, BufferedDeviceReadsIntoTheFrontBuffer)
{
    d3xx::buffered_device link(1024);
    auto device = plug("6404620A0001");
    ASSERT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
    // At least the requested size, since a vector may reserve more than it is asked for.
    EXPECT_GE(link.buffer_capacity(), 1024u);
    device->queue_pipe_data({1, 2, 3, 4});
    EXPECT_EQ(link.read(2, 10), d3xx::status::ok);
    // The address is kept to show that swapping exchanges the roles of the two buffers, so the
    // data stays where it was read.
    std::vector<std::uint8_t>* first = &link.front_buffer();
    link.swap_buffers();
    EXPECT_EQ(&link.back_buffer(), first);
    EXPECT_EQ(link.read(2, 10), d3xx::status::ok);
    // The second read filled the other buffer, so the data handed to the back is undisturbed until
    // the next swap.
    EXPECT_EQ(link.back_buffer(), (bytes{1, 2}));
    EXPECT_EQ(link.front_buffer(), (bytes{3, 4}));
}

TEST_F(D3xxLink, DestructorClosesAnOpenDeviceWithoutThrowing)
{
    plug("6404620A0001");
    {
        d3xx::device link;
        ASSERT_EQ(link.open("640462", "RM5-CORE", 0), d3xx::status::ok);
        // Makes the close in the destructor fail; the error has to be swallowed there, as nothing
        // could catch it.
        env.faults().fail_call("FT_Close", 1, d3xx::status::io_error);
    }
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
    {
        d3xx::device never_opened;
    }
    EXPECT_EQ(env.log().count("FT_Close"), 1u);
}

// The named statuses end at 19, so 18, 19 and 20 check both sides of that limit, and the largest
// value checks that no table is read out of range.
TEST(D2xxStatus, TextsFollowTheLibraryStatusesAndNameTheRestUnknown)
{
    const std::pair<d2xx::status_t, const char*> cases[] = {
        {0, "FT_OK"},
        {4, "FT_IO_ERROR"},
        {17, "FT_NOT_SUPPORTED"},
        {18, "FT_OTHER_ERROR"},
        {19, "FT_DEVICE_LIST_NOT_READY"},
        {20, "UNKONW"},
        {25, "UNKONW"},
        {0xFFFFFFFFu, "UNKONW"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_STREQ(d2xx::status_text(status), text) << status;
    }
}

TEST(D3xxStatus, TextsAndException)
{
    EXPECT_STREQ(d3xx::status_text(0), "D3XX_OK");
    // The names have a gap: 1 gives the fallback text although 0, 19 and 32 are named.
    EXPECT_STREQ(d3xx::status_text(1), "UNKONW");
    EXPECT_STREQ(d3xx::status_text(19), "D3XX_TIMEOUT");
    EXPECT_STREQ(d3xx::status_text(32), "D3XX_OTHER_ERROR");
    EXPECT_STREQ(d3xx::status_text(33), "UNKONW");
    try {
        d3xx::throw_error(19);
    } catch (const d3xx::exception& e) {
        EXPECT_EQ(e.status(), 19);
    }
}

// Valid indexes are 0 and 1, so 2 is the first refused one. The link is not open, so the check
// belongs to constructing the pin and needs no device.
TEST(D3xxGpioDeath, OnlyTwoPins)
{
    d3xx::device link;
    EXPECT_DEATH(d3xx_gpio(link, 2), "gpio_index < 2");
}

} // namespace
