/*
 * Checks what a script gets, and what it leaves behind, when it runs another script through
 * Zelvaro.pre_decode and receives that script's ended items as an array. A test writes its
 * scripts, starts the decoder on an outer one and reads the outcome from console messages, since
 * the scripts report their results as text. The stores and the decoder's state are examined after
 * the awaited message has arrived. The later tests cover runs that end badly: time limit, refused
 * file, recursion, stop and an exception from the console callback.
 */
#include "decoder_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using decoder_test::wait_until;

// Ends one item per call whose content counts the calls since the last
// fresh start; it also tries every output that nested scripts may not make.
const QByteArray counting_inner = R"(
var calls = 0;
function on_decode_signals(resume) {
    if (!resume)
        calls = 0;
    calls++;
    Zelvaro.dec_item_new(1, 10, 20);
    Zelvaro.dec_item_add_content('inner ' + calls);
    Zelvaro.dec_item_add_sample_point(15, 'U');
    Zelvaro.dec_item_emphasize_error();
    Zelvaro.dec_item_end();
    Zelvaro.hex_view_add_byte(1, 10, 20, 0x55);
    Zelvaro.packet_view_add_packet(true, 1, 10, 20, 'inner', 'x', '#000000', '#000000');
    Zelvaro.report_progress(40);
    Zelvaro.vac_create_channel(1, 'V', '#ffffff', 'inner');
    Zelvaro.vac_append_sample(1, 15, 1.0);
    Zelvaro.console_info_msg('inner pre-decoding ' + Zelvaro.is_pre_decoding());
    try { Zelvaro.trs_get_next(99); } catch (e) { Zelvaro.console_info_msg('inner caught ' + e.message); }
    try { Zelvaro.gui_get_value('missing'); } catch (e) { Zelvaro.console_info_msg('inner caught ' + e.message); }
}
)";

// Gives the tests inner.js as a ready nested script and run_outer() to drive a caller for it.
// Tests that need other nested scripts write them before the outer script starts.
class PreDecodeTest : public decoder_test::decoder_fixture
{
protected:
    void SetUp() override
    {
        decoder_fixture::SetUp();
        write_script(QStringLiteral("inner.js"), counting_inner);
    }

    // Runs the outer script once through the decoder and waits for its end.
    void run_outer(const QByteArray& body)
    {
        // The body runs only on a fresh start, because a resumed call returns at once. The closing
        // message comes after the body, so a body that throws never logs it and the wait below
        // fails.
        write_script(QStringLiteral("outer.js"),
                     QByteArray("function on_decode_signals(resume) {\n if (resume) return;\n") + body +
                         QByteArray("\n Zelvaro.console_info_msg('outer done');\n}\n"));
        use_decoder(QStringLiteral("outer.js"));
        dec->start();
        // A failed assertion here leaves only run_outer(); the calling test still goes on to its
        // own expectations. The logged messages are printed to show how far the script came.
        ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("outer done")); }))
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(PreDecodeTest, NestedItemsComeBackToTheCallerOnly)
{
    run_outer(R"(
        var items = Zelvaro.pre_decode('inner.js', false);
        var it = items[0];
        Zelvaro.console_info_msg(items.length + ' ' + it.channel_index + ' ' + it.start_sample_index + ' ' +
                                 it.end_sample_index + ' ' + it.content + ' ' + it.sample_pts + ' ' +
                                 it.sample_pts_types + ' ' + Zelvaro.is_pre_decoding());)");
    // In order: one item, channel 1, samples 10 to 20, content "inner 1", sample point 15 of type
    // U, and false because the outer script itself is not pre-decoding.
    EXPECT_TRUE(log.contains(QStringLiteral("1 1 10 20 inner 1 15 U false")));
    EXPECT_TRUE(log.contains(QStringLiteral("inner pre-decoding true")));
    // Errors of the nested script's calls are raised in that script.
    EXPECT_TRUE(log.contains(QStringLiteral("inner caught Invalid channel number")));
    EXPECT_TRUE(log.contains(QStringLiteral("inner caught GUI item cannot be found: missing")));
    // Nothing of the nested script reached the stores.
    EXPECT_TRUE(stored_items().empty());
    EXPECT_EQ(hex.count(), 0);
    EXPECT_EQ(packets.count(), 0);
    EXPECT_EQ(raw.count(), 0);
    // The nested script reported 40, so a 0 here shows that its progress was dropped.
    EXPECT_EQ(dec->get_progress(), 0);
    EXPECT_EQ(vacs.count(), 0);
}

TEST_F(PreDecodeTest, ResumeContinuesTheNestedScript)
{
    run_outer(R"(
        var a = Zelvaro.pre_decode('inner.js', false)[0].content;
        var b = Zelvaro.pre_decode('inner.js', true)[0].content;
        var c = Zelvaro.pre_decode('inner.js', false, 2000)[0].content;
        Zelvaro.console_info_msg([a, b, c].join());)");
    // The second call passes resume as true, so inner.js skips its reset and counts from 1 to 2.
    // That works only if its global variable outlives the first call; a freshly loaded script
    // would answer "inner 1" again. The third call passes false and starts over at 1.
    EXPECT_TRUE(log.contains(QStringLiteral("inner 1,inner 2,inner 1")));
}

TEST_F(PreDecodeTest, NestingTwoLevelsResetsTheOpenItem)
{
    write_script(QStringLiteral("middle.js"), R"(
function on_decode_signals(resume) {
    var below = Zelvaro.pre_decode('inner.js', false);
    Zelvaro.dec_item_new(2, 30, 40);
    Zelvaro.dec_item_add_content('middle saw ' + below.length);
    Zelvaro.dec_item_end();
})");
    run_outer(R"(
        Zelvaro.dec_item_new(0, 0, 50);
        Zelvaro.dec_item_add_content('open');
        var items = Zelvaro.pre_decode('middle.js', false);
        Zelvaro.console_info_msg(items.length + ' ' + items[0].content + ' ' + Zelvaro.is_pre_decoding());
        // The open item was reset: ending it stores nothing, and the channel
        // takes an item at the same place again.
        Zelvaro.dec_item_end();
        Zelvaro.console_info_msg('again ' + Zelvaro.dec_item_new(0, 0, 50));
        Zelvaro.dec_item_end();)");
    // The outer script gets just the item of middle.js. The one from inner.js went to middle.js,
    // which counted it in its content.
    EXPECT_TRUE(log.contains(QStringLiteral("1 middle saw 1 false")));
    EXPECT_TRUE(log.contains(QStringLiteral("again 1")));
    const std::vector<script::dec_item> list = stored_items();
    ASSERT_EQ(list.size(), 1U);
    // The single stored item is the second one, which never got content. The text "open" here
    // would mean that the first item had survived the nested run.
    EXPECT_TRUE(list.at(0).content.isEmpty());
}

TEST_F(PreDecodeTest, TimeOutReturnsTheItemsEndedSoFar)
{
    // The endless loop never returns by itself, so the two items can reach the caller only through
    // the time limit of 200 passed below.
    write_script(QStringLiteral("slow.js"), R"(
function on_decode_signals(resume) {
    Zelvaro.dec_item_new(0, 1, 2);
    Zelvaro.dec_item_end();
    Zelvaro.dec_item_new(0, 3, 4);
    Zelvaro.dec_item_end();
    for (;;) {}
})");
    run_outer(R"(
        var items = Zelvaro.pre_decode('slow.js', false, 200);
        Zelvaro.console_info_msg('slow gave ' + items.length);)");
    EXPECT_TRUE(log.contains(QStringLiteral("slow gave 2")));
}

TEST_F(PreDecodeTest, MissingOrOutsideScriptsGiveNothing)
{
    run_outer(R"(
        var a = Zelvaro.pre_decode('missing.js', false).length;
        var b = Zelvaro.pre_decode('../outer.js', false).length;
        Zelvaro.console_info_msg('got ' + a + ' ' + b);)");
    // Both calls must return an empty array rather than throw: an exception would end the outer
    // script before this message.
    EXPECT_TRUE(log.contains(QStringLiteral("got 0 0")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Script file name leaves the script library folder: ../outer.js")));
}

TEST_F(PreDecodeTest, RecursionIsCapped)
{
    write_script(QStringLiteral("self.js"), R"(
function on_decode_signals(resume) {
    Zelvaro.pre_decode('self.js', false);
})");
    run_outer(R"(Zelvaro.pre_decode('self.js', false);)");
    // Each level makes one nested call, so the runs form a single chain and only its deepest call
    // is refused. The test fixes no particular depth.
    EXPECT_EQ(log.messages().filter(QStringLiteral("pre_decode nested too deeply")).size(), 1);
    // The outer script's last message is logged after its pre_decode call has returned, so all
    // levels have unwound by now.
    EXPECT_FALSE(dec->is_pre_decoding());
}

TEST_F(PreDecodeTest, StopReachesTheNestedScriptFirst)
{
    write_script(QStringLiteral("spin.js"), R"(
function on_decode_signals(resume) {
    Zelvaro.console_info_msg('nested spinning');
    for (;;) {}
})");
    // Written directly instead of through run_outer(), which would wait for the outer script's end
    // while the nested one is still spinning.
    write_script(QStringLiteral("outer.js"), R"(
function on_decode_signals(resume) {
    Zelvaro.pre_decode('spin.js', false);
    Zelvaro.console_info_msg('outer went on');
})");
    use_decoder(QStringLiteral("outer.js"));
    dec->start();
    // Waiting for the nested script's own message makes sure that stop() arrives during the nested
    // run and not before it.
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("nested spinning")); }));
    EXPECT_TRUE(dec->is_pre_decoding());
    dec->stop();
    // Checked without waiting: both the nested and the outer run must be over when stop() returns.
    EXPECT_FALSE(dec->is_running());
    EXPECT_FALSE(dec->is_pre_decoding());
    EXPECT_EQ(dec->get_status(), script::status::idle);
}

// A nested run that fails around its script (here its console, when the
// nested run reports the refused file name) fails that run alone: the outer
// script gets the items ended so far and goes on.
TEST_F(PreDecodeTest, FailureAroundANestedRunFailsThatRunOnly)
{
    settle();
    // The new decoder is built before the assignment destroys the previous one, so for a moment
    // both exist on the same stores.
    dec = std::make_unique<script::decoder>(
        QStringLiteral("none.js"),
        [this](const QString& msg, const QString& prefix, std::int64_t sample, int level) {
            // Only the refusal message throws. Everything else is passed on to the log, including
            // the later report of this failure, which starts differently and so does not throw
            // again.
            if (msg.startsWith(QLatin1String("Script file name leaves")))
                throw std::out_of_range("console full");
            log.callback()(msg, prefix, sample, level);
        },
        QStringLiteral("VT7M"), &transitions, &progress, hex, packets, raw, items, colors(), vacs);
    // The returned false shows that the pre-decoding state is restored even when the nested run
    // ends by a C++ exception.
    EXPECT_EQ(call(QStringLiteral("var found = Zelvaro.pre_decode('../outside.js', false);\n"
                                  "Zelvaro.console_info_msg('outer goes on with ' + found.length);\n"
                                  "return Zelvaro.is_pre_decoding();"))
                  .toBool(),
              false);
    // The failure must not count against the outer run, which is the last one to finish.
    EXPECT_TRUE(dec->get_engine().last_run_ok());
    EXPECT_TRUE(log.contains(QStringLiteral("Script error: Internal error: console full")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("outer goes on with 0")));
}

} // namespace
