/*
 * Draws UART frames on channel 0, runs the built-in uart.js decoder over them and compares bytes,
 * item texts and error marks with the frames sent. put draws one frame, encode strings frames
 * together with varying gaps, and page turns the same uart_format into the decoder's settings, so
 * that signal and settings agree. The signal must be written to transitions before decode runs.
 * Some tests cut the capture short at a computed sample, which ties them to the gaps encode
 * leaves. The last two let the scripts draw the signal themselves.
 */
#include "builtin_fixture.h"
#include "fake_builder.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::signal_writer;

struct uart_format
{
    int nbits = 8;
    int parity = 0; // 0 none, 1 odd, 2 even
    double stop_bits = 1;
    bool msb_first = false;
    bool inverted = false;
};

// What to send, and whether to spoil it on the way. value may use up to nbits bits; put doesn't
// send higher ones.
struct frame
{
    int value;
    bool parity_error = false;
    bool framing_error = false;
};

constexpr double sample_rate = 1e6;
constexpr int baud = 115200;
// About 8.68 samples per bit. Bit edges thus don't fall on whole samples, which the tests that cut
// a capture have to allow for when they round.
constexpr double spb = sample_rate / baud;

class UartScriptTest : public decoder_test::builtin_fixture
{
protected:
    // Draws one frame from the writer's current position: start bit, data, optional parity, then
    // the stop time. It adds no idle time, so a second call right after it puts the next start bit
    // directly behind the stop time.
    void put(signal_writer& w, const uart_format& f, const frame& fr)
    {
        const int idle = f.inverted ? 0 : 1;
        // Takes logical levels and flips them for an inverted line, so the rest of the method can
        // treat idle as 1 and start as 0.
        const auto line = [&](int bit) { w.set(0, bit ^ (f.inverted ? 1 : 0)); };
        line(0);
        w.hold(spb);
        int ones = 0;
        for (int i = 0; i < f.nbits; ++i) {
            const int bit = f.msb_first ? (fr.value >> (f.nbits - 1 - i)) & 1 : (fr.value >> i) & 1;
            ones += bit;
            line(bit);
            w.hold(spb);
        }
        if (f.parity > 0) {
            // Makes the number of ones, parity bit included, odd or even as asked. 0x41 has two
            // ones, so odd parity sends 1 and even parity sends 0.
            int p = (ones % 2 == 0) == (f.parity == 1) ? 1 : 0;
            line(fr.parity_error ? 1 - p : p);
            w.hold(spb);
        }
        // A framing error holds the line at the start level for the whole stop time, however many
        // stop bits the format has.
        line(fr.framing_error ? 0 : 1);
        w.hold(spb * f.stop_bits);
        // Needed after a framing error, where the line would otherwise stay at the start level
        // through the following gap. After a good stop bit the level is the same already.
        w.set(0, idle);
    }

    // Writes the frames with a few idle bits between them.
    signal_writer encode(const uart_format& f, const std::vector<frame>& frames)
    {
        signal_writer w(std::map<std::uint64_t, int>{{0, f.inverted ? 0 : 1}});
        w.hold(spb * 20);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            put(w, f, frames[i]);
            // The gaps run 0, 1, 2, 3 idle bits and then repeat, so frames are tested both back to
            // back and apart. Tests that compute where a frame starts depend on this sequence.
            w.hold(spb * static_cast<double>(i % 4));
        }
        w.hold(spb * 20);
        return w;
    }

    // Word length and stop bits are passed as indexes: 8 bits become "3", since the first entry is
    // 5, and 1, 1.5 and 2 stop bits become "0", "1" and "2".
    QMap<QString, QString> page(const uart_format& f)
    {
        const int stop_index = f.stop_bits == 1 ? 0 : (f.stop_bits == 1.5 ? 1 : 2);
        return {{QStringLiteral("ch"), QStringLiteral("0")},
                {QStringLiteral("baud"), QString::number(baud)},
                {QStringLiteral("nbits"), QString::number(f.nbits - 5)},
                {QStringLiteral("parity"), QString::number(f.parity)},
                {QStringLiteral("stop"), QString::number(stop_index)},
                {QStringLiteral("order"), f.msb_first ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("invert"), f.inverted ? QStringLiteral("1") : QStringLiteral("0")}};
    }

    // Bit 8 of a nine-bit frame is dropped here, so 0x1A5 is expected as 0xA5. The item text
    // checks the whole value.
    static std::vector<int> low_bytes(const std::vector<frame>& frames)
    {
        std::vector<int> bytes;
        for (const frame& f : frames)
            bytes.push_back(f.value & 0xFF);
        return bytes;
    }
};

TEST_F(UartScriptTest, DecodesTheBytesItWasGiven)
{
    std::vector<frame> frames;
    for (const char c : std::string("Zelvaro"))
        frames.push_back({c});
    // All zeros leaves only the stop bit high, all ones leaves only the start bit low, and the
    // other two alternate on every bit.
    for (const int v : {0x00, 0xFF, 0x55, 0xAA})
        frames.push_back({v});
    const uart_format f;
    encode(f, frames).write(transitions);
    QMap<QString, QString> values = page(f);
    values.insert(QStringLiteral("points"), QStringLiteral("True"));
    decode(QStringLiteral("uart.js"), values);

    EXPECT_EQ(hex_bytes(0), low_bytes(frames));
    const auto list = items_on(0);
    ASSERT_EQ(list.size(), frames.size());
    // The first frame is the letter Z, 0x5A. The second entry is the same value without its
    // prefix.
    EXPECT_EQ(list.at(0).content, QStringList({QStringLiteral("0x5A"), QStringLiteral("5A")}));
    EXPECT_EQ(list.at(0).sample_pts.size(), 9); // eight data bits and the stop bit
    EXPECT_EQ(list.at(0).emphasis, script::dec_item::emphasis_none);
    EXPECT_TRUE(packet_titles().contains(QStringLiteral("UART")));
}

TEST_F(UartScriptTest, ReportsParityAndFramingErrors)
{
    // With even parity 0x33 has four ones and should carry 0, so its spoiled bit is 1. The bad
    // stop bit of 0x35 is followed by the start of 0x36 without idle time, because index 4 gets a
    // gap of 0.
    const std::vector<frame> frames = {{0x31}, {0x32}, {0x33, true, false}, {0x34}, {0x35, false, true},
                                       {0x36}};
    uart_format f;
    f.parity = 2;
    encode(f, frames).write(transitions);
    decode(QStringLiteral("uart.js"), page(f));

    // Frames with errors still deliver their byte, so none is missing from this list.
    EXPECT_EQ(hex_bytes(0), low_bytes(frames));
    const auto list = items_on(0);
    ASSERT_EQ(list.size(), frames.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString text = list.at(i).content.value(0);
        if (i == 2) {
            EXPECT_EQ(text, QStringLiteral("Parity error: 0x33"));
            EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_error);
        } else if (i == 4) {
            EXPECT_EQ(text, QStringLiteral("Framing error: 0x35"));
            EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_error);
        } else {
            EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_none) << i;
        }
    }
    EXPECT_TRUE(packet_titles().contains(QStringLiteral("Error")));
}

struct format_case
{
    const char* name;
    uart_format format;
    std::vector<frame> frames;
};

class UartFormatTest : public UartScriptTest, public ::testing::WithParamInterface<format_case>
{
};

TEST_P(UartFormatTest, DecodesOtherFramesAndPolarity)
{
    const format_case& c = GetParam();
    encode(c.format, c.frames).write(transitions);
    decode(QStringLiteral("uart.js"), page(c.format));
    EXPECT_EQ(hex_bytes(0), low_bytes(c.frames));
    const auto list = items_on(0);
    ASSERT_EQ(list.size(), c.frames.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Two digits are the minimum, not a limit: 0x0A becomes 0A, and 0x1A5 keeps all three.
        // Unlike in the SPI texts the padding doesn't follow the word length, so the nine-bit
        // 0x0FF is expected as 0xFF.
        const QString hex_text =
            QString::number(c.frames.at(i).value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        EXPECT_EQ(list.at(i).content.value(0), QStringLiteral("0x") + hex_text);
        EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_none);
    }
}

// The values in the inner braces are nbits, parity, stop_bits, msb_first and inverted, in that
// order.
INSTANTIATE_TEST_SUITE_P(
    Formats, UartFormatTest,
    ::testing::Values(
        format_case{
            "seven_bits_odd_parity_two_stop_bits", {7, 1, 2, false, false}, {{0x41}, {0x7F}, {0x00}, {0x2A}}},
        format_case{"nine_bits_msb_first_inverted", {9, 0, 1.5, true, true}, {{0x1A5}, {0x0FF}, {0x100}}},
        format_case{"five_bits_even_parity", {5, 2, 1, false, false}, {{0x1F}, {0x0A}, {0x15}}}),
    [](const ::testing::TestParamInfo<format_case>& info) { return std::string(info.param.name); });

TEST_F(UartScriptTest, CaptureEndingInsideAFrameKeepsTheWholeOnes)
{
    const std::vector<frame> frames = {{0x10}, {0x20}, {0x30}, {0x40}};
    const uart_format f;
    signal_writer w = encode(f, frames);
    // Cut in the middle of the last frame: 20 idle bits, then frames of 10
    // bits with 0, 1 and 2 idle bits after them.
    const double last_start = spb * (20 + 10 + 10 + 1 + 10 + 2);
    // Five bits into the frame means the start bit and four data bits have passed, so 0x40 can't
    // be complete.
    w.write(transitions, static_cast<std::int64_t>(last_start + spb * 5));
    decode(QStringLiteral("uart.js"), page(f));
    EXPECT_EQ(hex_bytes(0), std::vector<int>({0x10, 0x20, 0x30}));
}

// The frame is complete once its stop bit is sampled (in its middle): a
// capture that stops there keeps it, one that stops a sample earlier not.
TEST_F(UartScriptTest, LastFrameCountsOnceItsStopBitIsSampled)
{
    const uart_format f;
    const std::vector<frame> frames = {{0x10}, {0x20}, {0x31}};
    for (const int before_stop_point : {0, 1}) {
        SCOPED_TRACE(before_stop_point);
        signal_writer w = encode(f, frames);
        // 20 idle bits, then frames of 10 bits with 0 and 1 idle bits after them.
        const double last_start = std::llround(spb * (20 + 10 + 10 + 1));
        // Start bit and eight data bits take 9 bits, and half a bit more reaches the middle of the
        // stop bit. The frame starts at sample 356, so this is 356 + 82.47, rounded to 438; the
        // second pass ends at 437.
        const std::int64_t stop_point = std::llround(last_start + spb * 9.5);
        w.write(transitions, stop_point - before_stop_point);
        decode(QStringLiteral("uart.js"), page(f));
        if (before_stop_point == 0)
            EXPECT_EQ(hex_bytes(0), low_bytes(frames));
        else
            EXPECT_EQ(hex_bytes(0), std::vector<int>({0x10, 0x20}));
        // Both passes run on the same fixture, so it has to be reset before the next capture is
        // written and decoded.
        start_over();
    }
}

// Configured for two stop bits, a sender that sends one before its next frame
// gets a framing error on that frame only: the next start bit follows the
// first stop bit.
TEST_F(UartScriptTest, FramingErrorLooksForTheNextStartAfterTheFirstStopBit)
{
    uart_format two_stops;
    two_stops.stop_bits = 2;
    uart_format one_stop;
    one_stop.stop_bits = 1;
    const std::vector<frame> frames = {{0x41}, {0x42}, {0x43}, {0x9C}, {0x00}, {0xF0}, {0x55}, {0x46}};
    const std::size_t short_frame = 1;
    signal_writer w(std::map<std::uint64_t, int>{{0, 1}});
    w.hold(spb * 20);
    // Uses put directly, because encode would add one idle bit after frame 1. That bit would pass
    // for the second stop bit and hide the error.
    for (std::size_t i = 0; i < frames.size(); ++i)
        put(w, i == short_frame ? one_stop : two_stops, frames[i]);
    w.hold(spb * 20);
    w.write(transitions);
    QMap<QString, QString> values = page(two_stops);
    values.insert(QStringLiteral("points"), QStringLiteral("True"));
    decode(QStringLiteral("uart.js"), values);

    EXPECT_EQ(hex_bytes(0), low_bytes(frames));
    const auto list = items_on(0);
    ASSERT_EQ(list.size(), frames.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == short_frame) {
            // Where the second stop bit of 0x42 is expected, the line is already low with the
            // start bit of 0x43. Skipping both stop bits would lose that start, and the frames
            // after it run on without a gap to recover in.
            EXPECT_EQ(list.at(i).content.value(0), QStringLiteral("Framing error: 0x42"));
            EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_error);
        } else {
            EXPECT_EQ(list.at(i).emphasis, script::dec_item::emphasis_none);
        }
        // Holds for the short frame too: no sample point may lie outside the item it belongs to.
        for (const qint64 point : list.at(i).sample_pts) {
            EXPECT_GE(point, list.at(i).start);
            EXPECT_LE(point, list.at(i).end);
        }
    }
}

TEST_F(UartScriptTest, DemoSignalsDecodeBackToTheirText)
{
    decoder_test::fake_builder demo(QStringLiteral("uart.js"), log.callback(), &transitions, 40000, 1e-6);
    ASSERT_TRUE(demo.run(builtin_text(QStringLiteral("uart.js")), QStringLiteral("on_build_demo_signals")));
    decode(QStringLiteral("uart.js"),
           {{QStringLiteral("ch"), QStringLiteral("0")}, {QStringLiteral("baud"), QStringLiteral("9600")}});
    const std::vector<int> bytes = hex_bytes(0);
    const std::string message = "Hello from Zelvaro! ";
    // At least one full round of the text must be there. Later bytes are compared modulo its
    // length, so byte 20 is H again; the trailing space belongs to the text.
    ASSERT_GE(bytes.size(), message.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], message[i % message.size()]) << i;
}

TEST_F(UartScriptTest, SignalBuilderUsesTheDecodersBuilderObject)
{
    // The signal-builder runner puts the builder object of uart.js in place
    // of the loading call; done here by hand.
    QString program = builtin_text(QStringLiteral("uart_generator.js"));
    // replace does nothing when its text isn't found, so a changed loading call is caught here
    // rather than as an obscure script failure later.
    ASSERT_TRUE(program.contains(QStringLiteral("Zelvaro.load_builder_object(\"uart.js\")")));
    program.replace(QStringLiteral("Zelvaro.load_builder_object(\"uart.js\")"),
                    QStringLiteral("Zelvaro.BuilderObject"));
    // uart.js goes first, so that its code has run by the time the generator's code refers to the
    // builder object.
    program = builtin_text(QStringLiteral("uart.js")) + QLatin1Char('\n') + program;
    decoder_test::fake_builder generator(QStringLiteral("uart_generator.js"), log.callback(), &transitions,
                                         8000, 1e-6);
    ASSERT_TRUE(generator.run(program, QStringLiteral("on_build_signals")));
    decode(QStringLiteral("uart.js"),
           {{QStringLiteral("ch"), QStringLiteral("0")}, {QStringLiteral("baud"), QStringLiteral("115200")}});
    const std::vector<int> bytes = hex_bytes(0);
    const std::string text = "Hello from Zelvaro!";
    ASSERT_GE(bytes.size(), text.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], text[i % text.size()]) << i;
}

} // namespace
