/*
 * Replaces firmware files on the device and restarts it so that they take effect. Each image is
 * stored beside a hash file holding its SHA-256 digest, and comparing the CRC of that file with
 * one computed locally shows whether an update is needed. A write runs in a fixed order: old files
 * removed, image written and checked, digest written and checked. After the writes the device is
 * rebooted, reopened by serial number and polled until its FPGA runs. Serial-number files take the
 * same write-and-check route without a reboot.
 */
#include "hw/vt7g/update.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/mbedtls_wrap/sha256.h"
#include "vel_cpp/utils/crc32.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace vt7g {

namespace {

std::uint32_t crc_of(const std::uint8_t* data, std::size_t size)
{
    vel::crc32 crc;
    crc.update(data, size);
    return crc.value();
}

std::uint32_t crc_of(const std::vector<std::uint8_t>& data)
{
    return crc_of(data.data(), data.size());
}

void sleep_ms(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Images can be written to real hardware only when they are real images.
bool real_usb()
{
    return !libusb::backend()->is_simulated();
}

} // namespace

update::update(libusb::handle& usb, communication& link, const log_fn& log, status_getter& poller,
               std::timed_mutex& device_mutex, hw::status& status, vel::progress& progress)
    : usb_(usb), log_(log), poller_(poller), files_(link, log), status_(status),
      progress_(progress), device_mutex_(device_mutex)
{}

const char* update::file_name(fw_t kind)
{
    switch (kind) {
    case fw_t::core:
        return "fpga.bin";
    case fw_t::controller:
        return "mcu.bin";
    case fw_t::recovery:
        break;
    }
    return "recovery_mcu.bin";
}

const char* update::label(fw_t kind)
{
    switch (kind) {
    case fw_t::core:
        return "Core firmware";
    case fw_t::controller:
        return "Controller firmware";
    case fw_t::recovery:
        break;
    }
    return "Recovery firmware";
}

bool update::is_placeholder(const std::vector<std::uint8_t>& image)
{
    const std::size_t length = std::strlen(placeholder_marker);
    // The length test comes first so that memcmp does not read past a short image.
    return image.size() >= length && std::memcmp(image.data(), placeholder_marker, length) == 0;
}

std::uint32_t update::signature_value(const std::vector<std::uint8_t>& image)
{
    // The hash file holds the raw digest bytes, so their CRC is what the device's CRC of that file
    // should equal. This avoids reading the stored image back.
    const vel::sha256_digest digest = vel::sha256(image);
    return crc_of(digest.data(), digest.size());
}

void update::log(const std::string& text) const
{
    if (log_)
        log_(text);
}

void update::check_writable(const std::vector<std::uint8_t>& image) const
{
    if (is_placeholder(image) && real_usb())
        throw hw::exception(hw::HW_invalid_firmware);
}

bool update::is_needed(const std::vector<std::uint8_t>& image, fw_t kind)
{
    const std::uint32_t signature = signature_value(image);
    const std::string hash_file = std::string(file_name(kind)) + hash_suffix;
    progress_.set(0);
    status_.set(hw::state_t::preparing, std::string("Checking firmware: ") + label(kind));
    // An empty image means nothing to install, so it never counts as needed.
    if (image.empty() || (is_placeholder(image) && real_usb()))
        return false;
    // A missing hash file means no completed update is on record, so the image is written again.
    if (!files_.file_exists(hash_file))
        return true;
    return !files_.check_crc(hash_file, signature);
}

bool update::is_update_needed(const std::vector<std::uint8_t>& controller,
                              const std::vector<std::uint8_t>& recovery,
                              const std::vector<std::uint8_t>& core)
{
    // Stops at the first image that needs writing and then leaves the status at preparing; idle is
    // set when none does.
    if (is_needed(recovery, fw_t::recovery) || is_needed(controller, fw_t::controller) ||
        is_needed(core, fw_t::core))
        return true;
    status_.set(hw::state_t::idle);
    return false;
}

bool update::do_update(const std::vector<std::uint8_t>& image, fw_t kind, const std::string& serial)
{
    check_writable(image);
    const std::string name = file_name(kind);
    const std::string hash_file = name + hash_suffix;
    const std::string kind_label = label(kind);
    const std::uint32_t image_crc = crc_of(image);
    progress_.set(0);
    status_.set(hw::state_t::updating_firmware, "Updating firmware: " + kind_label);
    // The hash goes before the image. If the update breaks off later, no old hash remains to vouch
    // for a half-written file, and the next check asks for an update again.
    files_.remove_if_exists(hash_file);
    files_.remove_if_exists(name);
    // The chain stops at the first failing step, so data is not written to a file that could not
    // be created.
    if (!files_.create_file(name) || !files_.write_data(image, progress_) || !files_.close_file(name))
        throw hw::exception(hw::HW_invalid_firmware);

    status_.set(hw::state_t::updating_firmware, "Verifying firmware integrity..." + kind_label);
    // The image is verified before its hash file is created, so a corrupt image does not get a
    // digest that marks it as current.
    if (!files_.check_crc(name, image_crc))
        throw hw::exception(hw::HW_invalid_firmware);

    const vel::sha256_digest digest = vel::sha256(image);
    const std::vector<std::uint8_t> digest_bytes(digest.begin(), digest.end());
    // Same value as signature_value gives for this image, which is what is_needed compares later.
    const std::uint32_t signature = crc_of(digest_bytes);
    status_.set(hw::state_t::updating_firmware, "Writing firmware signature..." + kind_label);
    if (!files_.create_file(hash_file))
        throw hw::exception(hw::HW_invalid_firmware);
    hw::opened_serials().add(serial);
    if (!files_.write_data(digest_bytes, progress_) || !files_.close_file(hash_file))
        throw hw::exception(hw::HW_invalid_firmware);
    hw::opened_serials().add(serial);

    status_.set(hw::state_t::updating_firmware, "Veryfing firmware signature integrity..." + kind_label);
    if (!files_.check_crc(hash_file, signature))
        throw hw::exception(hw::HW_invalid_firmware);
    return true;
}

void update::do_update_if_needed(bool force, std::vector<std::uint8_t> controller,
                                 std::vector<std::uint8_t> recovery, std::vector<std::uint8_t> core,
                                 const std::string& serial)
{
    // Deferred locking allows a time limit on the wait. The lock is then held through the writes
    // and the reboot, and released on every exit, exceptions included.
    std::unique_lock<std::timed_mutex> lock(device_mutex_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(hw::timing().vt7g_update_lock_ms))) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    // Forced placeholders on real hardware: refused before any file is touched.
    if (force) {
        // All three images are checked up front; the check inside do_update would come too late
        // for a later image, after earlier ones had been written.
        for (const std::vector<std::uint8_t>* image : {&core, &recovery, &controller})
            check_writable(*image);
    }
    bool core_written = false;
    bool controller_code_written = false;
    // With force set, is_needed is skipped, so the image is written even when the device's hash
    // matches.
    if (force || is_needed(core, fw_t::core))
        core_written = do_update(core, fw_t::core, serial);
    if (force || is_needed(recovery, fw_t::recovery))
        controller_code_written = do_update(recovery, fw_t::recovery, serial);
    // do_update stands first because a true flag on the left of the || would skip the write. The
    // flag on the right keeps the result of the recovery image.
    if (force || is_needed(controller, fw_t::controller))
        controller_code_written = do_update(controller, fw_t::controller, serial) || controller_code_written;
    // Without a write the reboot is skipped. Otherwise one reboot covers all written images, and
    // its mode depends on whether a controller or recovery image was among them.
    if ((core_written || controller_code_written) && !reboot_and_wait(controller_code_written, serial)) {
        // Not back, or its FPGA not running: the update did not take.
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_not_responding);
    }
    status_.set(hw::state_t::idle);
    done_ = true;
}

bool update::reboot_and_wait(bool controller_written, const std::string& serial)
{
    if (controller_written) {
        log("Rebooting in bootloader mode...\n");
        // The result is not used: whether the device restarted is decided by reopening it below.
        poller_.reboot_to_bootloader();
    } else {
        log("Rebooting...\n");
        poller_.reboot();
    }
    status_.set(hw::state_t::updating_firmware, "Rebooting to apply firmware update");
    // The handle is closed before the pause, and the loop below opens the device anew by its ids
    // and serial.
    usb_.close();
    const hw::timing_profile timing = hw::timing();
    sleep_ms(timing.vt7g_reboot_settle_ms);
    log("Reopen\n");
    libusb::device_info record;
    record.vendor_id = usb_vendor_id;
    record.product_id = usb_product_id;
    record.serial = serial;
    std::uint32_t waited = 0;
    for (;;) {
        hw::opened_serials().add(serial);
        bool found = false;
        try {
            found = usb_.open(record);
        } catch (const libusb::exception&) {
            // An exception while opening counts as not found yet, so the loop tries again until
            // the limit.
            found = false;
        }
        log("Waiting for device..." + std::to_string(waited));
        status_.set(hw::state_t::updating_firmware, "Waiting for device startup");
        sleep_ms(timing.vt7g_reopen_pause_ms);
        // Counts a fixed amount per pass rather than the real pause, so the timing profile does
        // not change the number of attempts.
        waited += reopen_pass_ms;
        // A device found in this very pass is back, the last pass included.
        if (found)
            return poller_.wait_for_startup(serial, startup_limit_ms);
        if (waited >= reopen_limit_ms) {
            log("Unable to reopen deivice");
            return false;
        }
    }
}

void update::update_sn(const std::vector<std::uint8_t>& serial_number)
{
    // Computed from the local bytes and compared with the device's file after closing; done_ is
    // set only when every step succeeded.
    const std::uint32_t crc = crc_of(serial_number);
    files_.remove_if_exists(serial_file);
    if (!files_.create_file(serial_file) || !files_.write_data(serial_number, progress_) ||
        !files_.close_file(serial_file) || !files_.check_crc(serial_file, crc))
        throw hw::exception(hw::HW_invalid_firmware);
    done_ = true;
}

} // namespace vt7g
