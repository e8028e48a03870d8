/*
 * Encodes a pattern-generator program separately for each capture core and sends each result
 * through that core's USB 3 port. write_words checks the length once, then alternates encode and a
 * pipe write. The byte buffer is shared by all cores, so one core's stream has to be written
 * before the next encode replaces it.
 */
#include "hw/vt7g/oci_loader.h"

#include "hw/d3xx/d3xx_status.h"
#include "vel_cpp/utils/vel_assert.h"

namespace vt7g {

namespace {

// The 18 levels of core k's channels, bit 0 = channel 18k.
std::uint32_t core_levels(const oci::levels_t& levels, std::uint8_t core)
{
    // Joining two 32-bit words lets a core's field cross their boundary: core 1 takes bits 18 to
    // 35, the last four from levels[1].
    const std::uint64_t low = std::uint64_t{levels[0]} | (std::uint64_t{levels[1]} << 32);
    return static_cast<std::uint32_t>((low >> (18u * core)) & 0x3FFFFu);
}

void append_units(std::vector<std::uint8_t>& out, std::uint32_t device_word, std::uint16_t index)
{
    // For device word 0x12345678 at index 5, byte 1 gives unit 0x00054056, pushed as 56 40 05 00.
    for (std::uint32_t byte = 0; byte < 4; ++byte) {
        const std::uint32_t unit =
            ((device_word >> (8 * byte)) & 0xFFu) | (byte << 14) | (std::uint32_t{index} << 16);
        for (unsigned shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(unit >> shift));
    }
}

} // namespace

oci_loader_t::oci_loader_t(communication& link, const capabilities& caps) : link_(link), caps_(caps) {}

const std::vector<std::uint8_t>& oci_loader_t::encode(const std::vector<oci::word>& program,
                                                      std::uint8_t core)
{
    VEL_ASSERT(core < capabilities::max_cores);
    buffer_.clear();
    buffer_.reserve(program.size() * bytes_per_word);
    // Starting at 3 makes the first loop start wrap to tag 0; a loop nested in it gets 1. Each
    // loop end steps back, so a following sibling loop reuses the tag.
    std::uint8_t tag_counter = 3;
    std::uint16_t index = 0;
    for (const oci::word& w : program) {
        const auto cmd = static_cast<std::uint32_t>(w.cmd) & 3u;
        std::uint32_t device_word = 0;
        std::uint8_t tag = w.loop_level & 3u;
        if (w.cmd == oci::command::puthold) {
            device_word = (static_cast<std::uint32_t>(w.hold) & 0x1FFu) |
                          (std::uint32_t(w.scaled & 1u) << 9) | (core_levels(w.levels, core) << 10);
            // A loop start gets the next tag; 3 marks no loop start.
            if (tag != oci::no_loop) {
                tag_counter = static_cast<std::uint8_t>((tag_counter + 1) & 3u);
                tag = tag_counter;
            }
        } else if (w.cmd == oci::command::loop_end) {
            device_word = static_cast<std::uint32_t>(w.loop_count) & 0x0FFFFFFFu;
            tag_counter = static_cast<std::uint8_t>((tag_counter - 1) & 3u);
        }
        device_word |= (std::uint32_t{tag} << 28) | (cmd << 30);
        append_units(buffer_, device_word, index);
        // The length check in write_words keeps this 16-bit index from wrapping: the last word
        // allowed has index 65535.
        ++index;
    }
    return buffer_;
}

bool oci_loader_t::write_words(const std::vector<oci::word>& program)
{
    if (program.size() > max_words)
        return false;
    for (std::uint8_t core = 0; core < caps_.groups_count; ++core) {
        d3xx::buffered_device& port = *link_.usb3_ports().at(core);
        encode(program, core);
        std::uint32_t written = 0;
        const d3xx::status_t result = port.write_pipe(buffer_, written);
        if (result != d3xx::status::ok)
            d3xx::throw_error(result);
    }
    return true;
}

} // namespace vt7g
