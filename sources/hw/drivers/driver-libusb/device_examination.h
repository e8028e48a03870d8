#pragma once

#include "hw/drivers/driver-libusb/device_info.h"
#include "hw/drivers/driver-libusb/usb_api.h"

namespace libusb {

// Frees a device list however the enclosing scan ends.
class scoped_device_list
{
public:
    explicit scoped_device_list(usb_api& library) : library_(library) {}
    ~scoped_device_list() { library_.free_device_list(list); }
    scoped_device_list(const scoped_device_list&) = delete;
    scoped_device_list& operator=(const scoped_device_list&) = delete;

    device_list list;

private:
    usb_api& library_;
};

// Reads the serial-number, manufacturer and product strings of a device
// through a temporary open; texts stay empty where that fails. The caller
// holds the enumeration lock.
void read_strings(usb_api& library, device_ref device, const device_descriptor& descriptor,
                  device_info& record);

} // namespace libusb
