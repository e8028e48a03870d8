// The kt configuration record.

#include "fuzz/config/config_record.h"
#include "hw/kt/kt_config.h"

// Round-trips a kt::config through read_config_record; kt::deserialize moves the template's 64-bit
// index itself, so the position needs no local copy.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<kt::config>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            kt::deserialize(record, bytes, index);
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { kt::serialize(record, out); });
}
