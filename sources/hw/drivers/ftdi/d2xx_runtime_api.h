/*
 * Implements the api interface on top of a library found at run time, so the program links and
 * starts without it. Each call first goes through loaded(), which makes the one load attempt and
 * keeps its outcome for the life of the object. Without a usable library, calls that take a handle
 * return invalid_handle instead of device_not_found.
 */
#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"

#include <mutex>

namespace d2xx {

// The maker's D2XX shared library, loaded at the first call. Where it is not
// installed every call fails with device_not_found, so listings are empty;
// that is logged once.
class runtime_api : public api
{
public:
    // A bare name without a path, so the system's usual library search decides which copy is
    // loaded.
    static constexpr const char* library_file = "libftd2xx.so";

    runtime_api() = default;
    ~runtime_api() override;
    // A copy would unload the same module and delete the same table a second time.
    runtime_api(const runtime_api&) = delete;
    runtime_api& operator=(const runtime_api&) = delete;

    status_t list_count(std::uint32_t& count) override;
    status_t list_by_index(std::uint32_t index, std::uint32_t open_flag, list_text& text) override;
    status_t open_ex(const std::string& key, std::uint32_t open_flag, handle_t& handle) override;
    status_t close(handle_t handle) override;
    status_t read(handle_t handle, void* buffer, std::uint32_t size, std::uint32_t& received) override;
    status_t write(handle_t handle, const void* data, std::uint32_t size, std::uint32_t& written) override;
    status_t purge(handle_t handle, std::uint32_t mask) override;
    status_t get_queue_status(handle_t handle, std::uint32_t& queued) override;
    status_t get_modem_status(handle_t handle, std::uint32_t& modem_status) override;
    status_t set_bit_mode(handle_t handle, std::uint8_t mask, std::uint8_t mode) override;
    status_t get_bit_mode(handle_t handle, std::uint8_t& pins) override;
    status_t set_latency_timer(handle_t handle, std::uint8_t latency_ms) override;
    status_t set_timeouts(handle_t handle, std::uint32_t read_timeout_ms,
                          std::uint32_t write_timeout_ms) override;
    status_t set_usb_parameters(handle_t handle, std::uint32_t in_size, std::uint32_t out_size) override;
    status_t read_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t& value) override;
    status_t write_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t value) override;
    status_t ee_ua_read(handle_t handle, std::uint8_t* data, std::uint32_t size,
                        std::uint32_t& read) override;
    status_t ee_ua_write(handle_t handle, const std::uint8_t* data, std::uint32_t size) override;

    // Public so that the helper outside the class can name it; its contents stay in the source
    // file.
    struct functions;

private:
    // Null when the library is missing.
    const functions* loaded();

    // Guards the two pointers below, which are written only inside the guarded load and owned by
    // this object.
    std::once_flag load_once_;
    void* module_ = nullptr;
    functions* functions_ = nullptr;
};

} // namespace d2xx
