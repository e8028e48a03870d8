/*
 * Drives the I2C master template over simulated hardware, once through CBUS pins of an FTDI device
 * and once through pins of an FPGA port. The simulated slave records SDA at each clock along with
 * the bytes, starts and stops it sees, and the tests compare these records with frames built by
 * the helpers. A transfer runs from start() through an address byte and data bytes to stop(), and
 * the caller has to end it even when the address was refused.
 */
#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/simulated/i2c/cbus_i2c_device.h"
#include "hw/simulated/i2c/fpga_i2c_port.h"
#include "hw/simulated/sim_environment.h"
#include "platform/gpio/cbus_pin.h"
#include "platform/gpio/fpga_pin.h"
#include "platform/gpio/i2c.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// The 7-bit address. On the wire it moves up one bit and the lowest bit gives the direction: 0x70
// writes to the device, 0x71 reads from it.
constexpr std::uint8_t expander = 0x38;

// I2C sends the highest bit first, so 0xA5 becomes 1, 0, 1, 0, 0, 1, 0, 1.
std::vector<bool> bits_of(std::uint8_t byte)
{
    std::vector<bool> bits;
    for (int bit = 7; bit >= 0; --bit) {
        bits.push_back(((byte >> bit) & 1u) != 0);
    }
    return bits;
}

// The ninth bit is the acknowledge, which is active low: false means that the receiver pulled SDA
// down and accepted the byte.
std::vector<bool> frame(std::uint8_t byte, bool ninth)
{
    std::vector<bool> bits = bits_of(byte);
    bits.push_back(ninth);
    return bits;
}

std::vector<bool> operator+(std::vector<bool> a, const std::vector<bool>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stop releases SCL while SDA is still low: one more clock high phase.
const std::vector<bool> stop_clock = {false};

// The RM3 first revision: SDA on CBUS pin 2, SCL on pin 3, 10 kHz, with
// clock stretching.
class CbusI2c : public ::testing::Test
{
protected:
    // The device has to be plugged into the simulated driver before the link can open it by its
    // serial number.
    CbusI2c()
    {
        device_ = std::make_shared<sim::cbus_i2c_device>("0000001", "TEST", expander);
        env_.d2xx().plug(device_);
        link_.open("0000001");
    }

    sim::i2c_slave& slave() { return device_->slave(); }

    // The order of these members matters: the pins are built from link_ and the bus from the pins,
    // and destruction runs the other way, with the environment going last.
    sim::environment env_;
    std::shared_ptr<sim::cbus_i2c_device> device_;
    d2xx::device link_;
    vel::cbus_pin sda_{link_.pins(), 2};
    vel::cbus_pin scl_{link_.pins(), 3};
    vel::i2c<vel::cbus_pin> bus_{sda_, scl_, 10000, true};
};

TEST_F(CbusI2c, BusTimingFollowsTheFrequency)
{
    // At 10 kHz a clock period takes 100 us, and half of it is 50 us. That is below a millisecond,
    // so the delay in ms is 0.
    EXPECT_EQ(bus_.delay_us(), 50u);
    EXPECT_EQ(bus_.delay_ms(), 0);
    EXPECT_EQ(bus_.stretch_polls(), 2000u);
}

TEST_F(CbusI2c, WritingA5PutsItsBitsOnSda)
{
    // The caller holds the mutex for the whole transfer, from start to stop. The bus methods must
    // not lock it themselves, as a std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> lock(bus_.bus_lock());
    bus_.start();
    EXPECT_TRUE(bus_.write_byte(expander << 1));
    EXPECT_TRUE(bus_.write_byte(0xA5));
    bus_.stop();

    // Two frames of nine clocks and the one of the stop make 19 samples.
    EXPECT_EQ(slave().clock_samples(), frame(expander << 1, false) + frame(0xA5, false) + stop_clock);
    EXPECT_EQ(slave().received(), (std::vector<std::uint8_t>{0xA5}));
    EXPECT_EQ(slave().starts(), 1);
    EXPECT_EQ(slave().stops(), 1);
    EXPECT_EQ(device_->cbus_lines(), 0x0F) << "both lines released after the stop";
}

TEST_F(CbusI2c, MissingDeviceLeavesSdaHighOnTheNinthClock)
{
    bus_.start();
    // No device has address 0x39, so nobody pulls SDA low on the ninth clock, and write_byte()
    // reports this by returning false, not by throwing.
    EXPECT_FALSE(bus_.write_byte(0x39 << 1));
    bus_.stop();

    EXPECT_EQ(slave().clock_samples(), frame(0x39 << 1, true) + stop_clock);
    EXPECT_TRUE(slave().received().empty());
}

TEST_F(CbusI2c, ReadsAcknowledgeAllButTheLastByte)
{
    slave().queue_read_bytes({0x5A, 0xC3});

    bus_.start();
    ASSERT_TRUE(bus_.write_byte((expander << 1) | 1));
    // The argument marks the last byte. After 0x5A the master acknowledges to ask for more; after
    // 0xC3 it leaves SDA high, which tells the slave to let go of the bus so that the stop can
    // follow.
    EXPECT_EQ(bus_.read_byte(false), 0x5A);
    EXPECT_EQ(bus_.read_byte(true), 0xC3);
    EXPECT_FALSE(scl_.read()) << "SCL stays low until the stop";
    bus_.stop();

    EXPECT_EQ(slave().master_acks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(slave().clock_samples(),
              frame((expander << 1) | 1, false) + frame(0x5A, false) + frame(0xC3, true) + stop_clock);
    EXPECT_EQ(device_->cbus_lines(), 0x0F);
}

TEST_F(CbusI2c, StretchedClockIsWaitedFor)
{
    slave().stretch_next_clock(std::chrono::milliseconds(10));
    const auto began = std::chrono::steady_clock::now();

    bus_.start();
    EXPECT_TRUE(bus_.write_byte(expander << 1));
    EXPECT_TRUE(bus_.write_byte(0x42));
    bus_.stop();

    // Only a lower limit is checked, since the simulated bus may take longer on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(10));
    EXPECT_EQ(slave().received(), (std::vector<std::uint8_t>{0x42}));
    EXPECT_EQ(slave().clock_samples(), frame(expander << 1, false) + frame(0x42, false) + stop_clock);
}

// Going on with the clock held low would clock bits the device never saw.
TEST_F(CbusI2c, ClockHeldLowForGoodIsAFailure)
{
    // Without a duration the slave never lets go of the clock.
    slave().stretch_next_clock(std::nullopt);
    bus_.start();
    // Cleared after the start, so that the count below covers only the calls made by write_byte().
    env_.log().clear();

    try {
        bus_.write_byte(expander << 1);
        FAIL() << "write_byte returned";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    // The wait is bounded by a number of polls, so a stuck clock ends in an exception after 2000
    // of them instead of blocking forever.
    EXPECT_EQ(env_.log().count("FT_GetBitMode"), bus_.stretch_polls() + 2);
    EXPECT_TRUE(slave().clock_samples().empty());
    // The upper four bits of the mask hold the pin directions; zero there means that no pin is
    // driven any more.
    EXPECT_EQ(device_->cbus_mask() & 0xF0, 0) << "the master lets both lines go";
}

TEST_F(CbusI2c, PinOperationsSetDirectionAndLevelBits)
{
    sda_.drive_low();
    // Pin n has its direction in bit n + 4: pin 2 gives 0x40, and pin 3 adds 0x80. With both
    // pulled low the lines drop from 0x0F to 0x03, and a release clears the direction bit so that
    // the line rises again.
    EXPECT_EQ(device_->cbus_mask(), 0x40);
    scl_.drive_low();
    EXPECT_EQ(device_->cbus_mask(), 0xC0);
    EXPECT_EQ(device_->cbus_lines(), 0x03);
    sda_.release();
    EXPECT_EQ(device_->cbus_mask(), 0x80);
    EXPECT_TRUE(sda_.read());
    EXPECT_FALSE(scl_.read());
    EXPECT_FALSE(link_.configured()) << "pin operations force the next transfer to configure again";
}

TEST_F(CbusI2c, LinkFailureOfAPinOperationRaises)
{
    bus_.start();
    // Set after the start, so the fault hits the pin operations of write_byte().
    env_.faults().fail_call("FT_SetBitMode", 2, static_cast<int>(d2xx::status::io_error));
    try {
        bus_.write_byte(expander << 1);
        FAIL() << "write_byte returned";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
}

// The RM3 second revision: SDA on FPGA port bit 3, SCL on bit 0.
TEST(FpgaI2c, ProbesAndTransfersOverFpgaPortPins)
{
    sim::fpga_i2c_port port(expander);
    vel::fpga_pin<sim::fpga_i2c_port> sda(port, 3);
    vel::fpga_pin<sim::fpga_i2c_port> scl(port, 0);
    vel::i2c<vel::fpga_pin<sim::fpga_i2c_port>> bus(sda, scl, 10000, true);
    port.slave().queue_read_bytes({0x81});

    std::lock_guard<std::mutex> lock(bus.bus_lock());
    bus.start();
    // A refused probe followed by a stop leaves the bus ready for the next start. It counts among
    // the three starts and stops below, but adds nothing to the received bytes.
    EXPECT_FALSE(bus.write_byte(0x39 << 1));
    bus.stop();
    bus.start();
    EXPECT_TRUE(bus.write_byte(expander << 1));
    EXPECT_TRUE(bus.write_byte(0xA5));
    bus.stop();
    bus.start();
    EXPECT_TRUE(bus.write_byte((expander << 1) | 1));
    EXPECT_EQ(bus.read_byte(true), 0x81);
    bus.stop();

    EXPECT_EQ(port.slave().received(), (std::vector<std::uint8_t>{0xA5}));
    EXPECT_EQ(port.slave().starts(), 3);
    EXPECT_EQ(port.slave().stops(), 3);
    EXPECT_EQ(port.read_inputs(3), 1);
    EXPECT_EQ(port.read_inputs(0), 1);
}

} // namespace
