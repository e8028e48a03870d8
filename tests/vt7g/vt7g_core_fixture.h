#pragma once

#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/vt7g/core.h"

#include "capture_test_util.h"
#include "vt7g_fixture.h"

#include <atomic>
#include <random>
#include <set>
#include <utility>

namespace vt7g_test {

// A signal for a capture test: each channel toggles at random gaps outside
// the quiet spans; the first channel of every capture core is high at sample
// 0 and toggles at the four samples around the trigger, so every core has a
// record at sample 0 and the trigger record at the trigger sample right
// after one at the sample before it.
inline sim::known_signal capture_signal(std::size_t channels, std::int64_t length, std::int64_t trigger,
                                        std::uint64_t seed,
                                        const std::vector<std::pair<std::int64_t, std::int64_t>>& quiet = {},
                                        int max_gap = 300)
{
    sim::known_signal signal(channels, length, trigger);
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> gap(1, max_gap);
    const auto is_quiet = [&](std::int64_t at) {
        for (const auto& span : quiet)
            if (at >= span.first && at < span.second)
                return true;
        return false;
    };
    for (std::size_t ch = 0; ch < channels; ++ch) {
        std::set<std::int64_t> toggles;
        for (std::int64_t at = gap(rng); at < length; at += gap(rng))
            if (!is_quiet(at))
                toggles.insert(at);
        const bool marker = ch % 18 == 0;
        if (marker) {
            for (std::int64_t at = trigger - 2; at <= trigger + 1; ++at)
                if (at > 0 && !toggles.erase(at))
                    toggles.insert(at);
        }
        int level = marker ? 1 : static_cast<int>(rng() & 1);
        signal.set_level(ch, 0, level);
        for (std::int64_t at : toggles) {
            level ^= 1;
            signal.set_level(ch, at, level);
        }
    }
    return signal;
}

// The code of a hardware or driver exception, -1 for anything else.
inline int code_of(const vel::exception_holder& holder)
{
    try {
        holder.rethrow_if_set();
    } catch (const hw::exception& e) {
        return e.code();
    } catch (const d3xx::exception& e) {
        return e.status();
    } catch (...) {
        return -1;
    }
    return 0;
}

// A VT7G core on a transitions store and its sink, with the emulated device
// of the serial number plugged in.
class Vt7gCoreFixture : public ::testing::Test
{
protected:
    using core_t = vt7g::core<>;
    using state_entry = std::pair<int, std::string>;

    void make(const std::string& serial_number, std::uint64_t watermark = 200000)
    {
        serial = serial_number;
        device = std::make_shared<sim::vt7g_device>(serial);
        device->plug_into(env);
        const auto channels = static_cast<std::uint8_t>(18 * device->core_count());
        store = std::make_unique<capture_test::store_holder>(channels);
        sink = std::make_unique<vt7g::sink_t>(channels, store->manager, watermark, sink_log.add_trig_fn(),
                                              sink_log.log_fn());
        core = hw::make_core<core_t>(*sink, event, hw::get_model(serial), log_fn, &trigger_mode);
    }

    void TearDown() override
    {
        core.reset();
        hw::opened_serials().remove(serial);
    }

    void open_and_watch()
    {
        core->open(serial);
        core->status().set_observer([this](std::uint8_t state, const std::string& text) {
            std::lock_guard<std::mutex> lock(states_mutex);
            states.emplace_back(state, text);
        });
    }

    // Total and post-trigger samples into the core's configuration.
    void configure(std::uint64_t total, std::uint64_t post)
    {
        vt7g::config cfg = core->get_config();
        cfg.total_samples = total;
        cfg.post_trig_samples = post;
        core->set_config(cfg);
    }

    std::vector<state_entry> state_history()
    {
        std::lock_guard<std::mutex> lock(states_mutex);
        return states;
    }

    bool wait_state(int state)
    {
        return wait_until([&] { return core->status().get().state == state; });
    }

    // The code the run ended with, once it is there.
    int wait_failure()
    {
        EXPECT_TRUE(wait_until([&] { return core->exceptions().is_set(); }));
        return code_of(core->exceptions());
    }

    // A run that ends well: ready, its thread gone from the core lock.
    void wait_ready()
    {
        ASSERT_TRUE(wait_until([&] { return core->ready_flag().load() || core->exceptions().is_set(); }));
        ASSERT_FALSE(core->exceptions().is_set()) << "failed with " << code_of(core->exceptions());
        ASSERT_TRUE(wait_until([&] { return core->is_idle(); }));
    }

    // Channels first to first + count of the store against the signal from
    // sample 0 to end.
    void expect_store(const sim::known_signal& signal, std::size_t first, std::size_t count, std::int64_t end)
    {
        for (std::size_t ch = first; ch < first + count; ++ch) {
            const capture_test::channel_timeline expected =
                capture_test::expected_channel(signal, ch, 0, end);
            const capture_test::channel_timeline actual = capture_test::read_channel(store->manager, ch);
            ASSERT_EQ(actual, expected)
                << "channel " << ch << "\nexpected " << capture_test::describe(expected) << "\nactual   "
                << capture_test::describe(actual);
        }
    }

    // Commands the host sent, without pings and status requests.
    std::vector<sim::velcom_device_end::frame> capture_frames()
    {
        std::vector<sim::velcom_device_end::frame> frames;
        for (const auto& frame : device->link().received())
            if (frame.command != vt7g::command::ping && frame.command != vt7g::command::status)
                frames.push_back(frame);
        return frames;
    }

    std::string serial;
    sim::environment env;
    log_lines log;
    std::function<void(std::string)> log_fn = log.fn();
    capture_test::callback_log sink_log;
    vel::semaphore event{1, 0};
    std::atomic<hw::trigger_mode_t> trigger_mode{hw::trigger_mode_t::single};
    std::shared_ptr<sim::vt7g_device> device;
    std::unique_ptr<capture_test::store_holder> store;
    std::unique_ptr<vt7g::sink_t> sink;
    std::mutex states_mutex;
    std::vector<state_entry> states;
    std::shared_ptr<core_t> core;
};

} // namespace vt7g_test
