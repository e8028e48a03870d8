#include "decoder_fixture.h"

#include "features/scripting/core/frame_args.h"

#include <QScriptValueIterator>

#include <new>
#include <thread>

#include <gtest/gtest.h>

namespace {

using decoder_test::edge;

class ReadApiTest : public decoder_test::decoder_fixture
{
protected:
    // Channel 0: low, high at 10, low at 20, high at 30, data to 40.
    void write_pulses() { write_channel(0, {{10, 1}, {20, 0}, {30, 1}}, 40); }

    static QScriptValue prop(const QScriptValue& object, const char* name)
    {
        return object.property(QString::fromLatin1(name));
    }

    // The message of what the expression raises, or "none".
    QString error_of(const QString& expression)
    {
        return call(QStringLiteral("try { ") + expression +
                    QStringLiteral("; return 'none'; } catch (e) { return e.name + ': ' + e.message; }"))
            .toString();
    }

    QString transitions_text(const QString& body) { return call(body).toString(); }

    // Clock on channel `clock`: rising edges at first_edge + k * period for
    // k below edges, falling half a period later. Data bits change a quarter
    // period before their rising edge.
    void write_clocked(std::uint64_t clock, const std::vector<std::vector<int>>& data_bits,
                       std::int64_t first_edge = 100, std::int64_t period = 20, std::size_t edges = 8)
    {
        std::vector<edge> clock_edges;
        for (std::size_t k = 0; k < edges; ++k) {
            const auto rise = static_cast<std::uint64_t>(first_edge + period * static_cast<std::int64_t>(k));
            clock_edges.push_back({rise, 1});
            clock_edges.push_back({rise + static_cast<std::uint64_t>(period / 2), 0});
        }
        const std::int64_t end = first_edge + period * static_cast<std::int64_t>(edges) + period;
        write_channel(clock, clock_edges, end);
        for (std::size_t i = 0; i < data_bits.size(); ++i) {
            std::vector<edge> data_edges;
            for (std::size_t k = 0; k < data_bits[i].size(); ++k) {
                const auto at = static_cast<std::uint64_t>(
                    first_edge + period * static_cast<std::int64_t>(k) - period / 4);
                data_edges.push_back({at, data_bits[i][k]});
            }
            write_channel(clock + 1 + i, data_edges, end);
        }
    }

    static std::vector<int> bits_of(unsigned value, int count)
    {
        std::vector<int> bits;
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(static_cast<int>((value >> i) & 1U));
        return bits;
    }
};

TEST_F(ReadApiTest, CursorsWalkTheChannelBothWays)
{
    write_pulses();
    const QString forward = transitions_text(QStringLiteral(R"(
        var out = [];
        Zelvaro.trs_reset(0);
        for (var i = 0; i < 5; i++) {
            var t = Zelvaro.trs_get_next(0);
            out.push(t.sample_index + ':' + t.value);
        }
        out.push(Zelvaro.trs_is_not_last(0));
        return out.join(' ');)"));
    // The first entry is the level before the first transition; the last
    // transition comes again once reached.
    EXPECT_EQ(forward, QStringLiteral("0:0 10:1 20:0 30:1 30:1 false"));

    const QString around = transitions_text(QStringLiteral(R"(
        var a = Zelvaro.trs_get_before(0, 25);
        var b = Zelvaro.trs_get_next(0);
        var c = Zelvaro.trs_get_previous(0);
        var d = Zelvaro.trs_get_before(0, 20);
        var e = Zelvaro.trs_get_before(0, 5);
        var f = Zelvaro.trs_is_not_last(0);
        return [a.sample_index, b.sample_index, c.sample_index, d.sample_index, e.sample_index, f].join(' ');)"));
    EXPECT_EQ(around, QStringLiteral("20 30 20 20 0 true"));
}

// The cursor calls give what a cursor of the store's own gives for the same
// steps, however a script mixes them (long runs forward, steps back, looks
// ahead, jumps) and also when the channel grows between two calls: the
// transitions a script steps through are read ahead in bulk, and the cursor
// is put back wherever the script left it. Each part of the steps ends at
// the channel's end, from where the next part sees what was added since.
TEST_F(ReadApiTest, CursorCallsMatchTheStoresCursorHoweverMixed)
{
    trs::store* store = transitions.get_channel_store(0).transitions;
    std::int64_t written = 0;
    int level = 0;
    const auto grow = [&](int count) {
        for (int i = 0; i < count; ++i) {
            written += 1 + (written * 7) % 5;
            level = 1 - level;
            store->add(static_cast<std::uint64_t>(written), level);
        }
        store->set_end(written + 3, static_cast<std::uint8_t>(level));
    };
    grow(700);
    // The script's steps: a number n from 0 to 99 stands for a run of n
    // steps forward; 100 to 104 for one call of another kind.
    std::vector<int> steps;
    std::uint32_t seed = 99;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1664525U + 1013904223U;
        const int pick = static_cast<int>(seed >> 24) % 8;
        steps.push_back(pick < 4 ? static_cast<int>((seed >> 8) % 40) : 96 + pick);
    }
    const auto text_of = [](const trs::tr& t) { return QString::number(t.sample) + ':' + QString::number(t.level); };
    const auto expected_of = [&](trs::iterator& cursor, int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i) {
            const int step = steps[static_cast<std::size_t>(i)];
            const std::int64_t target = (static_cast<std::int64_t>(i) * 37) % (written + 10);
            if (step < 100) {
                for (int k = 0; k < step; ++k)
                    out << text_of(cursor.next());
            } else if (step == 100) {
                out << text_of(cursor.previous());
            } else if (step == 101) {
                out << (cursor.has_next() ? QStringLiteral("more") : QStringLiteral("end"));
            } else if (step == 102) {
                cursor.reset(target, script::full_resolution, 0);
                out << text_of(cursor.previous());
            } else if (step == 103) {
                cursor.reset(0, script::full_resolution, 0);
                out << QStringLiteral("reset");
            } else {
                out << text_of(cursor.next()) << (cursor.has_next() ? QStringLiteral("more") : QStringLiteral("end"));
            }
        }
        // To the end, where the last transition comes again.
        while (cursor.has_next())
            out << text_of(cursor.next());
        out << text_of(cursor.next()) << text_of(cursor.next());
        return out.join(' ');
    };
    const QString script_steps = QStringLiteral(R"(
        var out = [];
        var t = function (x) { return x.sample_index + ':' + x.value; };
        for (var i = from; i < to; i++) {
            var step = steps[i];
            var target = (i * 37) % (written + 10);
            if (step < 100) {
                for (var k = 0; k < step; k++)
                    out.push(t(Zelvaro.trs_get_next(0)));
            } else if (step == 100) {
                out.push(t(Zelvaro.trs_get_previous(0)));
            } else if (step == 101) {
                out.push(Zelvaro.trs_is_not_last(0) ? 'more' : 'end');
            } else if (step == 102) {
                out.push(t(Zelvaro.trs_get_before(0, target)));
            } else if (step == 103) {
                Zelvaro.trs_reset(0);
                out.push('reset');
            } else {
                out.push(t(Zelvaro.trs_get_next(0)));
                out.push(Zelvaro.trs_is_not_last(0) ? 'more' : 'end');
            }
        }
        while (Zelvaro.trs_is_not_last(0))
            out.push(t(Zelvaro.trs_get_next(0)));
        out.push(t(Zelvaro.trs_get_next(0)));
        out.push(t(Zelvaro.trs_get_next(0)));
        return out.join(' ');)");
    const QString list = [&] {
        QStringList numbers;
        for (const int step : steps)
            numbers << QString::number(step);
        return numbers.join(',');
    }();
    trs::iterator reference = transitions.get_iterators().at(0);
    reference.reset(0, script::full_resolution, 0);
    ASSERT_EQ(call(QStringLiteral("Zelvaro.trs_reset(0);")).isError(), false);
    // In parts, with the channel growing between them.
    for (int part = 0; part < 3; ++part) {
        const int from = part * 100;
        const int to = from + 100;
        const QString body = QStringLiteral("var steps = [%1]; var from = %2, to = %3, written = %4;")
                                 .arg(list)
                                 .arg(from)
                                 .arg(to)
                                 .arg(written) +
                             script_steps;
        const QString expected = expected_of(reference, from, to);
        EXPECT_EQ(call(body).toString(), expected) << "part " << part;
        grow(150);
    }
}

// Each cursor call gives a fresh plain object: its own two enumerable
// properties in this order, the usual prototype, nothing shared with the
// object of another call, and the level 3 of a channel without data.
TEST_F(ReadApiTest, TransitionsAreFreshPlainObjects)
{
    write_pulses();
    const QString text = transitions_text(QStringLiteral(R"(
        Zelvaro.trs_reset(0);
        var a = Zelvaro.trs_get_next(0);
        a.value = 9;
        a.extra = 1;
        var b = Zelvaro.trs_get_next(0);
        var c = Zelvaro.trs_get_before(0, 25);
        var d = Zelvaro.trs_get_next(3);
        var keys = [];
        for (var k in b) keys.push(k);
        return [keys.join(','), b.hasOwnProperty('sample_index') && b.hasOwnProperty('value'),
                Object.getPrototypeOf(b) === Object.prototype, b.constructor === Object,
                a === b, b.extra, b.sample_index + ':' + b.value, c.sample_index + ':' + c.value,
                typeof c.sample_index, typeof c.value, d.value, a.value].join(' ');)"));
    EXPECT_EQ(text, QStringLiteral("sample_index,value true true true false  10:1 20:0 number number 3 9"));
}

TEST_F(ReadApiTest, EmptyChannelGivesNoTransition)
{
    EXPECT_EQ(transitions_text(
                  QStringLiteral("var t = Zelvaro.trs_get_next(3); return t.sample_index + ':' + t.value;")),
              QStringLiteral("0:3"));
}

TEST_F(ReadApiTest, ChannelNumbersAreCheckedBeforeNarrowing)
{
    const QString expected = QStringLiteral("RangeError: Invalid channel number");
    const char* calls[] = {"Zelvaro.trs_get_next(4)",         "Zelvaro.trs_get_next(256)",
                           "Zelvaro.trs_get_next(-1)",        "Zelvaro.trs_get_next(4294967296)",
                           "Zelvaro.trs_reset(260)",          "Zelvaro.trs_get_before(259, 0)",
                           "Zelvaro.bit_sampler_next(256)",   "Zelvaro.sync_decode(0, [256], 0)",
                           "Zelvaro.sync_decode(256, [1], 0)"};
    for (const char* expression : calls)
        EXPECT_EQ(error_of(QString::fromLatin1(expression)), expected) << expression;
    // Through the slot dispatch as well.
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro['trs_get_next(qlonglong)'](256)")), expected);
}

// The cursor functions hand small samples over in a compact form and far
// ones as they are: samples on both sides of that limit, and far beyond
// 32 bits, come out exact with their levels, whichever cursor call reads them.
TEST_F(ReadApiTest, CursorsKeepFarSamplesExact)
{
    const std::uint64_t limit = 1ULL << 29;
    const std::uint64_t far = (1ULL << 40) + 3;
    write_channel(0, {{limit - 1, 1}, {limit, 0}, {limit + 1, 1}, {far, 0}},
                  static_cast<std::int64_t>(far + 10));
    const QString text = transitions_text(QStringLiteral(R"(
        var out = [];
        function add(t) { out.push(t.sample_index + ':' + t.value); }
        Zelvaro.trs_reset(0);
        for (var i = 0; i < 6; i++)
            add(Zelvaro.trs_get_next(0));
        add(Zelvaro.trs_get_previous(0));
        add(Zelvaro.trs_get_previous(0));
        add(Zelvaro.trs_get_before(0, 536870912));
        add(Zelvaro.trs_get_before(0, 1099511627778));
        add(Zelvaro.trs_get_before(0, 1e15));
        return out.join(' ');)"));
    EXPECT_EQ(text, QStringLiteral("0:0 536870911:1 536870912:0 536870913:1 1099511627779:0 1099511627779:0 "
                                   "536870913:1 536870912:0 536870912:0 536870913:1 1099511627779:0"));
}

// The cursor functions refuse what they always did, with the same errors,
// and an error stands at the line of the script's call, as that of any
// other native function on the same line does.
TEST_F(ReadApiTest, CursorErrorsStandAtTheCallingLine)
{
    write_pulses();
    const std::pair<const char*, const char*> cases[] = {
        {"Zelvaro.trs_get_next()", "TypeError: too few arguments in call to trs_get_next()"},
        {"Zelvaro.trs_get_previous()", "TypeError: too few arguments in call to trs_get_previous()"},
        {"Zelvaro.trs_get_before(0)", "TypeError: too few arguments in call to trs_get_before()"},
        {"Zelvaro.trs_get_next(undefined)", "RangeError: Invalid channel number"},
        {"Zelvaro.trs_get_previous(9)", "RangeError: Invalid channel number"},
        {"Zelvaro.trs_get_before(undefined, 5)", "RangeError: Invalid channel number"},
        {"Zelvaro.trs_get_before(0, {valueOf: function () { throw new Error('no number'); }})",
         "Error: no number"},
    };
    for (const auto& [expression, message] : cases) {
        EXPECT_EQ(error_of(QString::fromLatin1(expression)), QString::fromLatin1(message)) << expression;
        // The call on the third line, a plain native function's error on the
        // same line for reference.
        const QString lines = call(QStringLiteral("var a = -1, b = -2;\n"
                                                  "var f = 1;\n"
                                                  "try { %1; } catch (e) { a = e.lineNumber; } "
                                                  "try { Zelvaro.trs_reset(); } catch (e) { b = e.lineNumber; }\n"
                                                  "return a + ' ' + b;")
                                       .arg(QLatin1String(expression)))
                                  .toString();
        const QStringList both = lines.split(QLatin1Char(' '));
        ASSERT_EQ(both.size(), 2) << expression;
        EXPECT_EQ(both[0], both[1]) << expression;
        EXPECT_GT(both[0].toInt(), 1) << expression;
    }
    // Uncaught, the error is reported at the same line as that of a plain
    // native function.
    const auto reported_line = [this](const char* expression) {
        log.clear();
        call(QStringLiteral("var a = 1;\n\n%1;").arg(QLatin1String(expression)));
        for (const QString& message : log.messages()) {
            if (message.startsWith(QStringLiteral("At line: ")))
                return message;
        }
        return QStringLiteral("no line");
    };
    // The body's third line is the fourth of the function text.
    const QString reference = reported_line("Zelvaro.trs_reset()");
    EXPECT_EQ(reference, QStringLiteral("At line: 4"));
    for (const char* expression : {"Zelvaro.trs_get_next()", "Zelvaro.trs_get_before(9, 1)"})
        EXPECT_EQ(reported_line(expression), reference) << expression;
}

// A function that answers nothing answers undefined, which a script may
// keep and look at like any value.
TEST_F(ReadApiTest, FunctionsWithoutAnswerGiveUndefined)
{
    write_pulses();
    const char* calls[] = {"Zelvaro.report_progress(1)", "Zelvaro.trs_reset(0)", "Zelvaro.dec_item_end()",
                           "Zelvaro.dec_item_emphasize_error()", "Zelvaro.bit_sampler_init(0, 5, 10)"};
    for (const char* expression : calls) {
        const QString body = QStringLiteral("var kept = %1; function again() { return %1; } "
                                            "return [typeof kept, kept === undefined, typeof again()].join(' ');")
                                 .arg(QLatin1String(expression));
        EXPECT_EQ(call(body).toString(), QStringLiteral("undefined true undefined")) << expression;
    }
}

TEST_F(ReadApiTest, AvailableSamplesAreThoseOfEveryChannel)
{
    write_pulses();
    write_channel(1, {{5, 1}}, 25);
    write_channel(2, {{5, 1}}, 35);
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.get_available_samples();")).toNumber(), 0.0);
    dec.reset();
    write_channel(3, {{5, 1}}, 30);
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.get_available_samples();")).toNumber(), 25.0);
}

TEST_F(ReadApiTest, BitSamplerReadsEvenlySpacedLevels)
{
    write_pulses();
    EXPECT_EQ(transitions_text(QStringLiteral(R"(
        Zelvaro.bit_sampler_init(0, 5, 10);
        var out = [];
        for (var i = 0; i < 5; i++)
            out.push(Zelvaro.bit_sampler_next(0));
        Zelvaro.bit_sampler_init(0, 10, 10);
        out.push(Zelvaro.bit_sampler_next(0));
        return out.join('');)")),
              QStringLiteral("010111"));
    // The sampler only moves forward: a step below 1 is the script's error.
    for (const char* step : {"0", "-10"}) {
        EXPECT_EQ(error_of(QStringLiteral("Zelvaro.bit_sampler_init(0, 5, %1)").arg(QLatin1String(step))),
                  QStringLiteral("Error: invalid bitsampler increment"))
            << step;
    }
}

TEST_F(ReadApiTest, WordSlotsThatAreNotAvailableSaySo)
{
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.bit_sampler_get_word(0, 0, 10, true, 8)")),
              QStringLiteral("Error: bit_sampler_get_word is not implemented yet."));
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.bit_sampler_get_word(0, 0, 10, true, 0)")),
              QStringLiteral("Error: invalid number of bits per word"));
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.bit_sampler_get_word(0, 0, 0, true)")),
              QStringLiteral("Error: invalid bitsampler increment"));
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.get_parallel_word(0, [1], 0, 1)")),
              QStringLiteral("Error: get_parallel_word is not implemented yet."));
}

struct word_case
{
    const char* name;
    const char* arguments; // after the clock channel, data channels and start
    double unsigned_word;  // -1: no word expected
    double signed_word;
    int valid_bits;
    const char* points; // sampling points, joined with ","
    qint64 start_sample;
    qint64 end_sample;
};

TEST_F(ReadApiTest, SyncDecodeSamplesClockedWords)
{
    // Clock on 0 (rising edges at 100, 120, ... 240), 0xC5 MSB first on 1.
    write_clocked(0, {bits_of(0xC5, 8)});
    const word_case cases[] = {
        {"msb first", "", 0xC5, -59, 8, "100,120,140,160,180,200,220,240", 100, 240},
        {"lsb first", ",1,false", 0xA3, -93, 8, "100,120,140,160,180,200,220,240", 100, 240},
        {"falling edges", ",0", 0xC5, -59, 8, "110,130,150,170,190,210,230,250", 110, 250},
        {"two bits per edge", ",2,true,2", 3, -1, 2, "100,110", 100, 110},
        {"skip two edges", ",1,true,4,false,2", 0x1, 1, 4, "140,160,180,200", 140, 200},
        {"word ends early", ",1,true,8,false,0,160", 0xC0, -64, 3, "100,120,140", 100, 140},
        {"edge at the end sample", ",1,true,8,false,0,141", 0xC0, -64, 3, "100,120,140", 100, 140},
        {"five of sixteen bits", ",1,true,16,false,0,181", 0xC000, -16384, 5, "100,120,140,160,180", 100,
         180},
        {"capture ends mid-word", ",1,true,12", -1, 0, 8, "100,120,140,160,180,200,220,240", 100, 240},
    };
    for (const word_case& c : cases) {
        const QScriptValue r = call(QStringLiteral("return Zelvaro.sync_decode(0, [1], 0") +
                                    QString::fromLatin1(c.arguments) + QStringLiteral(");"));
        ASSERT_TRUE(r.isObject()) << c.name;
        const QScriptValue unsigned_words = prop(r, "unsigned_words");
        if (c.unsigned_word < 0) {
            EXPECT_EQ(prop(unsigned_words, "length").toInt32(), 0) << c.name;
        } else {
            EXPECT_EQ(unsigned_words.property(0).toNumber(), c.unsigned_word) << c.name;
            EXPECT_EQ(prop(r, "signed_words").property(0).toNumber(), c.signed_word) << c.name;
        }
        EXPECT_EQ(prop(r, "valid_bits").toInt32(), c.valid_bits) << c.name;
        EXPECT_EQ(prop(r, "sampling_points").toString(), QString::fromLatin1(c.points)) << c.name;
        EXPECT_EQ(prop(r, "start_sample").toNumber(), c.start_sample) << c.name;
        EXPECT_EQ(prop(r, "end_sample").toNumber(), c.end_sample) << c.name;
    }
}

TEST_F(ReadApiTest, SyncDecodeStartsAfterTheEdgeInForce)
{
    write_clocked(0, {bits_of(0xC5, 8)});
    // Starting on the first rising edge: that edge is the one in force, not
    // a new one; the word takes the following seven edges and one more.
    const QScriptValue r = call(QStringLiteral("return Zelvaro.sync_decode(0, [1], 100, 1, true, 7);"));
    EXPECT_EQ(prop(r, "sampling_points").toString(), QStringLiteral("20,40,60,80,100,120,140"));
    EXPECT_EQ(prop(r, "unsigned_words").property(0).toNumber(), 0x45);
}

TEST_F(ReadApiTest, SyncDecodeDoesNotSeeADataChangeAtTheEdge)
{
    // Data rises exactly on the third rising edge (140).
    write_channel(2, {{10, 1}}, 30);
    write_channel(0, {{100, 1}, {110, 0}, {120, 1}, {130, 0}, {140, 1}, {150, 0}, {160, 1}}, 200);
    write_channel(1, {{10, 0}, {140, 1}}, 200);
    const QScriptValue r = call(QStringLiteral("return Zelvaro.sync_decode(0, [1], 0, 1, true, 4);"));
    EXPECT_EQ(prop(r, "unsigned_words").property(0).toNumber(), 0x1);
}

TEST_F(ReadApiTest, SyncDecodeInterleavesDataChannels)
{
    // Two data channels, one group of two bits per edge; the second channel
    // of the array gives the higher bit of each group.
    write_clocked(0, {{1, 0, 1, 1}, {0, 0, 1, 0}}, 100, 20, 4);
    const QScriptValue msb =
        call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0, 1, true, 8, true);"));
    EXPECT_EQ(prop(msb, "unsigned_words").property(0).toNumber(), 0x4D); // 01 00 11 01
    EXPECT_EQ(prop(msb, "valid_bits").toInt32(), 8);
    EXPECT_EQ(prop(msb, "sampling_points").toString(), QStringLiteral("100,120,140,160"));
    const QScriptValue lsb =
        call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0, 1, false, 8, true);"));
    EXPECT_EQ(prop(lsb, "unsigned_words").property(0).toNumber(), 0x71); // 01 11 00 01, last group first
}

TEST_F(ReadApiTest, SyncDecodeWordPerDataChannel)
{
    write_clocked(0, {bits_of(0x12, 8), bits_of(0xFE, 8)});
    const QScriptValue r = call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0);"));
    EXPECT_EQ(prop(r, "unsigned_words").toString(), QStringLiteral("18,254"));
    EXPECT_EQ(prop(r, "signed_words").toString(), QStringLiteral("18,-2"));
}

// The data channel array is read afresh on every call, also when the same
// array object comes again after a change.
TEST_F(ReadApiTest, SyncDecodeReadsTheDataArrayEachCall)
{
    write_clocked(0, {bits_of(0x12, 8), bits_of(0xFE, 8)});
    const QScriptValue r = call(QStringLiteral(R"(
        var d = [1];
        var words = [];
        for (var i = 0; i < 3; i++)
            words.push(Zelvaro.sync_decode(0, d, 0).unsigned_words.join('+'));
        d[0] = 2;
        words.push(Zelvaro.sync_decode(0, d, 0).unsigned_words.join('+'));
        d.push(1);
        words.push(Zelvaro.sync_decode.apply(null, [0, d, 0]).unsigned_words.join('+'));
        d.length = 0;
        try { Zelvaro.sync_decode(0, d, 0); } catch (e) { words.push(e.message); }
        return words.join(' ');)"));
    EXPECT_EQ(r.toString(), QStringLiteral("18 18 18 254 254+18 invalid data channels array"));
}

// The bit order and interleaving flags take any value as the script's
// boolean conversion reads it, booleans straight from the call frame.
TEST_F(ReadApiTest, SyncDecodeReadsFlagsOfAnyKind)
{
    write_clocked(0, {bits_of(0xC5, 8), bits_of(0x0F, 8)});
    const std::pair<const char*, const char*> cases[] = {
        {"true", "197"},      {"false", "163"},    {"1", "197"},         {"0", "163"},
        {"'x'", "197"},       {"''", "163"},       {"null", "163"},      {"undefined", "163"},
        {"({})", "197"},      {"NaN", "163"},      {"[]", "197"},        {"-0", "163"},
    };
    for (const auto& [flag, word] : cases) {
        const QString expression = QStringLiteral("return Zelvaro.sync_decode(0, [1], 0, 1, ") +
                                   QString::fromLatin1(flag) + QStringLiteral(").unsigned_words.join();");
        EXPECT_EQ(call(expression).toString(), QString::fromLatin1(word)) << flag;
    }
    // Interleaving asked for by a number and by a string: one word from two
    // channels, four bits each; refused by a zero.
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0, 1, true, 8, 1).unsigned_words.join();"))
                  .toString(),
              call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0, 1, true, 8, 'yes').unsigned_words.join();"))
                  .toString());
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.sync_decode(0, [1, 2], 0, 1, true, 8, 0).unsigned_words.join();"))
                  .toString(),
              QStringLiteral("197,15"));
}

// Every call gives new arrays: what a script does with one result never
// shows in the next.
TEST_F(ReadApiTest, SyncDecodeResultsAreFreshObjects)
{
    write_clocked(0, {bits_of(0xC5, 8), bits_of(0x0F, 8)});
    const QScriptValue r = call(QStringLiteral(R"(
        var first = Zelvaro.sync_decode(0, [1, 2], 0);
        first.unsigned_words[0] = 7;
        first.signed_words.pop();
        first.sampling_points.push(99);
        var second = Zelvaro.sync_decode(0, [1, 2], 0);
        return [first.unsigned_words === second.unsigned_words,
                first.sampling_points === second.sampling_points,
                second.unsigned_words.join('+'), second.signed_words.join('+'),
                second.sampling_points.length, first.unsigned_words.join('+')].join(' ');)"));
    EXPECT_EQ(r.toString(), QStringLiteral("false false 197+15 -59+15 8 7+15"));
}

// A result has the same own properties in the same order whether it holds
// no word, one word (one data line) or one per data channel, its word lists
// are arrays, and a single line's lists too are new with every call.
TEST_F(ReadApiTest, SyncDecodeResultHasOneShape)
{
    write_clocked(0, {bits_of(0xC5, 8), bits_of(0x0F, 8)});
    const QString describe = QStringLiteral(R"(
        function describe(r) {
            var keys = [];
            for (var k in r)
                keys.push(k);
            return keys.join(',') + ' ' + (r.signed_words instanceof Array) + (r.unsigned_words instanceof Array) +
                   (r.sampling_points instanceof Array) + ' ' + r.unsigned_words.length + ':' +
                   r.signed_words.join('+');
        })");
    const std::pair<const char*, const char*> cases[] = {
        {"Zelvaro.sync_decode(0, [1], 0)", " truetruetrue 1:-59"},
        {"Zelvaro.sync_decode(0, [1, 2], 0)", " truetruetrue 2:-59+15"},
        {"Zelvaro.sync_decode(0, [1], 0, 1, true, 12)", " truetruetrue 0:"},
        {"Zelvaro.sync_decode(0, [1, 2], 0, 1, true, 12)", " truetruetrue 0:"},
    };
    const QString keys =
        QStringLiteral("signed_words,unsigned_words,start_sample,end_sample,sampling_points,valid_bits");
    for (const auto& c : cases) {
        EXPECT_EQ(call(describe + QStringLiteral("return describe(") + QLatin1String(c.first) + QStringLiteral(");"))
                      .toString(),
                  keys + QLatin1String(c.second))
            << c.first;
    }
    const QScriptValue fresh = call(QStringLiteral(R"(
        var first = Zelvaro.sync_decode(0, [1], 0);
        first.unsigned_words.push(7);
        var second = Zelvaro.sync_decode(0, [1], 0);
        var none = Zelvaro.sync_decode(0, [1], 0, 1, true, 12);
        none.unsigned_words.push(1);
        var again = Zelvaro.sync_decode(0, [1], 0, 1, true, 12);
        return [first.unsigned_words === second.unsigned_words, second.unsigned_words.join('+'),
                again.unsigned_words.length].join(' ');)"));
    EXPECT_EQ(fresh.toString(), QStringLiteral("false 197 0"));
}

// A data channel that is the clock channel itself, sampled on every edge:
// each bit is the level just before that edge, also at the capture's end,
// with two transitions on one sample and next to another data channel; the
// words are those of a separate copy of the channel.
TEST_F(ReadApiTest, SyncDecodeOfTheClockChannelAsData)
{
    write_channel(0, {{10, 1}, {20, 0}, {30, 1}, {33, 0}, {50, 1}, {51, 0}}, 60);
    write_channel(1, {{10, 1}, {20, 0}, {30, 1}, {33, 0}, {50, 1}, {51, 0}}, 60);
    // A pulse that ends on the sample where the next begins, and one of no length.
    const std::vector<edge> pulses = {{10, 1}, {20, 0}, {20, 1}, {30, 0}, {35, 1}, {35, 0}, {44, 1}};
    write_channel(2, pulses, 60);
    write_channel(3, pulses, 60);
    const std::pair<const char*, const char*> cases[] = {
        // arguments after the data array | unsigned words | sampling points | valid bits
        {"0, 2, false, 4", "10 | 10,20,30,33 | 4"},
        {"0, 2, true, 4", "5 | 10,20,30,33 | 4"},
        {"15, 2, false, 3", "5 | 5,15,18 | 3"},
        {"20, 2, false, 4", "10 | 10,13,30,31 | 4"},
        {"0, 1, false, 3", "0 | 10,30,50 | 3"}, // low before every rising edge
        // Fewer edges than asked for: no words, the edges still listed.
        {"30, 2, false, 8", " | 3,20,21 | 3"},
    };
    for (const auto& [arguments, expected] : cases) {
        for (const char* data : {"[0]", "[1]"}) {
            const QString expression = QStringLiteral("var r = Zelvaro.sync_decode(0, ") + QLatin1String(data) +
                                       QStringLiteral(", ") + QLatin1String(arguments) +
                                       QStringLiteral("); return r.unsigned_words.join() + ' | ' + "
                                                      "r.sampling_points.join() + ' | ' + r.valid_bits;");
            EXPECT_EQ(call(expression).toString(), QString::fromLatin1(expected)) << arguments << ' ' << data;
        }
    }
    // A transition on the sample of the edge is not seen yet, also when
    // that edge is a transition of the same sample.
    for (const char* data : {"[2]", "[3]"}) {
        EXPECT_EQ(call(QStringLiteral("var r = Zelvaro.sync_decode(2, ") + QLatin1String(data) +
                       QStringLiteral(", 0, 2, false, 7); return r.unsigned_words.join() + ' | ' + "
                                      "r.sampling_points.join();"))
                      .toString(),
                  QStringLiteral("14 | 10,20,20,30,35,35,44"))
            << data;
    }
    // Next to another data channel, each keeps its own levels.
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.sync_decode(0, [2, 0, 1], 0, 2, false, 4)"
                                  ".unsigned_words.join();"))
                  .toString(),
              QStringLiteral("6,10,10"));
}

// Words read from several clocks and data channels in turn are those that
// each gives when read alone: the cursors kept between calls belong to their
// channels.
TEST_F(ReadApiTest, SyncDecodeOfChannelsInTurnMatchesEachAlone)
{
    write_clocked(0, {bits_of(0xC5, 8)});
    write_clocked(2, {bits_of(0x96, 8)}, 103, 14, 12);
    const QString sequence = QStringLiteral(R"(
        var calls = [[0, [1], 0], [2, [3], 0], [0, [1], 100], [2, [3, 3], 103, 0], [0, [1, 3], 119, 1, false, 4],
                     [3, [3], 0, 2, false, 6], [2, [3], 130], [1, [1], 0, 2], [0, [3, 1], 140, 1, true, 3],
                     [2, [0], 0, 2, true, 16], [3, [2], 95, 1, false, 5]];
        var out = [];
        for (var round = 0; round < 2; round++) {
            for (var i = 0; i < calls.length; i++) {
                if (round == 1) { %1 }
                var r = Zelvaro.sync_decode.apply(null, calls[i]);
                out.push(r.unsigned_words.join('+') + '/' + r.sampling_points.join('+') + '/' + r.valid_bits);
            }
        }
        return out.join(' ');)");
    // In turn, and with a call on a channel of its own before each one, which
    // takes the cursors elsewhere.
    const QString in_turn = call(sequence.arg(QString())).toString();
    const QString disturbed =
        call(sequence.arg(QStringLiteral("Zelvaro.sync_decode(3, [1, 2], 0); Zelvaro.sync_decode(1, [3, 0], 50);")))
            .toString();
    const QStringList words = in_turn.split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 22) << in_turn.toStdString();
    // The second round repeats the first, after all its calls moved the cursors.
    EXPECT_EQ(words.mid(11), words.mid(0, 11));
    EXPECT_EQ(disturbed, in_turn);
    EXPECT_EQ(words.at(0), QStringLiteral("197/100+120+140+160+180+200+220+240/8"));
}

TEST_F(ReadApiTest, SyncDecodeKeepsFarSamplingPoints)
{
    // An edge three thousand million samples after the start does not wrap round.
    const std::uint64_t far = 3000000000ULL;
    write_channel(0, {{far, 1}, {far + 10, 0}}, static_cast<std::int64_t>(far + 20));
    write_channel(1, {{5, 1}}, static_cast<std::int64_t>(far + 20));
    const QScriptValue r = call(QStringLiteral("return Zelvaro.sync_decode(0, [1], 0, 1, true, 1);"));
    EXPECT_EQ(prop(r, "sampling_points").property(0).toNumber(), 3e9);
    EXPECT_EQ(prop(r, "unsigned_words").property(0).toNumber(), 1.0);
}

TEST_F(ReadApiTest, SyncDecodeRefusesBadArguments)
{
    write_clocked(0, {bits_of(0xC5, 8)});
    const std::pair<const char*, const char*> cases[] = {
        {"Zelvaro.sync_decode(0, [1], 0, 1, true, 0)", "Error: invalid number of bits per word"},
        {"Zelvaro.sync_decode(0, [1], 0, 1, true, 65)", "Error: invalid number of bits per word"},
        {"Zelvaro.sync_decode(0, [], 0)", "Error: invalid data channels array"},
        {"Zelvaro.sync_decode(0, [1, 2, 3, 1], 0, 1, true, 6, true)",
         "Error: bits_per_word must be divisble by the number of data channels"},
        {"Zelvaro.sync_decode(0, [1])", "TypeError: too few arguments in call to sync_decode()"},
        // Each data channel keeps a cursor of its own for the decoder's life.
        {"var d = []; for (var i = 0; i < 257; i++) d.push(1); Zelvaro.sync_decode(0, d, 0)",
         "Error: too many data channels (at most 256)"},
        {"var d = [1]; d.length = 4000000000; Zelvaro.sync_decode(0, d, 0)",
         "Error: too many data channels (at most 256)"},
    };
    for (const auto& [expression, message] : cases)
        EXPECT_EQ(error_of(QString::fromLatin1(expression)), QString::fromLatin1(message)) << expression;
}

// Number arguments are read straight from the call frame when they are
// numbers; any other value goes through the script's number conversion.
// Every form must give what that conversion gives, whichever way the
// function is reached.
TEST_F(ReadApiTest, ArgumentsOfEveryKindReadAsNumbers)
{
    // The direct reading is what makes the calls cheap: on this platform the
    // probe must accept it.
    EXPECT_TRUE(script::frame_args::available());
    write_pulses();
    struct read_case
    {
        const char* arguments; // of trs_get_before
        const char* in_force;  // "sample:value"
    };
    const read_case cases[] = {
        {"0, 25", "20:0"},
        {"0, 25.9", "20:0"},
        {"0, -0.0", "0:0"},
        {"0, '25'", "20:0"},
        {"'0', 15", "10:1"},
        {"false, 15", "10:1"},
        {"null, 35", "30:1"},
        {"0, [35]", "30:1"},
        {"0, {valueOf: function () { return 12; }}", "10:1"},
        {"0, true", "0:0"},
        {"0, undefined", "0:0"},
        {"0, NaN", "0:0"},
        {"0, -5", "0:0"},
        {"0, 2147483648 + 15", "30:1"},
        {"0, 1e300", "30:1"},
        {"0.9, 12.5", "10:1"},
    };
    for (const read_case& c : cases) {
        const QString args = QString::fromLatin1(c.arguments);
        const QString forms[] = {
            QStringLiteral("Zelvaro.trs_get_before(%1)").arg(args),
            QStringLiteral("Zelvaro.trs_get_before.call(Zelvaro, %1)").arg(args),
            QStringLiteral("Zelvaro.trs_get_before.apply(null, [%1])").arg(args),
            QStringLiteral("(function () { var g = Zelvaro.trs_get_before; var t; for (var i = 0; i < 3; i++) "
                           "t = g(%1); return t; })()")
                .arg(args),
        };
        for (const QString& form : forms) {
            EXPECT_EQ(transitions_text(QStringLiteral("var t = %1; return t.sample_index + ':' + t.value;")
                                           .arg(form)),
                      QString::fromLatin1(c.in_force))
                << form.toStdString();
        }
    }
    // Values that are no channel number.
    for (const char* channel : {"undefined", "NaN", "'x'", "Infinity", "-Infinity", "{}", "-0.5 - 1"}) {
        EXPECT_EQ(error_of(QStringLiteral("Zelvaro.trs_get_before(%1, 5)").arg(QLatin1String(channel))),
                  QStringLiteral("RangeError: Invalid channel number"))
            << channel;
    }
    // Three numbers of one call, mixed kinds, written into an item.
    EXPECT_EQ(call(QStringLiteral("return [Zelvaro.dec_item_new('1', 10.5, 20), Zelvaro.dec_item_new(1, '30', "
                                  "25.5), Zelvaro.dec_item_new(true, 20, 1e3)].join(' ');"))
                  .toString(),
              QStringLiteral("1 -2 1"));
}

// The native functions of a decoder's engine keep their interned property
// names with that engine. Names kept elsewhere, say per calling thread and
// keyed by the engine's address, would outlive it and be taken for those of
// a new engine made at the same address: its objects would lack the names.
TEST_F(ReadApiTest, NativeFunctionNamesLiveAndDieWithTheirEngine)
{
    settle();
    alignas(script::decoder) unsigned char place[sizeof(script::decoder)];
    const auto make_in_place = [&] {
        return new (place) script::decoder(QStringLiteral("none.js"), log.callback(), QStringLiteral("VT7M"),
                                           &transitions, &progress, hex, packets, raw, items, colors(), vacs);
    };
    const auto names_seen = [&] {
        script::decoder* d = make_in_place();
        const QString seen = d->get_engine()
                                 .qt_engine()
                                 .evaluate(QStringLiteral("var t = Zelvaro.trs_get_next(0);"
                                                          " typeof t.sample_index + ' ' + typeof t.value"))
                                 .toString();
        d->~decoder();
        return seen.toStdString();
    };
    // One thread makes, calls and drops both, as a thread kept by an owner may.
    std::string seen_first;
    std::string seen_second;
    std::thread caller([&] {
        seen_first = names_seen();
        seen_second = names_seen();
    });
    caller.join();
    EXPECT_EQ(seen_first, "number number");
    EXPECT_EQ(seen_second, "number number");
}

} // namespace
