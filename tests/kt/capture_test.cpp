// Capture runs against the emulated device: the trigger wait, the
// post-trigger wait, the end byte, the inversion of differential pairs,
// normal trigger mode, aborts, and configurations refused before anything is
// sent.

#include "kt_fixture.h"

#include "hw/status.h"

namespace {

using namespace kt_test;
using capture_test::channel_timeline;
using capture_test::expected_channel;
using capture_test::read_channel;

// The frame the device got last, and whether it leaves every pin an input
// with no resistor (bits 4-7 of bytes 14, 17 and 19).
bool pins_released(const std::vector<std::uint8_t>& frame)
{
    return (frame.at(14) >> 4) == 0x0F && (frame.at(17) >> 4) == 0x0F && (frame.at(19) >> 4) == 0;
}

class KtCaptureTest : public KtTest
{
protected:
    explicit KtCaptureTest(hw::model_t model = hw::model_t::kt3)
        : KtTest(sim::kt_device::stage_t::application, model)
    {}

    // A 4096-sample capture ring whose oldest word is the ring's first, the
    // trigger on the third sample of word 512: the stream is the signal from
    // its sample 0, trigger at 2050.
    void SetUp() override
    {
        signal = sim::known_signal::pattern(4, 5000, 2050, 7);
        device->set_capture(signal, 512);
        open();
    }

    void expect_store_holds(const sim::known_signal& s, const std::array<bool, 4>& inverted = {})
    {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            channel_timeline expected = expected_channel(s, ch, 0, 4095);
            if (inverted[ch]) {
                for (auto& change : expected.changes)
                    change.second ^= 1;
            }
            const channel_timeline actual = read_channel(host->store.manager, ch);
            EXPECT_EQ(actual, expected)
                << "channel " << ch << "\nexpected " << capture_test::describe(expected) << "\nactual   "
                << capture_test::describe(actual);
        }
    }

    sim::known_signal signal{4, 0, 0};
};

TEST_F(KtCaptureTest, TheTriggerReportPlacesTheTrigger)
{
    core().start(small_capture(), {});
    ASSERT_EQ(run_error(core()), 0);
    EXPECT_TRUE(core().capture.cfg_done);
    EXPECT_TRUE(core().capture.trig_flag);
    EXPECT_TRUE(core().capture.ready_flag);
    EXPECT_EQ(core().capture.trig_addr, 513u);
    EXPECT_EQ(core().capture.trig_index, 2050u);
    EXPECT_EQ(core().capture.sample_count, 4096u);
    EXPECT_EQ(core().progress.get(), 100);
    EXPECT_EQ(core().status.get().state, 1);
    expect_store_holds(signal);
    // The sink marks the newest record before the trigger.
    EXPECT_EQ(host->log.triggers(), (std::vector<qint64>{2049}));
    // Capture frame, arm, stop after the end byte, download, stop.
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{1, 0, 6, 0}));
    EXPECT_EQ(device->stray_bytes(), 0u);
}

// Both differential pairs need a KT4.
class KtCaptureKt4Test : public KtCaptureTest
{
protected:
    KtCaptureKt4Test() : KtCaptureTest(hw::model_t::kt4) {}
};

TEST_F(KtCaptureKt4Test, DifferentialPairsInvertChannelOneAndFour)
{
    struct row
    {
        std::array<std::uint8_t, 2> diff_pair;
        std::array<bool, 4> inverted;
    };
    const row rows[] = {{{1, 0}, {true, false, false, false}},
                        {{0, 1}, {false, false, false, true}},
                        {{1, 1}, {true, false, false, true}}};
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.diff_pair[0]) * 10 + r.diff_pair[1]);
        kt::config c = small_capture();
        c.diff_pair = r.diff_pair;
        core().start(c, {});
        ASSERT_EQ(run_error(core()), 0);
        expect_store_holds(signal, r.inverted);
        const auto frames = device->frames();
        // The run's own frame (the one before the arm) carries the pairs.
        const auto& run_frame = frames.at(frames.size() - 3);
        EXPECT_EQ(run_frame[1] >> 6, r.diff_pair[0] | r.diff_pair[1] << 1);
        ASSERT_NO_THROW(core().open(serial));
    }
}

TEST_F(KtCaptureTest, NormalModeKeepsThePreviousCaptureUntilTheTrigger)
{
    core().start(small_capture(), {});
    ASSERT_EQ(run_error(core()), 0);
    expect_store_holds(signal);

    const sim::known_signal next = sim::known_signal::pattern(4, 5000, 2050, 99);
    device->set_capture(next, 512);
    device->hold_trigger(true);
    host->trigger_mode = hw::trigger_mode_t::normal;
    ASSERT_NO_THROW(core().open(serial));
    core().start(small_capture(), {});
    ASSERT_TRUE(test_wait::until([&] { return device->armed(); }));
    ASSERT_TRUE(test_wait::until([&] { return core().status.get().state == 4; }));
    expect_store_holds(signal);

    device->fire_trigger();
    ASSERT_EQ(run_error(core()), 0);
    expect_store_holds(next);
}

TEST_F(KtCaptureTest, AnAbortWhileWaitingForTheTriggerStopsTheDevice)
{
    device->hold_trigger(true);
    core().start(small_capture(), {});
    ASSERT_TRUE(test_wait::until([&] { return device->armed(); }));
    core().abort();
    EXPECT_EQ(run_error(core()), hw::HW_aborted_by_user);
    EXPECT_TRUE(core().capture.cfg_done);
    EXPECT_FALSE(core().capture.trig_flag);
    EXPECT_FALSE(core().capture.ready_flag);
    EXPECT_FALSE(device->armed());
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_TRUE(pins_released(device->frames().back()));
    EXPECT_EQ(env.log().texts("FT_Purge").back(), "FT_Purge(h1, 1)");
}

TEST_F(KtCaptureTest, AnEndByteOtherThanDDIsNotResponding)
{
    device->set_end_byte(0xDE);
    core().start(small_capture(), {});
    EXPECT_EQ(run_error(core()), hw::HW_not_responding);
    EXPECT_TRUE(core().capture.trig_flag);
    EXPECT_FALSE(core().capture.ready_flag);
    // Already stopped, no download.
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_TRUE(pins_released(device->frames().back()));
}

TEST_F(KtCaptureTest, AReportOutsideTheRingIsAHardwareFault)
{
    device->set_trigger_report({0xF0, 0xFF, 0xFF});
    core().start(small_capture(), {});
    EXPECT_EQ(run_error(core()), hw::HW_hardware_fault);
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_FALSE(core().capture.ready_flag);
}

// The post-trigger wait takes post_trig_depth / clk milliseconds in steps
// that each test for an abort; an abort already pending when the trigger
// report is read ends a run with a wait there, while a run without one reads
// the end byte and reaches the download.
TEST_F(KtCaptureTest, APostTriggerTimeUnderAMillisecondIsNotWaitedFor)
{
    struct row
    {
        const char* name;
        std::uint32_t clk;
        bool waits;
    };
    const row rows[] = {{"2048 samples at 25 MHz: 0 ms", 25000000, false},
                        {"2048 samples at 2 MHz: 1 ms", 2000000, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> progress_at_end_byte;
        env.faults().clear();
        env.faults().on_every_call("FT_Read", [&] {
            if (core().status.get().state == 4)
                core().capture.abort.notify();
        });
        env.faults().on_every_call("FT_GetQueueStatus", [&] {
            if (core().status.get().state == 5)
                progress_at_end_byte.push_back(core().progress.get());
        });
        ASSERT_NO_THROW(core().open(serial));
        opened_commands = device->commands().size();
        kt::config c = small_capture();
        c.clk = r.clk;
        core().start(c, {});
        EXPECT_EQ(run_error(core()), hw::HW_aborted_by_user);
        env.faults().clear();
        const std::vector<std::uint8_t> modes = run_modes();
        if (r.waits) {
            EXPECT_EQ(modes, (std::vector<std::uint8_t>{1, 0}));
            EXPECT_TRUE(progress_at_end_byte.empty());
        } else {
            EXPECT_EQ(modes, (std::vector<std::uint8_t>{1, 0, 6, 0}));
            EXPECT_EQ(progress_at_end_byte, (std::vector<int>{100}));
        }
    }
}

TEST_F(KtCaptureTest, ChoicesTheDeviceCannotTakeAreRefusedBeforeAnythingIsSent)
{
    struct row
    {
        const char* name;
        std::function<void(kt::config&)> change;
        int code;
    };
    const row rows[] = {
        // 2000000 samples after the trigger at 10 kHz: 200 s.
        {"post-trigger time of 200 s",
         [](kt::config& c) {
             c.clk = 10000;
             c.cap_depth = 2000000;
             c.post_trig_depth = 2000000;
         },
         hw::HW_invalid_configration},
        {"post-trigger depth under a tenth of the capture words",
         [](kt::config& c) { c.post_trig_depth = 100; }, hw::HW_invalid_configration},
        {"post-trigger depth beyond the capture depth", [](kt::config& c) { c.post_trig_depth = 4100; },
         hw::HW_invalid_configration},
        {"receive-pattern mode", [](kt::config& c) { c.mode = static_cast<kt::opmode>(5); },
         hw::HW_invalid_configration},
        {"idle mode", [](kt::config& c) { c.mode = static_cast<kt::opmode>(0); },
         hw::HW_invalid_configration},
        {"sampling clock of 0 Hz", [](kt::config& c) { c.clk = 0; }, hw::HW_invalid_configration},
        // What the KT3 does not have, and what no KT takes.
        {"CH3/CH4 differential pair", [](kt::config& c) { c.diff_pair[1] = 1; }, hw::HW_invalid_configration},
        {"sampling clock above the model's", [](kt::config& c) { c.clk = 200000000; },
         hw::HW_invalid_configration},
        {"more samples than the memory", [](kt::config& c) { c.gen_depth = 2000000; },
         hw::HW_invalid_configration},
        {"probe mode 3", [](kt::config& c) { c.probe_mode[0] = 3; }, hw::HW_invalid_configration},
        {"pull resistor flag 2", [](kt::config& c) { c.pull_enable[1] = 2; }, hw::HW_invalid_configration},
        {"target voltage of 12 V", [](kt::config& c) { c.target_voltage = 12.0; },
         hw::HW_invalid_configration},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kt::config c = small_capture();
        r.change(c);
        core().start(c, {});
        EXPECT_EQ(run_error(core()), r.code);
        EXPECT_EQ(device->commands().size(), opened_commands);
        EXPECT_FALSE(core().capture.cfg_done);
    }
}

TEST_F(KtCaptureTest, APostTriggerTimeJustUnder200SecondsIsAccepted)
{
    kt::config c = small_capture();
    c.clk = 10000;
    c.cap_depth = 2000000;
    c.post_trig_depth = 1999996;
    kt::capture<sink_t>& part = core().capture;
    // Hold the trigger and abort: the run got as far as arming the device.
    device->hold_trigger(true);
    core().start(c, {});
    ASSERT_TRUE(test_wait::until([&] { return device->armed(); }));
    core().abort();
    EXPECT_EQ(run_error(core()), hw::HW_aborted_by_user);
    EXPECT_TRUE(part.cfg_done);
}

TEST_F(KtCaptureTest, ACaptureWithoutAnOpenLinkIsNotOpen)
{
    core().close();
    core().start(small_capture(), {});
    EXPECT_EQ(run_error(core()), hw::HW_not_open);
    EXPECT_EQ(core().status.get().state, 1);
}

} // namespace
