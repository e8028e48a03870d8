/*
 * Runs short scripts against the `Zelvaro` object and checks what their calls leave behind in the
 * decoder item, raw text, hex byte and packet stores. A test passes script text to call(), then
 * reads the results back through stored_items() for decoder items or stored() for the view stores
 * `raw`, `hex` and `packets`. On the script side an item is begun with dec_item_new, filled by the
 * dec_item_add calls and handed over by dec_item_end, so the order of those calls matters. Bytes
 * and packets need no such closing call. Failures raised in a script are turned into text by
 * error_of() and compared as strings.
 */
#include "decoder_fixture.h"

#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/raw_item.h"

#include <gtest/gtest.h>

namespace {

using sp = script::dec_item::sample_point;

// Extends the fixture with a way to read a script error as plain text and a typed view of a
// store's entries.
class ResultsTest : public decoder_test::decoder_fixture
{
protected:
    // Wraps the statements in a script try block. The semicolon is added after them, so the last
    // statement may come without one. The answer is 'none' when nothing was thrown, otherwise the
    // error's name and message, such as "RangeError: Invalid step index".
    QString error_of(const QString& statements)
    {
        return call(QStringLiteral("try { ") + statements +
                    QStringLiteral("; return 'none'; } catch (e) { return e.name + ': ' + e.message; }"))
            .toString();
    }

    // Copies a store's entries in storage order, cast to the wanted type. An entry of another type
    // becomes a null pointer instead of being dropped, so size and positions still match the
    // store.
    template <typename Item>
    QList<QSharedPointer<Item>> stored(const BaseDataStorage& storage)
    {
        QList<QSharedPointer<Item>> list;
        for (const BaseDataItemPtr& item : storage.items())
            list << item.template dynamicCast<Item>();
        return list;
    }
};

// Later steps depend on the items begun by earlier ones. No item is ended here, so an item counts
// for the overlap check from the moment it is begun.
TEST_F(ResultsTest, NewItemsMustNotOverlapOnTheirChannel)
{
    struct step
    {
        int channel;
        qint64 start;
        qint64 end;
        int answer;
    };
    // Once 10 to 20 is taken on channel 0, a start of 15 falls inside it and gives -1, while a
    // start of 20 only touches its end and gives 1. The span 15 to 30 is accepted on channel 1,
    // since channels are checked apart. An end before the start, 30 to 20, gives -2.
    const step steps[] = {{0, 10, 20, 1}, {0, 15, 30, -1}, {0, 20, 30, 1}, {1, 15, 30, 1}, {0, 30, 20, -2}};
    QStringList calls;
    for (const step& s : steps)
        calls << QStringLiteral("Zelvaro.dec_item_new(%1, %2, %3)").arg(s.channel).arg(s.start).arg(s.end);
    // All the calls sit in one array literal, which a script evaluates from left to right, so the
    // steps run in table order within a single call.
    const QStringList answers =
        call(QStringLiteral("return [") + calls.join(QLatin1Char(',')) + QStringLiteral("].join(' ');"))
            .toString()
            .split(QLatin1Char(' '));
    // Must hold before the loop, which uses the same index for the answers and the steps.
    ASSERT_EQ(answers.size(), static_cast<int>(std::size(steps)));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(answers.at(static_cast<int>(i)).toInt(), steps[i].answer)
            << calls.at(static_cast<int>(i)).toStdString();
    // A channel that does not fit in eight bits raises an error instead of giving a negative
    // answer.
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.dec_item_new(256, 0, 1)")),
              QStringLiteral("RangeError: Invalid channel number"));
}

TEST_F(ResultsTest, EndedItemReachesTheItemAndRawStores)
{
    call(QStringLiteral(R"(
        Zelvaro.dec_item_new(2, 100, 180);
        Zelvaro.dec_item_add_content('0x41 A');
        Zelvaro.dec_item_add_content('41');
        Zelvaro.dec_item_add_sample_point(110, 'p');
        Zelvaro.dec_item_add_sample_point(120, 'U');
        Zelvaro.dec_item_add_sample_point(130, 'Q');
        Zelvaro.dec_item_emphasize_warning();
        Zelvaro.dec_item_end();
        Zelvaro.dec_item_new(1, 0, 10);
        Zelvaro.dec_item_end();)"));
    const std::vector<script::dec_item> list = stored_items();
    ASSERT_EQ(list.size(), 2U);
    // The order of stored_items() is not relied on, so the item is picked by its channel.
    const script::dec_item& item = list.at(0).channel == 2 ? list.at(0) : list.at(1);
    EXPECT_EQ(item.start, 100);
    EXPECT_EQ(item.end, 180);
    EXPECT_EQ(item.content, QStringList({QStringLiteral("0x41 A"), QStringLiteral("41")}));
    EXPECT_EQ(item.sample_pts, QList<qint64>({110, 120, 130}));
    // The letters 'p', 'U' and 'Q' given in the script become dot, up and bar, each at the same
    // position as its sample number.
    EXPECT_EQ(item.sample_pts_types, QList<sp>({sp::dot, sp::up, sp::bar}));
    EXPECT_EQ(item.emphasis, script::dec_item::emphasis_warning);

    // The raw store gets one entry per ended item, holding just the first of its texts. An item
    // without text still gets an entry, with empty content.
    const auto raws = stored<RawItem>(raw);
    ASSERT_EQ(raws.size(), 2);
    EXPECT_EQ(raws.at(0)->content(), QStringLiteral("0x41 A"));
    EXPECT_EQ(raws.at(0)->sourceId(), dec->get_id());
    EXPECT_EQ(raws.at(1)->content(), QString());
    // Channels are listed in the order the items were written, 2 before 1, not sorted.
    EXPECT_EQ(dec->get_item_channels(), (std::vector<std::uint8_t>{2, 1}));
}

TEST_F(ResultsTest, RefusedItemLeavesThePreviousOneOpen)
{
    // The second dec_item_new starts at 15, inside 10 to 20, and is refused. The item begun first
    // stays current, so 'more' is added to it.
    call(QStringLiteral(R"(
        Zelvaro.dec_item_new(0, 10, 20);
        Zelvaro.dec_item_add_content('first');
        Zelvaro.dec_item_new(0, 15, 30);
        Zelvaro.dec_item_add_content('more');
        Zelvaro.dec_item_end();
        Zelvaro.dec_item_end();)"));
    const std::vector<script::dec_item> list = stored_items();
    // Ending twice stores the item twice.
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list.at(0).start, 10);
    EXPECT_EQ(list.at(0).content, QStringList({QStringLiteral("first"), QStringLiteral("more")}));
}

TEST_F(ResultsTest, EndWithoutABegunItemStoresNothing)
{
    // With no item begun, there is nothing for the text to join or for the end call to store.
    call(QStringLiteral("Zelvaro.dec_item_add_content('x'); Zelvaro.dec_item_end();"));
    EXPECT_TRUE(stored_items().empty());
    EXPECT_EQ(raw.count(), 0);
}

TEST_F(ResultsTest, HexBytesAndPackets)
{
    // The first byte has start 1 and end 0. A start after the end asks for the span of the current
    // item, here 40 to 90. The second byte has 5 and 6 in order and keeps them.
    call(QStringLiteral(R"(
        Zelvaro.dec_item_new(1, 40, 90);
        Zelvaro.hex_view_add_byte(1, 1, 0, 0x1A5);
        Zelvaro.hex_view_add_byte(3, 5, 6, 7);
        Zelvaro.packet_view_add_packet(true, 1, 40, 90, 'UART', 'Frame', '#FF8C00', 'orange');
        Zelvaro.packet_view_add_packet(false, 1, 40, 90, 'Data', '0xA5', Zelvaro.PacketColors.Data.Title,
                                       Zelvaro.PacketColors.Data.Content);)"));
    const auto bytes = stored<HexItem>(hex);
    ASSERT_EQ(bytes.size(), 2);
    // Just the low eight bits are kept: 0x1A5 becomes 0xA5.
    EXPECT_EQ(bytes.at(0)->byte(), 0xA5);
    EXPECT_EQ(bytes.at(0)->startSample(), 40);
    EXPECT_EQ(bytes.at(0)->endSample(), 90);
    EXPECT_EQ(bytes.at(0)->channel(), 1);
    EXPECT_EQ(bytes.at(1)->startSample(), 5);

    // The child line is kept in the storage too, after its root.
    const auto lines = stored<PacketItem>(packets);
    ASSERT_EQ(lines.size(), 2);
    // A line written with a false root flag is tied to the root before it by index, and is also
    // listed among that root's children.
    EXPECT_EQ(lines.at(1)->parentIndex(), lines.at(0)->index());
    EXPECT_EQ(lines.at(0)->title(), QStringLiteral("UART"));
    EXPECT_EQ(lines.at(0)->titleColor(), QColor(0xFF, 0x8C, 0x00));
    EXPECT_EQ(lines.at(0)->contentColor(), QColor(QStringLiteral("orange")));
    ASSERT_EQ(lines.at(0)->children().size(), 1);
    const auto child = lines.at(0)->children().at(0).dynamicCast<PacketItem>();
    EXPECT_EQ(child->content(), QStringLiteral("0xA5"));
    EXPECT_EQ(child->titleColor(), QColor(QStringLiteral("#33FFFF")));
    // Hex channels have a much tighter limit than item channels: 3 was accepted above, 4 is
    // refused.
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.hex_view_add_byte(4, 0, 1, 0)")),
              QStringLiteral("RangeError: Invalid channel number"));
}

// The stores take what a script writes in batches: every item, byte, text
// and packet of a call arrives, each store's in the order written, also the
// last ones of a call that does not fill its last batch, and each packet
// line under the root written before it.
TEST_F(ResultsTest, ResultsWrittenInBatchesAllArriveInOrder)
{
    // Spans of ten samples, such as 70 to 79 for i = 7, keep the items from overlapping. The byte
    // is added after dec_item_end, yet its reversed span 1, 0 still takes the span of the item
    // just ended.
    call(QStringLiteral(R"(
        for (var i = 0; i < 700; i++) {
            Zelvaro.dec_item_new(i % 2, i * 10, i * 10 + 9);
            Zelvaro.dec_item_add_content('item ' + i);
            Zelvaro.dec_item_add_sample_point(i * 10 + 5, 'P');
            Zelvaro.dec_item_end();
            Zelvaro.hex_view_add_byte(i % 2, 1, 0, i);
            if (i % 7 == 0)
                Zelvaro.packet_view_add_packet(true, 0, i * 10, i * 10 + 9, 'Root', 'r' + i, 'red', 'blue');
            Zelvaro.packet_view_add_packet(false, 0, i * 10, i * 10 + 9, 'Line', 'l' + i, 'red', 'blue');
        })"));
    const auto bytes = stored<HexItem>(hex);
    const auto texts = stored<RawItem>(raw);
    ASSERT_EQ(bytes.size(), 700);
    ASSERT_EQ(texts.size(), 700);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(bytes.at(i)->startSample(), i * 10) << i;
        // Values above 255 wrap, so i = 256 is stored as 0 and i = 699 as 187.
        ASSERT_EQ(bytes.at(i)->byte(), i % 256) << i;
        ASSERT_EQ(bytes.at(i)->channel(), i % 2) << i;
        ASSERT_EQ(texts.at(i)->content(), QStringLiteral("item %1").arg(i)) << i;
        ASSERT_EQ(texts.at(i)->startSample(), i * 10) << i;
    }
    std::vector<script::dec_item> list = stored_items();
    ASSERT_EQ(list.size(), 700U);
    // Sorting by start makes the position equal to i, whatever order the two channels come back
    // in. The starts are all different, so the result is unambiguous.
    std::sort(list.begin(), list.end(),
              [](const script::dec_item& a, const script::dec_item& b) { return a.start < b.start; });
    for (int i = 0; i < 700; ++i) {
        const script::dec_item& item = list.at(static_cast<std::size_t>(i));
        ASSERT_EQ(item.channel, i % 2) << i;
        ASSERT_EQ(item.content, QStringList{QStringLiteral("item %1").arg(i)}) << i;
        ASSERT_EQ(item.sample_pts, QList<qint64>{i * 10 + 5}) << i;
    }
    const auto lines = stored<PacketItem>(packets);
    // 700 lines plus a root for every multiple of 7 from 0 to 693, which is 100 more.
    ASSERT_EQ(lines.size(), 800);
    qint64 root = -1;
    int line = 0;
    // `line` counts the child lines seen so far. A root is written just before the child with the
    // same number, so it must carry that count: 'r7' arrives when `line` is 7. Children up to the
    // next root must point at this one.
    for (const auto& packet : lines) {
        if (packet->title() == QStringLiteral("Root")) {
            root = packet->index();
            EXPECT_EQ(packet->content(), QStringLiteral("r%1").arg(line));
            continue;
        }
        EXPECT_EQ(packet->content(), QStringLiteral("l%1").arg(line));
        EXPECT_EQ(packet->parentIndex(), root) << line;
        ++line;
    }
    EXPECT_EQ(line, 700);
}

TEST_F(ResultsTest, DisabledAlternateDataKeepsOnlyDecoderItems)
{
    settle();
    use_decoder(QStringLiteral("none.js"));
    // Set before the script runs, so that it covers everything the script writes.
    dec->set_no_view_storage(true);
    EXPECT_TRUE(dec->get_no_view_storage());
    call(QStringLiteral(R"(
        Zelvaro.dec_item_new(0, 1, 2);
        Zelvaro.dec_item_add_content('x');
        Zelvaro.dec_item_end();
        Zelvaro.hex_view_add_byte(0, 1, 2, 3);
        Zelvaro.packet_view_add_packet(true, 0, 1, 2, 'a', 'b', '#000000', '#000000');)"));
    EXPECT_EQ(stored_items().size(), 1U);
    // The item is stored as usual, but its text, the byte and the packet do not reach the view
    // stores.
    EXPECT_EQ(raw.count(), 0);
    EXPECT_EQ(hex.count(), 0);
    EXPECT_EQ(packets.count(), 0);
}

TEST_F(ResultsTest, TooManySamplePointsRaiseButAreKept)
{
    // The loop stands outside the inner try, so an error there would skip dec_item_end and leave
    // no item to find below. The first 1001 points must therefore pass silently, and the next one
    // must raise. Its message is thrown again after the item is ended, which lets error_of()
    // return it; without an error the answer would be "Error: silent".
    const QString answer = error_of(QStringLiteral(R"(
        Zelvaro.dec_item_new(0, 0, 5000);
        for (var i = 0; i < 1001; i++)
            Zelvaro.dec_item_add_sample_point(i, 'P');
        var before = 'silent';
        try { Zelvaro.dec_item_add_sample_point(2000, 'X'); } catch (e) { before = e.message; }
        Zelvaro.dec_item_end();
        throw new Error(before))"));
    EXPECT_EQ(answer, QStringLiteral("Error: Too many sample points for a single decoder item."));
    const std::vector<script::dec_item> list = stored_items();
    ASSERT_EQ(list.size(), 1U);
    // 1001 points from the loop plus the one that raised, which is still appended.
    EXPECT_EQ(list.at(0).sample_pts.size(), 1002);
    EXPECT_EQ(list.at(0).sample_pts.last(), 2000);
}

// Text arguments are remembered by the script value that carries them, so
// that a decoder passing the same strings over and over pays once for each.
// Every call must still give the text the script's string conversion gives:
// strings made afresh each time (whose storage the collector hands on to
// later strings), numbers, objects whose conversion changes, long texts,
// and every way of reaching the function.
TEST_F(ResultsTest, TextArgumentsReadAsTheirStringConversion)
{
    // The function is reached directly, through a variable, by call and by apply. `counter` gives
    // a new text at each conversion, so it must be converted exactly once per call: a remembered
    // text would repeat 'obj0', and an extra conversion would skip a number.
    const QScriptValue mismatch = call(QStringLiteral(R"(
        var letters = ['0', '1', 'P', 'p', 'X', 'x', 'U', 'D', 'R', 'L', 'Q', ''];
        var counter = { n: 0, toString: function () { return 'obj' + (this.n++); } };
        var long_text = new Array(40).join('long');
        var add = Zelvaro.dec_item_add_content;
        for (var i = 0; i < 30000; i++) {
            Zelvaro.dec_item_new(0, i, i);
            add('item ' + i);
            add(i % 7);
            add(long_text + (i % 3));
            Zelvaro.dec_item_add_content.call(null, i % 2 ? 'odd' : 'even');
            Zelvaro.dec_item_add_sample_point(i, letters[i % letters.length]);
            Zelvaro.dec_item_add_sample_point.apply(null, [i, '' + (i % 2)]);
            if (i < 3)
                add(counter);
            Zelvaro.dec_item_end();
        }
        return '';)"),
                                       test_wait::generous_ms * 4);
    EXPECT_TRUE(mismatch.toString().isEmpty());
    const std::vector<script::dec_item> list = stored_items();
    ASSERT_EQ(list.size(), 30000U);
    // Runs parallel to `letters` in the script, entry by entry, so both must keep the same length
    // and order. Upper and lower case P give the same mark, as do X and x.
    const sp marks[] = {sp::zero, sp::one, sp::dot, sp::dot, sp::cross, sp::cross,
                        sp::up,   sp::down, sp::right, sp::left, sp::bar, sp::bar};
    // Joining an array of 40 empty slots puts the separator between them, which makes 39 copies.
    const QString long_text = QStringLiteral("long").repeated(39);
    int wrong = 0;
    for (const script::dec_item& item : list) {
        // The script uses i as the item's start, so the expected values follow from the item
        // itself and not from its place in the list.
        const auto i = static_cast<int>(item.start);
        QStringList expected{QStringLiteral("item %1").arg(i), QString::number(i % 7),
                             long_text + QString::number(i % 3),
                             i % 2 ? QStringLiteral("odd") : QStringLiteral("even")};
        if (i < 3)
            expected << QStringLiteral("obj%1").arg(i);
        // For i = 14 the first mark is entry 14 % 12 = 2, a dot, and the second is zero because 14
        // is even.
        const QList<sp> types{marks[i % std::size(marks)], i % 2 ? sp::one : sp::zero};
        if (item.content != expected || item.sample_pts_types != types) {
            ADD_FAILURE() << "item " << i << ": " << item.content.join(QLatin1Char('|')).toStdString();
            // Gives up after the sixth wrong item, so that a general failure does not print
            // thousands of lines.
            if (++wrong > 5)
                break;
        }
    }
}

// Packet arguments: the root flag as the script's boolean conversion gives
// it, colours by name, texts repeated from one packet to the next.
TEST_F(ResultsTest, PacketArgumentsOfEveryKind)
{
    // The flags are deliberately not all booleans: 'yes', 1 and an empty object count as true,
    // while 0, null and undefined count as false.
    call(QStringLiteral(R"(
        var roots = [true, 'yes', 1, {}];
        var children = [false, '', 0, null, undefined];
        for (var i = 0; i < roots.length; i++) {
            Zelvaro.packet_view_add_packet(roots[i], 1, i, i + 1, 'Root', 'r' + i, '#102030', 'red');
            for (var k = 0; k < children.length; k++)
                Zelvaro.packet_view_add_packet.apply(null, [children[k], 1, i, i + 1, 'Child', 'c' + k,
                                                            'green', '#405060']);
        }
        Zelvaro.packet_view_add_packet(true, 1, 9, 10, 'Root', undefined, undefined, '#405060');)"));
    const auto lines = stored<PacketItem>(packets);
    // Four groups of one root and five children, then the single root at the end.
    ASSERT_EQ(lines.size(), 4 * 6 + 1);
    for (int i = 0; i < 4; ++i) {
        const auto& root = lines.at(i * 6);
        EXPECT_EQ(root->title(), QStringLiteral("Root"));
        EXPECT_EQ(root->content(), QStringLiteral("r%1").arg(i));
        EXPECT_EQ(root->titleColor(), QColor(0x10, 0x20, 0x30));
        EXPECT_EQ(root->contentColor(), QColor(Qt::red));
        ASSERT_EQ(root->children().size(), 5) << i;
        for (int k = 0; k < 5; ++k) {
            const auto child = lines.at(i * 6 + 1 + k);
            EXPECT_EQ(child->parentIndex(), root->index());
            EXPECT_EQ(child->content(), QStringLiteral("c%1").arg(k));
            EXPECT_EQ(child->titleColor(), QColor(QStringLiteral("green")));
        }
    }
    // Left-out texts read as "undefined", which names no colour.
    EXPECT_EQ(lines.last()->content(), QStringLiteral("undefined"));
    EXPECT_FALSE(lines.last()->titleColor().isValid());
}

TEST_F(ResultsTest, ChannelColoursAndDeprecatedComment)
{
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.get_channel_color(3);")).toString(),
              QStringLiteral("#30a0ff"));
    // The call still works for older scripts, but all it is expected to leave is a message in the
    // log.
    call(QStringLiteral("Zelvaro.set_comment('hello');"));
    EXPECT_TRUE(log.contains(QStringLiteral("set_comment() function is deprecated and has no effect")));
}

TEST_F(ResultsTest, NoSynchronisationStepsToRead)
{
    // With a count of 0, even index 0 is out of range and raises an error.
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.oci_sync_get_count();")).toInt32(), 0);
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.oci_sync_get_step(0)")),
              QStringLiteral("RangeError: Invalid step index"));
}

} // namespace
