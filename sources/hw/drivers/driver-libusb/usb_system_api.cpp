/*
 * Forwards the usb_api calls to libusb-1.0, casting the opaque pointers back to libusb's own types
 * on the way. It keeps no state and throws nothing on an error code: negative results go back to
 * the caller, who decides. A list filled by get_device_list() has to be returned through
 * free_device_list().
 */
#include "hw/drivers/driver-libusb/usb_system_api.h"

#include <libusb.h>

namespace libusb {

namespace {

// Undoes the cast made in get_device_list(); the address is unchanged and no reference is taken.
libusb_device* raw(device_ref device)
{
    return reinterpret_cast<libusb_device*>(device);
}

// The same for handles, undoing the cast made in open().
libusb_device_handle* raw(device_handle_ref handle)
{
    return reinterpret_cast<libusb_device_handle*>(handle);
}

} // namespace

int system_api::init()
{
    return libusb_init(nullptr);
}

void system_api::exit()
{
    libusb_exit(nullptr);
}

int system_api::get_device_list(device_list& list)
{
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &devices);
    if (count < 0) {
        // Leaves the caller's list untouched, so there is nothing new to free after a failure.
        return static_cast<int>(count);
    }
    // libusb needs its own array back for freeing; the vector holds only copies of the pointers.
    list.backend_list = devices;
    list.devices.clear();
    for (ssize_t i = 0; i < count; ++i) {
        list.devices.push_back(reinterpret_cast<device_ref>(devices[i]));
    }
    return static_cast<int>(count);
}

void system_api::free_device_list(device_list& list)
{
    if (list.backend_list) {
        // The 1 also drops the list's reference on each device, so a device_ref from it must not
        // be used afterwards unless something else, such as an open handle, keeps the device
        // alive.
        libusb_free_device_list(static_cast<libusb_device**>(list.backend_list), 1);
    }
    // Resetting both members makes a second call on the same list harmless.
    list.backend_list = nullptr;
    list.devices.clear();
}

int system_api::get_device_descriptor(device_ref device, device_descriptor& descriptor)
{
    libusb_device_descriptor raw_descriptor = {};
    const int result = libusb_get_device_descriptor(raw(device), &raw_descriptor);
    if (result < 0) {
        return result;
    }
    descriptor.vendor_id = raw_descriptor.idVendor;
    descriptor.product_id = raw_descriptor.idProduct;
    // In USB an index of 0 means that the device has no such string.
    descriptor.manufacturer_index = raw_descriptor.iManufacturer;
    descriptor.product_index = raw_descriptor.iProduct;
    descriptor.serial_index = raw_descriptor.iSerialNumber;
    return result;
}

int system_api::open(device_ref device, device_handle_ref& handle)
{
    libusb_device_handle* opened = nullptr;
    const int result = libusb_open(raw(device), &opened);
    // Written on failure too: opened starts as null, so the caller does not keep an old handle
    // value.
    handle = reinterpret_cast<device_handle_ref>(opened);
    return result;
}

void system_api::close(device_handle_ref handle)
{
    libusb_close(raw(handle));
}

int system_api::get_string_descriptor_ascii(device_handle_ref handle, std::uint8_t index, unsigned char* data,
                                            int length)
{
    return libusb_get_string_descriptor_ascii(raw(handle), index, data, length);
}

int system_api::kernel_driver_active(device_handle_ref handle, int interface_number)
{
    return libusb_kernel_driver_active(raw(handle), interface_number);
}

int system_api::detach_kernel_driver(device_handle_ref handle, int interface_number)
{
    return libusb_detach_kernel_driver(raw(handle), interface_number);
}

int system_api::reset_device(device_handle_ref handle)
{
    // A not_found result means the handle no longer refers to the device, which then has to be
    // found and opened again.
    return libusb_reset_device(raw(handle));
}

int system_api::claim_interface(device_handle_ref handle, int interface_number)
{
    return libusb_claim_interface(raw(handle), interface_number);
}

int system_api::release_interface(device_handle_ref handle, int interface_number)
{
    return libusb_release_interface(raw(handle), interface_number);
}

int system_api::bulk_transfer(device_handle_ref handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                              int& transferred, unsigned int timeout_ms)
{
    // Starts at 0 so that a call failing early reports no data. A timeout can still come with part
    // of the data moved, so callers need this count as well as the result; a timeout_ms of 0 waits
    // without limit.
    transferred = 0;
    return libusb_bulk_transfer(raw(handle), endpoint, data, length, &transferred, timeout_ms);
}

} // namespace libusb
