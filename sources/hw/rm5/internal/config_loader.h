#pragma once

#include "hw/rm5/config.h"
#include "hw/rm5/device_status.h"

#include <cstdint>
#include <vector>

namespace rm5 {

class link;

// Writes the RM5's 32-bit command words (opcode in bits 24-31, argument in
// bits 0-23, four bytes little-endian per word) over a link: the capture
// settings, the trigger engines' step memories, the run control, and
// byte-level SPI access to the configuration flash behind the FPGA (the
// transport of mem_flash_spi). No lock of its own: callers hold the core's
// device lock. Every write throws d3xx::exception on failure.
class config_loader
{
public:
    static constexpr std::uint32_t stop_word = 0x09000000;
    static constexpr std::uint32_t start_word = 0x09000001;
    static constexpr std::uint32_t arm_word = 0x09000003;
    static constexpr std::uint32_t reboot_word = 0x0C000000;
    // Step words one engine holds.
    static constexpr std::size_t max_steps = 128;

    explicit config_loader(rm5::link& link);

    void write_word(std::uint32_t word);
    // Several words in one pipe write.
    void write_words(const std::vector<std::uint32_t>& words);

    // Inputs (0x02), sampling divider (0x03), regulator codes (0x04), then the
    // control word (0x01) with the run bit.
    void write_settings(const config_t& config, bool run);
    void write_settings_and_start(const config_t& config);
    void write_settings_running(const config_t& config);
    // Step memory of engine 0 (A) or 1 (B).
    void load_trigger_engine(std::uint8_t index, const std::vector<std::uint64_t>& steps);
    // Both engines, then trigger set-up (0x05) and the two engine clocks.
    void load_config(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                     const std::vector<std::uint64_t>& steps_b);

    void stop() { write_word(stop_word); }
    void start_sampling() { write_word(start_word); }
    void arm_trigger() { write_word(arm_word); }
    void prestart(std::uint8_t bit);
    void reboot() { write_word(reboot_word); }

    // Flash access through the FPGA (chip select released either way).
    void spi_enable(bool on);
    // 0 selects the flash, 1 releases it; the line settles before the next
    // step (after a select, before a release).
    void spi_set_cs(std::uint8_t level);
    void spi_write(std::uint8_t byte);
    // The byte the flash shifted back, from the status word.
    std::uint8_t spi_transfer(std::uint8_t byte);
    void spi_write_block(const std::vector<std::uint8_t>& bytes);

    status_word read_status();

    static std::uint32_t write_command(std::uint8_t opcode, std::uint32_t argument);
    static std::uint32_t control_word(const config_t& config, bool run);
    // DAC code of a logic-level regulator for mv millivolts; hw::exception
    // HW_invalid_configration for a level not above the 0.5 V reference.
    static std::uint32_t adj_reg_code(std::uint16_t mv);
    // Word 0x05: pre-trigger ratio and the engines' step counts.
    static std::uint32_t trigger_setup_word(const config_t& config, std::size_t steps_a, std::size_t steps_b);

    // Refuses, before anything is sent, what the device cannot be given:
    // a clock no divider makes, a step list longer than an engine holds, a
    // logic level not above the reference, no samples or more after the
    // trigger than in all, any field beyond the record's limits (limit_breach)
    // (hw::exception HW_invalid_configration).
    static void check(config_t config, std::size_t steps_a, std::size_t steps_b);

    rm5::link& link() { return link_; }

private:
    rm5::link& link_;
};

} // namespace rm5
