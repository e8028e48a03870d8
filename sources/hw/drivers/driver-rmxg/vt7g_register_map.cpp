/*
 * Works out which bits each register field covers and turns register reads and writes into byte
 * transfers on a mutex-guarded bus. Each field keeps a reference to the shared bus object, which
 * must outlive it. A register access first checks its span, then sends address bytes carrying the
 * write or read flag. The bus moves nothing here: a transfer checks the chip select and answers
 * 0xFF.
 */
#include "hw/drivers/driver-rmxg/vt7g_register_map.h"

#include "vel_cpp/utils/vel_assert.h"

#include <stdexcept>
#include <string>

namespace vt7g {

namespace {

// Sets the bits from the first argument up to, but not including, the second, cut off at bit 7: 2
// to 5 gives 0x1C, 0 to 18 gives 0xFF.
std::uint8_t bits_mask(unsigned from, unsigned to_excluded)
{
    unsigned mask = 0;
    for (unsigned bit = from; bit < to_excluded && bit < 8; ++bit)
        mask |= 1u << bit;
    return static_cast<std::uint8_t>(mask);
}

std::uint8_t byte_span(std::uint8_t lsb, std::uint8_t width)
{
    return static_cast<std::uint8_t>((lsb + width + 7) / 8);
}

// Every register a transfer names must lie below the limit: one beyond it
// would carry the write flag in its address byte.
void check_register_span(std::uint32_t address, std::uint64_t count)
{
    // The sum is formed in 64 bits, so a large 32-bit count does not wrap. Address 0x7E with a
    // count of 1 passes, with 2 it throws.
    if (address >= reg_base::address_limit || address + count > reg_base::address_limit)
        throw std::out_of_range("FPGA register address " + std::to_string(address) + " beyond the map");
}

} // namespace

reg_access::reg_access(std::uint8_t& clock_line, std::uint8_t& data_line)
    : clock_line_(clock_line), data_line_(data_line)
{}

void reg_access::set_chip_select(std::uint8_t chip_select)
{
    std::lock_guard<std::mutex> lock(mutex_);
    chip_select_ = chip_select;
}

std::uint8_t reg_access::chip_select() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return chip_select_;
}

std::uint8_t reg_access::transfer(std::uint8_t byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transfer_locked(byte);
}

void reg_access::transfer(const std::vector<std::uint8_t>& bytes)
{
    // The lock spans the whole burst, so neither another transfer nor a new chip select can come
    // between its bytes.
    std::lock_guard<std::mutex> lock(mutex_);
    transmit_ = bytes;
    receive_.clear();
    for (std::uint8_t byte : transmit_)
        receive_.push_back(transfer_locked(byte));
}

// Expects mutex_ to be held: it is not recursive, so the public overloads lock once and then come
// here.
std::uint8_t reg_access::transfer_locked(std::uint8_t byte)
{
    if (chip_select_ >= chip_selects)
        throw std::out_of_range("FPGA chip select " + std::to_string(chip_select_) + " does not exist");
    // Without open lines nothing leaves the host and the bus reads high.
    VEL_ASSERT(!gpio_open_);
    static_cast<void>(byte);
    static_cast<void>(clock_line_);
    static_cast<void>(data_line_);
    return 0xFF;
}

// last_mask reads first_mask, so their declaration order in the class matters. A field within one
// byte has equal masks; channel_mask, 18 bits from bit 0, spans 3 bytes with first_mask 0xFF and
// last_mask bits_mask(0, 18 - 16), that is 0x03.
reg_base::reg_base(reg_access& access, std::uint32_t address_, std::uint8_t lsb_, std::uint8_t width_)
    : address(address_), lsb(lsb_), width(width_), bytes(byte_span(lsb_, width_)),
      first_mask(bits_mask(lsb_, static_cast<unsigned>(lsb_) + width_)),
      last_mask(byte_span(lsb_, width_) == 1 ? first_mask
                                             : bits_mask(0, static_cast<unsigned>(lsb_ + width_) -
                                                                8u * (byte_span(lsb_, width_) - 1u))),
      access_(access)
{
    VEL_ASSERT(width_ > 0 && lsb_ < 8);
}

void reg_base::write(std::uint32_t register_address, const std::vector<std::uint8_t>& data)
{
    check_register_span(register_address, data.size());
    std::vector<std::uint8_t> transmit;
    transmit.reserve(data.size() * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Data 0x12, 0x34 for register 0x34 goes out as 0xB4, 0x12, 0xB5, 0x34, in one locked
        // transfer.
        transmit.push_back(static_cast<std::uint8_t>((register_address + i) | write_flag));
        transmit.push_back(data[i]);
    }
    access_.transfer(transmit);
}

void reg_base::read(std::uint32_t register_address, std::uint32_t count, std::vector<std::uint8_t>& out)
{
    check_register_span(register_address, count);
    // Cleared only after the span check, so a refused read leaves out as it was.
    out.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        access_.transfer(static_cast<std::uint8_t>((register_address + i) | read_flag));
        out.push_back(access_.transfer(0xFF));
    }
}

// access is declared ahead of the fields, so the reference is bound before their constructors take
// it.
register_block_a::register_block_a(reg_access& access_object)
    : access(access_object), flag_5_0(access, 5, 0, 1), flag_5_1(access, 5, 1, 1), field_5_2(access, 5, 2, 3),
      state_clk_source(access, 5, 5, 1), state_clk_mode(access, 5, 6, 2), value_6(access, 6, 0, 8),
      value_7(access, 7, 0, 8), field_8(access, 8, 0, 3), field_9(access, 9, 0, 4),
      flag_10_0(access, 10, 0, 1), flag_10_5(access, 10, 5, 1), value_11(access, 11, 0, 8)
{}

register_block_b::register_block_b(reg_access& access_object)
    : access(access_object), field_31(access, 0x31, 0, 4), flag_31_4(access, 0x31, 4, 1),
      channel_mask(access, 0x34, 0, 18), flag_37(access, 0x37, 0, 1), flag_3c_0(access, 0x3C, 0, 1),
      value_3d(access, 0x3D, 0, 32), flag_3c_1(access, 0x3C, 1, 1), value_41(access, 0x41, 0, 32)
{}

} // namespace vt7g
