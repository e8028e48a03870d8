// The RM3 record stream (two-byte records). Byte 0 picks the clock (bit 0
// external, bits 1-2 the edge), byte 1 the post-trigger samples and the
// chunk sizes; the rest is
// the stream, fed whole and in chunks, the bytes a parse leaves kept for the
// next as the capture keeps them.

#include "fuzz/capture/capture_stream.h"
#include "hw/rm3/rm3_record_parser.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool ext_clock = data[0] & 1;
    const std::uint8_t edge = (data[0] >> 1) & 3;
    const std::uint64_t post = data[1];
    struct parser_and_out
    {
        std::unique_ptr<rm3::record_parser> parser;
        zelvaro_fuzz::parsed* out;
        std::vector<std::uint8_t> left;
        bool done = false;
    };
    return zelvaro_fuzz::compare_whole_and_chunks(
        data + 1, size - 1,
        [&](zelvaro_fuzz::parsed& out) {
            return parser_and_out{std::make_unique<rm3::record_parser>(ext_clock, edge, post), &out, {}};
        },
        [](parser_and_out& p, const std::vector<std::uint8_t>& bytes) {
            if (p.done)
                return;
            p.left.insert(p.left.end(), bytes.begin(), bytes.end());
            const std::size_t used =
                p.parser->parse(p.left.data(), p.left.size(), [&p](rm3::record_t& r) { p.out->add(r); });
            ZELVARO_FUZZ_CHECK(used <= p.left.size());
            p.done = p.parser->complete();
            p.left.erase(p.left.begin(), p.left.begin() + static_cast<std::ptrdiff_t>(used));
        });
}
