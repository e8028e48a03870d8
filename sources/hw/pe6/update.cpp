/*
 * Fits the PE6 to the shared SPI-flash update. pe6_hooks() wraps the status getter and the command
 * loader in callbacks, and the update class passes its calls on to impl_, which was built with
 * them. The firmware image comes from a Qt resource through builtin_firmware().
 */
#include "hw/pe6/update.h"

#include "hw/flash_update/placeholder_firmware.h"
#include "hw/pe6/device_status.h"
#include "hw/serial_port/serial_port.h"

#include <QString>

#include <mutex>

// Resources are registered outside any namespace.
static void register_pe6_firmware()
{
    Q_INIT_RESOURCE(pe6_fw);
}

namespace pe6 {

namespace {

// The callbacks hold references to loader and getter, so both must outlive the update object that
// keeps the hooks.
flash_update::family_hooks pe6_hooks(config_loader& loader, status_getter& getter)
{
    flash_update::family_hooks hooks;
    hooks.read_state = [&getter] {
        device_status status;
        getter.get_status(status);
        return flash_update::device_state{status.ready, status.fw_version};
    };
    hooks.flash_access = [&loader](bool on) { loader.spi_enable(on); };
    hooks.reboot = [&loader] { loader.reboot(); };
    hooks.erase_before_jump_block = true;
    hooks.pause_after_check = std::chrono::milliseconds(100);
    return hooks;
}

} // namespace

update::update(config_loader& loader, status_getter& getter, std::timed_mutex& device_lock,
               hw::status& status, vel::progress& progress, const std::function<void(std::string)>& log,
               std::atomic<bool>& update_done, mem_flash_spi_timing timing)
    : impl_(loader, pe6_hooks(loader, getter),
            flash_update::core_parts{device_lock, status, progress, log, update_done}, std::move(timing))
{}

bool update::is_needed(std::uint8_t pc_version)
{
    return impl_.is_needed(pc_version);
}

bool update::is_needed(const flash_update::firmware_image& image)
{
    // The image is judged together with whether the serial backend is simulated; a refusal returns
    // false before impl_ is asked.
    if (!flash_update::may_flash(image.bytes, serial_port::simulated_backend())) {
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
    // The resource has to be registered before its paths can be opened. call_once does this a
    // single time even with concurrent callers, while the image itself is loaded anew on each
    // call.
    std::call_once(registered, [] { register_pe6_firmware(); });
    return flash_update::load_firmware_image(QStringLiteral(":/lowlevel/pe6_fw/standard_fw.bin"),
                                             QStringLiteral(":/lowlevel/pe6_fw/pe6.txt"));
}

} // namespace pe6
