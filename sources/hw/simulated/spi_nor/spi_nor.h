#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace sim {

// A serial NOR flash memory on the far side of a device's SPI transport, with
// the transport's three byte-level operations. It answers the JEDEC (0x9F)
// and legacy (0x90) identity commands, keeps its write-in-progress bit set for
// a number of status reads after a program or erase, erases sectors to 0xFF,
// programs by AND-ing bytes in, wraps a page program inside its page, and
// ignores writes without a preceding write enable or while busy, as real
// memories do. Commands 0x12, 0x13 and 0x21 take four address bytes. A
// command runs when the chip-select line goes high; selecting a memory that
// is still selected makes no edge, so the bytes join the frame before.
// Not locked: one test thread drives it.
class spi_nor
{
public:
    struct config
    {
        std::uint8_t manufacturer = 0xEF;
        std::uint8_t memory_type = 0x40;
        std::uint8_t device = 0x16;
        std::uint32_t memory_size = 0x800000;
        std::uint32_t page_size = 256;
        std::uint32_t sector_size = 4096;
        // Status reads that still show busy after each program or erase.
        std::uint32_t busy_polls = 2;
        // Identity reads answered with 0xFF before the memory wakes up.
        std::uint32_t silent_identity_reads = 0;
    };

    // What the host sent inside one chip select.
    struct frame
    {
        std::vector<std::uint8_t> bytes;
        bool executed = true; // false: ignored (busy or write not enabled)
    };

    explicit spi_nor(const config& settings);

    // The transport.
    void spi_set_cs(std::uint8_t level);
    std::uint8_t spi_transfer(std::uint8_t byte);
    void spi_write_block(const std::vector<std::uint8_t>& bytes);

    // Busy for good after the next program or erase (a memory that hangs).
    void set_stuck_busy(bool stuck)
    {
        stuck_busy_ = stuck;
        hang_ = hang_ && stuck;
    }

    // The chip-select line is low.
    bool selected() const { return selected_; }
    const std::vector<frame>& frames() const { return frames_; }
    // The frames whose first byte is command, in order.
    std::vector<frame> frames_of(std::uint8_t command) const;
    void clear_frames() { frames_.clear(); }
    std::size_t ignored_writes() const;

    std::uint8_t byte_at(std::uint32_t address) const;
    void set_contents(std::uint32_t address, const std::vector<std::uint8_t>& bytes);

private:
    static std::size_t address_bytes(std::uint8_t command);
    std::uint32_t frame_address(const std::vector<std::uint8_t>& bytes) const;
    std::uint8_t reply(std::size_t index);
    bool busy() const { return busy_left_ > 0 || hang_; }
    void finish_frame();
    void program_page(const std::vector<std::uint8_t>& bytes);
    void erase_sector(const std::vector<std::uint8_t>& bytes);
    void start_busy();

    config config_;
    // Sectors by index, made on first write: a large memory costs only
    // what is used. Bytes of a missing sector read as erased.
    std::uint8_t& cell(std::uint32_t address);
    std::map<std::uint32_t, std::vector<std::uint8_t>> sectors_;
    std::vector<frame> frames_;
    bool selected_ = false;
    bool write_enabled_ = false;
    bool stuck_busy_ = false;
    bool hang_ = false;
    std::uint32_t busy_left_ = 0;
    std::uint32_t silent_reads_left_ = 0;
    bool frame_read_ignored_ = false;
};

} // namespace sim
