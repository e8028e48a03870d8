#pragma once

#include "hw/simulated/d3xx_sim_device.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/spi_nor/spi_nor.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class environment;

// An emulated RM5: a D3XX bridge ("6404620A0001", "RM5-CORE") whose FPGA
// takes 32-bit command words (opcodes 0x01-0x0C) on the OUT pipe, shifts its
// status word out on GPIO 0 as the host clocks GPIO 1 (ready bit 18, trigger
// bit 19, fill bits 20-23, version bits 10-13, flash byte bits 0-7), streams
// a known signal as 16-byte records with repeat counts once armed and
// triggered, and keeps its firmware in an SPI NOR flash reached through
// words 0x0A and 0x0B; word 0x0C reloads it (a placeholder image at address 0
// gives its version).
class rm5_device : public d3xx_device, public std::enable_shared_from_this<rm5_device>
{
public:
    // 8 MiB, identity EF 16; ready at once after a program (the RM5 update
    // waits a fixed time per page instead of polling).
    static spi_nor::config default_flash();

    explicit rm5_device(std::string serial = "6404620A0001", spi_nor::config flash = default_flash());

    void plug_into(environment& env);
    void pull_out_of(environment& env);

    // The signal as the device encodes it: every sample one slot, the trigger
    // bit from the signal's trigger sample on, runs of 12 unchanged samples
    // folded into repeat counts (never across the trigger).
    static std::vector<std::uint8_t> encode(const known_signal& signal);

    // --- status word
    void set_ready(bool ready);
    void set_version(std::uint8_t version);
    // Readouts after a reboot before the ready bit shows; never with false.
    void set_reboot_start(bool starts, std::size_t readouts = 2);
    std::uint32_t status_word() const;
    std::size_t status_readouts() const;
    bool wait_status_readouts(std::size_t n, std::chrono::milliseconds limit) const;

    // --- command words
    std::vector<std::uint32_t> words() const;
    std::vector<std::uint32_t> words_of(std::uint8_t opcode) const;
    void clear_words();
    bool wait_word(std::uint32_t word, std::chrono::milliseconds limit) const;
    // The step words engine 0 (A) or 1 (B) holds, by address / 8.
    std::vector<std::uint64_t> trigger_program(std::uint8_t engine) const;

    // --- capture
    // The signal streamed after each arm once the trigger fires; after it
    // the device goes on sampling its last levels for as long as it is read.
    void load_signal(const known_signal& signal);
    // While held the trigger does not fire.
    void set_trigger_hold(bool hold);
    // Only this many bytes of the stream are delivered; then reads find
    // nothing (the device memory overflowed).
    void set_stream_limit(std::size_t bytes);
    // The record with this index (from 0) is sent without its marker bit.
    void set_broken_record(std::size_t index);
    std::size_t arms() const;

    // --- flash
    std::vector<std::uint8_t> flash_bytes(std::uint32_t address, std::uint32_t count) const;
    void set_flash_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<spi_nor::frame> flash_frames_of(std::uint8_t command) const;
    // The 32 bytes at 0x7FFF00 keep what they hold now whatever is written.
    void set_jump_block_stuck(bool stuck);
    std::size_t reboots() const;

private:
    void on_pipe_write(const std::vector<std::uint8_t>& bytes) override;
    void on_gpio(std::uint32_t levels) override;
    void execute_locked(std::uint32_t word);
    std::uint32_t compose_locked() const;
    // Returns true when the trigger fired now.
    bool on_readout_locked();
    void stream();
    // Keeps data in the memory while the device samples after the signal.
    void keep_sampling();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    spi_nor flash_;
    std::vector<std::uint32_t> words_;
    std::array<std::map<std::uint16_t, std::uint8_t>, 2> engine_memory_;

    bool ready_ = true;
    std::uint8_t version_ = 5;
    bool starts_after_reboot_ = true;
    std::size_t reboot_readouts_ = 2;
    std::size_t reboot_left_ = 0;
    bool rebooting_ = false;
    std::size_t reboots_ = 0;

    bool last_clock_ = false;
    unsigned edges_ = 0;
    std::uint32_t latched_ = 0;
    std::size_t readouts_ = 0;

    std::vector<std::uint8_t> stream_;
    std::vector<std::uint8_t> idle_record_;
    bool streaming_ = false;
    std::size_t stream_limit_ = SIZE_MAX;
    std::size_t broken_record_ = SIZE_MAX;
    bool armed_ = false;
    bool trig_seen_ = false;
    bool hold_ = false;
    std::size_t arms_ = 0;

    bool flash_access_ = false;
    std::uint8_t cs_level_ = 1;
    std::uint8_t spi_byte_ = 0;
    bool jump_stuck_ = false;
    std::vector<std::uint8_t> jump_snapshot_;
};

} // namespace sim
