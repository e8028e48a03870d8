/*
 * Fills in the text fields of a USB device record by opening the device briefly, reading up to
 * three string descriptors and closing it again.
 */
#include "hw/drivers/driver-libusb/device_examination.h"

#include <algorithm>
#include <string>

namespace libusb {

namespace {

std::string read_string(usb_api& library, device_handle_ref handle, std::uint8_t index)
{
    // In USB descriptors index 0 means that the device has no such string, so the device is not
    // asked.
    if (index == 0) {
        return {};
    }
    unsigned char buffer[256] = {};
    const int length = library.get_string_descriptor_ascii(handle, index, buffer, sizeof buffer);
    if (length <= 0) {
        return {};
    }
    // The length is capped at the buffer size, so a larger reported value cannot make the copy run
    // past the buffer.
    return std::string(reinterpret_cast<const char*>(buffer),
                       static_cast<std::size_t>(std::min(length, 256)));
}

} // namespace

void read_strings(usb_api& library, device_ref device, const device_descriptor& descriptor,
                  device_info& record)
{
    device_handle_ref temporary = nullptr;
    // On a failed open the record keeps the texts it came with.
    if (library.open(device, temporary) < 0 || !temporary) {
        return;
    }
    record.serial = read_string(library, temporary, descriptor.serial_index);
    record.manufacturer = read_string(library, temporary, descriptor.manufacturer_index);
    record.product = read_string(library, temporary, descriptor.product_index);
    library.close(temporary);
}

} // namespace libusb
