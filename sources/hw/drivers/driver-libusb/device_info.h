#pragma once

#include <cstdint>
#include <string>

namespace libusb {

// A USB device as its descriptors name it. Texts are empty where the device
// has none or they could not be read.
struct device_info
{
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::uint16_t product_id = 0;
    std::uint16_t vendor_id = 0;

    bool operator==(const device_info& other) const
    {
        return manufacturer == other.manufacturer && product == other.product && serial == other.serial &&
               product_id == other.product_id && vendor_id == other.vendor_id;
    }
    bool operator!=(const device_info& other) const { return !(*this == other); }
};

} // namespace libusb
