/*
 * Exercises libusb::handle, libusb::list_devices and libusb::interface_bulk against a simulated
 * USB bus. A test plugs devices into env, calls init_context() and then open() on a handle, and
 * reads the outcome from three places: the handle itself, the registry opened_devices() that
 * handles share, and the counters and call log of the simulation. Failures are planned by function
 * name and strike a later call of that function. TearDown() expects the registry to be empty, so a
 * handle has to be closed or destroyed before it runs.
 */
#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-libusb/libusb_listing.h"
#include "hw/drivers/driver-libusb/opened_devices.h"
#include "hw/simulated/sim_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

namespace {

constexpr std::uint16_t vendor = 0x1FC9;
constexpr std::uint16_t vt7g_product = 0x4E17;
constexpr std::uint16_t pa2_product = 0x4E19;

// Sets the two ids and the serial and leaves the other fields at their defaults. The manufacturer
// and product texts turn up in found() after an open, not in the request.
libusb::device_info wanted(std::uint16_t product_id, const std::string& serial)
{
    libusb::device_info info;
    info.vendor_id = vendor;
    info.product_id = product_id;
    info.serial = serial;
    return info;
}

// Keeps the order of the records, so a comparison also checks which device is reported first.
std::vector<std::string> serials(const std::vector<libusb::device_info>& records)
{
    std::vector<std::string> result;
    for (const auto& r : records) {
        result.push_back(r.serial);
    }
    return result;
}

// The tests keep their handles on the heap: a std::mutex ends without a
// call the thread sanitizer sees, and handles of two tests at the same
// stack address would share the lock order of their mutexes.
class LibusbLink : public ::testing::Test
{
protected:
    // The device is shared with the simulated bus, so a test can change its state or look into it
    // after it was plugged.
    std::shared_ptr<sim::usb_device> plug(std::uint16_t product_id, const std::string& serial)
    {
        auto device = std::make_shared<sim::usb_device>(vendor, product_id, serial, "Velomar", "Analyser");
        env.usb().plug(device);
        return device;
    }

    // Runs after the test body, when the handles local to it are already destroyed. A record left
    // in the registry would mean that closing or destroying a handle did not take its device out.
    void TearDown() override
    {
        EXPECT_TRUE(libusb::opened_devices().records().empty());
        EXPECT_EQ(env.usb().misuse_count(), 0u);
    }

    // As a base class member it is built before the members of derived fixtures and destroyed
    // after them, so a handle held there can still make its closing calls.
    sim::environment env;
};

TEST_F(LibusbLink, OpenPicksTheDeviceWithTheWantedSerialAmongAlikeDevices)
{
    plug(pa2_product, "6401317-0001");
    auto second = plug(pa2_product, "6401317-0002");
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0002")));
    EXPECT_NE(link->device(), nullptr);
    EXPECT_EQ(link->found().serial, "6401317-0002");
    EXPECT_EQ(link->found().manufacturer, "Velomar");
    EXPECT_EQ(link->found().product, "Analyser");
    // wanted() gives back the request as it was passed in, while found() carries the texts read
    // from the device. The registry record equals found().
    EXPECT_EQ(link->wanted(), wanted(pa2_product, "6401317-0002"));
    EXPECT_EQ(libusb::opened_devices().records(), std::vector<libusb::device_info>{link->found()});
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
    link->close();
    EXPECT_EQ(link->device(), nullptr);
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
}

TEST_F(LibusbLink, OpenWithoutAMatchingDeviceReturnsFalse)
{
    plug(vt7g_product, "6401317-0001"); // other product id
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    EXPECT_FALSE(link->open(wanted(pa2_product, "6401317-0001")));
    EXPECT_EQ(link->device(), nullptr);
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
}

// The reset goes with the detaching: the second open meets a device whose kernel driver is already
// gone, so both counts stay at 1.
TEST_F(LibusbLink, KernelDriverIsDetachedAndTheDeviceReset)
{
    auto device = plug(pa2_product, "6401317-0001");
    device->set_kernel_driver_active(true);
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
    EXPECT_FALSE(device->kernel_driver_active());
    EXPECT_EQ(device->reset_count(), 1u);
    link->close();

    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
    EXPECT_EQ(device->reset_count(), 1u);
    EXPECT_EQ(env.log().count("libusb_detach_kernel_driver"), 1u);
    link->close();
}

TEST_F(LibusbLink, InputOutputErrorDuringOpenMarksTheDeviceLost)
{
    auto device = plug(pa2_product, "6401317-0001");
    // An active kernel driver makes open() reach the detach call, which is where the planned
    // failure strikes.
    device->set_kernel_driver_active(true);
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    // Filled beforehand so that the check below can tell a buffer emptied by the error from one
    // that was empty all along.
    link->transfer_buffer() = {1, 2, 3};
    env.faults().fail_call("libusb_detach_kernel_driver", 1, libusb::error::io);
    try {
        link->open(wanted(pa2_product, "6401317-0001"));
        FAIL() << "no exception";
    } catch (const libusb::exception& e) {
        EXPECT_EQ(e.code(), libusb::error::io);
    }
    EXPECT_EQ(link->device(), nullptr);
    EXPECT_TRUE(link->transfer_buffer().empty());
    // close() must also work on a handle whose device() is already null. The count of open handles
    // is checked after it.
    link->close();
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
}

// Opening again must close the device held before and take it out of the
// registry, or scans would report it as held open by this process for good.
TEST_F(LibusbLink, OpeningAgainClosesTheDeviceHeldBefore)
{
    plug(pa2_product, "6401317-0001");
    plug(pa2_product, "6401317-0002");
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
    // The same device a second time: the count would be 2 if the first opening were still held.
    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
    EXPECT_EQ(env.usb().open_handle_count(), 1u);

    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0002")));
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
    EXPECT_EQ(serials(libusb::opened_devices().records()), std::vector<std::string>{"6401317-0002"});

    // A device lost to an input/output error is released as well.
    EXPECT_THROW(link->throw_error(libusb::error::io), libusb::exception);
    ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
    EXPECT_EQ(env.usb().open_handle_count(), 1u);
    EXPECT_EQ(serials(libusb::opened_devices().records()), std::vector<std::string>{"6401317-0001"});

    // A device no longer attached: the one held is closed all the same.
    EXPECT_FALSE(link->open(wanted(pa2_product, "6401317-0009")));
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
    EXPECT_TRUE(libusb::opened_devices().records().empty());
}

TEST_F(LibusbLink, OtherFailuresRaiseWithTheirCode)
{
    plug(pa2_product, "6401317-0001");
    const auto link = std::make_unique<libusb::handle>();
    link->init_context();
    // Both failures are planned at once but strike in different passes. The first pass ends at the
    // device list and does not reach a descriptor; the second gets its list, as the first failure
    // is used up, and fails on the descriptor.
    env.faults().fail_call("libusb_get_device_list", 1, libusb::error::no_device);
    env.faults().fail_call("libusb_get_device_descriptor", 1, libusb::error::other);
    for (int expected : {libusb::error::no_device, libusb::error::other}) {
        try {
            link->open(wanted(pa2_product, "6401317-0001"));
            FAIL() << "no exception";
        } catch (const libusb::exception& e) {
            EXPECT_EQ(e.code(), expected);
        }
    }
    // In the second pass the exception is raised while a device list is held. Leaving without
    // freeing it would put the two counts apart.
    EXPECT_EQ(env.log().count("libusb_get_device_list"), env.log().count("libusb_free_device_list"));
}

TEST_F(LibusbLink, ScanReportsOpenedDevicesFromTheRegistryThenNewOnes)
{
    auto pa2 = plug(pa2_product, "6401317-0001");
    plug(vt7g_product, "6405731-0007");
    plug(vt7g_product, "7777777-0001"); // other serial prefix
    auto no_serial = plug(vt7g_product, "6405732-0009");
    // A string index of 0 means in USB that the device has no such string. The serial given above
    // would match the prefix 6405, so the device is left out of the scan for want of a readable
    // serial.
    no_serial->set_string_indexes(1, 2, 0);

    const auto pa2_link = std::make_unique<libusb::handle>();
    pa2_link->init_context();
    ASSERT_TRUE(pa2_link->open(wanted(pa2_product, "6401317-0001")));
    // The open device can no longer be examined by a second open.
    pa2->set_openable(false);

    const auto scanner = std::make_unique<libusb::handle>();
    scanner->init_context();
    const auto vt7g = libusb::list_devices(*scanner, vendor, vt7g_product, "6405");
    // The registry record comes first and unfiltered: 6401317-0001 has neither the product id nor
    // the prefix asked for. Of the three devices with the right product id, 6405731-0007 alone has
    // a readable serial with the prefix.
    EXPECT_EQ(serials(vt7g), (std::vector<std::string>{"6401317-0001", "6405731-0007"}));
    EXPECT_EQ(vt7g[0], pa2_link->found());

    const auto pa2_scan = libusb::list_devices(*scanner, vendor, pa2_product, "6401317");
    EXPECT_EQ(serials(pa2_scan), std::vector<std::string>{"6401317-0001"});

    // Now the scanner could open the device as well, and it must still be listed once, not once
    // from the registry and again from the bus.
    pa2->set_openable(true);
    EXPECT_EQ(serials(libusb::list_devices(*scanner, vendor, pa2_product, "6401317")),
              std::vector<std::string>{"6401317-0001"});
    pa2_link->close();
}

// The error is raised by way of the scanner passed in, which shows in its transfer buffer being
// emptied, as after an input/output error in open().
TEST_F(LibusbLink, ScanFailureRaisesThroughTheGivenHandle)
{
    const auto scanner = std::make_unique<libusb::handle>();
    scanner->init_context();
    scanner->transfer_buffer() = {7};
    env.faults().fail_call("libusb_get_device_list", 1, libusb::error::io);
    try {
        libusb::list_devices(*scanner, vendor, pa2_product, "6401317");
        FAIL() << "no exception";
    } catch (const libusb::exception& e) {
        EXPECT_EQ(e.code(), libusb::error::io);
    }
    EXPECT_TRUE(scanner->transfer_buffer().empty());
}

TEST_F(LibusbLink, DestructorClosesTheDeviceBeforeLeavingTheContext)
{
    plug(pa2_product, "6401317-0001");
    {
        const auto link = std::make_unique<libusb::handle>();
        link->init_context();
        ASSERT_TRUE(link->open(wanted(pa2_product, "6401317-0001")));
        // Drops the calls made by opening, so that the log holds just what the destructor does.
        env.log().clear();
    }
    std::vector<std::string> functions;
    for (const sim::call& c : env.log().calls()) {
        functions.push_back(c.function);
    }
    // libusb wants device handles closed before the context they belong to is left, so the order
    // matters here as much as the calls.
    EXPECT_EQ(functions, (std::vector<std::string>{"libusb_close", "libusb_exit"}));
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
    EXPECT_EQ(env.usb().context_references(), 0);
}

// The handle is destroyed at the end of the inner block, before the count is taken. A libusb_exit
// without a successful libusb_init would have nothing to match.
TEST_F(LibusbLink, ContextFailureRaisesAndNeedsNoExit)
{
    {
        const auto link = std::make_unique<libusb::handle>();
        env.faults().fail_call("libusb_init", 1, libusb::error::other);
        EXPECT_THROW(link->init_context(), libusb::exception);
    }
    EXPECT_EQ(env.log().count("libusb_exit"), 0u);
}

} // namespace

namespace {

// A bulk interface of an open handle: the claim, the results handed back and
// the failures raised.
class LibusbBulk : public LibusbLink
{
protected:
    void SetUp() override
    {
        // Leaves the device plugged but not opened, so a test can also try transfers on a handle
        // without a device.
        device = plug(pa2_product, "6401317-0001");
        link.init_context();
    }
    void TearDown() override
    {
        // Here the handle is a member and outlives TearDown(), so it must be closed before the
        // base class checks the registry.
        link.close();
        LibusbLink::TearDown();
    }

    std::shared_ptr<sim::usb_device> device;
    libusb::handle link;
    // Interface 2 with endpoint 0x04 for writing and 0x84 for reading; the top bit of an endpoint
    // address marks the direction towards the host. Declared after link, which it refers to.
    libusb::interface_bulk bulk{link, 2, 0x04, 0x84};
};

TEST_F(LibusbBulk, ClaimsOncePerOpenDeviceAndMovesData)
{
    std::vector<std::uint8_t> buffer;
    // Nothing open: skipped, nothing claimed.
    EXPECT_TRUE(bulk.write({1}, 100).skipped);
    EXPECT_TRUE(bulk.read(buffer, 16, 100).skipped);
    EXPECT_EQ(env.log().count("libusb_claim_interface"), 0u);

    ASSERT_TRUE(link.open(wanted(pa2_product, "6401317-0001")));
    const auto written = bulk.write({1, 2, 3}, 100);
    EXPECT_FALSE(written.skipped);
    EXPECT_EQ(written.code, 0);
    EXPECT_EQ(written.transferred, 3);
    EXPECT_EQ(device->written(0x04), (std::vector<std::uint8_t>{1, 2, 3}));
    device->queue_bulk_in(0x84, {7, 8});
    // The buffer is cut to what arrived: 16 bytes asked for, 2 queued, size 2.
    const auto read = bulk.read(buffer, 16, 100);
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{7, 8}));
    // Nothing to read: the time-out comes back as a result.
    EXPECT_EQ(bulk.read(buffer, 16, 100).code, libusb::error::timeout);
    // The 7 and 8 of the read before must not remain after a time-out.
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(env.log().count("libusb_claim_interface"), 1u);
    EXPECT_EQ(link.claimed_interfaces(), std::set<int>{2});

    // Closed and opened again: claimed again.
    link.close();
    EXPECT_TRUE(link.claimed_interfaces().empty());
    ASSERT_TRUE(link.open(wanted(pa2_product, "6401317-0001")));
    bulk.write({4}, 100);
    EXPECT_EQ(env.log().count("libusb_claim_interface"), 2u);

    // While the closing flag is up nothing moves.
    link.closing() = true;
    EXPECT_TRUE(bulk.write({5}, 100).skipped);
    link.closing() = false;
    // The 4 came through after reopening, the 5 did not.
    EXPECT_EQ(device->written(0x04), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(LibusbBulk, FailuresAreReturnedOrRaised)
{
    ASSERT_TRUE(link.open(wanted(pa2_product, "6401317-0001")));
    env.faults().fail_call("libusb_claim_interface", 1, libusb::error::busy);
    try {
        bulk.write({1}, 100);
        FAIL() << "no exception";
    } catch (const libusb::exception& e) {
        EXPECT_EQ(e.code(), libusb::error::busy);
    }
    // A failed claim is not remembered, so the next write tries to claim again.
    EXPECT_TRUE(link.claimed_interfaces().empty());

    // Three ways to fail a transfer: this code comes back in the result, a pipe error raises but
    // keeps the device, and an input/output error raises and loses it.
    env.faults().fail_call("libusb_bulk_transfer", 1, libusb::error::other);
    EXPECT_EQ(bulk.write({1}, 100).code, libusb::error::other);
    env.faults().fail_call("libusb_bulk_transfer", 1, libusb::error::pipe);
    EXPECT_THROW(bulk.write({1}, 100), libusb::exception);
    EXPECT_NE(link.device(), nullptr);

    // An input/output error loses the device and its claims.
    env.faults().fail_call("libusb_bulk_transfer", 1, libusb::error::io);
    EXPECT_THROW(bulk.write({1}, 100), libusb::exception);
    EXPECT_EQ(link.device(), nullptr);
    EXPECT_TRUE(link.claimed_interfaces().empty());
    std::vector<std::uint8_t> buffer;
    EXPECT_TRUE(bulk.read(buffer, 4, 100).skipped);
}

// Closing waits for the transfer in flight and raises the flag meanwhile.
TEST_F(LibusbBulk, CloseWaitsForTheTransferInFlight)
{
    ASSERT_TRUE(link.open(wanted(pa2_product, "6401317-0001")));
    std::thread closer;
    {
        // Holding the receive lock plays the part of a read in flight. The loop ends because
        // close() raises the flag before it has the lock; the device must still be open then.
        std::lock_guard<std::mutex> reading(link.receive_lock());
        closer = std::thread([this] { link.close(); });
        while (!link.closing())
            std::this_thread::yield();
        EXPECT_NE(link.device(), nullptr);
    }
    // Joined after the block has released the lock; joining inside it would wait forever for a
    // close() that waits for the lock.
    closer.join();
    EXPECT_EQ(link.device(), nullptr);
    EXPECT_FALSE(link.closing());
}

} // namespace
