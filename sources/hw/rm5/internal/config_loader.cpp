/*
 * Packs RM5 settings, trigger steps, run control and flash bytes into 32-bit command words and
 * sends them over the link. Outgoing words pass through write_words, while answers come back
 * through the status word that read_status fetches. The static helpers compute words without
 * touching the device, and check runs the same helpers beforehand so that bad values throw before
 * anything is sent. load_config calls check itself; write_settings does not, and relies on its own
 * calculations throwing first.
 */
#include "hw/rm5/internal/config_loader.h"

#include "hw/exception.h"
#include "hw/fpga_commands.h"
#include "hw/rm5/internal/link.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <cmath>

namespace rm5 {

namespace {

void append_word(std::vector<std::uint8_t>& bytes, std::uint32_t word)
{
    // Low byte first: start_word 0x09000001 goes out as 01 00 00 09.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
}

} // namespace

config_loader::config_loader(rm5::link& link) : link_(link) {}

void config_loader::write_word(std::uint32_t word)
{
    write_words({word});
}

void config_loader::write_words(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (std::uint32_t word : words) {
        append_word(bytes, word);
    }
    link_.write(bytes);
}

std::uint32_t config_loader::write_command(std::uint8_t opcode, std::uint32_t argument)
{
    return hw::fpga_command(opcode, argument);
}

std::uint32_t config_loader::control_word(const config_t& config, bool run)
{
    // Each field is masked to its width so that an oversized value cannot reach its neighbours.
    // With ext_trig_edge 2, trig_out_level 1, run true and the rest 0, the argument is 0x8 + 0x10
    // + 0x1000 = 0x1018.
    std::uint32_t word = 0;
    word |= (config.ext_trig_edge & 3u) << 2;
    word |= std::uint32_t{config.trig_out_level & 1u} << 4;
    word |= std::uint32_t{config.trig_in_50_ohm & 1u} << 5;
    word |= (config.trig_sequence & 3u) << 6;
    word |= std::uint32_t{config.ext_trig_enable[0] & 1u} << 8;
    word |= std::uint32_t{config.ext_trig_enable[1] & 1u} << 9;
    word |= std::uint32_t{config.ext_trig_polarity[0] & 1u} << 10;
    word |= std::uint32_t{config.ext_trig_polarity[1] & 1u} << 11;
    word |= std::uint32_t{run ? 1u : 0u} << 12;
    return write_command(0x01, word);
}

std::uint32_t config_loader::adj_reg_code(std::uint16_t mv)
{
    return hw::adj_reg_code(mv);
}

std::uint32_t config_loader::trigger_setup_word(const config_t& config, std::size_t steps_a,
                                                std::size_t steps_b)
{
    return hw::trigger_setup_word(static_cast<std::int64_t>(config.samples),
                                  static_cast<std::int64_t>(config.post_trig_samples), steps_a, steps_b);
}

// Takes config by value because compute_divider is called on its clocks; the caller's settings
// stay as they were.
void config_loader::check(config_t config, std::size_t steps_a, std::size_t steps_b)
{
    if (limit_breach(config) != nullptr) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    // The results are dropped: these calls and the level loop matter only for the exceptions they
    // raise.
    config.sample_clock.compute_divider();
    config.trig_clock[0].compute_divider();
    config.trig_clock[1].compute_divider();
    for (std::uint16_t level : config.logic_level_mv) {
        adj_reg_code(level);
    }
    // The bounds are inclusive: exactly max_steps steps and post_trig_samples equal to samples
    // both pass.
    if (steps_a > max_steps || steps_b > max_steps || config.samples == 0 ||
        config.post_trig_samples > config.samples) {
        throw hw::exception(hw::HW_invalid_configration);
    }
}

void config_loader::write_settings(const config_t& config, bool run)
{
    config_t c = config;
    // Divider and levels are worked out before the first write, so a value that throws leaves the
    // device with its earlier settings.
    const std::uint32_t sample_divider = c.sample_clock.compute_divider();
    // Codes 0x10, 0x20 and 0x30 for levels 0, 1 and 2 combine to 0x302010.
    const std::uint32_t levels = adj_reg_code(c.logic_level_mv[2]) << 16 |
                                 adj_reg_code(c.logic_level_mv[1]) << 8 | adj_reg_code(c.logic_level_mv[0]);
    write_word(write_command(0x02, c.inputs));
    write_word(write_command(0x03, sample_divider));
    write_word(write_command(0x04, levels));
    // Goes last, so the run bit arrives when inputs, divider and levels are already in place.
    write_word(control_word(c, run));
}

void config_loader::write_settings_and_start(const config_t& config)
{
    write_settings(config, false);
    start_sampling();
}

void config_loader::write_settings_running(const config_t& config)
{
    write_settings(config, true);
}

void config_loader::load_trigger_engine(std::uint8_t index, const std::vector<std::uint64_t>& steps)
{
    VEL_ASSERT(index < 2);
    // An empty list sends nothing and leaves the engine's memory alone; load_config still reports
    // the zero count in the set-up word.
    if (!steps.empty()) {
        write_words(hw::trigger_engine_words(index, steps));
    }
}

void config_loader::load_config(const config_t& config, const std::vector<std::uint64_t>& steps_a,
                                const std::vector<std::uint64_t>& steps_b)
{
    config_t c = config;
    check(c, steps_a.size(), steps_b.size());
    load_trigger_engine(0, steps_a);
    load_trigger_engine(1, steps_b);
    write_word(trigger_setup_word(c, steps_a.size(), steps_b.size()));
    // check has already computed both trigger dividers from the same values, so an impossible
    // clock has thrown before the engines were written.
    write_word(write_command(0x07, c.trig_clock[0].compute_divider()));
    write_word(write_command(0x08, c.trig_clock[1].compute_divider()));
}

void config_loader::prestart(std::uint8_t bit)
{
    stop();
    // This is a control word with the run bit (12) set and bit placed where control_word puts
    // trig_out_level: 1 gives 0x01001010. The other control fields go out as 0, replacing what
    // write_settings sent. bit must be 0 or 1, since it is not masked.
    write_word(0x01001000u | (std::uint32_t{bit} << 4));
}

void config_loader::spi_enable(bool on)
{
    // Gives 0x0A000003 for on and 0x0A000001 for off; bit 0, the chip select level, is high in
    // both.
    write_word(0x0A000001u | (std::uint32_t{on ? 1u : 0u} << 1));
}

void config_loader::spi_set_cs(std::uint8_t level)
{
    const std::int64_t settle_ms = hw::timing().rm5_chip_select_settle_ms;
    // Any nonzero level releases. Both words keep bit 1 set, so flash access stays enabled while
    // the select line moves.
    if (level != 0) {
        link_.sleep_ms(settle_ms);
        write_word(0x0A000003u);
    } else {
        write_word(0x0A000002u);
        link_.sleep_ms(settle_ms);
    }
}

void config_loader::spi_write(std::uint8_t byte)
{
    write_word(0x0B000000u | byte);
}

std::uint8_t config_loader::spi_transfer(std::uint8_t byte)
{
    // The byte has to be sent first and given its pause, because the reply is picked up from a
    // status word read afterwards.
    spi_write(byte);
    link_.sleep_ms(hw::timing().rm5_spi_transfer_pause_ms);
    return decode(read_status()).spi_byte;
}

void config_loader::spi_write_block(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint32_t> words;
    words.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        // One command word per byte, so a block of 256 bytes becomes 1024 bytes in a single pipe
        // write.
        words.push_back(0x0B000000u | byte);
    }
    if (!words.empty()) {
        write_words(words);
    }
}

status_word config_loader::read_status()
{
    return link_.read_status();
}

} // namespace rm5
