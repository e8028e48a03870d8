#pragma once

#include "hw/drivers/driver-mem-flash-spi/chip_select.h"
#include "hw/drivers/driver-mem-flash-spi/mem_flash_spi.h"
#include "hw/exception.h"
#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/update_steps.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "vel_cpp/utils/vel_progress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace flash_update {

// What a device reports of itself in its status.
struct device_state
{
    bool ready = false;
    std::uint8_t version = 0; // 0 to 15
};

// What differs between the families that share the update.
struct family_hooks
{
    // One status read of the device.
    std::function<device_state()> read_state;
    // Flash access through the FPGA on or off (the chip select released).
    std::function<void(bool)> flash_access;
    // Reload the FPGA from the flash.
    std::function<void()> reboot;
    // Erase the jump block's sector before writing the block (PE6).
    bool erase_before_jump_block = false;
    // Pause between the recovery check and the erase.
    std::chrono::milliseconds pause_after_check{1000};
};

// The parts of the device core the update works with and reports through;
// they outlive the update.
struct core_parts
{
    std::timed_mutex& device_lock;
    hw::status& status;
    vel::progress& progress;
    const std::function<void(std::string)>& log;
    std::atomic<bool>& update_done;
};

// Rewrites the firmware image at address 0 of the SPI NOR flash behind a
// device's FPGA, through the family's loader (Transport of mem_flash_spi).
// The jump block at jump_block_address is made present before anything is
// erased; a layout that would reach it is refused before anything is written.
// Then the sectors of the image are erased, its pages written (a fixed pause
// each instead of a status poll: every status read is slow), and the device
// rebooted and waited for. The main image is not read back.
template <typename Loader>
class spi_flash_update
{
public:
    spi_flash_update(Loader& loader, family_hooks hooks, core_parts core, mem_flash_spi_timing timing = {})
        : loader_(loader), hooks_(std::move(hooks)), core_(core), clock_(timing.clock),
          flash_(loader, flash_spi::identity_jedec, timing)
    {}

    spi_flash_update(const spi_flash_update&) = delete;
    spi_flash_update& operator=(const spi_flash_update&) = delete;

    // True when the device is ready and runs an older version than
    // pc_version. The caller holds the device (no capture runs).
    bool is_needed(std::uint8_t pc_version)
    {
        const device_state state = hooks_.read_state();
        if (!state.ready) {
            core_.log("Unexpected behavior, aboring update");
            return false;
        }
        core_.log("Firmware version on device = " + std::to_string(state.version) +
                  " FW version on PC: " + std::to_string(pc_version));
        return pc_version > state.version;
    }

    void flash_access(bool on) { hooks_.flash_access(on); }
    mem_flash_spi<Loader>& flash() { return flash_; }

    // The whole update on the calling thread, under the device lock. Raises
    // hw::exception HW_busy (lock not had in 5 s), HW_hardware_fault (no
    // known memory, or the jump block could not be made present; nothing
    // erased), HW_invalid_firmware (image reaching the jump block) or
    // HW_not_responding (no ready device after the reboot), and passes the
    // transport's errors on; update_done is set only on success.
    void do_update(const std::vector<std::uint8_t>& image, const std::string& serial)
    {
        std::unique_lock<std::timed_mutex> lock(core_.device_lock, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::seconds(5))) {
            throw hw::exception(hw::HW_busy);
        }
        flash_.probe();
        if (!flash_.identified()) {
            core_.log("No known flash memory answered, firmware update not started");
            throw hw::exception(hw::HW_hardware_fault);
        }
        const flash_spi::memory_org_t memory = flash_.props().memory_org;
        core_.log("Initial FW size: 0x" + hex_text(image.size()));
        const std::vector<std::uint8_t> grown = grow_image(image, memory.page_size);
        core_.log("Resized FW size: 0x" + hex_text(grown.size()));
        check_layout(grown.size(), memory, core_.log);

        set_status("Updating device firmware - checking recovery firmware.");
        ensure_jump_block();
        pause(clock_, hooks_.pause_after_check);
        core_.progress.set(0);

        erase(grown.size(), memory.sector_size, serial);
        write(grown, memory.page_size, serial);
        const std::uint8_t version = reboot(serial);

        core_.log("New fw version = " + std::to_string(version));
        set_status("Done! New firmware version: 0." + std::to_string(version));
        pause(clock_, std::chrono::seconds(2));
        core_.progress.set(100);
        core_.update_done = true;
        core_.log("Writing firmware done");
    }

private:
    using bytes_t = std::vector<std::uint8_t>;

    void set_status(const std::string& text) { core_.status.set(hw::state_t::updating_firmware, text); }

    bytes_t read_jump_block()
    {
        return flash_.read(jump_block_address, static_cast<std::uint32_t>(jump_block.size()));
    }

    void ensure_jump_block()
    {
        const bytes_t wanted(jump_block.begin(), jump_block.end());
        if (read_jump_block() == wanted) {
            set_status("Recovery firmware valid, proceeding with update");
            core_.log("Jump command found, ok to proceed with firmware update");
            return;
        }
        set_status("Fixing recovery firmware");
        core_.log("Jump command NOT found, injecting JUMP command before firmware update");
        if (hooks_.erase_before_jump_block) {
            core_.log("erasing");
            flash_.erase(jump_block_address, static_cast<std::uint32_t>(jump_block.size()));
            core_.log("programming");
        }
        flash_.program(jump_block_address, wanted, true);
        if (hooks_.erase_before_jump_block) {
            core_.log("read back");
        }
        if (read_jump_block() == wanted) {
            set_status("Recovery firmware fixed, proceeding with update");
            core_.log("Jump command injected OK, proceeding with firmware update");
            return;
        }
        set_status("Critical error, aboring firmware update to protect device");
        pause(clock_, std::chrono::seconds(2));
        core_.log("Unable to inject Jump command, aborting firmware update!");
        throw hw::exception(hw::HW_hardware_fault);
    }

    void erase(std::size_t size, std::uint32_t sector, const std::string& serial)
    {
        set_status("Erasing old firmware");
        core_.log("Erasing flash from 0 to 0x" + hex_text(size));
        for (std::uint32_t a = 0; a < size; a += sector) {
            // One sector: write enable, sector erase, busy poll.
            flash_.erase(a, 1);
            core_.progress.set(erase_progress(a, size));
            hw::opened_serials().add(serial);
        }
    }

    void write(const bytes_t& image, std::uint32_t page, const std::string& serial)
    {
        set_status("Writing new firmware");
        core_.log("Flash Erase done, writing new firmware");
        const flash_spi::command_set& commands = flash_.commands();
        for (std::uint32_t a = 0; a < image.size(); a += page) {
            flash_.probe();
            const bytes_t data(image.begin() + a, image.begin() + a + page);
            send({commands.write_enable});
            bytes_t header{commands.page_program};
            for (int shift = flash_.address_bits() - 8; shift >= 0; shift -= 8) {
                header.push_back(static_cast<std::uint8_t>(a >> shift));
            }
            {
                flash_spi::chip_select<Loader> selected(loader_);
                loader_.spi_write_block(header);
                loader_.spi_write_block(data);
                selected.release();
            }
            pause(clock_, std::chrono::milliseconds(5));
            core_.progress.set(write_progress(a, image.size()));
            hw::opened_serials().add(serial);
        }
    }

    // Reboots into the new image; its version once the device is ready.
    std::uint8_t reboot(const std::string& serial)
    {
        hooks_.flash_access(false);
        pause(clock_, std::chrono::milliseconds(10));
        set_status("Rebooting with new firmware");
        core_.log("Rebooting...");
        hooks_.reboot();
        pause(clock_, std::chrono::seconds(1));
        for (int poll = 0; poll < 20; ++poll) {
            hw::opened_serials().add(serial);
            const device_state state = hooks_.read_state();
            if (state.ready) {
                return state.version;
            }
            pause(clock_, std::chrono::milliseconds(100));
        }
        core_.log("Device not ready after the firmware update");
        throw hw::exception(hw::HW_not_responding);
    }

    void send(const bytes_t& bytes)
    {
        flash_spi::chip_select<Loader> selected(loader_);
        loader_.spi_write_block(bytes);
        selected.release();
    }

    Loader& loader_;
    family_hooks hooks_;
    core_parts core_;
    flash_spi::wait_clock clock_;
    mem_flash_spi<Loader> flash_;
};

} // namespace flash_update
