#pragma once

#include "capture_test_util.h"
#include "common/wait_until.h"
#include "features/devices/core_disposal.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/drivers/driver-pa2/pa2_status.h"
#include "hw/pa2/communication.h"
#include "hw/pa2/config_loader.h"
#include "hw/pa2/console.h"
#include "hw/pa2/pa2_core.h"
#include "hw/pa2/status_getter.h"
#include "hw/simulated/pa2/pa2_device.h"
#include "hw/simulated/sim_environment.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pa2_test {

using test_wait::until;

// The texts the PA2 code prints, gathered from any thread.
class printed_texts
{
public:
    pa2::print_fn fn()
    {
        return [this](const std::string& text) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                texts_.push_back(text);
            }
            changed_.notify_all();
        };
    }
    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    std::size_t count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(texts_.begin(), texts_.end(), text));
    }
    // Texts that begin with prefix.
    std::vector<std::string> starting_with(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& text : texts_) {
            if (text.rfind(prefix, 0) == 0)
                found.push_back(text);
        }
        return found;
    }
    bool wait_for(const std::string& text, std::size_t n = 1) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(test_wait::generous_ms), [&] {
            return std::count(texts_.begin(), texts_.end(), text) >= std::ptrdiff_t(n);
        });
    }
    bool wait_for_prefix(const std::string& prefix) const
    {
        return until([&] { return !starting_with(prefix).empty(); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> texts_;
};

inline const std::string default_serial = "6401317-0001";

// The control side of a PA2 host without the core: the handle, interface 1
// and the link with its status getter and configuration loader.
struct link_host
{
    explicit link_host(const pa2::print_fn& print)
        : control(usb, pa2::control_interface, pa2::control_out_endpoint, pa2::control_in_endpoint),
          link(control, print), getter(link, status, event, print), loader(link)
    {
        usb.init_context();
    }

    libusb::handle usb;
    libusb::interface_bulk control;
    pa2::communication link;
    pa2::status_board status;
    vel::semaphore event{1000, 0};
    pa2::status_getter getter;
    pa2::config_loader loader;
};

inline libusb::device_info wanted(const std::string& serial = default_serial)
{
    libusb::device_info info;
    info.vendor_id = pa2::vendor_id;
    info.product_id = pa2::product_id;
    info.serial = serial;
    return info;
}

// An emulated PA2 plugged in and a link host for it, not yet opened.
class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<sim::pa2_device>(default_serial);
        device->plug_into(env);
        host = hw::make_core<link_host>(printed.fn());
    }
    void TearDown() override { host.reset(); }

    void open_answered()
    {
        ASSERT_TRUE(host->usb.open(wanted()));
        ASSERT_TRUE(until([&] { return host->link.answered(); }));
    }

    // Waits until the device has received every frame queued so far: a
    // marker frame goes after them.
    void flush_link(std::uint8_t marker = 0x7E)
    {
        const std::size_t seen = device->link().count(marker);
        host->link.send(marker, {});
        ASSERT_TRUE(device->link().wait_count(marker, seen + 1));
    }

    sim::environment env;
    printed_texts printed;
    std::shared_ptr<sim::pa2_device> device;
    std::shared_ptr<link_host> host;
};

// A 4-channel transitions store with its capture sink, as the workspace
// builds them for a PA2.
struct capture_target
{
    capture_test::store_holder store{4};
    capture_test::callback_log callbacks;
    pa2::sink_t sink{4, store.manager, 1000000, callbacks.add_trig_fn(), callbacks.log_fn()};
};

// An emulated PA2 plugged in and a core for it, not yet opened.
class CoreFixture : public ::testing::Test
{
protected:
    explicit CoreFixture(const hw::timing_profile& timing = sim::fast_timing()) : env(timing) {}

    void SetUp() override
    {
        hw::opened_serials().remove(default_serial);
        device = std::make_shared<sim::pa2_device>(default_serial);
        device->plug_into(env);
        core = hw::make_core<pa2::core>(target.sink, event, printed.fn());
    }

    void TearDown() override
    {
        if (core) {
            core->close();
            EXPECT_TRUE(until([&] { return core->is_idle(); }));
            core.reset();
        }
        // The registry is process-wide: the next test starts without it.
        hw::opened_serials().remove(default_serial);
    }

    // The failure the last run or close left, as an hw::exception code;
    // -1 for another kind of failure, 0 for none.
    int failure_code()
    {
        try {
            core->rethrow_if_failed();
        } catch (const hw::exception& e) {
            return e.code();
        } catch (...) {
            return -1;
        }
        return 0;
    }

    bool wait_failure() { return until([&] { return core->has_failed(); }); }

    // The failure and what was printed, for a test that fails.
    std::string describe_failure()
    {
        std::string text = "failure: ";
        try {
            core->rethrow_if_failed();
            text += "none";
        } catch (const hw::exception& e) {
            text += std::string(e.what()) + " " + std::to_string(e.code());
        } catch (const libusb::exception& e) {
            text += std::string(e.what()) + " " + std::to_string(e.code());
        } catch (const std::exception& e) {
            text += e.what();
        }
        text += "\nprinted:\n";
        for (const std::string& line : printed.texts())
            text += line;
        return text;
    }

    // The run flag of every configuration the host loaded, in order.
    std::vector<int> loaded_run_flags() const
    {
        std::vector<int> flags;
        for (const auto& payload : device->loaded_configs())
            flags.push_back(payload.size() == pa2::config::byte_size ? payload[23] : -1);
        return flags;
    }

    sim::environment env;
    printed_texts printed;
    capture_target target;
    vel::semaphore event{1000, 0};
    std::shared_ptr<sim::pa2_device> device;
    std::shared_ptr<pa2::core> core;
};

} // namespace pa2_test
