/*
 * Holds the settable state of a simulated device and carries its bulk traffic between host and
 * emulator. OUT bytes are appended to a record per endpoint; IN bytes wait in a queue per
 * endpoint, filled by queue_bulk_in and drained by take, which sleeps until data comes or the
 * time-out passes. One mutex guards the state that can change after construction, while the
 * identity given to the constructor is const and read without it.
 */
#include "hw/simulated/usb_sim_device.h"

#include "hw/simulated/call_gate.h"

#include <algorithm>

namespace sim {

usb_device::usb_device(std::uint16_t vendor_id, std::uint16_t product_id, std::string serial,
                       std::string manufacturer, std::string product)
    : vendor_id_(vendor_id), product_id_(product_id), serial_(std::move(serial)),
      manufacturer_(std::move(manufacturer)), product_(std::move(product))
{}

void usb_device::set_string_indexes(std::uint8_t manufacturer, std::uint8_t product, std::uint8_t serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    manufacturer_index_ = manufacturer;
    product_index_ = product;
    serial_index_ = serial;
}

std::uint8_t usb_device::manufacturer_index() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return manufacturer_index_;
}

std::uint8_t usb_device::product_index() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return product_index_;
}

std::uint8_t usb_device::serial_index() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_index_;
}

// Index 0 is answered before the comparisons: a device without a product string has product_index_
// 0, and index 0 would otherwise return the product text. With the indexes 1, 0 and 3, index 3
// gives the serial number, while 0 and 2 give an empty string. If two strings share an index, the
// manufacturer wins over the product and the product over the serial number.
std::string usb_device::string_at(std::uint8_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == 0) {
        return {};
    }
    if (index == manufacturer_index_) {
        return manufacturer_;
    }
    if (index == product_index_) {
        return product_;
    }
    if (index == serial_index_) {
        return serial_;
    }
    return {};
}

void usb_device::set_openable(bool openable)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openable_ = openable;
}

bool usb_device::openable() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openable_;
}

void usb_device::set_kernel_driver_active(bool active)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kernel_driver_active_ = active;
}

bool usb_device::kernel_driver_active() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return kernel_driver_active_;
}

void usb_device::detach_kernel_driver()
{
    std::lock_guard<std::mutex> lock(mutex_);
    kernel_driver_active_ = false;
}

std::size_t usb_device::reset_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

void usb_device::count_reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++resets_;
}

void usb_device::claim(int interface_number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    claimed_.insert(interface_number);
}

void usb_device::release(int interface_number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    claimed_.erase(interface_number);
}

std::set<int> usb_device::claimed_interfaces() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_;
}

void usb_device::set_bulk_out_failure(int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bulk_out_failure_ = code;
}

int usb_device::bulk_out_failure() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bulk_out_failure_;
}

void usb_device::set_real_time_reads(bool real_time)
{
    std::lock_guard<std::mutex> lock(mutex_);
    real_time_reads_ = real_time;
}

void usb_device::on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The first write to an endpoint creates its record and later ones append, so written()
    // returns one run of bytes without transfer boundaries.
    auto& kept = written_[endpoint];
    kept.insert(kept.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> usb_device::written(std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = written_.find(endpoint);
    return found == written_.end() ? std::vector<std::uint8_t>{} : found->second;
}

void usb_device::queue_bulk_in(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& queue = in_endpoints_[endpoint];
        queue.insert(queue.end(), bytes.begin(), bytes.end());
    }
    // All waiters are woken because the endpoints share one condition variable: a single wake-up
    // could go to a reader of another endpoint, whose queue is still empty.
    data_arrived_.notify_all();
}

std::vector<std::uint8_t> usb_device::take(std::uint8_t endpoint, std::size_t length,
                                           std::uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The reference stays valid while the wait releases the mutex: adding other endpoints to a
    // std::map does not move this queue.
    auto& queue = in_endpoints_[endpoint];
    const auto ready = [&] { return !queue.empty(); };
    if (real_time_reads_) {
        data_arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    } else {
        wait_device_timeout(data_arrived_, lock, timeout_ms, ready);
    }
    // If the wait ended with nothing queued, count is 0 and the result is empty. With 10 bytes
    // queued and a length of 4, the first 4 leave and 6 stay for the next read.
    const std::size_t count = std::min(length, queue.size());
    std::vector<std::uint8_t> bytes(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

std::size_t usb_device::bulk_in_queued(std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = in_endpoints_.find(endpoint);
    return found == in_endpoints_.end() ? 0 : found->second.size();
}

} // namespace sim
