/*
 * Draws SPI traffic as levels on four channels, runs the built-in spi.js decoder over it and
 * compares the decoded words with those sent. A test builds transfers, encode turns them into a
 * signal, write puts that into the fixture's transitions, and decode runs the script with the
 * settings page makes from the same spi_format. Writing has to come before decoding, and signal
 * and settings must agree on the format. The edge timing tests clock their signal by hand with two
 * samples per period, and the demo test lets the script draw its own.
 */
#include "builtin_fixture.h"
#include "fake_builder.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::signal_writer;

constexpr std::uint64_t mosi_ch = 0;
constexpr std::uint64_t miso_ch = 1;
constexpr std::uint64_t clk_ch = 2;
constexpr std::uint64_t cs_ch = 3;
// Eight samples make one clock period. Sample positions worked out in the tests, such as the cut
// inside the last word, are multiples of this value.
constexpr double half = 4; // samples per clock phase

// Used both to draw the signal and to fill in the decoder's settings. A test that gives only a
// name gets mode 0 with 8 bits, most significant bit first.
struct spi_format
{
    const char* name;
    int mode = 0;
    int bits = 8;
    bool msb_first = true;
};

// The words of one chip select period. Both lists need the same length, because encode loops over
// mosi and reads miso at the same index.
struct transfer
{
    std::vector<unsigned> mosi;
    std::vector<unsigned> miso;
};

class SpiScriptTest : public decoder_test::builtin_fixture
{
protected:
    // Gives the bit sent at clock k, counted from 0. For 8 bits with msb_first, k = 0 shifts 0x9F
    // by 7 and gives 1, k = 1 shifts it by 6 and gives 0. k must stay below bits, or that shift
    // turns negative.
    static int bit_of(const spi_format& f, unsigned word, int k)
    {
        const int shift = f.msb_first ? f.bits - 1 - k : k;
        return static_cast<int>((word >> shift) & 1U);
    }

    // Clocks the words out; the last transfer may stop after `bits_of_last`
    // bits of its last word, with chip select released there.
    signal_writer encode(const spi_format& f, const std::vector<transfer>& transfers, int bits_of_last = -1)
    {
        // Modes 2 and 3 idle high, and the odd modes read data on the trailing edge: mode 3 gives
        // cpol = 1 and cpha = 1.
        const int cpol = f.mode >= 2 ? 1 : 0;
        const int cpha = f.mode % 2;
        signal_writer w(std::map<std::uint64_t, int>{{mosi_ch, 1}, {miso_ch, 1}, {clk_ch, cpol}, {cs_ch, 1}});
        w.hold(half * 6);
        for (std::size_t t = 0; t < transfers.size(); ++t) {
            w.set(cs_ch, 0);
            w.hold(half * 2);
            const transfer& tr = transfers[t];
            for (std::size_t i = 0; i < tr.mosi.size(); ++i) {
                const bool last_word = t + 1 == transfers.size() && i + 1 == tr.mosi.size();
                // The default of -1 leaves the last word whole, while 0 is a real count and would
                // send none of its bits.
                const int bits = last_word && bits_of_last >= 0 ? bits_of_last : f.bits;
                for (int k = 0; k < bits; ++k) {
                    // Data changes half a period before the edge that reads it. In mode 0 the
                    // clock is low when the bit is set and rises 4 samples later; in mode 1 it
                    // rises with the bit and falls 4 samples later.
                    w.set(mosi_ch, bit_of(f, tr.mosi[i], k));
                    w.set(miso_ch, bit_of(f, tr.miso[i], k));
                    w.set(clk_ch, cpha == 0 ? cpol : 1 - cpol);
                    w.hold(half);
                    w.set(clk_ch, cpha == 0 ? 1 - cpol : cpol);
                    w.hold(half);
                }
                // With cpha 0 the last bit leaves the clock at its active level, so it has to
                // return to idle before chip select goes up. With cpha 1 it is already there.
                w.set(clk_ch, cpol);
            }
            w.hold(half * 2);
            w.set(cs_ch, 1);
            w.hold(half * 6);
        }
        return w;
    }

    // The word length is passed as an index that starts at 4 bits, so 8 bits become "4" and 16
    // become "12". The order index is "0" for most significant bit first, the reverse of the UART
    // settings.
    QMap<QString, QString> page(const spi_format& f)
    {
        return {{QStringLiteral("ch_mosi"), QString::number(mosi_ch)},
                {QStringLiteral("ch_miso"), QString::number(miso_ch)},
                {QStringLiteral("ch_clk"), QString::number(clk_ch)},
                {QStringLiteral("ch_cs"), QString::number(cs_ch)},
                {QStringLiteral("mode"), QString::number(f.mode)},
                {QStringLiteral("bits"), QString::number(f.bits - 4)},
                {QStringLiteral("order"), f.msb_first ? QStringLiteral("0") : QStringLiteral("1")}};
    }

    // One entry per word, holding its low eight bits: 0x1234 counts as 0x34. The upper bits of
    // longer words are therefore not covered by comparing these lists.
    static std::vector<int> low_bytes(const std::vector<transfer>& transfers, bool mosi)
    {
        std::vector<int> bytes;
        for (const transfer& t : transfers) {
            for (const unsigned w : mosi ? t.mosi : t.miso)
                bytes.push_back(static_cast<int>(w & 0xFF));
        }
        return bytes;
    }
};

class SpiFormatTest : public SpiScriptTest, public ::testing::WithParamInterface<spi_format>
{
};

TEST_P(SpiFormatTest, DecodesBothLines)
{
    const spi_format& f = GetParam();
    // Cuts the test words to the word length: at 12 bits 0x5AA5 becomes 0xAA5. A width of 32 needs
    // its own constant, since shifting a 32-bit value by 32 is undefined.
    const unsigned mask = f.bits >= 32 ? 0xFFFFFFFFU : (1U << f.bits) - 1;
    const std::vector<transfer> transfers = {
        {{0x9F & mask, 0x1234 & mask, 0xFFFF & mask}, {0x00, 0xC2 & mask, 0x5AA5 & mask}},
        {{0x03 & mask}, {0x81 & mask}},
    };
    encode(f, transfers).write(transitions);
    QMap<QString, QString> values = page(f);
    values.insert(QStringLiteral("points"), QStringLiteral("True"));
    decode(QStringLiteral("spi.js"), values);
    EXPECT_EQ(hex_bytes(mosi_ch), low_bytes(transfers, true));
    EXPECT_EQ(hex_bytes(miso_ch), low_bytes(transfers, false));
    const auto mosi_items = items_on(mosi_ch);
    // Three words of the first transfer plus one of the second. Stopping here on a mismatch keeps
    // the at(0) calls below within range.
    ASSERT_EQ(mosi_items.size(), 4U);
    // The digit count is the word length in nibbles, rounded up: 0x9F is expected as 9F at 8 bits,
    // 09F at 12 and 009F at 16.
    const QString first =
        QString::number(0x9F & mask, 16).toUpper().rightJustified((f.bits + 3) / 4, QLatin1Char('0'));
    EXPECT_EQ(mosi_items.at(0).content.value(0), QStringLiteral("MOSI: 0x") + first);
    // With points switched on, an item carries one sample point for each bit of its word.
    EXPECT_EQ(mosi_items.at(0).sample_pts.size(), f.bits);
    // One packet per chip select period.
    EXPECT_EQ(packet_titles().count(QStringLiteral("SPI")), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpiFormatTest,
                         ::testing::Values(spi_format{"mode0", 0, 8, true}, spi_format{"mode1", 1, 8, true},
                                           spi_format{"mode2", 2, 8, true}, spi_format{"mode3", 3, 8, true},
                                           spi_format{"lsb_first_16_bits", 0, 16, false},
                                           spi_format{"mode3_12_bits", 3, 12, true}),
                         [](const ::testing::TestParamInfo<spi_format>& info) {
                             // GoogleTest builds the test's name from this, so the names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(SpiScriptTest, ChipSelectReleasedInsideAWordWarns)
{
    const spi_format f{"mode0"};
    const std::vector<transfer> transfers = {{{0x11, 0x22}, {0x33, 0x44}}, {{0x55, 0x66}, {0x77, 0x88}}};
    encode(f, transfers, 5).write(transitions);
    decode(QStringLiteral("spi.js"), page(f));
    // The last word, 0x66, stops after five bits. It must not show up as a byte, only as the one
    // warning below.
    EXPECT_EQ(hex_bytes(mosi_ch), std::vector<int>({0x11, 0x22, 0x55}));
    const auto warnings = items_starting(mosi_ch, QStringLiteral("Incomplete word"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings.at(0).content.value(0), QStringLiteral("Incomplete word (5 of 8 bits)"));
    EXPECT_EQ(warnings.at(0).emphasis, script::dec_item::emphasis_warning);
}

TEST_F(SpiScriptTest, CaptureEndingInsideAWordKeepsTheWholeOnes)
{
    const spi_format f{"mode0"};
    const std::vector<transfer> transfers = {{{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}};
    signal_writer w = encode(f, transfers);
    // Ends after three bits of the last word, chip select still active.
    const double last_word_start = half * 6 + half * 2 + 2 * 8 * half * 2;
    // The last word starts at sample 24 + 8 + 128 = 160, and three bits of 8 samples end at 184,
    // so the cut is at 185. The fourth bit would be read at 188.
    w.write(transitions, static_cast<std::int64_t>(last_word_start + half * 2 * 3 + 1));
    decode(QStringLiteral("spi.js"), page(f));
    EXPECT_EQ(hex_bytes(mosi_ch), std::vector<int>({0x11, 0x22}));
    // An unfinished word is only worth a warning when chip select was released in it; here the
    // capture simply ran out.
    EXPECT_TRUE(items_starting(mosi_ch, QStringLiteral("Incomplete")).empty());
}

TEST_F(SpiScriptTest, WithoutChipSelectTheWholeCaptureIsOneStream)
{
    const spi_format f{"mode0"};
    const std::vector<transfer> transfers = {{{0xA1, 0xB2}, {0xC3, 0xD4}}, {{0xE5}, {0xF6}}};
    encode(f, transfers).write(transitions);
    QMap<QString, QString> values = page(f);
    // The clock rests between the transfers, so with chip select ignored the words still follow
    // each other on 8-bit boundaries and all three come out.
    values.insert(QStringLiteral("use_cs"), QStringLiteral("False"));
    decode(QStringLiteral("spi.js"), values);
    EXPECT_EQ(hex_bytes(mosi_ch), low_bytes(transfers, true));
    EXPECT_EQ(hex_bytes(miso_ch), low_bytes(transfers, false));
}

struct edge_sample_case
{
    const char* name;
    int mode;
    bool only_first_bits; // only the first bit of each word changes on its edge's sample
};

class SpiEdgeSampleTest : public SpiScriptTest, public ::testing::WithParamInterface<edge_sample_case>
{
};

// Two samples per clock period: a sender whose data set-up time is shorter
// than a sample shows its data change on the very sample of the edge that
// reads it. The receiver takes the new level.
TEST_P(SpiEdgeSampleTest, DataChangeOnTheSamplingEdgeIsThatEdgesBit)
{
    const edge_sample_case& c = GetParam();
    const spi_format f{c.name, c.mode};
    const int cpol = f.mode >= 2 ? 1 : 0;
    const int cpha = f.mode % 2;
    // Read status, then dummy bytes that clock the answers out.
    const transfer tr{{0x05, 0x00, 0x00, 0xA5}, {0xFF, 0x42, 0x81, 0x5A}};
    // encode can't draw this, as it puts every data change half a period ahead of the reading
    // edge.
    signal_writer w(std::map<std::uint64_t, int>{{mosi_ch, 1}, {miso_ch, 1}, {clk_ch, cpol}, {cs_ch, 1}});
    w.hold(6);
    w.set(cs_ch, 0);
    w.hold(2);
    for (std::size_t i = 0; i < tr.mosi.size(); ++i) {
        for (int k = 0; k < f.bits; ++k) {
            // Called exactly once per bit; the three conditions below only choose the sample it
            // falls on.
            const auto put_bit = [&] {
                w.set(mosi_ch, bit_of(f, tr.mosi[i], k));
                w.set(miso_ch, bit_of(f, tr.miso[i], k));
            };
            // Off the sampling edge's sample, the data changes on the other
            // edge, half a clock period earlier.
            const bool on_edge = !c.only_first_bits || k == 0;
            // No hold separates this from the previous bit's trailing edge, so the data changes on
            // that edge's sample.
            if (cpha == 0 && !on_edge)
                put_bit();
            w.hold(1);
            w.set(clk_ch, 1 - cpol); // leading edge
            // True in two cases: cpha 0 with data on the reading edge, which is the leading one,
            // and cpha 1 with data off the reading edge, where the leading edge is the other one.
            if (on_edge == (cpha == 0))
                put_bit();
            w.hold(1);
            w.set(clk_ch, cpol); // trailing edge
            if (cpha == 1 && on_edge)
                put_bit();
        }
    }
    w.hold(3);
    w.set(cs_ch, 1);
    w.hold(6);
    w.write(transitions);
    decode(QStringLiteral("spi.js"), page(f));
    EXPECT_EQ(hex_bytes(mosi_ch), std::vector<int>({0x05, 0x00, 0x00, 0xA5}));
    EXPECT_EQ(hex_bytes(miso_ch), std::vector<int>({0xFF, 0x42, 0x81, 0x5A}));
}

INSTANTIATE_TEST_SUITE_P(Timings, SpiEdgeSampleTest,
                         ::testing::Values(edge_sample_case{"mode0_every_bit", 0, false},
                                           edge_sample_case{"mode0_first_bit_of_each_word", 0, true},
                                           edge_sample_case{"mode1_every_bit", 1, false},
                                           edge_sample_case{"mode3_every_bit", 3, false}),
                         [](const ::testing::TestParamInfo<edge_sample_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpiScriptTest, DemoSignalsDecodeBackToTheirWords)
{
    decoder_test::fake_builder demo(QStringLiteral("spi.js"), log.callback(), &transitions, 20000, 1e-6);
    ASSERT_TRUE(demo.run(builtin_text(QStringLiteral("spi.js")), QStringLiteral("on_build_demo_signals")));
    decode(QStringLiteral("spi.js"), page(spi_format{"mode0"}));
    const std::vector<int> mosi = hex_bytes(mosi_ch);
    const std::vector<int> miso = hex_bytes(miso_ch);
    // At least two transfers of four words are needed, so that the counter is seen to change. The
    // multiple of four also keeps the ranges cut in the loop inside both lists.
    ASSERT_GE(mosi.size(), 8U);
    ASSERT_EQ(mosi.size() % 4, 0U);
    ASSERT_EQ(miso.size(), mosi.size());
    for (std::size_t i = 0; i < mosi.size(); i += 4) {
        // Counts transfers, and the demo derives its middle words from it. For i = 8 it is 2,
        // which expects 9F 02 0E 5A on one line and FF C2 06 A5 on the other.
        const int counter = static_cast<int>(i / 4);
        EXPECT_EQ(
            std::vector<int>(mosi.begin() + static_cast<long>(i), mosi.begin() + static_cast<long>(i) + 4),
            std::vector<int>({0x9F, counter & 0xFF, (counter * 7) & 0xFF, 0x5A}));
        EXPECT_EQ(
            std::vector<int>(miso.begin() + static_cast<long>(i), miso.begin() + static_cast<long>(i) + 4),
            std::vector<int>({0xFF, 0xC2, (counter * 3) & 0xFF, 0xA5}));
    }
}

} // namespace
