/*
 * Encodes device commands as 5-byte frames and queues them on the link. write_command() sends a
 * single frame, while send_words() joins several into one send, so they enter the transmit queue
 * together. load_config() validates and then loads trigger steps and set-up; the sampling divider
 * and logic level go separately through write_settings(). Of these methods only spi_transfer()
 * waits for a reply.
 */
#include "hw/pe6/internal/config_loader.h"

#include "hw/exception.h"
#include "hw/fpga_commands.h"
#include "hw/pe6/internal/communication.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <chrono>
#include <thread>

namespace pe6 {

namespace {

constexpr std::uint8_t frame_end = 0x1A;

// The word goes out low byte first: 0x09000001 becomes 01 00 00 09 1A.
void append_frame(std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    bytes.push_back(frame_end);
}

void settle_chip_select()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().pe6_chip_select_settle_ms));
}

} // namespace

config_loader::config_loader(communication& link) : link_(link) {}

std::vector<std::uint8_t> config_loader::frame(std::uint8_t code, std::uint32_t data)
{
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, hw::fpga_command(code, data));
    return bytes;
}

void config_loader::write_command(std::uint8_t code, std::uint32_t data)
{
    link_.send(frame(code, data));
}

void config_loader::send_words(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 5);
    for (std::uint32_t word : words) {
        append_frame(bytes, word);
    }
    link_.send(bytes);
}

// Sampling is stopped before the value is written. The value lands from bit 4 up: 2 gives 0x1000 +
// 32 = 0x1020.
void config_loader::prestart(std::uint8_t value)
{
    stop();
    write_command(1, 0x1000u + std::uint32_t{value} * 16);
}

void config_loader::spi_set_cs(std::uint8_t level)
{
    if (level != 0) {
        settle_chip_select();
        write_command(10, 3);
    } else {
        write_command(10, 2);
        settle_chip_select();
    }
}

std::uint8_t config_loader::spi_transfer(std::uint8_t byte)
{
    link_.receive_all(); // nothing stale is taken for the reply
    // Data bit 8 is set here and left clear in spi_write() and spi_write_block(), neither of which
    // reads a reply.
    write_command(11, 0x100u + byte);
    link_.wait_for(3);
    const std::vector<std::uint8_t> reply = link_.receive_all();
    // The exact count matters because the result is the middle byte of three; a surplus means the
    // bytes cannot be matched to this transfer.
    if (reply.size() > 3) {
        throw hw::exception(hw::HW_hardware_fault);
    }
    if (reply.size() < 3) {
        throw hw::exception(hw::HW_not_responding);
    }
    return reply[1];
}

// Builds one command word per byte and sends them in one go, without waiting for what the flash
// shifts back. An empty block queues nothing but still raises a link error.
void config_loader::spi_write_block(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint32_t> words;
    words.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        words.push_back(hw::fpga_command(11, byte));
    }
    send_words(words);
}

std::uint8_t config_loader::adj_reg_code(std::uint16_t mv)
{
    return static_cast<std::uint8_t>(hw::adj_reg_code(mv));
}

void config_loader::check(config_t config, std::size_t steps_a, std::size_t steps_b)
{
    if (limit_breach(config) != nullptr) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    // These four calls are made for the exceptions they raise, and their results are dropped.
    // config is a copy, so the caller's clocks stay untouched.
    config.sample_clock.compute_divider();
    config.trig_clock[0].compute_divider();
    config.trig_clock[1].compute_divider();
    adj_reg_code(config.logic_level_mv[0]);
    // Allowed are up to 256 steps per engine, at least one sample, and a post-trigger count from 0
    // to samples inclusive.
    if (steps_a > max_steps || steps_b > max_steps || config.samples <= 0 || config.post_trig_samples < 0 ||
        config.post_trig_samples > config.samples) {
        throw hw::exception(hw::HW_invalid_configration);
    }
}

void config_loader::write_settings(const config_t& config)
{
    config_t c = config;
    // Divider and level are worked out before the send, so an exception from either leaves the
    // device's settings as they were.
    const std::uint32_t sample_divider = c.sample_clock.compute_divider();
    const std::uint32_t level = adj_reg_code(c.logic_level_mv[0]);
    // The two low bits of trig_sequence move to bits 6 and 7: a value of 2 is sent as 128.
    send_words({hw::fpga_command(3, sample_divider), hw::fpga_command(4, level),
                hw::fpga_command(1, (c.trig_sequence & 3u) << 6)});
}

void config_loader::write_settings_and_start(const config_t& config)
{
    write_settings(config);
    start_sampling();
}

void config_loader::load_trigger_engine(std::uint8_t engine, const std::vector<std::uint64_t>& steps)
{
    VEL_ASSERT(engine < 2);
    // An empty list sends nothing, so the engine's step memory keeps its old content;
    // load_config() passes the step count of 0 in the trigger set-up word.
    if (!steps.empty()) {
        send_words(hw::trigger_engine_words(engine, steps));
    }
}

void config_loader::load_config(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                                const std::vector<std::uint64_t>& steps_b)
{
    config_t c = config;
    // Comes before the first send, so a refused configuration leaves the device as it was.
    check(c, steps_a.size(), steps_b.size());
    load_trigger_engine(0, steps_a);
    load_trigger_engine(1, steps_b);
    send_words({hw::trigger_setup_word(c.samples, c.post_trig_samples, steps_a.size(), steps_b.size()),
                hw::fpga_command(7, c.trig_clock[0].compute_divider()),
                hw::fpga_command(8, c.trig_clock[1].compute_divider())});
}

} // namespace pe6
