#pragma once

// A device family's configuration record read from an arbitrary buffer at an
// arbitrary position (byte 0 of the input gives it). A record that is read
// whole must write back to bytes that read back to the same record.

#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zelvaro_fuzz {

template <typename Config, typename Read, typename Write>
int read_config_record(const std::uint8_t* data, std::size_t size, Read read, Write write)
{
    if (size < 1)
        return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::size_t start = data[0] <= bytes.size() ? data[0] : bytes.size();
    Config record{};
    auto index = static_cast<std::uint64_t>(start);
    try {
        read(record, bytes, index);
    } catch (const std::runtime_error&) {
        return 0;
    }
    ZELVARO_FUZZ_CHECK(index >= start && index <= bytes.size());

    std::vector<std::uint8_t> written;
    write(record, written);
    Config again{};
    std::uint64_t again_index = 0;
    read(again, written, again_index);
    ZELVARO_FUZZ_CHECK(again_index == written.size());
    std::vector<std::uint8_t> rewritten;
    write(again, rewritten);
    ZELVARO_FUZZ_CHECK(rewritten == written);
    return 0;
}

} // namespace zelvaro_fuzz
