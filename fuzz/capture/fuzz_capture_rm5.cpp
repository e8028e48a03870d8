// The RM5 sample stream (16-byte device records).

#include "fuzz/capture/capture_stream.h"
#include "hw/rm5/internal/buffer_parser.h"

// Hands compare_whole_and_chunks a factory for parsers that add each record to the given output,
// and a step that parses one vector of bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::compare_whole_and_chunks(
        data, size,
        [](zelvaro_fuzz::parsed& out) {
            return rm5::buffer_parser([&out](rm5::buffer_parser::record_t& r) { out.add(r); });
        },
        [](rm5::buffer_parser& parser, const std::vector<std::uint8_t>& bytes) { parser.parse(bytes); });
}
