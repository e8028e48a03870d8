// VT7L, VT7M and VT7H end to end: open, configure and capture the known
// signal through the emulated device; the store must hold the signal.

#include "hw/d3xx/d3xx_status.h"
#include "hw/drivers/driver-libusb/opened_devices.h"

#include "vt7g_core_fixture.h"

namespace {

using namespace vt7g_test;

constexpr std::int64_t trigger = 4000;
constexpr std::int64_t length = 40000;

struct model_case
{
    const char* serial;
    std::size_t channels;
};

class Vt7gEndToEnd : public Vt7gCoreFixture, public ::testing::WithParamInterface<model_case>
{
protected:
    void SetUp() override
    {
        make(GetParam().serial);
        ASSERT_EQ(device->core_count() * 18u, GetParam().channels);
        // One more channel than the store: the aux input.
        signal = capture_signal(GetParam().channels + 1, length, trigger, 42,
                                {{12000, 16000}, {33900, 34100}}, 250);
        open_and_watch();
        configure(34000, 30000);
    }

    // Every core's stream held after the whole records covering the sample
    // count. Set before the run starts: a hold set while the run streams
    // comes too late when the run has already read past it (or to its end)
    // on a busy machine.
    void hold_all_at(std::int64_t samples)
    {
        for (std::size_t i = 0; i < device->core_count(); ++i)
            device->core_port(i).hold_at_sample(samples);
    }

    // Waits until the host has read every core's stream up to its hold at
    // the sample count; the samples each core delivered.
    std::vector<std::int64_t> wait_all_delivered(std::int64_t samples)
    {
        std::vector<std::int64_t> delivered;
        for (std::size_t i = 0; i < device->core_count(); ++i) {
            EXPECT_TRUE(device->core_port(i).wait_delivered(device->core_stream(i).bytes_through(samples)));
            delivered.push_back(device->core_port(i).delivered_samples());
        }
        return delivered;
    }

    // Each core's channels hold the signal up to its last delivered sample.
    void expect_delivered_in_store(const std::vector<std::int64_t>& delivered)
    {
        for (std::size_t i = 0; i < delivered.size(); ++i) {
            SCOPED_TRACE("core " + std::to_string(i));
            expect_store(signal, device->first_channel_of(i), 18, delivered[i] - 1);
        }
    }

    // Once the run has let go of the core: closes it, and the ports, the
    // libusb handle and its record are gone with the core.
    void close_and_expect_all_released()
    {
        ASSERT_TRUE(wait_until([&] { return core->is_idle(); }));
        core->close();
        ASSERT_TRUE(wait_until([&] { return env.d3xx().open_handle_count() == 0; }));
        core.reset();
        EXPECT_EQ(env.usb().open_handle_count(), 0u);
        EXPECT_TRUE(libusb::opened_devices().records().empty());
    }

    sim::known_signal signal{1, 1, 0};
};

// Repeat records (several in a row over the quiet span), aux records, a
// leading repeat record and reads of 1000 bytes, which cut records.
TEST_P(Vt7gEndToEnd, CapturedStoreEqualsTheSignal)
{
    sim::vt7g_stream_options options;
    options.max_repeat_count = 40;
    options.leading_repeat = true;
    options.aux_channel = static_cast<int>(GetParam().channels);
    device->set_capture_signal(signal, options);
    for (std::size_t i = 0; i < device->core_count(); ++i)
        device->core_port(i).set_read_limit(1000);

    core->start();
    wait_ready();
    EXPECT_EQ(sink_log.triggers(), (std::vector<qint64>{trigger - 1}));
    expect_store(signal, 0, GetParam().channels, 34000);
    EXPECT_EQ(store->manager.get_available_samples(), 34000);
}

// Stopped while samples stream in: code 8, and what the host had read is
// in the store.
TEST_P(Vt7gEndToEnd, StopDuringCollectionKeepsWhatCame)
{
    device->set_capture_signal(signal);
    hold_all_at(trigger + 6000);
    core->start();
    const std::vector<std::int64_t> delivered = wait_all_delivered(trigger + 6000);
    core->stop();
    EXPECT_EQ(wait_failure(), hw::HW_aborted_by_user);
    ASSERT_TRUE(wait_until([&] { return core->is_idle(); }));
    EXPECT_FALSE(core->ready_flag());
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(device->capture_enable_history().back(), 0);
    expect_delivered_in_store(delivered);
}

// Pulled out mid-capture: the run ends with the D3XX error of a device that
// is gone, the records read before are in the store, and the core closes
// and goes cleanly.
TEST_P(Vt7gEndToEnd, DevicePulledOutMidCapture)
{
    device->set_capture_signal(signal);
    hold_all_at(trigger + 9000);
    core->start();
    const std::vector<std::int64_t> delivered = wait_all_delivered(trigger + 9000);
    device->pull_out_of(env);

    EXPECT_EQ(wait_failure(), d3xx::status::device_not_connected);
    try {
        core->exceptions().rethrow_if_set();
    } catch (const d3xx::exception& e) {
        EXPECT_STREQ(e.what(), "FTDI-D3XX Error");
        EXPECT_STREQ(d3xx::status_text(e.status()), "D3XX_DEVICE_NOT_CONNECTED");
    }
    EXPECT_FALSE(core->ready_flag());
    expect_delivered_in_store(delivered);
    close_and_expect_all_released();
}

// Pulled out once the run has every sample, just before it disarms the
// device: the disarm goes unanswered, so the run fails with "not
// responding" instead of counting as finished, and the whole capture is in
// the store.
TEST_P(Vt7gEndToEnd, DevicePulledOutAsTheRunEnds)
{
    device->set_capture_signal(signal);
    // The run logs its end right before the disarm, through the fixture's
    // log function: the device goes there, on the run's own thread.
    log_fn = [this, forward = log.fn()](std::string line) {
        if (line.rfind("Capture done", 0) == 0)
            device->pull_out_of(env);
        forward(std::move(line));
    };
    core->start();

    // A run that wrongly finishes ends the wait as well as one that fails.
    ASSERT_TRUE(wait_until([&] { return core->ready_flag().load() || core->exceptions().is_set(); }));
    EXPECT_EQ(code_of(core->exceptions()), hw::HW_not_responding);
    EXPECT_FALSE(core->ready_flag());
    expect_store(signal, 0, GetParam().channels, 34000);
    close_and_expect_all_released();
}

std::string model_name(const ::testing::TestParamInfo<model_case>& info)
{
    return info.param.channels == 18 ? "VT7L" : info.param.channels == 36 ? "VT7M" : "VT7H";
}

INSTANTIATE_TEST_SUITE_P(Models, Vt7gEndToEnd,
                         ::testing::Values(model_case{"6405731-0001", 18}, model_case{"6405732-0001", 36},
                                           model_case{"6405733-0001", 54}),
                         model_name);

} // namespace
