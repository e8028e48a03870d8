// The vt7g configuration record.

#include "fuzz/config/config_record.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

// Round-trips a vt7g::config through its free functions; the std::size_t local carries the
// position in and out, since the template counts in std::uint64_t and checks the result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::read_config_record<vt7g::config>(
        data, size,
        [](auto& record, const std::vector<std::uint8_t>& bytes, std::uint64_t& index) {
            std::size_t at = index;
            vt7g::deserialize(record, bytes, at);
            index = at;
        },
        [](const auto& record, std::vector<std::uint8_t>& out) { vt7g::serialize(record, out); });
}
