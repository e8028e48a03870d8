#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trs {

// The samples a writer's transitions may fall on, ascending, as
// store::add_flip_masks takes them, together with a code of each that the
// store turns into the two slice bytes of an offset with one subtraction:
// the low 12 bits of the sample spread over the bits the slices carry them
// in. Built once and shared by every channel written from the same samples
// (the channels of a capture group walk the same records).
class flip_samples
{
public:
    // Room for count samples, to be written through the pointer answered
    // and then sealed. Allocates only when count exceeds what was held.
    std::uint64_t* prepare(std::size_t count);
    // Codes the first `written` samples (at most those prepared), which are
    // then the samples held; a store takes the quick way only when they are
    // ascending, which is checked here once.
    void seal(std::size_t written);

    // As prepare and seal, for a writer that fills in the codes (code_of
    // each sample) along with the samples, and whose samples never go down:
    // seal_coded takes both as they are, without a second pass over them.
    struct fill
    {
        std::uint64_t* samples;
        std::uint16_t* codes;
    };
    fill prepare_coded(std::size_t count);
    void seal_coded(std::size_t written);

    // Readable in whole blocks of 64: beyond the last sample held, the
    // block holds the largest sample there is, so that it stays ascending.
    const std::uint64_t* samples() const { return samples_.data(); }
    // Readable in whole blocks of 64, beyond the last sample held.
    const std::uint16_t* codes() const { return codes_.data(); }
    std::size_t size() const { return count_; }
    bool ascending() const { return ascending_; }

    // The code of a sample: bits 0-5 at bits 2-7, bits 6-11 at bits 10-15.
    // Codes of two samples subtract into the code of their difference (the
    // borrow runs through the zero bits between), which is the pair of
    // slice bytes of an offset from 64 to 4095 without the level and
    // continuation bits.
    static std::uint16_t code_of(std::uint64_t sample)
    {
        return static_cast<std::uint16_t>(((sample & 63) << 2) | (((sample >> 6) & 63) << 10));
    }

private:
    void pad_block();

    std::vector<std::uint64_t> samples_;
    std::vector<std::uint16_t> codes_;
    std::size_t count_ = 0;
    bool ascending_ = false;
};

} // namespace trs
