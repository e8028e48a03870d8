/*
 * Adapts the RM5 to the shared SPI-flash update. rm5_hooks supplies the family's state query,
 * flash access and reboot as calls on the config_loader, and update forwards its work to impl_,
 * which is built with those hooks. builtin_firmware separately loads the image and version from
 * the Qt resources.
 */
#include "hw/rm5/update.h"

#include "hw/d3xx/d3xx_library.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/rm5/device_status.h"

#include <QString>

#include <mutex>

// Resources are registered outside any namespace.
static void register_rm5_firmware()
{
    Q_INIT_RESOURCE(rm5x_fw);
}

namespace rm5 {

namespace {

flash_update::family_hooks rm5_hooks(config_loader& loader)
{
    // The lambdas hold loader by reference, so it must outlive the update object that keeps these
    // hooks.
    flash_update::family_hooks hooks;
    hooks.read_state = [&loader] {
        const device_status status = decode(loader.read_status());
        return flash_update::device_state{status.ready, status.fw_version};
    };
    hooks.flash_access = [&loader](bool on) { loader.spi_enable(on); };
    hooks.reboot = [&loader] { loader.reboot(); };
    hooks.erase_before_jump_block = false;
    hooks.pause_after_check = std::chrono::seconds(1);
    return hooks;
}

} // namespace

update::update(config_loader& loader, std::timed_mutex& device_lock, hw::status& status,
               vel::progress& progress, const std::function<void(std::string)>& log,
               std::atomic<bool>& update_done, mem_flash_spi_timing timing)
    : impl_(loader, rm5_hooks(loader),
            flash_update::core_parts{device_lock, status, progress, log, update_done}, std::move(timing))
{}

bool update::is_needed(std::uint8_t pc_version)
{
    return impl_.is_needed(pc_version);
}

bool update::is_needed(const flash_update::firmware_image& image)
{
    // Tested first, so an image that may not be flashed gives false without the device's version
    // being compared.
    if (!flash_update::may_flash(image.bytes, d3xx::simulated_library())) {
        return false;
    }
    return is_needed(image.version);
}

void update::do_update(const std::vector<std::uint8_t>& image, const std::string& serial)
{
    impl_.do_update(image, serial);
}

void update::flash_access(bool on)
{
    impl_.flash_access(on);
}

flash_update::firmware_image builtin_firmware()
{
    static std::once_flag registered;
    // Registers the resource once per process; a thread arriving meanwhile waits until
    // registration is done, so the load below finds the files.
    std::call_once(registered, [] { register_rm5_firmware(); });
    return flash_update::load_firmware_image(QStringLiteral(":/lowlevel/rm5x_fw/standard_fw.bin"),
                                             QStringLiteral(":/lowlevel/rm5x_fw/rm5x.txt"));
}

} // namespace rm5
