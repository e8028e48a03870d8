/*
 * Pads a firmware image, checks its place in flash, turns addresses into percentages and sleeps
 * the scaled pauses of an update. The functions keep no state between calls. check_layout() takes
 * the size after grow_image() has padded the image.
 */
#include "hw/flash_update/update_steps.h"

#include "hw/exception.h"
#include "hw/flash_update/jump_block.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_string.h"

#include <cmath>

namespace flash_update {

std::vector<std::uint8_t> grow_image(std::vector<std::uint8_t> image, std::uint32_t page_size)
{
    // page_size must not be zero. With pages of 256 bytes, 1000 bytes become 1024, 1024 become
    // 1280 and an empty image becomes one page.
    image.resize((image.size() / page_size + 1) * page_size, 0);
    return image;
}

void check_layout(std::size_t grown_size, const flash_spi::memory_org_t& memory,
                  const std::function<void(std::string)>& log)
{
    // Both sides are widened to 64 bits so that the sum cannot wrap.
    if (std::uint64_t{memory.memory_size} < std::uint64_t{jump_block_address} + jump_block.size()) {
        log("Flash memory too small for the recovery firmware, firmware update not started");
        throw hw::exception(hw::HW_hardware_fault);
    }
    // The erase works in whole sectors: the image must end below the sector
    // that holds the jump block.
    const std::uint64_t sector = memory.sector_size;
    // Rounds up to whole sectors: 5000 bytes in 4096-byte sectors erase up to 8192.
    const std::uint64_t erased_end = (grown_size + sector - 1) / sector * sector;
    if (erased_end > jump_block_address / sector * sector) {
        log("Firmware image reaches the recovery firmware, firmware update not started");
        throw hw::exception(hw::HW_invalid_firmware);
    }
}

std::uint32_t erase_progress(std::uint32_t a, std::size_t size)
{
    // size must not be zero. At a == size the share is 0.265, which truncates to 26.
    const float share = static_cast<float>(a) * 0.265f / static_cast<float>(size);
    return static_cast<std::uint32_t>(std::trunc(share * 100.0f));
}

std::uint32_t write_progress(std::uint32_t a, std::size_t size)
{
    // Continues where the erase phase ends: halfway through, 0.3675 + 0.265 gives 63.
    const float share = static_cast<float>(a) * 0.735f / static_cast<float>(size) + 0.265f;
    return static_cast<std::uint32_t>(std::trunc(share * 100.0f));
}

std::string hex_text(std::uint64_t value)
{
    return vel::itoa(value, 16);
}

void pause(const flash_spi::wait_clock& clock, std::chrono::milliseconds nominal)
{
    const double scaled_us =
        static_cast<double>(nominal.count()) * 1000.0 * hw::timing().flash_update_pause_scale;
    // A scale of zero, or a result under one microsecond, skips the sleep.
    if (scaled_us >= 1.0) {
        clock.sleep(std::chrono::microseconds(static_cast<std::int64_t>(scaled_us)));
    }
}

} // namespace flash_update
