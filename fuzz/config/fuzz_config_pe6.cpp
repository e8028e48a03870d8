// The pe6 configuration record.

#include "fuzz/config/config_record.h"
#include "hw/pe6/config.h"

// Round-trips a pe6::config_t through its free functions; the position goes through a std::size_t
// local, and a throw skips the write-back because the record is rejected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<pe6::config_t>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            std::size_t at = index;
            pe6::deserialize(record, bytes, at);
            index = at;
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { pe6::serialize(record, out); });
}
