/*
 * Reaches I2C devices with register writes, register reads and address probes over one of two
 * bit-banged masters. Each public call hands its transaction down as a generic lambda:
 * on_current_bus picks the master by revision, and on_bus runs the lambda under that master's
 * lock. The two masters have different types, so the transactions are templates and one body
 * serves both.
 */
#include "hw/rm3/internal/i2c_revab.h"

#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <mutex>

namespace rm3 {

namespace {

constexpr std::uint8_t cbus_sda_pin = 2;
constexpr std::uint8_t cbus_scl_pin = 3;
constexpr std::uint8_t fpga_sda_line = 3;
constexpr std::uint8_t fpga_scl_line = 0;

template <typename Bus>
bool write_transaction(Bus& bus, std::uint8_t address, std::uint8_t reg,
                       const std::vector<std::uint8_t>& data)
{
    bus.start();
    // The address is passed without its direction bit: 0x20 goes out as 0x40, bit 0 clear for
    // writing.
    bus.write_byte(static_cast<std::uint8_t>(address << 1));
    bus.write_byte(reg);
    bool acknowledged = false;
    for (std::uint8_t byte : data)
        acknowledged = bus.write_byte(byte);
    bus.stop();
    return acknowledged;
}

template <typename Bus>
bool read_transaction(Bus& bus, std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t>& rx, int n)
{
    bus.start();
    bus.write_byte(static_cast<std::uint8_t>(address << 1));
    bus.write_byte(reg);
    bus.stop();
    bus.start();
    const bool acknowledged = bus.write_byte(static_cast<std::uint8_t>((address << 1) | 1));
    // The flag is true for the last byte alone: with n = 3 the calls get false, false, true. rx
    // must already hold n elements.
    for (int i = 0; i < n; ++i)
        rx[static_cast<std::size_t>(i)] = bus.read_byte(i == n - 1);
    bus.stop();
    return acknowledged;
}

template <typename Bus>
bool probe_transaction(Bus& bus, std::uint8_t address)
{
    bus.start();
    const bool acknowledged = bus.write_byte(static_cast<std::uint8_t>(address << 1));
    bus.stop();
    return acknowledged;
}

} // namespace

i2c_revab::i2c_revab(const std::atomic<revision_t>& revision, d2xx_gpio& cbus, gpio_fpga& fpga)
    : revision_(revision), cbus_sda_(cbus, cbus_sda_pin), cbus_scl_(cbus, cbus_scl_pin),
      fpga_sda_(fpga, fpga_sda_line), fpga_scl_(fpga, fpga_scl_line),
      master_a_(cbus_sda_, cbus_scl_, hw::timing().rm3.i2c_frequency_hz, true),
      master_b_(fpga_sda_, fpga_scl_, hw::timing().rm3.i2c_frequency_hz, true)
{}

template <typename Bus, typename Transaction>
auto i2c_revab::on_bus(Bus& bus, Transaction transaction)
{
    std::lock_guard<std::mutex> lock(bus.bus_lock());
    return transaction(bus);
}

template <typename Transaction>
auto i2c_revab::on_current_bus(Transaction transaction)
{
    // Loaded once, so the check and the choice see the same value. The revision must be known
    // before the first transaction.
    const revision_t revision = revision_.load();
    VEL_ASSERT(revision != revision_t::rev_undefined);
    if (revision == revision_t::rev_a)
        return on_bus(master_a_, transaction);
    return on_bus(master_b_, transaction);
}

bool i2c_revab::write(std::uint8_t address, std::uint8_t reg, const std::vector<std::uint8_t>& data)
{
    return on_current_bus([&](auto& bus) { return write_transaction(bus, address, reg, data); });
}

bool i2c_revab::read(std::uint8_t address, std::uint8_t reg, std::vector<std::uint8_t>& rx, int n)
{
    // Sized before the transaction indexes into it; a negative n gives an empty rx and no byte
    // reads.
    rx.assign(static_cast<std::size_t>(n < 0 ? 0 : n), 0);
    return on_current_bus([&](auto& bus) { return read_transaction(bus, address, reg, rx, n); });
}

bool i2c_revab::probe(std::uint8_t address)
{
    return on_current_bus([&](auto& bus) { return probe_transaction(bus, address); });
}

} // namespace rm3
