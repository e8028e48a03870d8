#pragma once

#include <cstdint>

namespace flash_spi {

struct memory_org_t
{
    std::uint32_t page_size = 0;   // bytes per program page
    std::uint32_t sector_size = 0; // bytes per erase sector
    std::uint32_t memory_size = 0; // bytes of the whole memory
};

struct props_t
{
    memory_org_t memory_org;
};

// Command bytes of common serial NOR memories. The two further bytes are kept
// for the device families; the driver never sends them.
struct command_set
{
    std::uint8_t read_status = 0x05;
    std::uint8_t further_a = 0x07;
    std::uint8_t write_enable = 0x06;
    std::uint8_t page_program = 0x02;
    std::uint8_t read = 0x03;
    std::uint8_t further_b = 0x60;
    std::uint8_t sector_erase = 0x20;
    std::uint8_t identity = 0x9F;
};

constexpr std::uint8_t identity_jedec = 0x9F;
constexpr std::uint8_t identity_legacy = 0x90;
constexpr std::uint8_t status_write_in_progress = 0x01;

// One memory the driver knows, by the identity pair it answers.
struct chip
{
    std::uint8_t manufacturer;
    std::uint8_t device;
    std::uint8_t address_bits;
    memory_org_t memory_org;
    std::uint8_t page_program;
    std::uint8_t read;
    std::uint8_t sector_erase;
    std::uint8_t further_b;
};

// The memory answering this identity pair, or nullptr for an unknown pair and
// for the known pairs the driver cannot drive.
const chip* find_chip(std::uint8_t manufacturer, std::uint8_t device);

// Applies a found memory's command bytes over the defaults.
void apply_chip(const chip& found, command_set& commands);

} // namespace flash_spi
