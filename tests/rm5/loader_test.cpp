// The RM5 command words and the status word over the GPIO pins, against the
// emulator, with the link's pauses on a virtual clock.

#include "hw/d3xx/d3xx_device.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/rm5/internal/config_loader.h"
#include "hw/rm5/internal/link.h"

#include "hw/simulated/rm5/rm5_device.h"
#include "hw/simulated/sim_environment.h"

#include "log_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// A clock that moves only when its owner sleeps (or a test moves it), with
// every sleep recorded.
struct virtual_clock
{
    // Held through shared pointers because clock() hands out closures that copy them: the link's
    // clock, this struct and the test all see one time and one list of sleeps.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    std::shared_ptr<std::vector<std::int64_t>> sleeps_ms = std::make_shared<std::vector<std::int64_t>>();

    flash_spi::wait_clock clock() const
    {
        flash_spi::wait_clock c;
        c.now = [t = now] { return *t; };
        // A pause returns at once: it moves the shared time on by its length and notes that length
        // in whole milliseconds, so 2500 microseconds would be noted as 2.
        c.sleep = [t = now, s = sleeps_ms](std::chrono::microseconds d) {
            *t += d;
            s->push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        };
        return c;
    }
    void advance(std::chrono::milliseconds d) const { *now += d; }
};

// Connects a command link to an emulated device and puts the loader on top of it. Members are
// built in the order declared, so the host, the log function and the clock must stand before the
// link that takes them, and the link before the loader.
class Rm5Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device has to be plugged in before the open below, which looks for it by its serial
        // number.
        device->plug_into(env);
        ASSERT_EQ(host.open(serial, "RM5-CORE", 0), d3xx::status::ok);
    }

    const std::string serial = "6404620A0001";
    // The program's own pauses: they cost nothing on the virtual clock.
    sim::environment env{hw::timing_profile{}};
    std::shared_ptr<sim::rm5_device> device = std::make_shared<sim::rm5_device>(serial);
    test_support::log_lines log;
    std::function<void(std::string)> log_fn = log.fn();
    virtual_clock time;
    d3xx::device host;
    rm5::link link{host, log_fn, time.clock()};
    rm5::config_loader loader{link};
};

// In 0x04949494 the byte 0x94 comes three times: it is 148, the regulator code for 3300 mV.
// Starting adds 0x09000001 at the end and leaves the fourth word as it was, while the running
// variant ends with that word with bit 12 set as well: 0x0C30 becomes 0x1C30.
TEST_F(Rm5Loader, DefaultSettingsAtThreeVoltsThree)
{
    loader.write_settings(rm5::config_t{}, false);
    EXPECT_EQ(device->words(), (std::vector<std::uint32_t>{0x02000000, 0x03000000, 0x04949494, 0x01000C30}));
    device->clear_words();
    loader.write_settings_and_start(rm5::config_t{});
    EXPECT_EQ(device->words().back(), 0x09000001u);
    EXPECT_EQ(device->words()[3], 0x01000C30u);
    device->clear_words();
    loader.write_settings_running(rm5::config_t{});
    EXPECT_EQ(device->words().back(), 0x01001C30u);
}

TEST_F(Rm5Loader, TriggerEnginesSetUpAndClocks)
{
    // The eight bytes of the step all differ, so a byte sent to the wrong address is noticed.
    const std::uint64_t step = 0x8877665544332211;
    loader.load_config(rm5::config_t{}, {step}, {});
    const std::vector<std::uint32_t> words = device->words();
    ASSERT_EQ(words.size(), 19u);
    for (std::uint32_t address = 0; address < 8; ++address) {
        const std::uint32_t byte = (step >> (8 * address)) & 0xFF;
        const std::uint32_t data = 0x06000000 | byte << 11 | address;
        // Each byte goes out twice under its address, first with bit 19 set and then without. The
        // byte fills bits 11 to 18 and so leaves bit 19 free: address 1 takes 0x22, which gives
        // 0x06091001 and then 0x06011001.
        EXPECT_EQ(words[2 * address], data | 1u << 19) << address;
        EXPECT_EQ(words[2 * address + 1], data) << address;
    }
    EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 16, words.end()),
              (std::vector<std::uint32_t>{0x05190001, 0x07000000, 0x08000000}));
    EXPECT_EQ(device->trigger_program(0), std::vector<std::uint64_t>{step});
    EXPECT_TRUE(device->trigger_program(1).empty());

    device->clear_words();
    loader.load_config(rm5::config_t{}, {}, {step, step});
    // Two steps for the second engine put 2 in the second lowest byte, where one step for the
    // first engine put 1 in the lowest.
    EXPECT_EQ(device->words_of(0x05), std::vector<std::uint32_t>{0x05190200});
    EXPECT_EQ(device->trigger_program(1), (std::vector<std::uint64_t>{step, step}));
}

TEST_F(Rm5Loader, WhatTheDeviceCannotTakeIsRefusedBeforeAnythingIsSent)
{
    rm5::config_t slow_engine;
    slow_engine.trig_clock[1].set_frequency(486381);
    rm5::config_t no_divider;
    no_divider.sample_clock.set_frequency(62500000);
    // Beyond what the application lets the record hold.
    rm5::config_t high_level;
    high_level.logic_level_mv[1] = 60000;
    rm5::config_t other_base;
    other_base.trig_clock[0].base_clock = 250000000;
    rm5::config_t unknown_inputs;
    unknown_inputs.inputs = 0x8000;
    // Each record departs from the defaults in one setting, so a refusal can be put down to that
    // setting alone.
    for (const rm5::config_t& config : {slow_engine, no_divider, high_level, other_base, unknown_inputs}) {
        try {
            loader.load_config(config, {1}, {});
            ADD_FAILURE() << "taken";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration);
        }
    }
    // A list of 129 steps is refused as well. Nothing clears the recorded words in this test, so
    // the empty list below covers all six refused loads.
    EXPECT_THROW(loader.load_config(rm5::config_t{}, std::vector<std::uint64_t>(129, 1), {}), hw::exception);
    EXPECT_TRUE(device->words().empty());
}

// The codes fall as the level rises, and 1200 and 1500 mV share 255, the largest 8-bit value. A
// level of 500 mV raises an exception instead of getting the nearest code.
TEST(Rm5Regulator, DacCodesOfTheOfferedLevels)
{
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> codes = {{1200, 255}, {1500, 255}, {1800, 250},
                                                                        {2500, 203}, {3300, 148}, {5000, 33}};
    for (const auto& [mv, code] : codes)
        EXPECT_EQ(rm5::config_loader::adj_reg_code(mv), code) << mv;
    EXPECT_THROW(rm5::config_loader::adj_reg_code(500), hw::exception);
}

TEST_F(Rm5Loader, ChipSelectSettlesAfterSelectingAndBeforeReleasing)
{
    // How many pauses had been taken when each word went out.
    std::vector<std::size_t> pauses_at_write;
    // The hook runs on each pipe write, so its counts tell whether a pause came before or after
    // the word.
    env.faults().on_every_call("FT_WritePipe", [&] { pauses_at_write.push_back(time.sleeps_ms->size()); });
    const std::size_t before = time.sleeps_ms->size();

    loader.spi_set_cs(0);
    EXPECT_EQ(pauses_at_write, std::vector<std::size_t>{before});
    ASSERT_EQ(time.sleeps_ms->size(), before + 1);
    EXPECT_EQ(time.sleeps_ms->back(), 2);

    loader.spi_set_cs(1);
    // Selecting writes first and pauses afterwards. Releasing pauses first, so its word goes out
    // when that pause is already counted: before + 2, not before + 1.
    EXPECT_EQ(pauses_at_write, (std::vector<std::size_t>{before, before + 2}));
    ASSERT_EQ(time.sleeps_ms->size(), before + 2);
    EXPECT_EQ(time.sleeps_ms->back(), 2);
    EXPECT_EQ(device->words(), (std::vector<std::uint32_t>{0x0A000002, 0x0A000003}));
}

TEST_F(Rm5Loader, StatusReadoutsAreSpacedAndAStalledOneIsRedone)
{
    device->set_version(9);
    const std::uint32_t expected = device->status_word();

    EXPECT_EQ(link.read_status(), expected);
    time.advance(10ms);
    EXPECT_EQ(link.read_status(), expected);
    // Readouts keep 25 ms apart: the first waits in full, the second finds 10 ms already gone and
    // waits the other 15.
    EXPECT_EQ(*time.sleeps_ms, (std::vector<std::int64_t>{25, 15}));

    // The fifth pin read of the next readout stalls for 100 ms.
    env.faults().on_call("FT_ReadGPIO", 5, [this] { time.advance(100ms); });
    // 30 ms is more than the 25 ms distance, so the stalled readout needs no pause of its own and
    // the last recorded sleep must belong to the repeat.
    time.advance(30ms);
    EXPECT_EQ(link.read_status(), expected);
    EXPECT_EQ(log.count("\n\r********************* Invalid status readout timing! *********************"),
              1u);
    EXPECT_EQ(device->status_readouts(), 4u);
    // The redone readout kept its distance from the stalled one.
    EXPECT_EQ(time.sleeps_ms->back(), 25);
}

TEST_F(Rm5Loader, StatusWordDecoded)
{
    // In 0x0F5EF4A5 the low byte is 0xA5, bits 10 to 13 hold 13, bits 14 and 15 hold 3, bits 20 to
    // 22 hold 5 and bits 24 to 27 are all set. The fill counts in units of 4194304 bytes.
    const rm5::device_status s = rm5::decode(0x0F5EF4A5);
    EXPECT_EQ(s.flags_24_27, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(s.fill_bytes, 5u * 4194304u);
    EXPECT_TRUE(s.trig_seen);
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.fw_version, 13);
    EXPECT_EQ(s.field_14_15, 3);
    EXPECT_EQ(s.spi_byte, 0xA5);
}

TEST_F(Rm5Loader, FlashBytesComeBackThroughTheStatusWord)
{
    loader.spi_enable(true);
    loader.spi_set_cs(0);
    std::vector<std::uint8_t> identity;
    // SPI shifts one byte in while another goes out, so what comes back with the command itself is
    // no part of the answer. Three zero bytes then clock the identity out, and the check below
    // skips the first byte.
    identity.push_back(loader.spi_transfer(0x9F));
    for (int i = 0; i < 3; ++i)
        identity.push_back(loader.spi_transfer(0));
    loader.spi_set_cs(1);
    EXPECT_EQ(std::vector<std::uint8_t>(identity.begin() + 1, identity.end()),
              (std::vector<std::uint8_t>{0xEF, 0x40, 0x16}));
    EXPECT_EQ(device->words_of(0x0A), (std::vector<std::uint32_t>{0x0A000003, 0x0A000002, 0x0A000003}));
    loader.spi_enable(false);
    EXPECT_EQ(device->words().back(), 0x0A000001u);
}

TEST_F(Rm5Loader, WriteStatusesOfALostDeviceEmptyTheHandle)
{
    // Statuses 1, 3 and 30 leave the host without a handle, so the next round has to open it
    // again; 4 keeps it. As 4 comes last, exactly one handle must be open at the end, which also
    // shows that the emptied ones were closed and not merely forgotten.
    const std::vector<std::pair<int, bool>> statuses = {{1, true}, {3, true}, {30, true}, {4, false}};
    for (const auto& [status, empties] : statuses) {
        if (host.handle() == nullptr) {
            ASSERT_EQ(host.open(serial, "RM5-CORE", 0), d3xx::status::ok);
        }
        env.faults().fail_call("FT_WritePipe", 1, status);
        try {
            loader.stop();
            ADD_FAILURE() << status << " taken";
        } catch (const d3xx::exception& e) {
            EXPECT_EQ(e.status(), status);
        }
        EXPECT_EQ(host.handle() == nullptr, empties) << status;
    }
    EXPECT_EQ(env.d3xx().open_handle_count(), 1u);
}

} // namespace
