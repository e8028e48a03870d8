#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sim {

// A simulated USB device behind the libusb backend: descriptor, text
// descriptors, kernel driver on interface 1 and bulk endpoints.
class usb_device
{
public:
    usb_device(std::uint16_t vendor_id, std::uint16_t product_id, std::string serial,
               std::string manufacturer = "Velomar", std::string product = "USB device");
    virtual ~usb_device() = default;
    usb_device(const usb_device&) = delete;
    usb_device& operator=(const usb_device&) = delete;

    std::uint16_t vendor_id() const { return vendor_id_; }
    std::uint16_t product_id() const { return product_id_; }
    const std::string& serial() const { return serial_; }
    const std::string& manufacturer() const { return manufacturer_; }
    const std::string& product() const { return product_; }

    // String descriptor indexes: 0 means the device has no such string.
    // By default the manufacturer is 1, the product 2, the serial number 3.
    void set_string_indexes(std::uint8_t manufacturer, std::uint8_t product, std::uint8_t serial);
    std::uint8_t manufacturer_index() const;
    std::uint8_t product_index() const;
    std::uint8_t serial_index() const;
    std::string string_at(std::uint8_t index) const;

    // An open that fails (the device held by another program).
    void set_openable(bool openable);
    bool openable() const;

    void set_kernel_driver_active(bool active);
    bool kernel_driver_active() const;
    void detach_kernel_driver();
    std::size_t reset_count() const;
    void count_reset();

    void claim(int interface_number);
    void release(int interface_number);
    std::set<int> claimed_interfaces() const;

    // OUT endpoints: a code other than 0 makes every OUT transfer fail with
    // it (a stalled or unplugged device); nothing reaches on_bulk_out then.
    void set_bulk_out_failure(int code);
    int bulk_out_failure() const;
    // OUT endpoints: the default keeps the bytes per endpoint.
    virtual void on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> written(std::uint8_t endpoint) const;
    // IN endpoints (address with bit 7 set): data for the host's next reads.
    void queue_bulk_in(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes);
    // Bytes queued on an IN endpoint that the host has not read yet.
    std::size_t bulk_in_queued(std::uint8_t endpoint) const;
    // Whatever is queued, up to length, as soon as something is; nothing when
    // the time-out passes first. The time-out is scaled by the timing profile
    // unless the device waits in real time, as an emulator that the host
    // polls in a loop does (its reads still return as soon as data is there).
    void set_real_time_reads(bool real_time);
    std::vector<std::uint8_t> take(std::uint8_t endpoint, std::size_t length, std::uint32_t timeout_ms);

private:
    const std::uint16_t vendor_id_;
    const std::uint16_t product_id_;
    const std::string serial_;
    const std::string manufacturer_;
    const std::string product_;

    mutable std::mutex mutex_;
    std::condition_variable data_arrived_;
    std::uint8_t manufacturer_index_ = 1;
    std::uint8_t product_index_ = 2;
    std::uint8_t serial_index_ = 3;
    bool openable_ = true;
    bool kernel_driver_active_ = false;
    bool real_time_reads_ = false;
    int bulk_out_failure_ = 0;
    std::size_t resets_ = 0;
    std::set<int> claimed_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> written_;
    std::map<std::uint8_t, std::deque<std::uint8_t>> in_endpoints_;
};

} // namespace sim
