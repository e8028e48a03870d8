#pragma once

#include "hw/drivers/driver-mem-flash-spi/flash_spi_chip.h"
#include "hw/drivers/driver-mem-flash-spi/wait_clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parts of the SPI-flash firmware update that do not depend on the
// family's transport.
namespace flash_update {

// The image padded with zero bytes to the next whole page past its end (an
// image of whole pages grows by one page).
std::vector<std::uint8_t> grow_image(std::vector<std::uint8_t> image, std::uint32_t page_size);

// Refuses, before anything is written, a layout that would destroy the jump
// block: hw::exception HW_hardware_fault for a memory that cannot hold it,
// HW_invalid_firmware for an image whose erase would reach its sector. Each
// refusal is logged.
void check_layout(std::size_t grown_size, const flash_spi::memory_org_t& memory,
                  const std::function<void(std::string)>& log);

// Progress percentages of the erase (0 to 26) and write (26 to 100) phases at
// address a of an image of size bytes.
std::uint32_t erase_progress(std::uint32_t a, std::size_t size);
std::uint32_t write_progress(std::uint32_t a, std::size_t size);

// "3FC": upper-case hexadecimal without prefix.
std::string hex_text(std::uint64_t value);

// Sleeps a fixed pause of the update on the clock, scaled by the timing
// profile's factor.
void pause(const flash_spi::wait_clock& clock, std::chrono::milliseconds nominal);

} // namespace flash_update
