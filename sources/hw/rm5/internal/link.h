#pragma once

#include "hw/d3xx/d3xx_api.h"
#include "hw/d3xx/d3xx_gpio.h"
#include "hw/drivers/driver-mem-flash-spi/wait_clock.h"
#include "hw/rm5/device_status.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace d3xx {
class device;
}

namespace rm5 {

// The RM5's link to its FPGA: command bytes go out on the D3XX OUT pipe, and
// the FPGA answers only with its status word, which it shifts out on GPIO 0
// while the host clocks GPIO 1. Each user (core, capture) keeps its own link:
// its own clock level and readout spacing. Not locked: the users hold the
// core's device lock. Pauses run on the given clock (tests use a virtual one).
class link
{
public:
    link(d3xx::device& device, const std::function<void(std::string)>& log, flash_spi::wait_clock clock = {});
    link(const link&) = delete;
    link& operator=(const link&) = delete;

    // Writes the bytes in one pipe write. A status saying the device is gone
    // (1, 3, 30) closes the handle so that later users see a closed device;
    // any failure throws d3xx::exception with the status.
    void write(const std::vector<std::uint8_t>& bytes);

    // The status word: 33 clocked reads, the last 32 kept, first bit most
    // significant; at least the profile's spacing after the previous readout.
    // A stalled readout is logged and repeated. A device gone throws
    // d3xx::exception as write does.
    status_word read_status();

    void sleep_ms(std::int64_t ms) const;

    d3xx::device& device() { return device_; }
    const std::function<void(std::string)>& log() const { return log_; }
    const flash_spi::wait_clock& clock() const { return clock_; }

private:
    // Throws for a failed status; closes the handle first when it says the
    // device is gone.
    void check(d3xx::status_t status);

    d3xx::device& device_;
    const std::function<void(std::string)>& log_;
    flash_spi::wait_clock clock_;
    d3xx_gpio gpio_data_;
    d3xx_gpio gpio_clock_;
    std::uint8_t clock_level_ = 0;
    std::chrono::steady_clock::time_point last_readout_;
};

// True for the D3XX statuses that mean the device handle is no longer valid.
bool device_lost(d3xx::status_t status);

} // namespace rm5
