// The rm5 configuration record.

#include "fuzz/config/config_record.h"
#include "hw/rm5/config.h"

// Round-trips an rm5::config_t through its free functions; the std::size_t local must be copied
// back, or the second read would seem to have consumed nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<rm5::config_t>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            std::size_t at = index;
            rm5::deserialize(record, bytes, at);
            index = at;
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { rm5::serialize(record, out); });
}
