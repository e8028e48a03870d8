// The bundled SPI and UART decoders' whole output (every item with its
// texts, marks and emphasis, every hex byte, every packet) over varied
// captures, compared as a fingerprint with the output they gave when these
// fingerprints were taken. Any change to the scripts that makes them faster
// must leave this output as it was, item for item.
//
// When a script's output changes on purpose, the failing case prints the
// new fingerprint and the size of its dump.

#include "builtin_fixture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using decoder_test::signal_writer;

std::uint32_t next_random(std::uint32_t& state)
{
    state = state * 1664525U + 1013904223U;
    return state >> 16;
}

// SPI on MOSI 0, MISO 1, SCLK 2, CS 3 in the given mode: chip select periods
// of 1 to 9 words, some cut inside a word; data usually changes half a clock
// period before the sampling edge, sometimes on the sampling edge's own
// sample, and sometimes glitches between edges; with zero_length_glitches
// such a glitch begins and ends on one sample. With clock_glitches the clock
// sometimes goes back and forth again on the sample of an edge, so that a
// sampling edge is doubled on one sample, at times as a word's last edge.
signal_writer spi_capture(int mode, int bits, std::uint32_t seed, bool zero_length_glitches = false,
                          bool clock_glitches = false)
{
    const int cpol = mode >= 2 ? 1 : 0;
    const int cpha = mode % 2;
    signal_writer w(std::map<std::uint64_t, int>{{0, 1}, {1, 1}, {2, cpol}, {3, 1}});
    w.hold(7);
    for (int period = 0; period < 40; ++period) {
        w.set(3, 0);
        w.hold(3 + next_random(seed) % 4);
        const int words = 1 + static_cast<int>(next_random(seed) % 9);
        const bool cut = next_random(seed) % 7 == 0;
        for (int word = 0; word < words; ++word) {
            const int word_bits = cut && word + 1 == words ? 1 + static_cast<int>(next_random(seed) % (bits - 1)) : bits;
            for (int k = 0; k < word_bits; ++k) {
                const int mosi = static_cast<int>(next_random(seed) & 1U);
                const int miso = static_cast<int>(next_random(seed) & 1U);
                const bool on_edge = next_random(seed) % 5 == 0;
                const bool glitch = next_random(seed) % 11 == 0;
                const double phase = 2 + next_random(seed) % 3;
                const auto put = [&] {
                    w.set(0, mosi);
                    w.set(1, miso);
                };
                if (!on_edge && cpha == 0)
                    put();
                w.hold(phase);
                w.set(2, 1 - cpol); // leading edge
                if (clock_glitches && next_random(seed) % 6 == 0) {
                    w.set(2, cpol);
                    w.set(2, 1 - cpol);
                }
                if (on_edge == (cpha == 0))
                    put();
                if (glitch) {
                    w.hold(1);
                    w.set(0, 1 - mosi);
                    if (zero_length_glitches)
                        w.set(1, 1 - miso);
                    w.hold(zero_length_glitches ? 0 : 1);
                    w.set(0, mosi);
                    if (zero_length_glitches)
                        w.set(1, miso);
                    w.hold(zero_length_glitches ? phase - 1 : phase - 2);
                } else {
                    w.hold(phase);
                }
                w.set(2, cpol); // trailing edge
                if (clock_glitches && next_random(seed) % 6 == 0) {
                    w.set(2, 1 - cpol);
                    w.set(2, cpol);
                }
                if (cpha == 1 && on_edge)
                    put();
            }
        }
        w.hold(2 + next_random(seed) % 5);
        w.set(3, 1);
        w.hold(5 + next_random(seed) % 30);
    }
    return w;
}

// UART frames on channel 0 at 115200 baud sampled at 1 MHz, with parity and
// framing errors, glitches inside frames and varied gaps.
signal_writer uart_capture(int nbits, int parity, double stop_bits, bool msb_first, std::uint32_t seed)
{
    constexpr double spb = 1e6 / 115200;
    signal_writer w(std::map<std::uint64_t, int>{{0, 1}});
    w.hold(spb * 12);
    for (int i = 0; i < 300; ++i) {
        const int value = static_cast<int>(next_random(seed) % (1U << nbits));
        const bool framing_error = next_random(seed) % 13 == 0;
        const bool parity_error = next_random(seed) % 9 == 0;
        const bool glitch = next_random(seed) % 17 == 0;
        w.set(0, 0);
        w.hold(spb);
        int ones = 0;
        for (int b = 0; b < nbits; ++b) {
            const int bit = msb_first ? (value >> (nbits - 1 - b)) & 1 : (value >> b) & 1;
            ones += bit;
            w.set(0, bit);
            if (glitch && b == 2) {
                w.hold(1);
                w.set(0, 1 - bit);
                w.hold(1);
                w.set(0, bit);
                w.hold(spb - 2);
            } else {
                w.hold(spb);
            }
        }
        if (parity > 0) {
            const int p = (ones % 2 == 0) == (parity == 1) ? 1 : 0;
            w.set(0, parity_error ? 1 - p : p);
            w.hold(spb);
        }
        w.set(0, framing_error ? 0 : 1);
        w.hold(spb * stop_bits);
        w.set(0, 1);
        w.hold(spb * static_cast<double>(next_random(seed) % 4) * 0.75);
    }
    w.hold(spb * 12);
    return w;
}

class OutputFingerprintTest : public decoder_test::builtin_fixture
{
protected:
    // Everything the run wrote, as text in a fixed order.
    QByteArray dump()
    {
        QByteArray text;
        std::vector<script::dec_item> list = stored_items();
        std::stable_sort(list.begin(), list.end(), [](const script::dec_item& a, const script::dec_item& b) {
            return std::tie(a.channel, a.start, a.end) < std::tie(b.channel, b.start, b.end);
        });
        for (const script::dec_item& item : list) {
            text += "item " + QByteArray::number(item.channel) + ' ' + QByteArray::number(item.start) + ' ' +
                    QByteArray::number(item.end) + ' ' + QByteArray::number(item.emphasis) + ' ' +
                    item.content.join(QLatin1Char('|')).toUtf8();
            for (int i = 0; i < item.sample_pts.size(); ++i) {
                text += ' ' + QByteArray::number(item.sample_pts.at(i)) + ':' +
                        QByteArray::number(static_cast<int>(item.sample_pts_types.value(i)));
            }
            text += '\n';
        }
        for (const BaseDataItemPtr& item : hex.items()) {
            text += "hex " + QByteArray::number(item->channel()) + ' ' + QByteArray::number(item->startSample()) +
                    ' ' + QByteArray::number(item->endSample()) + ' ' +
                    QByteArray::number(item.dynamicCast<HexItem>()->byte()) + '\n';
        }
        for (const BaseDataItemPtr& item : packets.items()) {
            const auto packet = item.dynamicCast<PacketItem>();
            text += "packet " + QByteArray::number(item->channel()) + ' ' +
                    QByteArray::number(item->startSample()) + ' ' + QByteArray::number(item->endSample()) + ' ' +
                    QByteArray::number(packet->parentIndex()) + ' ' + packet->title().toUtf8() + '|' +
                    packet->content().toUtf8() + '|' + packet->titleColor().name().toLatin1() + '|' +
                    packet->contentColor().name().toLatin1() + '\n';
        }
        return text;
    }

    void expect_fingerprint(const char* name, const char* expected)
    {
        const QByteArray text = dump();
        const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
        EXPECT_EQ(hash.toStdString(), std::string(expected))
            << name << ": " << text.size() << " bytes of output, " << text.count('\n') << " lines";
    }
};

TEST_F(OutputFingerprintTest, SpiOutputIsUnchanged)
{
    struct spi_case
    {
        const char* name;
        int mode;
        int bits;
        bool msb_first;
        int format;
        bool points;
        bool use_cs;
        bool use_miso;
        bool zero_length_glitches;
        bool clock_glitches;
        // The capture ends at this share of its length, inside a transfer (1: whole).
        double captured;
        const char* fingerprint;
    };
    const spi_case cases[] = {
        {"mode0_hex_marks", 0, 8, true, 0, true, true, true, false, false, 1.0,
         "5c272893c48b00c4c695836821f9fb1de0a07885"},
        {"mode1_ascii", 1, 8, true, 1, false, true, true, false, false, 1.0,
         "5d609ff892560624dc6afeb0b076665e33122391"},
        {"mode2_decimal_lsb_marks", 2, 8, false, 2, true, true, true, false, false, 1.0,
         "aa1086336d4d0c861f669c87dd534391d7bc4f1f"},
        {"mode3_binary_12_bits", 3, 12, true, 3, true, true, true, false, false, 1.0,
         "0a718443dc27fcbecd924c65b8029d9400b383e4"},
        {"mode0_lsb_16_bits_mosi_only", 0, 16, false, 0, true, true, false, false, false, 1.0,
         "f149b1bc311dcf30d9097e3436084e9a390af9f1"},
        {"mode3_20_bits_marks", 3, 20, true, 0, true, true, true, false, false, 1.0,
         "c1441d73d65e1acdcc57193e6be187db8d36dd24"},
        {"mode0_without_chip_select", 0, 8, true, 0, true, false, true, false, false, 1.0,
         "5828818691134af2dc21a2a38194d56ef85972a5"},
        {"mode1_zero_length_glitches", 1, 8, true, 0, true, true, true, true, false, 1.0,
         "4fffc4fd522ca793c7bf35f674bb5b29349cd84a"},
        {"mode0_clock_glitches", 0, 8, true, 0, true, true, true, false, true, 1.0,
         "a296ee9d82087d63900b133e117cddcc6549d206"},
        {"mode1_12_bits_clock_glitches", 1, 12, true, 0, true, true, true, false, true, 1.0,
         "276e44ff9709c9c33d475baf0929464c170f5466"},
        {"mode3_4_bits_clock_glitches_lsb", 3, 4, false, 0, true, true, true, true, true, 1.0,
         "eb051d2bd2787a0f753c83833c1ac57f99afffb8"},
        {"mode0_cut_inside_a_transfer", 0, 8, true, 0, true, true, true, false, false, 0.61,
         "c83782feb154bb8713d7518ffbf0df3a53f727ca"},
        {"mode2_cut_without_chip_select", 2, 8, true, 0, true, false, true, false, true, 0.47,
         "4b1746541689eb105f2b40cda4666a2337520814"},
        {"mode1_32_bits_cut", 1, 32, true, 0, true, true, true, false, false, 0.83,
         "4b3e888ecfc2aa98eaa4d6f767782920e44c142f"},
    };
    std::uint32_t seed = 2024;
    for (const spi_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        const signal_writer capture = spi_capture(c.mode, c.bits, seed++, c.zero_length_glitches, c.clock_glitches);
        capture.write(transitions, c.captured < 1 ? std::llround(capture.time() * c.captured) : -1);
        decode(QStringLiteral("spi.js"),
               {{QStringLiteral("ch_mosi"), QStringLiteral("0")},
                {QStringLiteral("ch_miso"), QStringLiteral("1")},
                {QStringLiteral("ch_clk"), QStringLiteral("2")},
                {QStringLiteral("ch_cs"), QStringLiteral("3")},
                {QStringLiteral("mode"), QString::number(c.mode)},
                {QStringLiteral("bits"), QString::number(c.bits - 4)},
                {QStringLiteral("order"), c.msb_first ? QStringLiteral("0") : QStringLiteral("1")},
                {QStringLiteral("format"), QString::number(c.format)},
                {QStringLiteral("points"), c.points ? QStringLiteral("True") : QStringLiteral("False")},
                {QStringLiteral("use_cs"), c.use_cs ? QStringLiteral("True") : QStringLiteral("False")},
                {QStringLiteral("use_miso"), c.use_miso ? QStringLiteral("True") : QStringLiteral("False")}});
        ASSERT_FALSE(hex_bytes(0).empty());
        expect_fingerprint(c.name, c.fingerprint);
    }
}

// A capture that arrives in parts while the decoder runs (its calls end
// inside transfers and words and resume there) gives the output of the
// whole capture read at once, however the parts and the calls interleave.
TEST_F(OutputFingerprintTest, SpiOutputIsTheSameWhenTheCaptureArrivesInParts)
{
    // The capture of the "mode0_clock_glitches" case above. Its fingerprint
    // here, decoded whole into fresh views, differs from the one in that
    // table only in the packets' parent numbers, which go on there from the
    // cases before it.
    const signal_writer capture = spi_capture(0, 8, 2032, false, true);
    const std::int64_t total = std::llround(capture.time());
    constexpr int parts = 6;
    capture.write(transitions, total / parts);
    settle();
    use_decoder(QStringLiteral("spi.js"));
    configure({{QStringLiteral("ch_mosi"), QStringLiteral("0")},
               {QStringLiteral("ch_miso"), QStringLiteral("1")},
               {QStringLiteral("ch_clk"), QStringLiteral("2")},
               {QStringLiteral("ch_cs"), QStringLiteral("3")},
               {QStringLiteral("mode"), QStringLiteral("0")},
               {QStringLiteral("bits"), QStringLiteral("4")},
               {QStringLiteral("order"), QStringLiteral("0")},
               {QStringLiteral("format"), QStringLiteral("0")},
               {QStringLiteral("points"), QStringLiteral("True")},
               {QStringLiteral("use_cs"), QStringLiteral("True")},
               {QStringLiteral("use_miso"), QStringLiteral("True")}});
    dec->start();
    for (int part = 2; part <= parts; ++part) {
        capture.append(transitions, total * (part - 1) / parts, total * part / parts);
        settle();
    }
    // Read only while no run writes; a run may still start for the last part.
    const auto whole = [this] {
        return dec->get_status() == script::status::idle &&
               QCryptographicHash::hash(dump(), QCryptographicHash::Sha1).toHex() ==
                   "30fbec2b71b60a9ecc025f6f30342f0d0bf3619e";
    };
    EXPECT_TRUE(decoder_test::wait_until(whole)) << dump().count('\n') << " lines of output";
}

TEST_F(OutputFingerprintTest, UartOutputIsUnchanged)
{
    struct uart_case
    {
        const char* name;
        int nbits;
        int parity;
        int stop; // page index: 1, 1.5, 2 stop bits
        bool msb_first;
        int format;
        bool points;
        const char* fingerprint;
    };
    const uart_case cases[] = {
        {"8n1_hex_marks", 8, 0, 0, false, 0, true,
         "593af64c78e4d824a2ccc427e0497a44d785fbfb"},
        {"8n1_ascii", 8, 0, 0, false, 1, false,
         "f2fd61ec20ae14349475673f25312514c1f37b1e"},
        {"7e2_decimal_marks", 7, 2, 2, false, 2, true,
         "86186a98291f1909862321c29b9f79f8797054f9"},
        {"9o1_binary_msb_first_marks", 9, 1, 0, true, 3, true,
         "6b7c1d27388832c5fac2cd74d7b81279ca35fc61"},
        {"5n1_5_hex", 5, 0, 1, false, 0, true,
         "38e7aa8486b8323986b11fe82922c29b08c8db6a"},
    };
    std::uint32_t seed = 4048;
    for (const uart_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        const double stop_bits = c.stop == 0 ? 1 : (c.stop == 1 ? 1.5 : 2);
        uart_capture(c.nbits, c.parity, stop_bits, c.msb_first, seed++).write(transitions);
        decode(QStringLiteral("uart.js"),
               {{QStringLiteral("ch"), QStringLiteral("0")},
                {QStringLiteral("baud"), QStringLiteral("115200")},
                {QStringLiteral("nbits"), QString::number(c.nbits - 5)},
                {QStringLiteral("parity"), QString::number(c.parity)},
                {QStringLiteral("stop"), QString::number(c.stop)},
                {QStringLiteral("order"), c.msb_first ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("format"), QString::number(c.format)},
                {QStringLiteral("points"), c.points ? QStringLiteral("True") : QStringLiteral("False")}});
        ASSERT_FALSE(hex_bytes(0).empty());
        expect_fingerprint(c.name, c.fingerprint);
    }
}

} // namespace
