// The PE6 sample stream (8-byte records); bit 7 of byte 0 forces the trigger
// flag, as a run without trigger steps does.

#include "fuzz/capture/capture_stream.h"
#include "hw/pe6/internal/buffer_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool force = size > 0 && (data[0] & 0x80) != 0;
    return zelvaro_fuzz::compare_whole_and_chunks(
        data, size,
        [](zelvaro_fuzz::parsed& out) {
            return pe6::buffer_parser([&out](pe6::buffer_parser::record_t& r) { out.add(r); });
        },
        [force](pe6::buffer_parser& parser, const std::vector<std::uint8_t>& bytes) {
            parser.parse(bytes, force);
        });
}
