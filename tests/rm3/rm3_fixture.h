#pragma once

#include "capture_test_util.h"
#include "common/wait_until.h"
#include "features/devices/core_disposal.h"
#include "hw/rm3/rm3_core.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/sim_environment.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rm3_test {

inline const std::string rm3_serial = "6404610-0001";
inline const std::string rm3i_serial = "6404611-0001";

using bytes = std::vector<std::uint8_t>;

// The texts a core hands to its log function, from any thread.
class log_lines
{
public:
    std::function<void(std::string)> fn()
    {
        return [this](std::string line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::size_t count(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    // Position of the first such line, or -1.
    std::ptrdiff_t index(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        const auto it = std::find(all.begin(), all.end(), line);
        return it == all.end() ? -1 : it - all.begin();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Whether the byte sequence appears in one of the writes, and where.
inline std::ptrdiff_t find_write(const std::vector<bytes>& writes, const bytes& wanted, std::size_t from = 0)
{
    for (std::size_t i = from; i < writes.size(); ++i) {
        if (writes[i] == wanted)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// What the workspace gives a core: a store with its sink, the events and the
// trigger mode.
struct workspace_side
{
    workspace_side() : sink(9, store.manager, 100000, trig_log.add_trig_fn(), trig_log.log_fn()) {}

    capture_test::store_holder store{9};
    capture_test::callback_log trig_log;
    rm3::sink_t sink;
    vel::semaphore progress_event{1, 0};
    vel::semaphore event{1, 0};
    std::atomic<hw::trigger_mode_t> trigger_mode{hw::trigger_mode_t::single};
};

// An emulated RM3 board plugged in, and a core for it.
class Rm3Fixture : public ::testing::Test
{
protected:
    explicit Rm3Fixture(const hw::timing_profile& timing = sim::fast_timing()) : env(timing) {}

    void plug(const std::string& serial, sim::rm3_device::revision revision)
    {
        device = std::make_shared<sim::rm3_device>(serial, revision);
        device->plug_into(env);
    }

    void make_core(hw::model_t model = hw::model_t::rm3)
    {
        core =
            hw::make_core<rm3::core>(model, log.fn(), ws.progress_event, ws.event, &ws.trigger_mode, ws.sink);
    }

    // Waits until the run has ended; false if it never does.
    bool wait_run_end()
    {
        return test_wait::until([&] { return !core->capture_running(); });
    }

    // The error the run ended with, as an hw::exception code (0 without one).
    int run_error_code()
    {
        try {
            core->exception_holder().rethrow_if_set();
        } catch (const hw::exception& e) {
            return e.code();
        } catch (...) {
            return -1;
        }
        return 0;
    }

    void TearDown() override { core.reset(); }

    sim::environment env;
    log_lines log;
    workspace_side ws;
    std::shared_ptr<sim::rm3_device> device;
    std::shared_ptr<rm3::core> core;
};

} // namespace rm3_test

namespace rm3_test {

// The store must hold the signal from its first kept sample on: the sink
// puts its trigger marker on the last record before the trigger, which the
// emulator sends at the sample just before the trigger sample. Returns the
// store's end.
inline std::int64_t expect_store_holds(const sim::known_signal& signal, workspace_side& ws,
                                       std::int64_t pre_trigger)
{
    const std::vector<qint64> markers = ws.trig_log.triggers();
    EXPECT_EQ(markers.size(), 1u);
    if (markers.size() != 1)
        return 0;
    const std::int64_t marker = markers.front();
    // The history covers the pre-trigger samples up to one record's delay.
    EXPECT_LE(marker, pre_trigger);
    EXPECT_GE(marker + 63, pre_trigger);
    const std::int64_t first = signal.trigger_sample() - 1 - marker;
    EXPECT_GE(first, 0);
    std::int64_t end = -1;
    for (std::size_t ch = 0; ch < 9; ++ch) {
        const capture_test::channel_timeline actual = capture_test::read_channel(ws.store.manager, ch);
        const capture_test::channel_timeline expected =
            capture_test::expected_channel(signal, ch, first, first + actual.end);
        EXPECT_EQ(actual, expected) << "channel " << ch << "\nexpected " << capture_test::describe(expected)
                                    << "\nactual   " << capture_test::describe(actual);
        if (end < 0)
            end = actual.end;
        EXPECT_EQ(actual.end, end) << "channel " << ch;
    }
    return end;
}

} // namespace rm3_test
