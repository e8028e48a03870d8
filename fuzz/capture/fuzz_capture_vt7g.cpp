// The VT7G stream of one capture core (16-byte records of four kinds).

#include "fuzz/capture/capture_stream.h"
#include "hw/vt7g/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zelvaro_fuzz::compare_whole_and_chunks(
        data, size,
        [](zelvaro_fuzz::parsed& out) {
            return vt7g::stream_decoder([&out](vt7g::record_t& r, std::uint8_t) { out.add(r); }, 0);
        },
        [](vt7g::stream_decoder& decoder, const std::vector<std::uint8_t>& bytes) { decoder.decode(bytes); });
}
