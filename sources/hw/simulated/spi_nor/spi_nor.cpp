/*
 * Emulates a serial flash memory byte by byte, with the chip-select line marking where a command
 * starts and ends. Each byte sent while selected is appended to the newest frame, and reply works
 * out from the frame so far what the memory shifts back. Programs, erases and write enables take
 * effect only in finish_frame, when the line goes high, because only then is the frame complete.
 * The write-enable flag and the busy state carry over from frame to frame, so a host has to send
 * enable, write and status reads in that order. Contents live in a sparse map of sectors.
 */
#include "hw/simulated/spi_nor/spi_nor.h"

#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::uint8_t cmd_read_status = 0x05;
constexpr std::uint8_t cmd_write_enable = 0x06;
constexpr std::uint8_t cmd_identity_jedec = 0x9F;
constexpr std::uint8_t cmd_identity_legacy = 0x90;
constexpr std::uint8_t cmd_program_3 = 0x02;
constexpr std::uint8_t cmd_program_4 = 0x12;
constexpr std::uint8_t cmd_read_3 = 0x03;
constexpr std::uint8_t cmd_read_4 = 0x13;
constexpr std::uint8_t cmd_erase_3 = 0x20;
constexpr std::uint8_t cmd_erase_4 = 0x21;
} // namespace

spi_nor::spi_nor(const config& settings)
    : config_(settings), silent_reads_left_(settings.silent_identity_reads)
{
    VEL_ASSERT(settings.page_size > 0 && settings.sector_size > 0 && settings.memory_size > 0);
    // Whole pages per sector and whole sectors per memory mean that a page never straddles two map
    // entries and a wrapped address never lands in a partial sector.
    VEL_ASSERT(settings.memory_size % settings.sector_size == 0 &&
               settings.sector_size % settings.page_size == 0);
}

void spi_nor::spi_set_cs(std::uint8_t level)
{
    if (level == 0) {
        // Already low: no edge, so the bytes that follow continue the frame.
        if (selected_) {
            return;
        }
        selected_ = true;
        frames_.push_back(frame{});
        // The flag belongs to one frame: reply sets it, and finish_frame reads it for flash reads.
        frame_read_ignored_ = false;
    } else if (selected_) {
        finish_frame();
        selected_ = false;
    }
}

std::uint8_t spi_nor::spi_transfer(std::uint8_t byte)
{
    if (!selected_) {
        return 0xFF;
    }
    // Stored before the reply is made, since reply reads the command and address back from the
    // frame.
    frames_.back().bytes.push_back(byte);
    return reply(frames_.back().bytes.size() - 1);
}

void spi_nor::spi_write_block(const std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t byte : bytes) {
        spi_transfer(byte);
    }
}

std::vector<spi_nor::frame> spi_nor::frames_of(std::uint8_t command) const
{
    std::vector<frame> found;
    for (const frame& f : frames_) {
        if (!f.bytes.empty() && f.bytes.front() == command) {
            found.push_back(f);
        }
    }
    return found;
}

std::size_t spi_nor::ignored_writes() const
{
    // Counts each frame marked as not executed, which takes in reads begun while busy as well as
    // refused enables, programs and erases.
    return static_cast<std::size_t>(
        std::count_if(frames_.begin(), frames_.end(), [](const frame& f) { return !f.executed; }));
}

void spi_nor::set_contents(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Overwrites the cell directly, without the AND of a program, a write enable or a frame;
        // addresses past the end wrap to 0.
        cell(static_cast<std::uint32_t>((address + i) % config_.memory_size)) = bytes[i];
    }
}

std::uint8_t spi_nor::byte_at(std::uint32_t address) const
{
    const auto found = sectors_.find(address / config_.sector_size);
    return found == sectors_.end() ? 0xFF : found->second[address % config_.sector_size];
}

std::uint8_t& spi_nor::cell(std::uint32_t address)
{
    // A sector's entry is created empty here and filled with 0xFF before use, so a first program
    // has erased bytes to AND into.
    std::vector<std::uint8_t>& sector = sectors_[address / config_.sector_size];
    if (sector.empty()) {
        sector.assign(config_.sector_size, 0xFF);
    }
    return sector[address % config_.sector_size];
}

std::size_t spi_nor::address_bytes(std::uint8_t command)
{
    return command == cmd_program_4 || command == cmd_read_4 || command == cmd_erase_4 ? 4 : 3;
}

std::uint32_t spi_nor::frame_address(const std::vector<std::uint8_t>& bytes) const
{
    const std::size_t count = address_bytes(bytes.front());
    std::uint32_t address = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        // The highest address byte comes first: 03 01 02 03 gives 0x010203. The frame must already
        // hold the whole address.
        address = (address << 8) | bytes[i];
    }
    return address % config_.memory_size;
}

// The byte the memory shifts out while the host sends byte number index of
// the current frame.
std::uint8_t spi_nor::reply(std::size_t index)
{
    const std::vector<std::uint8_t>& bytes = frames_.back().bytes;
    const std::uint8_t command = bytes.front();
    if (index == 0) {
        return 0xFF;
    }
    switch (command) {
    case cmd_read_status: {
        std::uint8_t status =
            static_cast<std::uint8_t>((busy() ? 0x01 : 0x00) | (write_enabled_ ? 0x02 : 0x00));
        // Counted down after the status is composed, so busy_polls = 2 gives two busy replies and
        // a ready third. Each byte clocked after the command counts, even within one frame.
        if (busy_left_ > 0) {
            --busy_left_;
        }
        return status;
    }
    case cmd_identity_jedec:
    case cmd_identity_legacy: {
        // One silent read is used up per frame, at its first reply byte; the flag then keeps the
        // rest of that frame at 0xFF.
        if (index == 1 && silent_reads_left_ > 0) {
            --silent_reads_left_;
            frame_read_ignored_ = true;
        }
        if (frame_read_ignored_) {
            return 0xFF;
        }
        const std::uint8_t jedec[] = {0xFF, config_.manufacturer, config_.memory_type, config_.device};
        if (command == cmd_identity_jedec) {
            return index < 4 ? jedec[index] : 0xFF;
        }
        // The legacy command is followed by three address bytes, so the identity starts at index
        // 4.
        return index == 4 ? config_.manufacturer : index == 5 ? config_.device : 0x00;
    }
    case cmd_read_3:
    case cmd_read_4: {
        const std::size_t header = 1 + address_bytes(command);
        // Whether a read is ignored is settled once, at the last address byte (index 3 for 0x03,
        // index 4 for 0x13).
        if (index + 1 == header && busy()) {
            frame_read_ignored_ = true;
        }
        if (index < header || frame_read_ignored_) {
            return 0xFF;
        }
        return byte_at(
            static_cast<std::uint32_t>((frame_address(bytes) + (index - header)) % config_.memory_size));
    }
    default:
        return 0xFF;
    }
}

void spi_nor::finish_frame()
{
    frame& current = frames_.back();
    if (current.bytes.empty()) {
        return;
    }
    const std::uint8_t command = current.bytes.front();
    switch (command) {
    case cmd_write_enable:
        if (busy()) {
            current.executed = false;
        } else {
            write_enabled_ = true;
        }
        break;
    case cmd_program_3:
    case cmd_program_4:
    case cmd_erase_3:
    case cmd_erase_4:
        // The length test also keeps frame_address from reading past a short frame. A refused
        // command leaves the write enable as it was.
        if (busy() || !write_enabled_ || current.bytes.size() < 1 + address_bytes(command)) {
            current.executed = false;
            break;
        }
        if (command == cmd_program_3 || command == cmd_program_4) {
            program_page(current.bytes);
        } else {
            erase_sector(current.bytes);
        }
        // Each accepted program or erase uses up the enable, so the next one needs its own 0x06.
        write_enabled_ = false;
        start_busy();
        break;
    case cmd_read_3:
    case cmd_read_4:
        current.executed = !frame_read_ignored_;
        break;
    default:
        break;
    }
}

void spi_nor::program_page(const std::vector<std::uint8_t>& bytes)
{
    const std::size_t header = 1 + address_bytes(bytes.front());
    const std::uint32_t address = frame_address(bytes);
    const std::uint32_t page_start = address - address % config_.page_size;
    std::uint32_t offset = address % config_.page_size;
    for (std::size_t i = header; i < bytes.size(); ++i) {
        cell(page_start + offset) &= bytes[i];
        // Wraps inside the page: with 256-byte pages, three bytes sent to 0x1FE land at 0x1FE,
        // 0x1FF and 0x100.
        offset = (offset + 1) % config_.page_size;
    }
}

void spi_nor::erase_sector(const std::vector<std::uint8_t>& bytes)
{
    const std::uint32_t address = frame_address(bytes);
    const std::uint32_t start = address - address % config_.sector_size;
    // Dropping the entry is the erase, because byte_at answers 0xFF for a sector that is absent.
    sectors_.erase(start / config_.sector_size);
}

void spi_nor::start_busy()
{
    busy_left_ = config_.busy_polls;
    hang_ = stuck_busy_;
}

} // namespace sim
