/*
 * Turns a known signal into the record stream of a simulated core and converts between sample
 * counts and byte counts of that stream. The encoder reads the signal in groups of seven samples
 * through level_walker, packs each group or control value into a 16-byte record, and hands it to
 * stream_builder. The builder appends the bytes and the running sample total together, so entry i
 * of the totals belongs to the record at byte 16 * i. Both conversions rely on that pairing and on
 * totals that never fall. The walker only moves forward, so groups are read in rising order.
 */
#include "hw/simulated/vt7g/vt7g_stream_encoder.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

constexpr std::size_t vt7g_record_bytes = 16;
constexpr std::uint32_t vt7g_sample_mask = (1u << 18) - 1;
constexpr std::uint8_t vt7g_aux_bit = 18;

// The kind sits in the top two bits of byte 15: 1 gives 0x40, 2 gives 0x80, 3 gives 0xC0. Only the
// low 24 bits of low_bytes are stored, so a repeat count must not exceed 0xFFFFFF.
std::vector<std::uint8_t> kind_record(std::uint8_t kind, std::uint32_t low_bytes)
{
    std::vector<std::uint8_t> record(vt7g_record_bytes, 0);
    record[0] = static_cast<std::uint8_t>(low_bytes & 0xFF);
    record[1] = static_cast<std::uint8_t>((low_bytes >> 8) & 0xFF);
    record[2] = static_cast<std::uint8_t>((low_bytes >> 16) & 0xFF);
    record[15] = static_cast<std::uint8_t>(kind << 6);
    return record;
}

// Levels of a set of channels sample after sample, walking each channel's
// changes once.
class level_walker
{
public:
    level_walker(const known_signal& signal, std::vector<int> channels)
        : signal_(signal), channels_(std::move(channels)), next_(channels_.size(), 0),
          levels_(channels_.size(), 0)
    {}

    // Bit i: level of the i-th channel at the sample; samples must rise.
    std::uint32_t at(std::int64_t sample)
    {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            // A negative entry stands for a channel that is absent: its level stays 0, but it
            // still takes up its bit position.
            if (channels_[i] >= 0) {
                const auto& changes = signal_.changes(static_cast<std::size_t>(channels_[i]));
                // Takes all changes up to the sample, the last one winning. Asking for the same
                // sample again consumes nothing, which the padding of the last group depends on.
                while (next_[i] < changes.size() && changes[next_[i]].first <= sample)
                    levels_[i] = changes[next_[i]++].second & 1;
            }
            word |= static_cast<std::uint32_t>(levels_[i]) << i;
        }
        return word;
    }

private:
    const known_signal& signal_;
    // Must stay declared before next_ and levels_, whose initializers take their size from it.
    std::vector<int> channels_;
    std::vector<std::size_t> next_;
    std::vector<int> levels_;
};

class stream_builder
{
public:
    explicit stream_builder(vt7g_stream& stream) : stream_(stream) {}

    // Control records pass 0 samples, so their entry repeats the total before them.
    void add(const std::vector<std::uint8_t>& record, std::int64_t samples)
    {
        stream_.bytes.insert(stream_.bytes.end(), record.begin(), record.end());
        covered_ += samples;
        stream_.samples_after_record.push_back(covered_);
    }

private:
    vt7g_stream& stream_;
    std::int64_t covered_ = 0;
};

} // namespace

std::size_t vt7g_stream::bytes_through(std::int64_t samples) const
{
    // Records that cover no samples are included when they follow the last fitting one: totals 0,
    // 7, 7, 14 and a limit of 7 give 3 records, 48 bytes.
    const auto end = std::upper_bound(samples_after_record.begin(), samples_after_record.end(), samples);
    return static_cast<std::size_t>(end - samples_after_record.begin()) * vt7g_record_bytes;
}

std::int64_t vt7g_stream::samples_in(std::size_t byte_count) const
{
    // A partial record does not count (40 bytes hold 2 records), and bytes past the stream's end
    // are cut off.
    const std::size_t whole = std::min(byte_count / vt7g_record_bytes, samples_after_record.size());
    return whole == 0 ? 0 : samples_after_record[whole - 1];
}

namespace vt7g_record {

std::vector<std::uint8_t> samples(const std::uint32_t (&words)[7])
{
    std::array<std::uint64_t, 2> halves{0, 0};
    for (unsigned k = 0; k < 7; ++k) {
        const std::uint64_t word = words[k] & vt7g_sample_mask;
        const unsigned bit = 18 * k;
        halves[bit / 64] |= word << (bit % 64);
        // Only word 3 crosses the halves: it starts at bit 54, leaving 10 bits in the first half
        // and 8 for the second. The seven words fill 126 bits, so the two kind bits stay 0, which
        // marks a data record.
        if (bit % 64 > 64 - 18)
            halves[bit / 64 + 1] |= word >> (64 - bit % 64);
    }
    std::vector<std::uint8_t> record(vt7g_record_bytes, 0);
    for (unsigned i = 0; i < vt7g_record_bytes; ++i)
        record[i] = static_cast<std::uint8_t>(halves[i / 8] >> (8 * (i % 8)));
    return record;
}

std::vector<std::uint8_t> repeat(std::uint32_t count)
{
    return kind_record(1, count);
}

std::vector<std::uint8_t> trigger_flags(std::uint8_t flags)
{
    return kind_record(2, flags);
}

std::vector<std::uint8_t> aux(std::uint8_t bits)
{
    return kind_record(3, bits);
}

} // namespace vt7g_record

vt7g_stream encode_vt7g_stream(const known_signal& signal, std::size_t first_channel,
                               const vt7g_stream_options& options)
{
    std::vector<int> channels;
    for (std::size_t ch = first_channel; ch < first_channel + 18; ++ch)
        channels.push_back(ch < signal.channels() ? static_cast<int>(ch) : -1);
    // Comes after exactly 18 entries, so the aux level lands in bit 18 of each word.
    channels.push_back(options.aux_channel);
    level_walker walker(signal, std::move(channels));

    vt7g_stream stream;
    stream_builder out(stream);
    if (options.leading_repeat)
        out.add(vt7g_record::repeat(5), 0);

    // An empty signal counts as one sample, which keeps length - 1 valid below and still yields a
    // data record.
    const std::int64_t length = std::max<std::int64_t>(signal.length(), 1);
    const std::int64_t trigger = signal.trigger_sample();
    std::uint32_t previous = 0; // the word of the sample before the group, aux in bit 18
    std::uint8_t aux_state = 0; // the device's aux bits before the group
    std::uint32_t run = 0;      // groups waiting to go as repeat records
    const auto flush_run = [&] {
        while (run > 0) {
            // The lower bound of 1 keeps the loop from running forever on a limit of 0. A run of
            // 10 with limit 4 goes out as 4, 4 and 2.
            const std::uint32_t count = std::min(run, std::max<std::uint32_t>(options.max_repeat_count, 1));
            out.add(vt7g_record::repeat(count), std::int64_t{7} * count);
            run -= count;
        }
    };

    for (std::int64_t start = 0; start < length; start += 7) {
        std::uint32_t words[7];
        for (unsigned k = 0; k < 7; ++k)
            words[k] = walker.at(std::min(start + k, length - 1));
        const bool holds_trigger = trigger >= start && trigger < start + 7;
        // The first group has no sample before it and always goes as data. The comparison includes
        // bit 18, so an aux change also ends a run.
        const bool unchanged = start > 0 && std::all_of(std::begin(words), std::end(words),
                                                        [&](std::uint32_t w) { return w == previous; });
        if (options.repeat_records && unchanged && !holds_trigger) {
            ++run;
            continue;
        }
        // The waiting groups come earlier in time, so they must go out before any record of this
        // group.
        flush_run();

        std::uint8_t aux_bits = 0;
        for (unsigned k = 0; k < 7; ++k)
            aux_bits |= static_cast<std::uint8_t>(((words[k] >> vt7g_aux_bit) & 1) << k);
        // The device holds the last aux level, so a record is needed only when the group departs
        // from it. A rise at the group's sample 3 sends 0x78 and leaves the state 0xFF; a
        // following all-high group, 0x7F, sends nothing.
        if (aux_bits != (aux_state & 0x7F))
            out.add(vt7g_record::aux(aux_bits), 0);
        if (holds_trigger)
            out.add(vt7g_record::trigger_flags(static_cast<std::uint8_t>(1u << (trigger - start))), 0);
        out.add(vt7g_record::samples(words), 7);
        if (holds_trigger)
            out.add(vt7g_record::trigger_flags(0xFF), 0);
        aux_state = (aux_bits & 0x40) != 0 ? 0xFF : 0;
        previous = words[6];
    }
    // A signal that ends unchanged still has its last groups waiting here.
    flush_run();
    return stream;
}

} // namespace sim
