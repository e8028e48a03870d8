#pragma once

#include "hw/pe6/config.h"

#include <cstdint>
#include <vector>

namespace pe6 {

class communication;

// The PE6 command set over its serial link: every command is one 32-bit word
// (code in bits 24-31, data in bits 0-23) sent little-endian in a 5-byte
// frame closed by 0x1A. Run control, the sample stream gate, settings,
// trigger engines, and byte-level SPI access to the configuration flash (the
// transport of mem_flash_spi). No lock of its own: callers hold the core's
// device lock. Sends raise the link's errors.
class config_loader
{
public:
    static constexpr std::uint8_t status_code = 2;
    // Step words one engine holds: its byte address has 11 bits.
    static constexpr std::size_t max_steps = 2048 / 8;

    explicit config_loader(communication& link);

    static std::vector<std::uint8_t> frame(std::uint8_t code, std::uint32_t data);
    void write_command(std::uint8_t code, std::uint32_t data);

    void stop() { write_command(9, 0); }
    void start_sampling() { write_command(9, 1); }
    void arm_trigger() { write_command(9, 3); }
    void prestart(std::uint8_t value);
    void set_stream(std::uint8_t on) { write_command(13, on); }
    void reboot() { write_command(12, 0); }

    // Flash access through the FPGA on or off.
    void spi_enable(bool on) { write_command(10, 1u + (on ? 2u : 0u)); }
    // 0 selects the flash, 1 releases it; the line settles after a select
    // and before a release.
    void spi_set_cs(std::uint8_t level);
    // One byte out, the byte the flash shifted back: hw::exception
    // HW_not_responding for fewer than 3 reply bytes, HW_hardware_fault for
    // more.
    std::uint8_t spi_transfer(std::uint8_t byte);
    void spi_write_block(const std::vector<std::uint8_t>& bytes);
    void spi_write(std::uint8_t byte) { write_command(11, byte); }

    static std::uint8_t adj_reg_code(std::uint16_t mv);

    // Sampling divider (3), regulator code (4), trigger combination (1).
    void write_settings(const config_t& config);
    void write_settings_and_start(const config_t& config);
    // Step memory of engine 0 (A) or 1 (B).
    void load_trigger_engine(std::uint8_t engine, const std::vector<std::uint64_t>& steps);
    // Both engines, then trigger set-up (5) and the engines' clocks (7, 8).
    void load_config(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                     const std::vector<std::uint64_t>& steps_b);

    // Refuses, before anything is sent, what the device cannot be given: a
    // clock no divider makes, a step list longer than an engine's memory, a
    // logic level not above the reference, no samples or more after the
    // trigger than in all, any field beyond the record's limits (limit_breach)
    // (hw::exception HW_invalid_configration).
    static void check(config_t config, std::size_t steps_a, std::size_t steps_b);

private:
    void send_words(const std::vector<std::uint32_t>& words);

    communication& link_;
};

} // namespace pe6
