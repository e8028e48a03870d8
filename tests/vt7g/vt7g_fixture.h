#pragma once

#include "common/wait_until.h"
#include "features/devices/core_disposal.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/simulated/sim_environment.h"
#include "hw/simulated/vt7g/vt7g_device.h"
#include "hw/vt7g/communication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt7g_test {

using namespace std::chrono_literals;

// Polls until the condition holds; the limit only fails an event that never
// comes (the shared generous limit: sanitized runs on a busy machine are slow).
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(test_wait::generous_ms))
{
    return test_wait::until(condition, static_cast<int>(limit.count()));
}

// The log lines a link hands to its owner, from any thread.
class log_lines
{
public:
    std::function<void(std::string)> fn()
    {
        return [this](std::string line) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(std::move(line));
            }
            changed_.notify_all();
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::size_t count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }
    bool wait_for(const std::string& line, std::size_t n = 1,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(test_wait::generous_ms)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(
            lock, limit, [&] { return std::count(lines_.begin(), lines_.end(), line) >= std::ptrdiff_t(n); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// The host end the device core will hold: the libusb handle, the control
// interface on it and the link over that.
struct vt7g_host
{
    explicit vt7g_host(std::function<void(std::string)> log)
        : bulk(usb, vt7g::control_interface, vt7g::control_out_endpoint, vt7g::control_in_endpoint),
          link(bulk, std::move(log))
    {
        usb.init_context();
    }

    libusb::handle usb;
    libusb::interface_bulk bulk;
    vt7g::communication link;
};

inline libusb::device_info wanted(const std::string& serial)
{
    libusb::device_info info;
    info.vendor_id = sim::vt7g_device::vendor;
    info.product_id = sim::vt7g_device::product;
    info.serial = serial;
    return info;
}

// An emulated VT7L plugged in and a host link to it, not yet opened.
class Vt7gFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<sim::vt7g_device>(serial);
        device->plug_into(env);
        host = hw::make_core<vt7g_host>(log.fn());
    }

    void TearDown() override { host.reset(); }

    // Opens the device and waits for the first ping reply.
    void open_alive()
    {
        ASSERT_TRUE(host->usb.open(wanted(serial)));
        ASSERT_TRUE(wait_until([&] { return host->link.is_alive(); }));
    }

    // Waits until the device has received every frame the host queued so
    // far: a marker frame goes after them in the queue.
    void flush_link(std::uint8_t marker = 0x7E)
    {
        const std::size_t seen = device->link().count(marker);
        host->link.send(marker, {});
        ASSERT_TRUE(device->link().wait_count(marker, seen + 1));
    }

    const std::string serial = "6405731-0001";
    sim::environment env;
    log_lines log;
    std::shared_ptr<sim::vt7g_device> device;
    std::shared_ptr<vt7g_host> host;
};

} // namespace vt7g_test
