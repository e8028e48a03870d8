/*
 * Stands in for libusb by serving its calls from a list of plugged simulated devices. Each libusb
 * call first passes the gate, which gets the function's name and may hand back a code that
 * replaces the call's result. References in a device list are the devices' own addresses, while
 * handles are the addresses of open_handle records kept in a map. Calls on an open handle go
 * through on_device, which turns the handle back into a device and runs the operation on it. Calls
 * made without a context or with an unknown handle are counted as misuse for tests to read.
 */
#include "hw/simulated/usb_sim_backend.h"

#include "hw/simulated/plugged_devices.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace sim {

namespace {

using listed_devices = std::vector<std::shared_ptr<usb_device>>;

// Undoes the cast made in get_device_list; the reference carries no ownership.
usb_device* raw(libusb::device_ref device)
{
    return reinterpret_cast<usb_device*>(device);
}

std::string usb_handle_text(libusb::device_handle_ref handle)
{
    std::ostringstream text;
    text << static_cast<const void*>(handle);
    return text.str();
}

} // namespace

usb_backend::usb_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan)
    : gate_("libusb", std::move(log), std::move(plan))
{}

usb_backend::~usb_backend() = default;

void usb_backend::plug(std::shared_ptr<usb_device> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_.push_back(std::move(device));
}

void usb_backend::unplug(const std::string& serial)
{
    // Open handles stay in the map and keep the device alive; their next transfer finds it gone
    // from plugged_ and gets no_device.
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_serial(plugged_, serial);
}

std::shared_ptr<usb_device> usb_backend::find(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return find_serial(plugged_, serial);
}

std::size_t usb_backend::open_handle_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.size();
}

int usb_backend::context_references() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return context_references_;
}

std::size_t usb_backend::misuse_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return misuse_;
}

void usb_backend::check_context_locked()
{
    // The caller holds mutex_. Misuse is only counted here, and the call that follows still runs.
    if (context_references_ <= 0) {
        ++misuse_;
    }
}

int usb_backend::init()
{
    // A code from the gate leaves the reference count untouched, so a failed init needs no
    // matching exit.
    if (auto code = gate_.enter("libusb_init")) {
        return *code;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++context_references_;
    return 0;
}

void usb_backend::exit()
{
    // With no return value to carry it, a code from the gate is dropped and the reference is still
    // released.
    gate_.enter("libusb_exit");
    std::lock_guard<std::mutex> lock(mutex_);
    check_context_locked();
    // An exit without an init counts as misuse but does not push the count below zero, so a later
    // init still starts from 0.
    if (context_references_ > 0) {
        --context_references_;
    }
}

int usb_backend::get_device_list(libusb::device_list& list)
{
    if (auto code = gate_.enter("libusb_get_device_list")) {
        return *code;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    check_context_locked();
    // The heap copy shares ownership of the devices, so the bare references in list stay valid
    // until free_device_list, even if a device is unplugged meanwhile.
    auto* held = new listed_devices(plugged_);
    list.backend_list = held;
    list.devices.clear();
    for (const auto& device : *held) {
        list.devices.push_back(reinterpret_cast<libusb::device_ref>(device.get()));
    }
    return static_cast<int>(held->size());
}

void usb_backend::free_device_list(libusb::device_list& list)
{
    gate_.enter("libusb_free_device_list");
    // No lock is needed, as only the caller's list is touched. Clearing the pointer afterwards
    // makes a second free of the same list harmless, since deleting null does nothing.
    delete static_cast<listed_devices*>(list.backend_list);
    list.backend_list = nullptr;
    list.devices.clear();
}

int usb_backend::get_device_descriptor(libusb::device_ref device, libusb::device_descriptor& descriptor)
{
    if (auto code = gate_.enter("libusb_get_device_descriptor")) {
        return *code;
    }
    // The reference is followed without looking it up in plugged_, so the list it came from must
    // not have been freed if the device may be gone.
    const usb_device* d = raw(device);
    descriptor.vendor_id = d->vendor_id();
    descriptor.product_id = d->product_id();
    descriptor.manufacturer_index = d->manufacturer_index();
    descriptor.product_index = d->product_index();
    descriptor.serial_index = d->serial_index();
    return 0;
}

int usb_backend::open(libusb::device_ref device, libusb::device_handle_ref& handle)
{
    // Cleared first, so that each failing return leaves the caller with a null handle.
    handle = nullptr;
    // The serial is read for the gate before the lookup below, so the reference must still point
    // to a live device.
    if (auto code = gate_.enter("libusb_open", raw(device)->serial())) {
        return *code;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    check_context_locked();
    // Compares addresses under the lock: a device unplugged after it was listed is missing here
    // and gives no_device.
    auto found = std::find_if(plugged_.begin(), plugged_.end(),
                              [&](const std::shared_ptr<usb_device>& d) { return d.get() == raw(device); });
    if (found == plugged_.end()) {
        return libusb::error::no_device;
    }
    if (!(*found)->openable()) {
        return libusb::error::access;
    }
    auto opened = std::make_unique<open_handle>();
    opened->device = *found;
    // The handle value is taken before the move. Moving the unique_ptr into the map does not move
    // the record itself, so the address stays valid as key and handle until close.
    handle = reinterpret_cast<libusb::device_handle_ref>(opened.get());
    handles_[handle] = std::move(opened);
    return 0;
}

void usb_backend::close(libusb::device_handle_ref handle)
{
    gate_.enter("libusb_close", usb_handle_text(handle));
    std::lock_guard<std::mutex> lock(mutex_);
    check_context_locked();
    // Erasing frees the record and its share of the device. This works for an unplugged device
    // too; only a handle that is unknown or already closed counts as misuse.
    if (handles_.erase(handle) == 0) {
        ++misuse_;
    }
}

std::shared_ptr<usb_device> usb_backend::device_of(libusb::device_handle_ref handle, int& code)
{
    // The lock covers only the lookup. The returned shared_ptr keeps the device alive after it is
    // released, even if another thread unplugs the device or closes the handle.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handles_.find(handle);
    if (found == handles_.end()) {
        ++misuse_;
        code = libusb::error::invalid_param;
        return nullptr;
    }
    // A valid handle to an unplugged device is an ordinary error, not misuse.
    if (std::find(plugged_.begin(), plugged_.end(), found->second->device) == plugged_.end()) {
        code = libusb::error::no_device;
        return nullptr;
    }
    code = 0;
    return found->second->device;
}

template <typename Act>
int usb_backend::on_device(const std::string& function, const std::string& arguments,
                           libusb::device_handle_ref handle, Act act)
{
    // The gate comes before the handle lookup, so a call it answers neither reaches the device nor
    // counts a bad handle.
    if (auto code = gate_.enter(function, arguments)) {
        return *code;
    }
    int code = 0;
    const auto device = device_of(handle, code);
    // act runs without mutex_, so a read waiting in the device does not block plugging, unplugging
    // or calls on other handles.
    return device ? act(*device) : code;
}

int usb_backend::get_string_descriptor_ascii(libusb::device_handle_ref handle, std::uint8_t index,
                                             unsigned char* data, int length)
{
    return on_device("libusb_get_string_descriptor_ascii", std::to_string(index), handle,
                     [&](usb_device& device) {
                         const std::string text = device.string_at(index);
                         // An index without text is answered with a pipe error, which is how a
                         // stalled USB request shows up in libusb.
                         if (text.empty()) {
                             return libusb::error::pipe;
                         }
                         // One byte is kept for the terminator, which the returned size leaves
                         // out: 12 characters into a buffer of 8 copy 7, put the zero at data[7]
                         // and return 7.
                         const int size = std::min(static_cast<int>(text.size()), length - 1);
                         std::memcpy(data, text.data(), static_cast<std::size_t>(size));
                         data[size] = 0;
                         return size;
                     });
}

int usb_backend::kernel_driver_active(libusb::device_handle_ref handle, int interface_number)
{
    // Only interface 1 can be reported as held by a kernel driver; the others give 0.
    return on_device(
        "libusb_kernel_driver_active", std::to_string(interface_number), handle,
        [&](usb_device& device) { return interface_number == 1 && device.kernel_driver_active() ? 1 : 0; });
}

int usb_backend::detach_kernel_driver(libusb::device_handle_ref handle, int interface_number)
{
    return on_device("libusb_detach_kernel_driver", std::to_string(interface_number), handle,
                     [&](usb_device& device) {
                         if (!device.kernel_driver_active()) {
                             return libusb::error::not_found;
                         }
                         device.detach_kernel_driver();
                         return 0;
                     });
}

int usb_backend::reset_device(libusb::device_handle_ref handle)
{
    return on_device("libusb_reset_device", std::string(), handle, [&](usb_device& device) {
        device.count_reset();
        return 0;
    });
}

int usb_backend::claim_interface(libusb::device_handle_ref handle, int interface_number)
{
    return on_device("libusb_claim_interface", std::to_string(interface_number), handle,
                     [&](usb_device& device) {
                         // Interface 1 stays busy while the kernel driver is active, so a host has
                         // to detach the driver before claiming it.
                         if (interface_number == 1 && device.kernel_driver_active()) {
                             return libusb::error::busy;
                         }
                         device.claim(interface_number);
                         return 0;
                     });
}

int usb_backend::release_interface(libusb::device_handle_ref handle, int interface_number)
{
    return on_device("libusb_release_interface", std::to_string(interface_number), handle,
                     [&](usb_device& device) {
                         const auto claimed = device.claimed_interfaces();
                         if (!claimed.count(interface_number)) {
                             return libusb::error::not_found;
                         }
                         device.release(interface_number);
                         return 0;
                     });
}

int usb_backend::bulk_transfer(libusb::device_handle_ref handle, std::uint8_t endpoint, std::uint8_t* data,
                               int length, int& transferred, unsigned int timeout_ms)
{
    // Set before the gate, so a call that fails early reports no bytes moved.
    transferred = 0;
    return on_device("libusb_bulk_transfer", hex(endpoint) + ", " + std::to_string(length), handle,
                     [&](usb_device& device) {
                         // Refused before length is used as a range end or cast to size_t, where a
                         // negative value would become a huge count.
                         if (length < 0) {
                             return libusb::error::invalid_param;
                         }
                         // Bit 7 of an endpoint address gives the direction: 0x02 is OUT, from the
                         // host, and 0x82 is IN.
                         if ((endpoint & 0x80u) == 0) {
                             // A non-zero failure code ends the write before the device sees any
                             // of the bytes.
                             if (const int failure = device.bulk_out_failure()) {
                                 transferred = 0;
                                 return failure;
                             }
                             device.on_bulk_out(endpoint, std::vector<std::uint8_t>(data, data + length));
                             transferred = length;
                             return 0;
                         }
                         // The device gets the time limit and does any waiting itself. It must
                         // return at most length bytes, the room the caller gave.
                         const std::vector<std::uint8_t> bytes =
                             device.take(endpoint, static_cast<std::size_t>(length), timeout_ms);
                         std::copy(bytes.begin(), bytes.end(), data);
                         transferred = static_cast<int>(bytes.size());
                         // A short read is a success: 16 bytes for a request of 512 return 0 with
                         // transferred at 16. Only an empty result is a timeout.
                         return bytes.empty() ? libusb::error::timeout : 0;
                     });
}

} // namespace sim
