// The pa2 configuration record.

#include "fuzz/config/config_record.h"
#include "hw/drivers/driver-pa2/pa2_config.h"

// Round-trips a pa2::config through its own member functions; deserialize moves a std::size_t copy
// of the position, which must be stored back for the index check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<pa2::config>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            std::size_t at = index;
            record.deserialize(bytes, at);
            index = at;
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { record.serialize(out); });
}
