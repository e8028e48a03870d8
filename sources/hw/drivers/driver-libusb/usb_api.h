#pragma once

// The libusb-1.0 calls the program makes, behind a small interface: the
// shipped backend is libusb itself on its default context, the tests use
// simulated devices. Results follow libusb: 0 or a count on success, a
// negative libusb error code on failure.

#include <cstdint>
#include <memory>
#include <vector>

namespace libusb {

struct usb_device_opaque;
struct usb_handle_opaque;
// A listed device and an open device, as the backend knows them.
using device_ref = usb_device_opaque*;
using device_handle_ref = usb_handle_opaque*;

namespace error {
constexpr int io = -1;
constexpr int invalid_param = -2;
constexpr int access = -3;
constexpr int no_device = -4;
constexpr int not_found = -5;
constexpr int busy = -6;
constexpr int timeout = -7;
constexpr int pipe = -9;
constexpr int not_supported = -12;
constexpr int other = -99;
} // namespace error

struct device_descriptor
{
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint8_t manufacturer_index = 0;
    std::uint8_t product_index = 0;
    std::uint8_t serial_index = 0;
};

// The attached devices; the backend's own list rides along for freeing.
struct device_list
{
    std::vector<device_ref> devices;
    void* backend_list = nullptr;
};

class usb_api
{
public:
    virtual ~usb_api() = default;

    // True for a simulated library, never for libusb itself: what must not
    // reach real hardware may reach a simulated device.
    virtual bool is_simulated() const { return false; }

    // Default context: counted, every successful init wants one exit.
    virtual int init() = 0;
    virtual void exit() = 0;

    virtual int get_device_list(device_list& list) = 0;
    virtual void free_device_list(device_list& list) = 0;
    virtual int get_device_descriptor(device_ref device, device_descriptor& descriptor) = 0;

    virtual int open(device_ref device, device_handle_ref& handle) = 0;
    virtual void close(device_handle_ref handle) = 0;
    virtual int get_string_descriptor_ascii(device_handle_ref handle, std::uint8_t index, unsigned char* data,
                                            int length) = 0;
    virtual int kernel_driver_active(device_handle_ref handle, int interface_number) = 0;
    virtual int detach_kernel_driver(device_handle_ref handle, int interface_number) = 0;
    virtual int reset_device(device_handle_ref handle) = 0;

    // What the family links' bulk interfaces use.
    virtual int claim_interface(device_handle_ref handle, int interface_number) = 0;
    virtual int release_interface(device_handle_ref handle, int interface_number) = 0;
    virtual int bulk_transfer(device_handle_ref handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                              int& transferred, unsigned int timeout_ms) = 0;
};

// The backend every libusb call of the process goes through.
std::shared_ptr<usb_api> backend();
// Installs a backend; nullptr restores libusb itself.
void set_backend(std::shared_ptr<usb_api> replacement);

} // namespace libusb
