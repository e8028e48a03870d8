#pragma once

#include "capture_test_util.h"
#include "common/wait_until.h"
#include "features/devices/core_disposal.h"
#include "hw/exception.h"
#include "hw/kt/kt_core.h"
#include "hw/simulated/kt/kt_device.h"
#include "hw/simulated/sim_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kt_test {

using sink_t = hw::zelvaro_capture<capture_test::kt_record>;
using core_t = kt::core<sink_t>;
using command_kind = sim::kt_device::command::kind_t;

// The workspace's side of a KT device: the transitions store with its sink,
// the event, the trigger-mode byte and the core built over them.
struct kt_host
{
    explicit kt_host(hw::model_t model)
        : sink(4, store.manager, 100000, log.add_trig_fn(), log.log_fn()),
          core(hw::make_core<core_t>(model, event, trigger_mode, sink))
    {}

    capture_test::store_holder store{4};
    capture_test::callback_log log;
    sink_t sink;
    vel::semaphore event{1, 0};
    std::atomic<hw::trigger_mode_t> trigger_mode{hw::trigger_mode_t::single};
    std::shared_ptr<core_t> core;
};

// The hw::exception code the last run ended with: 0 for none, -1 for an
// exception of another type.
inline int run_error(core_t& core)
{
    core.wait_start_thread();
    try {
        core.exception_holder.rethrow_if_set();
    } catch (const hw::exception& e) {
        return e.code();
    } catch (...) {
        return -1;
    }
    return 0;
}

// A small capture at 25 MHz: 4096 samples, half of them after the trigger
// (capture ring of 1024 + 1 words, 513 pre-trigger words).
inline kt::config small_capture()
{
    kt::config c(hw::model_t::kt3);
    c.cap_depth = 4096;
    c.post_trig_depth = 2048;
    return c;
}

// An emulated KT3 (or KT4) plugged in and a host for it, not yet opened.
class KtTest : public ::testing::Test
{
protected:
    explicit KtTest(sim::kt_device::stage_t stage = sim::kt_device::stage_t::application,
                    hw::model_t model = hw::model_t::kt3)
        : serial(model == hw::model_t::kt4 ? "6403124-0001" : "6403123-0001"),
          device(std::make_shared<sim::kt_device>(serial, stage))
    {
        device->plug_into(env);
        host = std::make_unique<kt_host>(model);
    }

    core_t& core() { return *host->core; }

    // Opens the core; the commands of the opening are then forgotten by
    // count, so a test sees what its run sent.
    void open()
    {
        ASSERT_NO_THROW(core().open(serial));
        opened_commands = device->commands().size();
    }

    std::vector<sim::kt_device::command> run_commands() const
    {
        std::vector<sim::kt_device::command> all = device->commands();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(opened_commands));
        return all;
    }

    std::vector<std::uint8_t> run_modes() const
    {
        std::vector<std::uint8_t> modes;
        for (const auto& c : run_commands()) {
            if (c.kind == command_kind::mode)
                modes.push_back(c.value);
        }
        return modes;
    }

    const std::string serial;
    sim::environment env;
    std::shared_ptr<sim::kt_device> device;
    std::unique_ptr<kt_host> host;
    std::size_t opened_commands = 0;
};

} // namespace kt_test
