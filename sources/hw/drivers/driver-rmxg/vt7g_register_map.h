#pragma once

#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_cpp/utils/vel_regmap.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vt7g {

// The SPI bus to the FPGA registers of a VT7G device, driven by two GPIO
// lines. This platform has no line operations: while the lines are not open
// (they never are) a transfer moves nothing and receives 0xFF.
class reg_access
{
public:
    static constexpr std::uint8_t chip_selects = 4;

    reg_access(std::uint8_t& clock_line, std::uint8_t& data_line);
    reg_access(const reg_access&) = delete;
    reg_access& operator=(const reg_access&) = delete;

    // Chip selects from chip_selects on are refused by the next transfer.
    void set_chip_select(std::uint8_t chip_select);
    std::uint8_t chip_select() const;

    // One byte out, one byte in, on the chip select; std::out_of_range for a
    // chip select not below chip_selects.
    std::uint8_t transfer(std::uint8_t byte);
    // The transmit buffer, byte by byte, under the bus lock.
    void transfer(const std::vector<std::uint8_t>& bytes);

private:
    std::uint8_t transfer_locked(std::uint8_t byte);

    mutable std::mutex mutex_;
    std::uint8_t& clock_line_;
    std::uint8_t& data_line_;
    std::uint8_t chip_select_ = 0;
    std::vector<std::uint8_t> receive_;
    std::vector<std::uint8_t> transmit_;
    // Set by no operation of this platform.
    bool gpio_open_ = false;
};

// One field of the register map: its bits in bytes registers from address
// on, lowest bit at lsb of the first byte; first_mask and last_mask are its
// bits in the first and the last byte.
class reg_base : public vel::regmap
{
public:
    static constexpr std::uint8_t write_flag = 0x80;
    static constexpr std::uint8_t read_flag = 0x00;
    // Registers are addressed with 7 bits; the top bit tells a write.
    static constexpr std::uint32_t address_limit = 0x7F;

    reg_base(reg_access& access, std::uint32_t address, std::uint8_t lsb, std::uint8_t width);

    // Both refuse, with std::out_of_range and before any transfer, a span
    // that reaches address_limit.
    // Each data byte goes as the pair (address + i) | write_flag, byte.
    void write(std::uint32_t address, const std::vector<std::uint8_t>& data) override;
    // Per byte: (address + i) | read_flag out, then 0xFF out and the byte
    // received in its place appended to out.
    void read(std::uint32_t address, std::uint32_t count, std::vector<std::uint8_t>& out) override;

    const std::uint32_t address;
    const std::uint8_t lsb;
    const std::uint8_t width;
    const std::uint8_t bytes;
    const std::uint8_t first_mask;
    const std::uint8_t last_mask;

private:
    reg_access& access_;
};

// A field of type T (bool, u8, u32 or a state-clock enumeration).
template <typename T>
class reg : public reg_base
{
public:
    using value_type = T;
    using reg_base::reg_base;
};

// Registers 5 to 11.
struct register_block_a
{
    explicit register_block_a(reg_access& access);

    reg_access& access;
    const std::uint32_t base = 5;
    reg<bool> flag_5_0;
    reg<bool> flag_5_1;
    reg<std::uint8_t> field_5_2;
    reg<state_clk_source_t> state_clk_source;
    reg<state_clk_mode_t> state_clk_mode;
    reg<std::uint8_t> value_6;
    reg<std::uint8_t> value_7;
    reg<std::uint8_t> field_8;
    reg<std::uint8_t> field_9;
    reg<bool> flag_10_0;
    reg<bool> flag_10_5;
    reg<std::uint8_t> value_11;
};

// Registers 0x31 to 0x44.
struct register_block_b
{
    explicit register_block_b(reg_access& access);

    reg_access& access;
    const std::uint32_t base = 0x31;
    reg<std::uint8_t> field_31;
    reg<bool> flag_31_4;
    // One bit per channel of a capture core.
    reg<std::uint32_t> channel_mask;
    reg<bool> flag_37;
    reg<bool> flag_3c_0;
    reg<std::uint32_t> value_3d;
    reg<bool> flag_3c_1;
    reg<std::uint32_t> value_41;
};

} // namespace vt7g
