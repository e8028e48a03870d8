#pragma once

#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/simulated/call_gate.h"
#include "hw/simulated/usb_sim_device.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// libusb over a table of simulated devices that can be plugged in and pulled
// out at any time. Calls on the handle of a device pulled out fail with "no
// device". Calls made without an initialised context, and an exit without an
// init, are counted as misuse.
class usb_backend : public libusb::usb_api
{
public:
    usb_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan);
    ~usb_backend() override;

    void plug(std::shared_ptr<usb_device> device);
    void unplug(const std::string& serial);
    std::shared_ptr<usb_device> find(const std::string& serial) const;

    bool is_simulated() const override { return !posing_as_real_; }
    // The library answers is_simulated() like libusb itself.
    void set_posing_as_real(bool posing) { posing_as_real_ = posing; }

    std::size_t open_handle_count() const;
    int context_references() const;
    std::size_t misuse_count() const;

    int init() override;
    void exit() override;
    int get_device_list(libusb::device_list& list) override;
    void free_device_list(libusb::device_list& list) override;
    int get_device_descriptor(libusb::device_ref device, libusb::device_descriptor& descriptor) override;
    int open(libusb::device_ref device, libusb::device_handle_ref& handle) override;
    void close(libusb::device_handle_ref handle) override;
    int get_string_descriptor_ascii(libusb::device_handle_ref handle, std::uint8_t index, unsigned char* data,
                                    int length) override;
    int kernel_driver_active(libusb::device_handle_ref handle, int interface_number) override;
    int detach_kernel_driver(libusb::device_handle_ref handle, int interface_number) override;
    int reset_device(libusb::device_handle_ref handle) override;
    int claim_interface(libusb::device_handle_ref handle, int interface_number) override;
    int release_interface(libusb::device_handle_ref handle, int interface_number) override;
    int bulk_transfer(libusb::device_handle_ref handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int& transferred, unsigned int timeout_ms) override;

private:
    struct open_handle
    {
        std::shared_ptr<usb_device> device;
    };

    void check_context_locked();
    // The device of an open handle; null with code set when the handle is
    // unknown or its device pulled out.
    std::shared_ptr<usb_device> device_of(libusb::device_handle_ref handle, int& code);
    // Passes the gate, then runs act on the device behind the open handle:
    // the gate's code, the handle's failure or what act answers.
    template <typename Act>
    int on_device(const std::string& function, const std::string& arguments, libusb::device_handle_ref handle,
                  Act act);

    call_gate gate_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<usb_device>> plugged_;
    std::atomic<bool> posing_as_real_{false};
    std::map<libusb::device_handle_ref, std::unique_ptr<open_handle>> handles_;
    int context_references_ = 0;
    std::size_t misuse_ = 0;
};

} // namespace sim
