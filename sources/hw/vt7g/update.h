#pragma once

#include "hw/drivers/driver-libusb/libusb_handle.h"
#include "hw/status.h"
#include "hw/vt7g/communication.h"
#include "hw/vt7g/file_loader.h"
#include "hw/vt7g/status_getter.h"
#include "vel_cpp/utils/vel_progress.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vt7g {

// The firmware image kinds of a VT7G device.
enum class fw_t : std::uint8_t {
    core = 0,       // FPGA image "fpga.bin"
    controller = 1, // "mcu.bin"
    recovery = 2,   // "recovery_mcu.bin"
};

// Brings the three firmware images of a VT7G device to the ones the
// application carries, and writes its serial-number file. The device keeps
// each image as a file next to a ".hash" file holding the image's SHA-256;
// an image is written when the CRC-32 the device reports for that hash file
// differs from the CRC-32 of the carried image's SHA-256. After writing, the
// device reboots (into its bootloader when controller code was written), the
// control port is reopened and the start-up wait runs.
//
// An image that starts with the placeholder marker (the images a build
// without real firmware carries) is never needed and is written only
// through the simulated USB library: a real device would be left without
// working firmware.
class update
{
public:
    using log_fn = std::function<void(std::string)>;

    // Every reference belongs to the core and outlives the update.
    update(libusb::handle& usb, communication& link, const log_fn& log, status_getter& poller,
           std::timed_mutex& device_mutex, hw::status& status, vel::progress& progress);
    update(const update&) = delete;
    update& operator=(const update&) = delete;

    static constexpr const char* placeholder_marker = "ZELVARO-PLACEHOLDER-FIRMWARE";
    static constexpr const char* hash_suffix = ".hash";
    static constexpr const char* serial_file = "sn.txt";
    static constexpr std::uint32_t startup_limit_ms = 60000;
    // Reopen passes count 250 ms each; the 37th pass gives up.
    static constexpr std::uint32_t reopen_pass_ms = 250;
    static constexpr std::uint32_t reopen_limit_ms = 9250;

    static const char* file_name(fw_t kind);
    static const char* label(fw_t kind);
    static bool is_placeholder(const std::vector<std::uint8_t>& image);
    // The CRC-32 of the image's SHA-256 digest: what the device reports for
    // the image's hash file when it holds this image.
    static std::uint32_t signature_value(const std::vector<std::uint8_t>& image);

    // Whether this image must be written.
    bool is_needed(const std::vector<std::uint8_t>& image, fw_t kind);
    // Whether any image must be written (checked recovery, controller,
    // core); state 1 "" when none.
    bool is_update_needed(const std::vector<std::uint8_t>& controller,
                          const std::vector<std::uint8_t>& recovery, const std::vector<std::uint8_t>& core);
    // Writes one image and its hash file, each checked by its CRC;
    // hw::exception 14 for a refused step or a mismatch.
    bool do_update(const std::vector<std::uint8_t>& image, fw_t kind, const std::string& serial);
    // The whole update under the device mutex (hw::exception 7 when it stays
    // taken): core, recovery and controller images as needed (all with
    // force), then reboot and wait. Done is set only when the device came
    // back running its FPGA; otherwise hw::exception 12.
    void do_update_if_needed(bool force, std::vector<std::uint8_t> controller,
                             std::vector<std::uint8_t> recovery, std::vector<std::uint8_t> core,
                             const std::string& serial);
    // Reboots, reopens the control port and waits for the FPGA; false when
    // the device did not come back or did not start in time.
    bool reboot_and_wait(bool controller_written, const std::string& serial);
    // Writes "sn.txt" and checks it; hw::exception 14 on failure.
    void update_sn(const std::vector<std::uint8_t>& serial_number);

    std::atomic<bool>& done() { return done_; }
    file_loader& files() { return files_; }

private:
    void log(const std::string& text) const;
    // Refuses to write a placeholder image to a real device.
    void check_writable(const std::vector<std::uint8_t>& image) const;

    libusb::handle& usb_;
    const log_fn& log_;
    status_getter& poller_;
    file_loader files_;
    hw::status& status_;
    vel::progress& progress_;
    std::timed_mutex& device_mutex_;
    std::atomic<bool> done_{false};
};

} // namespace vt7g
