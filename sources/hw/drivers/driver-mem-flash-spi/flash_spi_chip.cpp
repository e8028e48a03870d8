/*
 * Table of the serial NOR memories the driver can work with: find_chip() looks up an identity pair
 * and apply_chip() loads the command bytes of the match.
 */
#include "hw/drivers/driver-mem-flash-spi/flash_spi_chip.h"

#include <array>

namespace flash_spi {

namespace {

// All entries share 256-byte pages and 4096-byte sectors, so 0x800000 bytes make 32768 pages or
// 2048 sectors.
constexpr memory_org_t org(std::uint32_t memory_size)
{
    return memory_org_t{256, 4096, memory_size};
}

// 0xEF 0x17 and 0xC2 0x18 answer too, but are not driven: they stay unknown.
constexpr std::array<chip, 7> chips = {{
    {0x01, 0x17, 24, org(0x800000), 0x02, 0x03, 0x20, 0xCE},
    {0xEF, 0x16, 24, org(0x800000), 0x02, 0x03, 0x20, 0x60},
    {0x9D, 0x18, 32, org(0x2000000), 0x12, 0x13, 0x21, 0x60},
    {0x9D, 0x15, 24, org(0x400000), 0x02, 0x03, 0x20, 0x60},
    {0xC2, 0x17, 24, org(0x1000000), 0x02, 0x03, 0x20, 0x60},
    {0xC2, 0x16, 24, org(0x800000), 0x02, 0x03, 0x20, 0x60},
    {0x62, 0x12, 24, org(0x40000), 0x02, 0x03, 0x20, 0x60},
}};

} // namespace

const chip* find_chip(std::uint8_t manufacturer, std::uint8_t device)
{
    for (const chip& candidate : chips) {
        if (candidate.manufacturer == manufacturer && candidate.device == device) {
            // Points into the constant table, so it stays valid and is not to be freed.
            return &candidate;
        }
    }
    return nullptr;
}

void apply_chip(const chip& found, command_set& commands)
{
    // The 32-bit entry needs its own bytes (0x12, 0x13, 0x21); address_bits is not copied here.
    commands.page_program = found.page_program;
    commands.read = found.read;
    commands.sector_erase = found.sector_erase;
    commands.further_b = found.further_b;
}

} // namespace flash_spi
