// The rm3 configuration record.

#include "fuzz/config/config_record.h"
#include "hw/rm3/rm3_config.h"

// Round-trips an rm3::config through read_config_record; rm3::deserialize advances the template's
// index in place, and the template then checks it against the buffer's bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<rm3::config>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            rm3::deserialize(record, bytes, index);
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { rm3::serialize(record, out); });
}
