/*
 * Sends command bytes through the D3XX pipe and clocks the FPGA's status word in over two GPIO
 * pins. Statuses handed to check either pass or throw, with a lost device closed first.
 * clock_level_ and last_readout_ carry over between readouts, so calls on one link must not
 * overlap.
 */
#include "hw/rm5/internal/link.h"

#include "hw/d3xx/d3xx_device.h"
#include "hw/d3xx/d3xx_status.h"
#include "hw/timing_profile.h"

namespace rm5 {

namespace {

// Pull setting of the status data pin.
constexpr std::uint32_t data_pull = 1;

} // namespace

bool device_lost(d3xx::status_t status)
{
    return status == 1 || status == d3xx::status::device_not_opened ||
           status == d3xx::status::device_not_connected;
}

// log_ and device_ are references and must outlive the link. last_readout_ starts at construction
// time, so even the first readout keeps the spacing.
link::link(d3xx::device& device, const std::function<void(std::string)>& log, flash_spi::wait_clock clock)
    : device_(device), log_(log), clock_(std::move(clock)), gpio_data_(device, 0), gpio_clock_(device, 1),
      last_readout_(clock_.now())
{}

void link::check(d3xx::status_t status)
{
    if (status == d3xx::status::ok) {
        return;
    }
    // The null test keeps an already closed device from being closed again.
    if (device_lost(status) && device_.handle() != nullptr) {
        device_.close();
    }
    d3xx::throw_error(status);
}

void link::write(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t written = 0;
    check(device_.write_pipe(bytes, written));
}

status_word link::read_status()
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    for (;;) {
        check(gpio_data_.set_input(data_pull));
        check(gpio_clock_.set_output(clock_level_ != 0));

        const std::int64_t spacing_ms = hw::timing().rm5_readout_spacing_ms;
        const std::int64_t since_ms = duration_cast<milliseconds>(clock_.now() - last_readout_).count();
        if (since_ms < spacing_ms) {
            sleep_ms(spacing_ms - since_ms);
        }

        const auto started = clock_.now();
        status_word result = 0;
        // One bit is read per clock level change, not per full cycle. After 33 changes from low
        // the clock ends high, hence the explicit return to low below.
        for (int bit = 0; bit < 33; ++bit) {
            result = (result << 1) | (gpio_data_.read() ? 1u : 0u);
            clock_level_ ^= 1;
            gpio_clock_.write(clock_level_ != 0);
        }
        clock_level_ = 0;
        gpio_clock_.write(false);
        last_readout_ = clock_.now();

        // Only the bit loop is timed, not the spacing pause. A repeat starts over from pin set-up
        // and waits the spacing again; the number of repeats has no limit.
        if (duration_cast<milliseconds>(last_readout_ - started).count() > hw::timing().rm5_readout_limit_ms) {
            log_("\n\r********************* Invalid status readout timing! *********************");
            continue;
        }
        return result;
    }
}

void link::sleep_ms(std::int64_t ms) const
{
    if (ms > 0) {
        clock_.sleep(std::chrono::milliseconds(ms));
    }
}

} // namespace rm5
