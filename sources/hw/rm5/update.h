#pragma once

#include "hw/flash_update/firmware_image.h"
#include "hw/flash_update/spi_flash_update.h"
#include "hw/rm5/internal/config_loader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rm5 {

// The RM5's firmware update: the shared SPI-flash update over the core's
// loader, with the device's status word for ready bit and version.
class update
{
public:
    update(config_loader& loader, std::timed_mutex& device_lock, hw::status& status, vel::progress& progress,
           const std::function<void(std::string)>& log, std::atomic<bool>& update_done,
           mem_flash_spi_timing timing = {});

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

// The image built into the application (":/lowlevel/rm5x_fw/standard_fw.bin"
// with its version in "rm5x.txt").
flash_update::firmware_image builtin_firmware();

} // namespace rm5
