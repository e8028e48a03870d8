// The RM3's slow I/O: the FPGA line commands, the bit-banged I2C bus of both
// board revisions and the port expander client on it.

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/rm3/internal/gpio_fpga.h"
#include "hw/rm3/internal/i2c_revab.h"
#include "hw/rm3/internal/io_expander.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/sim_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using reg_write = sim::i2c_expander::register_write;

// A bare FTDI device that keeps what the host writes and answers from a queue.
class FpgaLines : public ::testing::Test
{
protected:
    FpgaLines()
    {
        device = std::make_shared<sim::d2xx_device>("6404610-0009", "RM3");
        env.d2xx().plug(device);
        link.open("6404610-0009");
    }

    sim::environment env;
    std::shared_ptr<sim::d2xx_device> device;
    d2xx::device link;
    rm3::gpio_fpga gpio{link};
};

TEST_F(FpgaLines, EachLineChangeSendsTheWholeCachedByte)
{
    gpio.set_output_bit(3, 1);
    EXPECT_EQ(device->written(), (bytes{0x20, 0xFF}));
    gpio.set_config_bit(4, 0);
    gpio.set_config_bit(4, 1);
    gpio.set_output_bit(0, 0);
    EXPECT_EQ(device->written(), (bytes{0x20, 0xFF, 0x21, 0x00, 0x21, 0x10, 0x20, 0xFE}));
    EXPECT_EQ(gpio.output(), 0xFE);
    EXPECT_EQ(gpio.config(), 0x10);
    // One write per command.
    EXPECT_EQ(env.log().count("FT_Write"), 4u);
}

TEST_F(FpgaLines, ReadInputsGivesOneLineOfTheReply)
{
    device->queue_reply({0x04});
    EXPECT_EQ(gpio.read_inputs(2), 1);
    device->queue_reply({0xFB});
    EXPECT_EQ(gpio.read_inputs(2), 0);
    device->queue_reply({0x80});
    EXPECT_EQ(gpio.read_inputs(7), 1);
    EXPECT_EQ(device->written(), (bytes{0x22, 0x22, 0x22}));
}

TEST_F(FpgaLines, NoReplyMeansTheDeviceDoesNotRespond)
{
    try {
        gpio.read_inputs(2);
        FAIL() << "no reply accepted";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
}

// The I2C bus and the expanders of an emulated board of either revision.
class BoardBus : public ::testing::TestWithParam<sim::rm3_device::revision>
{
protected:
    BoardBus()
    {
        device = std::make_shared<sim::rm3_device>("6404611-0009", GetParam());
        device->plug_into(env);
        link.open("6404611-0009");
        revision =
            GetParam() == sim::rm3_device::revision::a ? rm3::revision_t::rev_a : rm3::revision_t::rev_b;
    }

    sim::environment env;
    std::shared_ptr<sim::rm3_device> device;
    d2xx::device link;
    std::atomic<rm3::revision_t> revision{rm3::revision_t::rev_undefined};
    rm3::gpio_fpga gpio{link};
    rm3::i2c_revab bus{revision, link.pins(), gpio};
    rm3::io_expander board{bus, 0x38};
    rm3::io_expander industrial{bus, 0x39};
};

TEST_P(BoardBus, ARegisterReadPutsBothPhasesOnTheBus)
{
    device->clear_i2c_trace();
    board.read_register(rm3::io_expander::config_register);
    // The expander answers with its power-on configuration.
    const std::vector<std::string> expected = {"S", "70+", "03+", "P", "S", "71+", "FF-", "P"};
    EXPECT_EQ(device->i2c_trace(), expected);
}

TEST_P(BoardBus, WritesReachTheAddressedExpanderOnly)
{
    std::vector<std::uint8_t> rx;
    EXPECT_TRUE(bus.write(0x39, 1, {0x5A}));
    EXPECT_FALSE(bus.write(0x39, 1, {}));
    EXPECT_EQ(device->industrial_expander()->writes(), (std::vector<reg_write>{{1, 0x5A}}));
    EXPECT_TRUE(device->board_expander().writes().empty());
    EXPECT_TRUE(bus.read(0x39, 1, rx, 2));
    EXPECT_EQ(rx, (bytes{0x5A, 0x5A}));
    EXPECT_TRUE(bus.probe(0x38));
    EXPECT_FALSE(bus.probe(0x3A));
    // A missing device reads as released lines and raises nothing.
    EXPECT_FALSE(bus.read(0x3A, 0, rx, 1));
    EXPECT_EQ(rx, bytes{0xFF});
}

TEST_P(BoardBus, IndustrialSetUpOnAFreshExpander)
{
    rm3::setup_industrial_ports(industrial);
    const std::vector<reg_write> expected = {{3, 0xFF}, {1, 0xFF}, {3, 0xF8}};
    EXPECT_EQ(device->industrial_expander()->writes(), expected);
    EXPECT_EQ(industrial.config_cache(), 0xF8);
    EXPECT_EQ(industrial.output_cache(), 0xFF);
}

TEST_P(BoardBus, AnUnchangedDirectionWritesNothing)
{
    rm3::io_expander& x = industrial;
    x.write_config(0xF0);
    device->industrial_expander()->clear_log();
    x.set_direction(0, rm3::io_expander::output, true); // already an output
    x.set_direction(5, rm3::io_expander::input, true);  // already an input
    EXPECT_TRUE(device->industrial_expander()->writes().empty());

    // A change kept back for a later call is written by that call, even when
    // the later pin itself does not change.
    x.set_direction(4, rm3::io_expander::output, false);
    x.set_direction(0, rm3::io_expander::output, true);
    EXPECT_EQ(device->industrial_expander()->writes(), (std::vector<reg_write>{{3, 0xE0}}));
    EXPECT_EQ(device->industrial_expander()->config(), 0xE0);
}

TEST_P(BoardBus, OutputsAreWrittenOnceForSeveralPins)
{
    rm3::switch_board_off(board);
    const std::vector<reg_write> expected = {{1, 0xFC}, {3, 0xFC}};
    EXPECT_EQ(device->board_expander().writes(), expected);
    EXPECT_EQ(board.output_cache(), 0xFC);

    // Without the cache the register is read first.
    rm3::io_expander uncached(bus, 0x39, false);
    device->industrial_expander()->clear_log();
    bus.write(0x39, 1, {0x0F});
    uncached.set_output(7, true, true);
    EXPECT_EQ(device->industrial_expander()->writes(), (std::vector<reg_write>{{1, 0x0F}, {1, 0x8F}}));
}

INSTANTIATE_TEST_SUITE_P(Revisions, BoardBus,
                         ::testing::Values(sim::rm3_device::revision::a, sim::rm3_device::revision::b),
                         [](const auto& info) {
                             return std::string(info.param == sim::rm3_device::revision::a ? "RevisionA"
                                                                                           : "RevisionB");
                         });

} // namespace
