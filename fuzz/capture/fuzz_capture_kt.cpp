// The KT trigger report and where it puts the captured data: bytes 0-2 the
// report, the rest a configuration record (the defaults when it does not
// read).

#include "fuzz/fuzz_check.h"
#include "hw/kt/kt_config.h"
#include "hw/kt/kt_trigger_report.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    kt::trigger_report report;
    try {
        report = kt::decode_trigger_report(bytes);
    } catch (const std::out_of_range&) {
        ZELVARO_FUZZ_CHECK(size < 3);
        return 0;
    }
    kt::config c{};
    std::uint64_t index = 3;
    try {
        kt::deserialize(c, bytes, index);
    } catch (const std::runtime_error&) {
    }
    kt::locate_data(c, report);
    return 0;
}
