// The USB 3 stream decoder of a capture core, by hand-built records and
// against the emulator's encoder.

#include "hw/simulated/vt7g/vt7g_stream_encoder.h"
#include "hw/vt7g/stream_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace {

using bytes = std::vector<std::uint8_t>;

// A record as the sink saw it, copied out so that a whole decode can be compared with a table of
// expected values in one check.
struct emitted
{
    std::uint64_t word;
    std::uint32_t delay;
    int trigger;
};

// EXPECT_EQ on vectors of records needs this, and the printer below gives its failure text.
bool operator==(const emitted& a, const emitted& b)
{
    return std::tie(a.word, a.delay, a.trigger) == std::tie(b.word, b.delay, b.trigger);
}

std::ostream& operator<<(std::ostream& out, const emitted& r)
{
    // The hex manipulator sticks to the stream, so dec must come back before the delay; otherwise
    // a delay of 14 would print as e.
    return out << "{0x" << std::hex << r.word << std::dec << ", " << r.delay << ", " << r.trigger << "}";
}

// Decodes buffers one after the other and gathers what reaches the sink.
struct decoding
{
    // The sink keeps this object's address, so a decoding must stay where it was built: the
    // decoder of a copy would still append to the first object's list.
    decoding()
        : decoder(
              [this](vt7g::record_t& r, std::uint8_t core) {
                  // The core number is the second constructor argument, handed on unchanged with
                  // each record.
                  EXPECT_EQ(core, 2);
                  out.push_back({r.word, r.delay, r.is_trigger});
              },
              2)
    {}

    std::vector<emitted> out;
    vt7g::stream_decoder decoder;
};

// Puts the records end to end without padding, so the decoder gets them in one buffer.
bytes join(const std::vector<bytes>& records)
{
    bytes stream;
    for (const bytes& record : records)
        stream.insert(stream.end(), record.begin(), record.end());
    return stream;
}

namespace rec = sim::vt7g_record;

// Uses bits 0 to 17 only. Bit 18 is clear, so a sample with the aux level set always differs from
// a plain one.
constexpr std::uint32_t x = 0x2A5A5;
constexpr std::uint32_t same[7] = {x, x, x, x, x, x, x};
// No two neighbours are equal, so nothing is merged and each sample comes out as its own record
// with delay 1.
constexpr std::uint32_t rising[7] = {1, 2, 3, 4, 5, 6, 7};
constexpr std::uint64_t aux = std::uint64_t{1} << 18;

// The expected triples are word, delay and trigger flag. post_trigger counts samples, not records,
// from the first flagged one on.
struct decoder_case
{
    const char* name;
    std::vector<bytes> records;
    std::vector<emitted> expected;
    std::uint64_t post_trigger;
};

TEST(Vt7gStreamDecoder, RecordsBecomeTransitions)
{
    // Delays add up to the samples consumed. For one record of seven equal samples, the first
    // sample opens the stream with delay 1 and the other six are merged into delay 6; the next
    // equal record has a predecessor and merges whole into delay 7. Aux bits 0x05 mark samples 0
    // and 2, which splits the same seven into 1, 1, 1, 1 and 3.
    const decoder_case cases[] = {
        {"seven samples equal to the last record give one record, delay 7",
         {rec::samples(same), rec::samples(same)},
         {{x, 1, 0}, {x, 6, 0}, {x, 7, 0}},
         0},
        {"a repeat record first in the stream is ignored",
         {rec::repeat(3), rec::samples(same)},
         {{x, 1, 0}, {x, 6, 0}},
         0},
        {"every repeat record adds its 7 x count samples, also right after another",
         {rec::samples(same), rec::repeat(2), rec::repeat(3), rec::samples(same)},
         {{x, 1, 0}, {x, 6, 0}, {x, 14, 0}, {x, 21, 0}, {x, 7, 0}},
         0},
        {"a repeat of count 0 stands for no samples",
         {rec::samples(same), rec::repeat(0), rec::samples(same)},
         {{x, 1, 0}, {x, 6, 0}, {x, 7, 0}},
         0},
        {"trigger flags 0xFF never trigger",
         {rec::trigger_flags(0xFF), rec::samples(rising)},
         {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}},
         0},
        {"with bit 3 the fourth sample of the next data record is the first flagged",
         {rec::trigger_flags(0x08), rec::samples(rising), rec::repeat(2)},
         {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {7, 14, 1}},
         4 + 14},
        {"flags stay until the next flags record, the trigger once fired stays",
         {rec::samples(same), rec::trigger_flags(0x01), rec::samples(same), rec::trigger_flags(0x00),
          rec::samples(same)},
         {{x, 1, 0}, {x, 6, 0}, {x, 7, 1}, {x, 7, 1}},
         14},
        {"kind-3 aux bits reach bit 18 of their samples",
         {rec::aux(0x05), rec::samples(same), rec::samples(same)},
         {{x | aux, 1, 0}, {x, 1, 0}, {x | aux, 1, 0}, {x, 1, 0}, {x, 3, 0}, {x, 7, 0}},
         0},
        {"the aux level of the seventh sample holds on",
         {rec::aux(0x40), rec::samples(same), rec::samples(same)},
         {{x, 1, 0}, {x | aux, 6, 0}, {x | aux, 7, 0}},
         0},
    };
    for (const decoder_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case: last level, flags and a fired trigger carry over from
        // buffer to buffer and would leak into the next case.
        decoding d;
        d.decoder.decode(join(c.records));
        EXPECT_EQ(d.out, c.expected);
        EXPECT_EQ(d.decoder.post_trigger_samples(), c.post_trigger);
        EXPECT_EQ(d.decoder.pending_bytes(), 0u);
    }
}

// The sample each record stands for: a record is emitted at the sample it
// describes, its delay counting from the previous one; the first sample of
// the stream lies one sample after the start.
std::vector<std::uint32_t> replay(const std::vector<emitted>& records, std::int64_t length)
{
    // Rebuilds one word per sample. Starting at -1 makes a first delay of 1 land on sample 0, with
    // nothing to fill before it.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(length), 0);
    std::int64_t position = -1;
    std::uint32_t level = 0;
    for (const emitted& r : records) {
        const std::int64_t next = position + r.delay;
        // The level set by the previous record holds up to, not including, this record's sample.
        // The bounds are clamped because the position starts below 0 and the records may run past
        // the wanted length.
        for (std::int64_t s = std::max<std::int64_t>(position, 0); s < std::min(next, length); ++s)
            words[static_cast<std::size_t>(s)] = level;
        position = next;
        level = static_cast<std::uint32_t>(r.word);
    }
    // No record follows the last one, so its level is held to the end.
    for (std::int64_t s = std::max<std::int64_t>(position, 0); s < length; ++s)
        words[static_cast<std::size_t>(s)] = level;
    return words;
}

// Quiet spans make repeat records, several in a row with a short maximum.
sim::known_signal encoder_signal()
{
    sim::known_signal signal(19, 6000, 2500);
    // A fixed seed gives the same signal on each run, so a failing sample number can be found
    // again.
    std::mt19937_64 rng(5);
    for (std::size_t ch = 0; ch < 19; ++ch) {
        int level = static_cast<int>(rng() & 1);
        signal.set_level(ch, 0, level);
        for (std::int64_t at = 1 + static_cast<std::int64_t>(rng() % 120); at < 6000;
             at += 1 + static_cast<std::int64_t>(rng() % 120)) {
            // An edge inside a quiet span is dropped before the level flips, so the channel keeps
            // its level there; the loop step still moves on by 1 to 120 samples.
            if ((at >= 1000 && at < 1700) || (at >= 4000 && at < 4900))
                continue;
            level ^= 1;
            signal.set_level(ch, at, level);
        }
    }
    return signal;
}

TEST(Vt7gStreamDecoder, EncodedSignalDecodesBackSampleForSample)
{
    const sim::known_signal signal = encoder_signal();
    sim::vt7g_stream_options options;
    // At most 3 x 7 = 21 samples fit in one repeat record, so the 700 quiet samples from 1000 on
    // need about 33 of them in a row, well over the 20 asked for below.
    options.max_repeat_count = 3;
    options.leading_repeat = true;
    options.aux_channel = 18;
    const sim::vt7g_stream stream = sim::encode_vt7g_stream(signal, 0, options);

    std::size_t repeats = 0;
    // Records are 16 bytes long and the top two bits of the last byte hold the kind; 1 is a
    // repeat.
    for (std::size_t i = 0; i < stream.bytes.size(); i += 16)
        repeats += (stream.bytes[i + 15] >> 6) == 1;
    ASSERT_GT(repeats, 20u) << "the signal should make repeat records";

    decoding d;
    d.decoder.decode(stream.bytes);
    const std::vector<std::uint32_t> words = replay(d.out, signal.length());
    for (std::int64_t s = 0; s < signal.length(); ++s)
        ASSERT_EQ(words[static_cast<std::size_t>(s)], signal.word(s, 0, 19)) << "sample " << s;

    // The first flagged record is the first at or after the trigger sample.
    std::int64_t position = -1;
    // Adding up the delays gives each record's sample. Records before the trigger sample must be
    // unflagged, and the check ends at the first one that reaches it.
    for (const emitted& r : d.out) {
        position += r.delay;
        if (position >= signal.trigger_sample()) {
            EXPECT_EQ(r.trigger, 1) << "at " << position;
            break;
        }
        EXPECT_EQ(r.trigger, 0) << "at " << position;
    }
}

// A record cut by the end of a buffer is completed by the next one: any
// split of the stream decodes like the whole.
TEST(Vt7gStreamDecoder, RecordsCutAtBufferEndsAreKept)
{
    const sim::vt7g_stream stream = sim::encode_vt7g_stream(encoder_signal(), 0);
    decoding whole;
    whole.decoder.decode(stream.bytes);

    std::mt19937 rng(3);
    // Sizes below, just above and far above the 16 bytes of a record; 0 stands for random pieces
    // of 1 to 100 bytes.
    for (std::size_t piece : {1u, 7u, 15u, 17u, 1000u, 0u}) {
        SCOPED_TRACE(piece);
        decoding split;
        for (std::size_t at = 0; at < stream.bytes.size();) {
            const std::size_t size = std::min(piece == 0 ? 1 + rng() % 100 : piece, stream.bytes.size() - at);
            split.decoder.decode(stream.bytes.data() + at, size);
            at += size;
        }
        EXPECT_EQ(split.decoder.pending_bytes(), 0u);
        EXPECT_EQ(split.out, whole.out);
    }

    // 21 bytes are one whole record and 5 bytes of the next, which wait for more input until reset
    // drops them.
    decoding cut;
    cut.decoder.decode(stream.bytes.data(), 21);
    EXPECT_EQ(cut.decoder.pending_bytes(), 5u);
    cut.decoder.reset();
    EXPECT_EQ(cut.decoder.pending_bytes(), 0u);
}

} // namespace
