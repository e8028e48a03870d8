#pragma once

#include "hw/drivers/driver-mem-flash-spi/chip_select.h"
#include "hw/drivers/driver-mem-flash-spi/flash_spi_chip.h"
#include "hw/drivers/driver-mem-flash-spi/wait_clock.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

// Pauses between identity and status polls, and how long a program or erase
// may keep the memory busy before it counts as not responding, on the given
// clock. The defaults are those of the firmware updates.
struct mem_flash_spi_timing
{
    std::chrono::microseconds poll_interval{1000};
    std::chrono::milliseconds ready_limit{3000};
    flash_spi::wait_clock clock;
};

// A serial NOR flash behind a device's FPGA, driven through three byte-level
// operations of the owner's transport:
//   void spi_set_cs(std::uint8_t level);      // 0 selects the memory
//   std::uint8_t spi_transfer(std::uint8_t);  // the byte received meanwhile
//   void spi_write_block(const std::vector<std::uint8_t>&);
// Transport errors pass through unchanged. Not locked: the owner's firmware
// update thread is its only user.
template <typename Transport>
class mem_flash_spi
{
public:
    static constexpr int identity_reads = 300;
    // A supported identity read later than this does not count.
    static constexpr int identity_reads_accepted = 298;

    mem_flash_spi(Transport& transport, std::uint8_t identity_command, mem_flash_spi_timing timing = {})
        : transport_(transport), timing_(timing)
    {
        VEL_ASSERT(identity_command == flash_spi::identity_jedec ||
                   identity_command == flash_spi::identity_legacy);
        commands_.identity = identity_command;
    }

    // Identifies the memory unless it already is; the caller tests
    // identified() afterwards.
    void probe()
    {
        for (int read = 1; !identified_ && read <= identity_reads; ++read) {
            const flash_spi::chip* found = read_identity();
            pause();
            if (found != nullptr) {
                if (read <= identity_reads_accepted) {
                    identify(*found);
                }
                return;
            }
        }
    }

    // Erases every sector that holds a byte of [address, address + length);
    // an empty range erases nothing. False when the memory could not be
    // identified (nothing is sent then). A range past the end of the
    // memory's address space throws hw::exception HW_invalid_argument before
    // anything is sent: its addresses would wrap to sector 0, where the
    // firmware image starts.
    bool erase(std::uint32_t address, std::uint32_t length)
    {
        if (!ready_to_work()) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        refuse_beyond_address_space(address, length);
        const std::uint64_t sector = props_.memory_org.sector_size;
        const std::uint64_t end = std::uint64_t{address} + length;
        // A range starting inside a sector still needs that whole sector
        // erased, or its tail keeps old bits that programming cannot set.
        for (std::uint64_t at = address - address % sector; at < end; at += sector) {
            send({commands_.write_enable});
            std::vector<std::uint8_t> header{commands_.sector_erase};
            append_address(header, static_cast<std::uint32_t>(at));
            // A wait that fails leaves the erase pending for the next command.
            write_pending_ = true;
            send(header);
            finish_pending_write();
        }
        return true;
    }

    // Writes data from address on, page by page. Every page waits for the one
    // before it (the memory ignores a write while busy); with wait set the
    // last page is waited for too, otherwise the next operation waits for it.
    // Data past the end of the address space is refused as erase refuses it.
    bool program(std::uint32_t address, const std::vector<std::uint8_t>& data, bool wait)
    {
        if (!ready_to_work()) {
            return false;
        }
        refuse_beyond_address_space(address, data.size());
        const std::uint32_t page = props_.memory_org.page_size;
        std::size_t position = 0;
        while (position < data.size()) {
            const std::uint32_t room = page - (address & (page - 1));
            const std::uint32_t chunk =
                static_cast<std::uint32_t>(std::min<std::size_t>({data.size() - position, page, room}));
            page_buffer_.assign(data.begin() + static_cast<std::ptrdiff_t>(position),
                                data.begin() + static_cast<std::ptrdiff_t>(position + chunk));
            finish_pending_write();
            send({commands_.write_enable});
            std::vector<std::uint8_t> header{commands_.page_program};
            append_address(header, address);
            {
                flash_spi::chip_select<Transport> selected(transport_);
                // Once released, even after a failure half-way, the memory
                // may be writing: the next command waits for it.
                write_pending_ = true;
                transport_.spi_write_block(header);
                transport_.spi_write_block(page_buffer_);
                selected.release();
            }
            if (wait) {
                finish_pending_write();
            }
            address += chunk;
            position += chunk;
        }
        return true;
    }

    // length bytes from address on; empty when the memory could not be
    // identified.
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length)
    {
        std::vector<std::uint8_t> bytes;
        if (!ready_to_work()) {
            return bytes;
        }
        bytes.reserve(length);
        std::vector<std::uint8_t> header{commands_.read};
        append_address(header, address);
        flash_spi::chip_select<Transport> selected(transport_);
        transport_.spi_write_block(header);
        for (std::uint32_t i = 0; i < length; ++i) {
            bytes.push_back(transport_.spi_transfer(0xFF));
        }
        selected.release();
        return bytes;
    }

    bool identified() const { return identified_; }
    const flash_spi::props_t& props() const { return props_; }
    std::uint8_t manufacturer_id() const { return manufacturer_id_; }
    std::uint8_t device_id() const { return device_id_; }
    std::uint8_t address_bits() const { return address_bits_; }
    const flash_spi::command_set& commands() const { return commands_; }

private:
    const flash_spi::chip* read_identity()
    {
        std::uint8_t replies[6] = {};
        flash_spi::chip_select<Transport> selected(transport_);
        replies[0] = transport_.spi_transfer(commands_.identity);
        for (int i = 1; i < 6; ++i) {
            replies[i] = transport_.spi_transfer(0);
        }
        selected.release();
        const bool legacy = commands_.identity == flash_spi::identity_legacy;
        manufacturer_id_ = legacy ? replies[4] : replies[1];
        device_id_ = legacy ? replies[5] : replies[3];
        return flash_spi::find_chip(manufacturer_id_, device_id_);
    }

    void identify(const flash_spi::chip& found)
    {
        address_bits_ = found.address_bits;
        props_.memory_org = found.memory_org;
        flash_spi::apply_chip(found, commands_);
        const std::uint32_t page = props_.memory_org.page_size;
        VEL_ASSERT(page != 0 && (page & (page - 1)) == 0);
        page_buffer_.resize(page);
        identified_ = true;
    }

    // The memory takes address_bits of each address: [address, address +
    // length) must end within them.
    void refuse_beyond_address_space(std::uint32_t address, std::uint64_t length) const
    {
        const std::uint64_t space = std::uint64_t{1} << address_bits_;
        if (std::uint64_t{address} + length > space) {
            throw hw::exception(hw::HW_invalid_argument);
        }
    }

    bool ready_to_work()
    {
        probe();
        if (!identified_) {
            return false;
        }
        finish_pending_write();
        return true;
    }

    void finish_pending_write()
    {
        if (write_pending_) {
            wait_ready();
            write_pending_ = false;
        }
    }

    // Status reads in rounds of two until the second shows the write done.
    // Raises hw::exception HW_not_responding when the memory stays busy past
    // the limit.
    void wait_ready()
    {
        const auto started = timing_.clock.now();
        for (;;) {
            read_status();
            pause();
            if ((read_status() & flash_spi::status_write_in_progress) == 0) {
                return;
            }
            if (timing_.clock.now() - started >= timing_.ready_limit) {
                throw hw::exception(hw::HW_not_responding);
            }
        }
    }

    std::uint8_t read_status()
    {
        flash_spi::chip_select<Transport> selected(transport_);
        transport_.spi_transfer(commands_.read_status);
        const std::uint8_t status = transport_.spi_transfer(0xFF);
        selected.release();
        return status;
    }

    void send(const std::vector<std::uint8_t>& bytes)
    {
        flash_spi::chip_select<Transport> selected(transport_);
        transport_.spi_write_block(bytes);
        selected.release();
    }

    void append_address(std::vector<std::uint8_t>& bytes, std::uint32_t address) const
    {
        for (int shift = address_bits_ - 8; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(address >> shift));
        }
    }

    void pause() const
    {
        if (timing_.poll_interval.count() > 0) {
            timing_.clock.sleep(timing_.poll_interval);
        }
    }

    Transport& transport_;
    mem_flash_spi_timing timing_;
    std::vector<std::uint8_t> page_buffer_;
    bool identified_ = false;
    bool write_pending_ = false;
    flash_spi::props_t props_;
    std::uint8_t manufacturer_id_ = 0;
    std::uint8_t device_id_ = 0;
    std::uint8_t address_bits_ = 24;
    flash_spi::command_set commands_;
};
