#pragma once

#include "features/devices/core_disposal.h"
#include "hw/exception.h"
#include "hw/pe6/core.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/sim_environment.h"

#include "capture_test_util.h"
#include "common/wait_until.h"
#include "log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pe6_test {

// The code of the exception a core thread left in the holder (-1 when none,
// -2 for one that is not a hardware exception).
inline int held_code(const vel::exception_holder& holder)
{
    try {
        holder.rethrow_if_set();
    } catch (const hw::exception& e) {
        return e.code();
    } catch (...) {
        return -2;
    }
    return -1;
}

// An emulated PE6 on a simulated serial port, a transitions store with its
// sink, and a core built the way the workspace builds it.
class Pe6Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        serial_env.serial().plug(device);
        core = hw::make_core<pe6::core>(event, sink, log.fn(), trigger_mode);
        core->status.set_observer([this](std::uint8_t state, const std::string& text) {
            std::lock_guard<std::mutex> lock(statuses_mutex);
            statuses.emplace_back(state, text);
        });
    }

    void TearDown() override { core.reset(); }

    void open()
    {
        core->open({serial, "PE6"});
        ASSERT_EQ(core->status.get().state, 1);
    }

    bool wait_run_end()
    {
        return test_wait::until([&] { return !core->capture_busy(); });
    }

    // Starts a capture and waits for its end; the code it left (-1 none).
    int run(const pe6::config_t& config)
    {
        core->set_config(config);
        core->start();
        EXPECT_TRUE(wait_run_end());
        return held_code(core->exception_holder);
    }

    std::vector<std::pair<int, std::string>> status_history()
    {
        std::lock_guard<std::mutex> lock(statuses_mutex);
        return statuses;
    }

    bool went_through(int state, const std::string& text)
    {
        const auto history = status_history();
        return std::find(history.begin(), history.end(), std::make_pair(state, text)) != history.end();
    }

    const std::string serial = "6403125A0001";
    sim::environment env;
    sim::serial_environment serial_env;
    std::shared_ptr<sim::pe6_device> device = std::make_shared<sim::pe6_device>(serial);
    test_support::log_lines log;
    vel::semaphore event{1, 0};
    std::atomic<hw::trigger_mode_t> trigger_mode{hw::trigger_mode_t::single};
    capture_test::store_holder store{4};
    capture_test::callback_log sink_log;
    pe6::sink_t sink{4, store.manager, 100000, sink_log.add_trig_fn(), sink_log.log_fn()};
    std::mutex statuses_mutex;
    std::vector<std::pair<int, std::string>> statuses;
    std::shared_ptr<pe6::core> core;
};

} // namespace pe6_test
