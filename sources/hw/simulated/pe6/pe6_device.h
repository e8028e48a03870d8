#pragma once

#include "hw/simulated/known_signal.h"
#include "hw/simulated/spi_nor/spi_nor.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// An emulated PE6 behind a serial port: decodes the host's 5-byte frames
// (command word little-endian, then 0x1A), answers the status request
// (command 2) and flash transfers with a reply wanted (11 with bit 8) with 3
// bytes, reports ready after a few status requests, fires the trigger at the
// first status request after arming, streams a known signal as 8-byte
// records with repeat counts while the gate (13) is open after the trigger,
// keeps its firmware in an SPI NOR flash behind commands 10 and 11 and
// reloads it on 12 (a placeholder image at address 0 gives its version).
class pe6_device
{
public:
    // 8 MiB, identity EF 16; ready at once after a program (the update waits
    // a fixed time per page instead of polling).
    static spi_nor::config default_flash();

    explicit pe6_device(std::string serial = "6403125A0001", spi_nor::config flash = default_flash());

    const std::string& serial() const { return serial_; }

    // --- the host's side of the port
    void host_write(const std::vector<std::uint8_t>& bytes);
    // True once bytes wait for the host, waiting at most wait_ms.
    bool wait_output(int wait_ms);
    std::vector<std::uint8_t> take_output();
    bool connected() const;
    void set_connected(bool connected);
    // Ports the host holds open on the device.
    void port_opened();
    void port_closed();
    std::size_t open_ports() const;

    // The signal as the device encodes it: every sample one slot, the
    // trigger bit from the signal's trigger sample on, runs of 10 unchanged
    // samples folded into repeat counts (never across the trigger).
    static std::vector<std::uint8_t> encode(const known_signal& signal);

    // --- status
    // Status requests answered not ready before the ready bit shows.
    void set_ready_after(std::size_t requests);
    void set_never_ready(bool never);
    // The next n status requests get no reply.
    void set_silent_requests(std::size_t n);
    // Status replies of only two bytes.
    void set_short_replies(bool on);
    void set_version(std::uint8_t version);
    // Status requests after a reboot before the ready bit shows; never with
    // false.
    void set_reboot_start(bool starts, std::size_t requests = 2);
    std::size_t status_requests() const;
    std::uint8_t version() const;

    // --- what the host sent
    std::vector<std::uint8_t> wire() const;
    std::vector<std::uint32_t> words() const;
    std::vector<std::uint32_t> words_of(std::uint8_t code) const;
    void clear_words();
    bool wait_word(std::uint32_t word, std::chrono::milliseconds limit) const;
    // The step words engine 0 (A) or 1 (B) holds, by address / 8.
    std::vector<std::uint64_t> trigger_program(std::uint8_t engine) const;

    // --- capture
    // The signal streamed after each trigger; after it the device goes on
    // sending its last levels for as long as the gate is open.
    void load_signal(const known_signal& signal);
    void set_trigger_hold(bool hold);
    // Only this many bytes of the stream are sent; then the device is silent.
    void set_stream_limit(std::size_t bytes);
    // The record with this index (from 0) is sent without its marker bit.
    void set_broken_record(std::size_t index);
    // The device is pulled out once this many stream bytes went to the host.
    void set_pull_out_after(std::size_t bytes);
    std::size_t arms() const;
    std::size_t streamed_bytes() const;

    // --- flash
    std::vector<std::uint8_t> flash_bytes(std::uint32_t address, std::uint32_t count) const;
    void set_flash_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<spi_nor::frame> flash_frames_of(std::uint8_t command) const;
    // The 32 bytes at 0x7FFF00 keep what they hold now whatever is written.
    void set_jump_block_stuck(bool stuck);
    std::size_t reboots() const;

private:
    void execute_locked(std::uint32_t word);
    void reply_status_locked();
    void refill_locked();
    void restore_jump_block_locked();

    const std::string serial_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool connected_ = false;
    std::size_t open_ports_ = 0;
    spi_nor flash_;
    std::vector<std::uint8_t> wire_;
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint32_t> words_;
    std::deque<std::uint8_t> output_;
    std::array<std::map<std::uint16_t, std::uint8_t>, 2> engine_memory_;

    std::size_t ready_after_ = 2;
    bool never_ready_ = false;
    std::size_t silent_requests_ = 0;
    bool short_replies_ = false;
    std::uint8_t version_ = 1;
    bool starts_after_reboot_ = true;
    std::size_t reboot_requests_ = 2;
    std::size_t requests_ = 0;
    std::size_t not_ready_left_ = 0;
    bool rebooting_ = false;
    std::size_t reboots_ = 0;

    std::vector<std::uint8_t> stream_;
    std::vector<std::uint8_t> idle_record_;
    std::size_t stream_position_ = 0;
    std::size_t streamed_ = 0;
    std::size_t stream_limit_ = SIZE_MAX;
    std::size_t broken_record_ = SIZE_MAX;
    std::size_t pull_out_after_ = SIZE_MAX;
    bool sampling_ = false;
    bool armed_ = false;
    bool trig_seen_ = false;
    bool gate_ = false;
    bool hold_ = false;
    std::size_t arms_ = 0;

    bool jump_stuck_ = false;
    std::vector<std::uint8_t> jump_snapshot_;
};

} // namespace sim
