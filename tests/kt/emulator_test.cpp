// The KT emulator itself, driven byte by byte through the D2XX layer.

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"
#include "hw/simulated/sim_environment.h"
#include "hw/timing_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using bytes = std::vector<std::uint8_t>;
using kind = sim::kt_device::command::kind_t;

class KtEmulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device->plug_into(env);
        link.open("6403121-0001");
    }

    bytes probe()
    {
        link.write({0xFD, 0x00, 0x01, 0x02, 0xFE});
        return link.read(link.queue_status());
    }

    sim::environment env;
    std::shared_ptr<sim::kt_device> device =
        std::make_shared<sim::kt_device>("6403121-0001", sim::kt_device::stage_t::boot);
    d2xx::device link;
};

TEST_F(KtEmulator, StagesAnswerTheProbeOnceTheirSwitchIsOver)
{
    device->set_app_version(3, 9);
    EXPECT_EQ(probe(), (bytes{0x01, 0x00, 0x00, 0x00}));

    // A switch that lasts longer than any test: the probe goes unanswered.
    hw::timing_profile profile = hw::timing();
    const std::int64_t short_switch_ms = profile.kt_stage_switch_ms;
    profile.kt_stage_switch_ms = 600000;
    hw::set_timing(profile);
    link.write_byte(0x93);
    EXPECT_TRUE(probe().empty());

    // Switches of the test profile's length are over once the host waited that long.
    profile.kt_stage_switch_ms = short_switch_ms;
    hw::set_timing(profile);
    link.write_byte(0x94);
    std::this_thread::sleep_for(std::chrono::milliseconds(short_switch_ms));
    EXPECT_EQ(probe(), (bytes{0x01, 0x00, 0x00, 0x00}));
    link.write_byte(0x93);
    std::this_thread::sleep_for(std::chrono::milliseconds(short_switch_ms));
    EXPECT_EQ(probe(), (bytes{0x79, 0x00, 0x00, 0x00}));
    EXPECT_EQ(device->stray_bytes(), 0u);
}

TEST_F(KtEmulator, FramesWithTriggerWordsAndCommandsAreParsedAcrossWrites)
{
    link.write_byte(0x93);
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().kt_stage_switch_ms));
    kt::config c(hw::model_t::kt1);
    bytes stream = kt::config::frame(c, {0x11223344, 0x55667788});
    stream.insert(stream.end(), {0xF0, 0x02, 0xF0, 0x00});
    // Split at every third byte.
    for (std::size_t i = 0; i < stream.size(); i += 3)
        link.write(bytes(stream.begin() + i, stream.begin() + std::min(stream.size(), i + 3)));
    const auto frames = device->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], kt::config::frame(c, {0x11223344, 0x55667788}));
    EXPECT_EQ(device->mode_commands(), (bytes{2, 0}));
    EXPECT_FALSE(device->playing());
    EXPECT_EQ(device->stray_bytes(), 0u);
}

TEST_F(KtEmulator, TheMemoryStreamCarriesTwoSamplesPerByteEarlierFirst)
{
    link.write_byte(0x93);
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().kt_stage_switch_ms));
    // 16 capture words and 9 post-trigger words counted from the reported
    // trigger word: the ring of 17 words ends with word 7 + 9 - 1.
    kt::config c(hw::model_t::kt1);
    c.cap_depth = 64;
    c.post_trig_depth = 32;
    sim::known_signal signal(4, 200, 100);
    for (std::int64_t s = 0; s < 200; ++s) {
        for (std::size_t ch = 0; ch < 4; ++ch)
            signal.set_level(ch, s, static_cast<int>((s >> ch) & 1));
    }
    device->set_capture(signal, 8);
    link.write(kt::config::frame(c, {}));
    link.write({0xF0, 0x01});
    // Trigger sample 100 is the first of its word: reported as word 7, bit 0.
    EXPECT_EQ(link.read(4), (bytes{0x71, 0x00, 0x00, 0xDD}));
    link.write({0xF0, 0x00, 0xF0, 0x06});
    const bytes stream = link.read(link.queue_status());
    ASSERT_EQ(stream.size(), 32u);
    // The newest word is 7 + 9 - 1 = 15, so the oldest is 16 (samples 64 to
    // 67, not streamed) and word 0 holds samples 68 to 71.
    for (std::size_t k = 0; k < stream.size(); ++k) {
        const std::int64_t s = 68 + 2 * static_cast<std::int64_t>(k);
        EXPECT_EQ(stream[k], static_cast<std::uint8_t>((s & 0xF) << 4 | ((s + 1) & 0xF))) << k;
    }
}

} // namespace
