#pragma once

#include "hw/zelvaro_capture/logic_trs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace vt7g {

// A record of one capture core: bits 0 to 17 its channels, bit 18 the aux
// input, the delay in samples since the core's previous record.
using record_t = hw::logic_trs<std::uint64_t, std::uint32_t>;

// Turns the USB 3 stream of one capture core into records. The stream is a
// sequence of 16-byte records whose kind is the top two bits of byte 15:
// 0 seven samples of 18 bits, 1 a repeat of the last sample for 7 x count
// samples, 2 trigger flags (bit k: sample k of the following data records
// is the trigger), 3 aux bits (bit k: the aux level of sample k of the next
// data record). A record is emitted at every change and at least every
// seventh sample; from the triggering sample on every record carries the
// trigger flag.
//
// Sink is called as sink(record_t&, core index) for every record, in stream
// order; the capture run gives it its sink's append directly, stream_decoder
// below takes any function.
template <typename Sink>
class basic_stream_decoder
{
public:
    static constexpr std::size_t record_bytes = 16;
    static constexpr std::uint8_t samples_per_record = 7;

    basic_stream_decoder(Sink sink, std::uint8_t core_index) : sink_(std::move(sink)), core_index_(core_index)
    {}

    // Decodes a buffer of the stream. A record cut at the end of the buffer
    // is kept and completed by the next buffer. What the sink raises passes
    // on and ends the decoder's use for this stream.
    void decode(const std::uint8_t* data, std::size_t size)
    {
        if (partial_size_ != 0) {
            const std::size_t taken = std::min(size, record_bytes - partial_size_);
            std::memcpy(partial_.data() + partial_size_, data, taken);
            partial_size_ += taken;
            data += taken;
            size -= taken;
            if (partial_size_ < record_bytes)
                return;
            partial_size_ = 0;
            decode_record(partial_.data());
        }
        const std::uint8_t* const end = data + (size - size % record_bytes);
        for (; data != end; data += record_bytes)
            decode_record(data);
        partial_size_ = size % record_bytes;
        if (partial_size_ != 0)
            std::memcpy(partial_.data(), data, partial_size_);
    }
    void decode(const std::vector<std::uint8_t>& buffer) { decode(buffer.data(), buffer.size()); }

    // Back to the state of a new stream.
    void reset()
    {
        skip_first_timestamp_ = 1;
        last_ = record_t{};
        triggered_ = 0;
        trigger_flags_ = no_trigger_flags;
        aux_bits_ = 0;
        post_trigger_count_ = 0;
        current_ = record_t{};
        partial_size_ = 0;
    }

    std::uint8_t core_index() const { return core_index_; }
    bool triggered() const { return triggered_ != 0; }
    // Samples emitted from the trigger on.
    std::uint64_t post_trigger_samples() const { return post_trigger_count_; }
    // Bytes of a record cut at the end of the last buffer.
    std::size_t pending_bytes() const { return partial_size_; }

private:
    static constexpr std::uint64_t sample_mask = (std::uint64_t{1} << 18) - 1;
    static constexpr unsigned aux_bit = 18;
    static constexpr std::uint8_t no_trigger_flags = 0xFF;

    static std::uint64_t load_u64_le(const std::uint8_t* bytes)
    {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[i];
        return value;
    }

    void decode_record(const std::uint8_t* record)
    {
        switch (record[15] >> 6) {
        case 0:
            decode_samples(record);
            break;
        case 1:
            decode_repeat(record);
            break;
        case 2:
            trigger_flags_ = record[0];
            break;
        default:
            aux_bits_ = record[0];
            break;
        }
        skip_first_timestamp_ = 0;
    }

    void decode_samples(const std::uint8_t* record)
    {
        const std::uint64_t low = load_u64_le(record);
        const std::uint64_t high = load_u64_le(record + 8);
        // Sample k lies in bits 18k to 18k + 17 of the 128-bit record.
        const std::uint64_t words[samples_per_record] = {
            low & sample_mask,          (low >> 18) & sample_mask,
            (low >> 36) & sample_mask,  ((low >> 54) | (high << 10)) & sample_mask,
            (high >> 8) & sample_mask,  (high >> 26) & sample_mask,
            (high >> 44) & sample_mask,
        };
        // The first sample of this record whose flag is set triggers.
        unsigned trigger_at = samples_per_record;
        if (!triggered_ && trigger_flags_ != no_trigger_flags && (trigger_flags_ & 0x7F) != 0)
            trigger_at = static_cast<unsigned>(__builtin_ctz(trigger_flags_ & 0x7Fu));
        // Worked on in locals: the sink's stores cannot touch them.
        record_t current = current_;
        std::uint64_t last_word = last_.word;
        std::uint8_t triggered = triggered_;
        std::uint64_t post_trigger = post_trigger_count_;
        const std::uint8_t aux_bits = aux_bits_;
        for (unsigned k = 0; k < samples_per_record; ++k) {
            if (k == trigger_at)
                triggered = 1;
            ++current.delay;
            current.word = words[k] | (std::uint64_t((aux_bits >> k) & 1) << aux_bit);
            // The seventh sample always goes out.
            if (current.word != last_word || k == samples_per_record - 1u) {
                current.is_trigger = triggered;
                if (triggered)
                    post_trigger += current.delay;
                // The sink may rewrite what it is given (a trigger without history).
                record_t handed = current;
                current.delay = 0;
                last_word = current.word;
                sink_(handed, core_index_);
            }
        }
        current_ = current;
        last_ = current;
        triggered_ = triggered;
        post_trigger_count_ = post_trigger;
        // The aux level of the last sample holds until the next aux record.
        aux_bits_ = (aux_bits & 0x40) != 0 ? 0xFF : 0;
    }

    void decode_repeat(const std::uint8_t* record)
    {
        if (skip_first_timestamp_)
            return;
        const std::uint32_t count =
            std::uint32_t(record[0]) | (std::uint32_t(record[1]) << 8) | (std::uint32_t(record[2]) << 16);
        // Every repeat record stands for its own 7 x count samples of the
        // last level, also when it follows another one.
        const std::uint32_t delay = count * samples_per_record;
        if (delay == 0)
            return;
        if (triggered_)
            post_trigger_count_ += delay;
        record_t handed = last_;
        handed.delay = delay;
        sink_(handed, core_index_);
    }

    Sink sink_;
    std::uint8_t core_index_;
    std::uint8_t skip_first_timestamp_ = 1;
    record_t last_{};
    std::uint8_t triggered_ = 0;
    std::uint8_t trigger_flags_ = no_trigger_flags;
    std::uint8_t aux_bits_ = 0;
    std::uint64_t post_trigger_count_ = 0;
    record_t current_{};
    std::array<std::uint8_t, record_bytes> partial_{};
    std::size_t partial_size_ = 0;
};

// The decoder with any record function.
using record_sink = std::function<void(record_t& record, std::uint8_t core_index)>;
class stream_decoder : public basic_stream_decoder<record_sink>
{
public:
    using record_sink = vt7g::record_sink;
    using basic_stream_decoder::basic_stream_decoder;
};

extern template class basic_stream_decoder<record_sink>;

} // namespace vt7g
