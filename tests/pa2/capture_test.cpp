// Capture runs against the emulated PA2: the known signal end to end with
// the software trigger, the end of a run, stop, overrun, refused steps, a
// device pulled out and a close during a run.

#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/opened_devices.h"
#include "hw/exception.h"
#include "hw/pa2/capture.h"

#include "pa2_fixture.h"

#include <random>
#include <set>

namespace {

using namespace pa2_test;
using capture_test::describe;
using capture_test::expected_channel;
using capture_test::read_channel;

using Pa2Capture = CoreFixture;

constexpr std::size_t trigger_channel = 2;
constexpr std::size_t pin_channel = 3;

// A quiet four-channel signal (holds long enough for repeat counts) whose
// channel 2 rises at trigger_sample and nowhere from pre - 1 up to it.
// Channel 3 changes at trigger_sample - 1 and at the two samples around
// trigger_sample - 1 - pre, so that the stream has samples of its own there:
// the capture then starts exactly pre samples before the trigger.
sim::known_signal triggered_signal(std::int64_t pre, std::int64_t trigger_sample, std::int64_t length,
                                   std::uint64_t seed)
{
    sim::known_signal signal(4, length, trigger_sample);
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> gap(1, 300);
    auto toggles = [&](std::size_t channel, std::int64_t from, std::int64_t to, int level,
                       const std::set<std::int64_t>& forced) {
        std::set<std::int64_t> at(forced.begin(), forced.end());
        for (std::int64_t s = from + gap(rng); s < to; s += gap(rng))
            at.insert(s);
        signal.set_level(channel, from, level);
        for (std::int64_t s : at) {
            if (s > from && s < to) {
                level ^= 1;
                signal.set_level(channel, s, level);
            }
        }
        return level;
    };
    toggles(0, 0, length, 0, {});
    toggles(1, 0, length, 1, {});
    toggles(trigger_channel, 0, pre - 10, 1, {});
    signal.set_level(trigger_channel, pre - 10, 0);
    toggles(trigger_channel, trigger_sample, length, 1, {});
    const std::int64_t before = trigger_sample - 1 - pre;
    toggles(pin_channel, 0, length, 0, {before, before + 1, trigger_sample - 1});
    return signal;
}

vnt::step_t rising_on(std::size_t channel)
{
    vnt::step_t step;
    step.conditions.at(channel) = vnt::cond::rising;
    return step;
}

pa2::config capture_config(std::uint64_t pre, std::uint64_t post)
{
    pa2::config cfg;
    cfg.total_samples = pre + post;
    cfg.post_trigger_samples = post;
    cfg.sampling_rate = 25000000;
    return cfg;
}

void expect_store_holds(capture_target& target, const sim::known_signal& signal, std::int64_t first,
                        std::int64_t end)
{
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const capture_test::channel_timeline expected = expected_channel(signal, ch, first, end);
        const capture_test::channel_timeline actual = read_channel(target.store.manager, ch);
        EXPECT_EQ(actual, expected) << "channel " << ch << "\nexpected " << describe(expected) << "\nactual   "
                                    << describe(actual);
    }
}

TEST_F(Pa2Capture, TheStoreHoldsTheKnownSignalWithTheTriggerWhereTheSoftwareTriggerFires)
{
    constexpr std::int64_t pre = 3000;
    constexpr std::int64_t post = 40000;
    constexpr std::int64_t trigger_sample = 7321;
    const sim::known_signal signal = triggered_signal(pre, trigger_sample, trigger_sample + post + 1000, 7);
    device->set_signal(signal);
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(pre, post));

    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done() || core->has_failed(); }));
    ASSERT_TRUE(until([&] { return core->trig_flag() || core->has_failed(); }));
    ASSERT_TRUE(until([&] { return core->ready_flag() || core->has_failed(); }));
    ASSERT_TRUE(until([&] { return core->is_idle(); }));
    ASSERT_FALSE(core->has_failed()) << describe_failure();

    // The capture starts pre samples before the firing sample and ends post
    // samples after it; the marker stands on the sample before the trigger.
    expect_store_holds(target, signal, trigger_sample - pre, trigger_sample + post);
    EXPECT_EQ(target.callbacks.triggers(), (std::vector<qint64>{pre - 1}));
    EXPECT_EQ(target.sink.get_sampling_period(), 1.0 / 25000000);

    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());
    EXPECT_EQ(core->progress().get(), 100);
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(printed.count("after pre_trig\n"), 1u);
}

TEST_F(Pa2Capture, StopWhileWaitingForTheTriggerDisarmsAndFailsWithCode8)
{
    device->set_signal(sim::known_signal(4, 100, 0)); // all low: channel 2 never rises
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(100, 1000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done(); })) << describe_failure();
    EXPECT_EQ(core->status().get().state, 4);
    EXPECT_EQ(core->status().get().text, "Waiting trigger");
    // Samples are flowing past the pre-trigger part.
    ASSERT_TRUE(until([&] { return device->streamed_samples() > 10000; }));
    core->stop();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_aborted_by_user);
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_TRUE(core->cfg_done());
    EXPECT_FALSE(core->trig_flag());
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());
    EXPECT_TRUE(until([&] { return core->is_idle(); }));
}

TEST_F(Pa2Capture, AnOverrunDisarmsTheDeviceAndFailsWithCode13)
{
    device->set_signal(sim::known_signal(4, 100, 0));
    device->inject_overrun_at(20000);
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(100, 1000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_no_data);
    EXPECT_TRUE(core->ready_flag());
    EXPECT_TRUE(core->cfg_done());
    EXPECT_EQ(printed.count("do_capture: overrun!\n"), 1u);
    EXPECT_EQ(printed.count("status_getter: overrun!\n"), 1u);
    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());
}

// One buffer may carry the count far past the post-trigger samples: the run
// ends on it and the progress stops at 100.
TEST_F(Pa2Capture, ARunEndsOnTheBufferThatPassesThePostTriggerSamples)
{
    device->set_signal(sim::known_signal::pattern(4, 300000, 0, 3, 20));
    core->set_config(capture_config(0, 50));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->ready_flag() || core->has_failed(); }));
    ASSERT_FALSE(core->has_failed()) << describe_failure();
    EXPECT_EQ(core->progress().get(), 100);
    EXPECT_GE(target.sink.get_consumed_samples(), 50);
}

// Without a pre-trigger part the sink takes exactly the post-trigger
// samples and no more, on a signal that changes at every sample: the run
// ends there instead of waiting for one sample more than it can get.
TEST_F(Pa2Capture, ARunWithoutPreTriggerSamplesEndsWhenTheSinkIsFull)
{
    sim::known_signal busy(4, 60000, 0);
    for (std::int64_t s = 0; s < 60000; ++s)
        busy.set_level(3, s, static_cast<int>(s & 1));
    device->set_signal(busy);
    core->set_config(capture_config(0, 20000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->ready_flag() || core->has_failed(); }));
    ASSERT_FALSE(core->has_failed()) << describe_failure();
    EXPECT_EQ(target.sink.get_consumed_samples(), 20000);
    expect_store_holds(target, busy, 0, 20000);
}

TEST(Pa2CaptureRules, EnoughSamplesAndProgress)
{
    struct rule_case
    {
        std::int64_t consumed;
        std::uint64_t post;
        bool enough;
        std::uint32_t percent;
    };
    const rule_case cases[] = {
        {0, 900000, false, 0},          {450000, 900000, false, 50},  {900000, 900000, false, 100},
        {900001, 900000, true, 100},    {5000000, 900000, true, 100}, {1, 0, true, 100},
        {0, 0, false, 0},               {899999, 900000, false, 99},  {INT64_MAX, 10, true, 100},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.consumed << " of " << c.post);
        EXPECT_EQ(pa2::capture::has_enough(c.consumed, c.post), c.enough);
        EXPECT_EQ(pa2::capture::percent(c.consumed, c.post), c.percent);
    }
}

// A workspace file may hold a pulse step the editor never makes: the run is
// refused and the previous capture stays whole.
TEST_F(Pa2Capture, PulseConditionsAreRefusedWithCode5BeforeTheDeviceIsArmedAndKeepThePreviousCapture)
{
    for (std::uint64_t channel = 0; channel < 4; ++channel) {
        trs::store& store = *target.store.manager.get_channel_store(channel).transitions;
        for (std::uint64_t k = 1; k <= 100; ++k)
            store.add(k * 210, static_cast<int>(k & 1));
        store.set_end(21000, 0);
    }
    const qint64 kept = target.store.manager.get_available_samples();
    ASSERT_EQ(kept, 21000);
    vnt::step_t step;
    step.conditions.at(1) = vnt::cond::low_pulse;
    core->trigger.steps.append(step);
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_invalid_configration);
    EXPECT_FALSE(core->cfg_done());
    EXPECT_TRUE(device->loaded_configs().empty());
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(target.store.manager.get_available_samples(), kept);
}

TEST_F(Pa2Capture, ARecordTheRunCannotTakeIsRefusedWithCode5)
{
    pa2::config more_after_than_in_all = capture_config(0, 100);
    more_after_than_in_all.total_samples = 50;
    pa2::config no_rate = capture_config(10, 100);
    no_rate.sampling_rate = 0;
    core->open(default_serial);
    for (const pa2::config& cfg : {more_after_than_in_all, no_rate}) {
        core->set_config(cfg);
        core->start();
        ASSERT_TRUE(wait_failure());
        EXPECT_EQ(failure_code(), hw::HW_invalid_configration);
    }
    EXPECT_TRUE(device->loaded_configs().empty());
}

TEST_F(Pa2Capture, ADevicePulledOutEndsTheRunWithItsErrorAndKeepsWhatArrived)
{
    constexpr std::int64_t pre = 500;
    constexpr std::int64_t trigger_sample = 2000;
    const sim::known_signal signal = triggered_signal(pre, trigger_sample, 400000, 5);
    device->set_signal(signal);
    device->set_stream_rate(64);
    core->trigger.steps.append(rising_on(trigger_channel));
    // More samples than the device will ever send.
    core->set_config(capture_config(pre, 100000000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->trig_flag() || core->has_failed(); }));
    ASSERT_TRUE(until([&] { return target.sink.get_consumed_samples() > 50000 || core->has_failed(); }));
    device->pull_out_of(env);

    ASSERT_TRUE(wait_failure());
    try {
        core->rethrow_if_failed();
    } catch (const libusb::exception& e) {
        EXPECT_EQ(e.code(), libusb::error::no_device);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with " << e.what();
    }
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_TRUE(until([&] { return core->is_idle(); }));

    // Every sample that arrived is in the store, in order.
    const std::int64_t kept = read_channel(target.store.manager, 0).end;
    EXPECT_GT(kept, 50000);
    expect_store_holds(target, signal, trigger_sample - pre, trigger_sample - pre + kept);

    core->close();
    ASSERT_TRUE(until([&] { return env.usb().open_handle_count() == 0 && core->is_idle(); }));
    const auto records = libusb::opened_devices().records();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(env.usb().misuse_count(), 0u);
}

// A close during a run stops it and waits until the device is disarmed
// before it closes the device.
TEST_F(Pa2Capture, CloseDuringARunStopsItAndClosesAfterIt)
{
    device->set_signal(sim::known_signal(4, 100, 0));
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(100, 1000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done(); })) << describe_failure();
    core->close();
    ASSERT_TRUE(until([&] { return env.usb().open_handle_count() == 0 && core->is_idle(); }));
    EXPECT_EQ(failure_code(), hw::HW_aborted_by_user);
    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());

    // The core opens and captures again.
    device->set_signal(triggered_signal(100, 500, 3000, 9));
    core->set_config(capture_config(100, 1000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->ready_flag() || core->has_failed(); }));
    EXPECT_FALSE(core->has_failed()) << describe_failure();
}

TEST_F(Pa2Capture, AnAbortWhileStreamingDisarmsAndFailsWithCode8)
{
    const sim::known_signal signal = triggered_signal(200, 1000, 2000, 3);
    device->set_signal(signal);
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(200, 100000000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->trig_flag() || core->has_failed(); })) << describe_failure();
    EXPECT_EQ(core->status().get().state, 8);
    EXPECT_EQ(core->status().get().text, "Streaming");
    core->stop();
    ASSERT_TRUE(wait_failure());
    EXPECT_EQ(failure_code(), hw::HW_aborted_by_user);
    EXPECT_TRUE(core->trig_flag());
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());
}

// A core dropped during a run stops the run, which still disarms the device
// over the link, and joins its threads before its members go.
TEST_F(Pa2Capture, ACoreDroppedDuringARunStopsItFirst)
{
    device->set_signal(sim::known_signal(4, 100, 0));
    core->trigger.steps.append(rising_on(trigger_channel));
    core->set_config(capture_config(100, 1000));
    core->open(default_serial);
    core->start();
    ASSERT_TRUE(until([&] { return core->cfg_done(); })) << describe_failure();
    core.reset();
    EXPECT_EQ(loaded_run_flags(), (std::vector<int>{1, 0}));
    EXPECT_FALSE(device->armed());
    EXPECT_EQ(env.usb().open_handle_count(), 0u);
}

} // namespace
