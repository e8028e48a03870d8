#pragma once

#include "features/devices/core_disposal.h"
#include "hw/driver_exceptions.h"
#include "hw/rm5/core.h"
#include "hw/simulated/rm5/rm5_device.h"
#include "hw/simulated/sim_environment.h"

#include "capture_test_util.h"
#include "common/wait_until.h"
#include "log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace rm5_test {

using namespace std::chrono_literals;

constexpr auto event_limit = std::chrono::milliseconds(test_wait::generous_ms);

// The code of the exception a core thread left in the holder (-1 when none,
// -2 for one that is not a hardware exception).
inline int held_code(const vel::exception_holder& holder)
{
    try {
        holder.rethrow_if_set();
    } catch (const hw::exception& e) {
        return e.code();
    } catch (const d3xx::exception& e) {
        return 1000 + e.status();
    } catch (...) {
        return -2;
    }
    return -1;
}

// An emulated RM5 plugged in, a transitions store with its sink, and a core
// built the way the workspace builds it.
class Rm5Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device->plug_into(env);
        core = hw::make_core<rm5::core>(hw::model_t::rm5, event, log.fn(), trigger_mode, sink);
        core->status.set_observer([this](std::uint8_t state, const std::string& text) {
            std::lock_guard<std::mutex> lock(statuses_mutex);
            statuses.emplace_back(state, text);
        });
    }

    // Status readouts the link found stalled and did again (a busy machine
    // can stall one): they count twice on the device.
    std::size_t redone_readouts() const
    {
        return log.count("\n\r********************* Invalid status readout timing! *********************");
    }

    // Every status the core went through, in order.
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

    void TearDown() override { core.reset(); }

    void open()
    {
        core->open({serial, "RM5-CORE"});
        ASSERT_EQ(core->status.get().state, 1);
    }

    // Waits until the capture thread has finished, one way or the other.
    bool wait_run_end()
    {
        return test_wait::until([&] { return !core->capture_busy(); });
    }

    // Starts a capture and waits for its end; the code it left (-1 none).
    int run(const rm5::config_t& config)
    {
        core->start(config);
        EXPECT_TRUE(wait_run_end());
        return held_code(core->exception_holder);
    }

    const std::string serial = "6404620A0001";
    sim::environment env;
    std::shared_ptr<sim::rm5_device> device = std::make_shared<sim::rm5_device>(serial);
    test_support::log_lines log;
    vel::semaphore event{1, 0};
    std::atomic<hw::trigger_mode_t> trigger_mode{hw::trigger_mode_t::single};
    capture_test::store_holder store{9};
    capture_test::callback_log sink_log;
    // Pre-trigger history for up to 100000 records (the tests keep 10000).
    rm5::sink_t sink{9, store.manager, 100000, sink_log.add_trig_fn(), sink_log.log_fn()};
    std::mutex statuses_mutex;
    std::vector<std::pair<int, std::string>> statuses;
    std::shared_ptr<rm5::core> core;
};

} // namespace rm5_test
