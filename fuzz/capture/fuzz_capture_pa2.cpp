// The PA2 sample stream: 32-bit words of five samples each.

#include "fuzz/capture/capture_stream.h"
#include "hw/pa2/sample_words.h"

namespace {

// Carries a decoded sample under the field names parsed::add reads: state becomes word, and
// is_trigger is 0 throughout, so the passes are compared on state and delay.
struct pa2_sample
{
    std::uint8_t word;
    std::uint8_t delay;
    std::uint8_t is_trigger;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made anew for each pass and kept across its feed calls, since a chunk may end inside a
    // 32-bit word; out points to the pass's parsed, which outlives it.
    struct splitter_and_out
    {
        pa2::word_splitter splitter;
        zelvaro_fuzz::parsed* out;
    };
    return zelvaro_fuzz::compare_whole_and_chunks(
        data, size,
        [](zelvaro_fuzz::parsed& out) {
            return splitter_and_out{{}, &out};
        },
        [](splitter_and_out& s, const std::vector<std::uint8_t>& bytes) {
            s.splitter.split(bytes, [&s](std::uint32_t word) {
                for (const pa2::sample_t& sample : pa2::decode_word(word))
                    s.out->add(pa2_sample{sample.state, sample.delay, 0});
                return true;
            });
        });
}
