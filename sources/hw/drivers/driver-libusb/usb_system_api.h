/*
 * Declares the backend that reaches real hardware: it inherits is_simulated() as false and has no
 * data members, so the state lives in libusb and in the lists and handles its callers hold.
 */
#pragma once

#include "hw/drivers/driver-libusb/usb_api.h"

namespace libusb {

// libusb-1.0 on its default context.
class system_api : public usb_api
{
public:
    int init() override;
    void exit() override;
    int get_device_list(device_list& list) override;
    void free_device_list(device_list& list) override;
    // Fills descriptor only on success.
    int get_device_descriptor(device_ref device, device_descriptor& descriptor) override;
    int open(device_ref device, device_handle_ref& handle) override;
    void close(device_handle_ref handle) override;
    int get_string_descriptor_ascii(device_handle_ref handle, std::uint8_t index, unsigned char* data,
                                    int length) override;
    // Gives 1 when a kernel driver is attached, 0 when none is, or a negative code.
    int kernel_driver_active(device_handle_ref handle, int interface_number) override;
    int detach_kernel_driver(device_handle_ref handle, int interface_number) override;
    int reset_device(device_handle_ref handle) override;
    int claim_interface(device_handle_ref handle, int interface_number) override;
    // Interfaces claimed on a handle should be released before that handle is closed.
    int release_interface(device_handle_ref handle, int interface_number) override;
    int bulk_transfer(device_handle_ref handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int& transferred, unsigned int timeout_ms) override;
};

} // namespace libusb
