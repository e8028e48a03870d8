#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pa2 {

// One sample of the stream: the levels of the four channels (bit i =
// channel i) and the sample periods since the previous sample began.
struct sample_t
{
    std::uint8_t state = 0;
    std::uint8_t delay = 0;
};

// A 32-bit word of the sample stream holds five samples: bits 20-23 the
// first, then 16-19, 12-15, 8-11 and 4-7 the fifth; bits 0-3 a repeat count
// c: the previous word's last sample lasted 5 * c periods longer, so the
// first sample comes 5 * c + 1 periods after it and each other one period
// after the one before. Bits 24-31 are not used.
std::array<sample_t, 5> decode_word(std::uint32_t word);

// Cuts the byte stream into little-endian 32-bit words. Bytes that do not
// make a whole word wait for the next bytes.
class word_splitter
{
public:
    // Calls on_word(word) for each whole word in order while it returns
    // true; returns false when on_word stopped it (the remaining words of
    // this call are dropped).
    template <typename OnWord>
    bool split(const std::vector<std::uint8_t>& bytes, OnWord on_word)
    {
        std::size_t at = 0;
        if (!pending_.empty()) {
            while (pending_.size() < 4 && at < bytes.size()) {
                pending_.push_back(bytes[at++]);
            }
            if (pending_.size() < 4) {
                return true;
            }
            const std::uint32_t word = word_at(pending_.data());
            pending_.clear();
            if (!on_word(word)) {
                return false;
            }
        }
        for (; bytes.size() - at >= 4; at += 4) {
            if (!on_word(word_at(bytes.data() + at))) {
                return false;
            }
        }
        pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
        return true;
    }

    // Bytes kept for the next call.
    std::size_t pending() const { return pending_.size(); }

private:
    static std::uint32_t word_at(const std::uint8_t* bytes)
    {
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }

    std::vector<std::uint8_t> pending_;
};

} // namespace pa2
