#pragma once

#include "features/oci/oci_word.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "hw/vt7g/communication.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt7g {

// Turns a pattern-generator program into the word stream of each capture
// core and writes it to that core's USB 3 port. A program word becomes one
// 32-bit device word (hold or loop count, the core's 18 channel levels, tag
// and command), sent as four 32-bit units: one byte of the device word in
// bits 0-7, the byte's number in bits 14-15 and the word's index in bits
// 16-31, least significant byte first.
class oci_loader_t
{
public:
    // link and caps belong to the core and outlive the loader.
    oci_loader_t(communication& link, const capabilities& caps);
    oci_loader_t(const oci_loader_t&) = delete;
    oci_loader_t& operator=(const oci_loader_t&) = delete;

    // The unit's word index has 16 bits: longer programs cannot be addressed.
    static constexpr std::size_t max_words = 65536;
    static constexpr std::size_t bytes_per_word = 16;

    // False for a program of more than max_words words (nothing written);
    // otherwise one write per capture core. A failed write raises
    // d3xx::exception (later cores are not written), a core without a port
    // std::out_of_range.
    bool write_words(const std::vector<oci::word>& program);

    // The stream of core k (channels 18k to 18k + 17) into the loader's
    // buffer. Tags are worked out from the program's own tags for every
    // core: the program is not changed.
    const std::vector<std::uint8_t>& encode(const std::vector<oci::word>& program, std::uint8_t core);

private:
    communication& link_;
    const capabilities& caps_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace vt7g
