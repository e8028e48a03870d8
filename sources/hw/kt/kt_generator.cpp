/*
 * Puts a pattern into the device and plays it, in two separate steps that each take the run lock.
 * The upload checks lengths and frame first, then sends a configuration with the capture side on,
 * the packed samples in chunks and a closing command 0. The playback sends a configuration with
 * the sides swapped and the mode as the command, then waits on the abort semaphore, either without
 * end or for a computed number of steps. Both add the serial number to the opened serials as they
 * go.
 */
#include "hw/kt/kt_generator.h"

#include "hw/drivers/ftdi/d2xx_device.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/status.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_progress.h"

#include <algorithm>

namespace kt {

namespace {

// Builds the frame the part would send, so that a configuration the device
// cannot take is refused before anything goes out.
void check_frame(kt::config c, std::uint8_t cap_side, std::uint8_t gen_side)
{
    c.cap_side = cap_side;
    c.gen_side = gen_side;
    kt::config::frame(c, {});
}

} // namespace

std::vector<std::uint8_t> pack_pattern(const std::vector<std::uint8_t>& pattern, std::size_t first,
                                       std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count / 2);
    // Samples 1, 2, 3, 4 become bytes 0x34, 0x12, which is the word 0x1234 with its low byte
    // first. Only the low four bits of a sample survive: the mask drops the rest of s1 and s3, the
    // cast that of s0 and s2. A group reaching past the pattern throws from at().
    for (std::size_t i = first; i < first + count; i += 4) {
        const std::uint8_t s0 = pattern.at(i);
        const std::uint8_t s1 = pattern.at(i + 1);
        const std::uint8_t s2 = pattern.at(i + 2);
        const std::uint8_t s3 = pattern.at(i + 3);
        bytes.push_back(static_cast<std::uint8_t>((s2 << 4) | (s3 & 0x0F)));
        bytes.push_back(static_cast<std::uint8_t>((s0 << 4) | (s1 & 0x0F)));
    }
    return bytes;
}

std::uint64_t play_once_steps(const kt::config& c)
{
    if (c.clk == 0)
        return 0;
    // For example, 250000 samples at 1 MHz last 250 ms, and elapsed values 0, 100 and 200 give 3
    // steps; exactly 200 ms gives 2. A zero depth gives none.
    const float duration_ms = static_cast<float>(c.gen_depth) * 1000.0f / static_cast<float>(c.clk);
    std::uint64_t steps = 0;
    for (float elapsed_ms = 0; duration_ms > elapsed_ms; elapsed_ms += 100)
        ++steps;
    return steps;
}

void generator::reset()
{
    abort.set_count(0);
    progress.set(0);
    done_flag = false;
    status.set(hw::state_t::preparing);
}

void generator::upload(kt::config& c, const std::vector<std::uint8_t>& pattern, const std::string& serial)
{
    if (pattern.empty())
        return;
    // A short last group would leave the device in its receive-pattern mode.
    if (pattern.size() % 4 != 0 || pattern.size() != c.gen_depth)
        throw hw::exception(hw::HW_invalid_configration);
    check_frame(c, 1, 0);

    reset();
    config = c;
    std::unique_lock<std::timed_mutex> lock = lock_for_run();
    if (!link.is_connected()) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_not_open);
    }
    reset();
    send_command(link, 0);
    // The sides are set in the member copy, so the caller's record keeps its own values for the
    // run that follows.
    config.cap_side = 1;
    config.gen_side = 0;
    link.write(kt::config::frame(config, {}));
    status.set(hw::state_t::uploading);
    link.write({0xF0, 0x05, 0xF3});

    // Two samples pack into one byte, so 32000 bytes take 64000 samples. Each chunk must start on
    // a group of four, which holds while chunk_size is even.
    const std::size_t samples_per_write = static_cast<std::size_t>(2 * chunk_size);
    for (std::size_t i = 0; i < pattern.size(); i += samples_per_write) {
        const std::size_t count = std::min(samples_per_write, pattern.size() - i);
        link.write(pack_pattern(pattern, i, count));
        hw::opened_serials().add(serial);
        progress.set(static_cast<std::uint32_t>(std::min<std::uint64_t>(i * 100 / pattern.size(), 100)));
    }
    send_command(link, 0);
}

void generator::run(const kt::config& c, const std::string& serial)
{
    if (c.mode != opmode::gen && c.mode != opmode::gen_once)
        throw hw::exception(hw::HW_invalid_configration);
    check_frame(c, 0, 1);

    std::unique_lock<std::timed_mutex> lock = lock_for_run();
    config = c;
    send_config(0, 1);
    send_command(link, static_cast<std::uint8_t>(c.mode));
    status.set(hw::state_t::generating);

    const hw::timing_profile timing = hw::timing();
    if (c.mode == opmode::gen) {
        // Here the abort is the normal way out and leads to the common ending below; each timeout
        // just renews the serial number's entry.
        while (!abort.wait(vel::timeout{static_cast<std::uint32_t>(timing.kt_play_loop_ms), false}))
            hw::opened_serials().add(serial);
    } else {
        const std::uint64_t steps = play_once_steps(c);
        for (std::uint64_t step = 0; step < steps; ++step) {
            if (abort.wait(vel::timeout{static_cast<std::uint32_t>(timing.kt_play_once_step_ms), false})) {
                stop();
                throw hw::exception(hw::HW_aborted_by_user);
            }
            hw::opened_serials().add(serial);
        }
    }
    // The flag is set last, so whoever sees it true finds the device already stopped and switched
    // back to the capture side.
    stop();
    status.set(hw::state_t::idle);
    send_config(1, 0);
    done_flag = true;
}

} // namespace kt
