#pragma once

#include "hw/flash_update/firmware_image.h"
#include "hw/flash_update/spi_flash_update.h"
#include "hw/pe6/internal/config_loader.h"
#include "hw/pe6/internal/status_getter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pe6 {

// The PE6's firmware update: the shared SPI-flash update over the core's
// loader, with the status reply for ready bit and version; the jump block's
// sector is erased before the block is written.
class update
{
public:
    update(config_loader& loader, status_getter& getter, std::timed_mutex& device_lock, hw::status& status,
           vel::progress& progress, const std::function<void(std::string)>& log,
           std::atomic<bool>& update_done, mem_flash_spi_timing timing = {});

    // True when the device is ready and older than pc_version.
    bool is_needed(std::uint8_t pc_version);
    // The same for a built-in image; a placeholder image is never needed by
    // a real device.
    bool is_needed(const flash_update::firmware_image& image);
    void do_update(const std::vector<std::uint8_t>& image, const std::string& serial);
    void flash_access(bool on);
    mem_flash_spi<config_loader>& flash() { return impl_.flash(); }

private:
    flash_update::spi_flash_update<config_loader> impl_;
};

// The image built into the application (":/lowlevel/pe6_fw/standard_fw.bin"
// with its version in "pe6.txt").
flash_update::firmware_image builtin_firmware();

} // namespace pe6
