#pragma once

#include "hw/d3xx/d3xx_api.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class d3xx_gpio;

namespace d3xx {

// One FTDI USB 3 bridge opened through D3XX: the OUT pipe 0x02, the IN pipe
// 0x82 and the masks of its two GPIO pins. Operations return the D3XX status
// instead of raising; the family cores raise it with throw_error. A missing
// library raises std::runtime_error. One thread drives a device at a time.
class device
{
public:
    static constexpr std::uint8_t out_pipe = 0x02;
    static constexpr std::uint8_t in_pipe = 0x82;

    device() = default;
    // Closes the device when it is open; never throws.
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // Opens the first listed device whose serial number begins with
    // serial_prefix and whose description equals description, trying the WU
    // variant of the library first, then the plain one. A handle still open
    // is closed first; a failure to close it is returned before anything is
    // opened.
    status_t open(const std::string& serial_prefix, const std::string& description,
                  std::uint16_t suspend_timeout);
    status_t close();

    // A failed transfer aborts its pipe, so the next one starts clean.
    status_t write_pipe(const std::vector<std::uint8_t>& bytes, std::uint32_t& written);
    // buffer ends holding the bytes received; at the time-out that is what
    // arrived, with status 19.
    status_t read_pipe(std::vector<std::uint8_t>& buffer, std::uint64_t n, std::uint16_t timeout_ms);

    handle_t handle() const { return handle_.load(); }
    std::uint16_t pipe_timeout() const { return pipe_timeout_ms_; }
    std::uint32_t gpio_direction_mask() const { return gpio_direction_mask_; }
    std::uint32_t gpio_enable_mask() const { return gpio_enable_mask_; }

private:
    friend class ::d3xx_gpio;

    status_t open_attempt(variant which, const std::string& serial_prefix, const std::string& description,
                          std::uint16_t suspend_timeout);

    std::uint32_t gpio_direction_mask_ = 0;
    std::uint32_t gpio_enable_mask_ = 0;
    std::atomic<handle_t> handle_{nullptr};
    std::uint16_t pipe_timeout_ms_ = 0;
    // pipe_timeout_ms_ is in force on the current handle.
    bool pipe_timeout_applied_ = false;
};

} // namespace d3xx
