/*
 * Checks which items the raw, hex, decoder and packet filters let through, and when two filters
 * count as equal. Items are built directly, with no storage or model involved, and handed to
 * accept() by pointer. The sample and null tests put the same input through several filter
 * classes, so a class that treats a bound differently shows up. Each test builds its own filters,
 * so the tests share no state and can run in any order.
 */
#include "features/item_models/decoder_items_filter.h"
#include "features/item_models/hex_items_filter.h"
#include "features/item_models/packet_items_filter.h"
#include "features/item_models/raw_items_filter.h"
#include "features/views_storage/decoder_item.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/raw_item.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts the samples first because most cases vary only those; RawItem itself takes source and
// channel before them. The index is 0 for every item, so no test here can depend on it.
RawItem raw(qint64 start, qint64 end, const QString& content = QString(), qint64 channel = 0,
            script::id source = 1)
{
    return RawItem(0, source, channel, start, end, content);
}

struct BoundCase
{
    qint64 start;
    qint64 end;
    bool passes;
};

} // namespace

TEST(ItemFilters, SampleBoundsAreInclusiveAndPassOverlaps)
{
    // The bound is 100: 50..99 stops one sample short, while 50..100 touches it and passes. In the
    // last two cases the start lies after the end, with both samples on the same side of the
    // bound.
    const BoundCase lowerCases[] = {{50, 99, false}, {50, 100, true}, {150, 120, true}, {99, 50, false}};
    // 150..90 passes although its start lies beyond 100, so a filter that compared only the start
    // would fail here.
    const BoundCase upperCases[] = {{101, 150, false}, {100, 150, true}, {150, 90, true}};

    RawItemsFilter rawLower;
    rawLower.setStartSample(100);
    HexItemsFilter hexLower;
    hexLower.setStartSample(100);
    DecoderItemsFilter decoderLower;
    decoderLower.setStartSample(100);
    for (const BoundCase& c : lowerCases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        const RawItem item = raw(c.start, c.end);
        EXPECT_EQ(rawLower.accept(&item), c.passes);
        EXPECT_EQ(hexLower.accept(&item), c.passes);
        EXPECT_EQ(decoderLower.accept(&item), c.passes);
    }

    RawItemsFilter rawUpper;
    rawUpper.setEndSample(100);
    // The -1 leaves the lower bound inactive, so only the upper one decides.
    HexItemsFilter hexUpper(-1, 100);
    DecoderItemsFilter decoderUpper;
    decoderUpper.setEndSample(100);
    for (const BoundCase& c : upperCases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        const RawItem item = raw(c.start, c.end);
        EXPECT_EQ(rawUpper.accept(&item), c.passes);
        EXPECT_EQ(hexUpper.accept(&item), c.passes);
        EXPECT_EQ(decoderUpper.accept(&item), c.passes);
    }
}

TEST(ItemFilters, EveryFilterRefusesANullItem)
{
    EXPECT_FALSE(RawItemsFilter().accept(nullptr));
    EXPECT_FALSE(HexItemsFilter().accept(nullptr));
    EXPECT_FALSE(DecoderItemsFilter().accept(nullptr));
    EXPECT_FALSE(PacketItemsFilter().accept(nullptr));
}

TEST(ItemFilters, MinusOneLeavesRawAndHexBoundsInactiveButActivatesDecoderBounds)
{
    // Ends at -5, before sample -1, so a lower bound of -1 refuses it if that bound is active.
    const RawItem early = raw(-10, -5);
    RawItemsFilter rawFilter;
    rawFilter.setStartSample(-1);
    HexItemsFilter hexFilter(-1, -1);
    DecoderItemsFilter decoderFilter;
    decoderFilter.setStartSample(-1);
    EXPECT_TRUE(rawFilter.accept(&early));
    EXPECT_TRUE(hexFilter.accept(&early));
    EXPECT_FALSE(decoderFilter.accept(&early));

    decoderFilter.clearStartSample();
    EXPECT_TRUE(decoderFilter.accept(&early));
    // A bound of 0 would refuse the item ending at -5, so the pass below shows that clearing
    // removed it.
    rawFilter.setStartSample(0);
    rawFilter.clearStartSample();
    EXPECT_TRUE(rawFilter.accept(&early));
}

TEST(ItemFilters, RawSearchTextIgnoresLetterCase)
{
    // "ACK" has to be found inside "nack", so this covers matching within a word as well as letter
    // case.
    RawItemsFilter filter(-1, -1, "ACK");
    const RawItem lower = raw(0, 1, "address nack received");
    const RawItem other = raw(0, 1, "data 0x41");
    EXPECT_TRUE(filter.accept(&lower));
    EXPECT_FALSE(filter.accept(&other));
}

TEST(ItemFilters, DecoderWidthChannelAndScripts)
{
    DecoderItemsFilter filter;
    // Width is end minus start and the minimum is inclusive: 100..109 gives 9 and fails, 100..110
    // gives 10 and passes. Counting both end samples would wrongly let the first one in.
    filter.setMinWidth(10);
    const RawItem narrow = raw(100, 109);
    const RawItem reversed = raw(109, 100);
    const RawItem wide = raw(100, 110);
    EXPECT_FALSE(filter.accept(&narrow));
    EXPECT_FALSE(filter.accept(&reversed));
    EXPECT_TRUE(filter.accept(&wide));

    DecoderItemsFilter anyChannel;
    for (qint64 channel : {0, 5, 300}) {
        const RawItem item = raw(0, 1, QString(), channel);
        EXPECT_TRUE(anyChannel.accept(&item));
    }
    DecoderItemsFilter channel3;
    channel3.setChannel(3);
    const RawItem on3 = raw(0, 1, QString(), 3);
    const RawItem on4 = raw(0, 1, QString(), 4);
    EXPECT_TRUE(channel3.accept(&on3));
    EXPECT_FALSE(channel3.accept(&on4));

    DecoderItemsFilter scripts;
    scripts.setScriptIds({7, 9});
    const RawItem of7 = raw(0, 1, QString(), 0, 7);
    const RawItem of8 = raw(0, 1, QString(), 0, 8);
    EXPECT_TRUE(scripts.accept(&of7));
    EXPECT_FALSE(scripts.accept(&of8));
}

TEST(ItemFilters, Equality)
{
    RawItemsFilter rawA(10, 20, "x");
    RawItemsFilter rawB(10, 20, "x");
    // Equality compares the text exactly, although the search ignores case.
    RawItemsFilter rawOtherText(10, 20, "X");
    // Same bounds as rawA, so only the filter's type can make the two unequal; it is checked from
    // both sides.
    HexItemsFilter hex(10, 20);
    HexItemsFilter hexSame(10, 20);
    EXPECT_TRUE(rawA.isEqual(&rawB));
    EXPECT_FALSE(rawA.isEqual(&rawOtherText));
    EXPECT_FALSE(rawA.isEqual(&hex));
    EXPECT_FALSE(hex.isEqual(&rawA));
    EXPECT_TRUE(hex.isEqual(&hexSame));

    DecoderItemsFilter decoderA;
    DecoderItemsFilter decoderB;
    decoderB.setMinWidth(3);
    EXPECT_FALSE(decoderA.isEqual(&decoderB));
    decoderA.setMinWidth(3);
    EXPECT_TRUE(decoderA.isEqual(&decoderB));
    decoderA.setChannel(2);
    EXPECT_FALSE(decoderA.isEqual(&decoderB));

    PacketItemsFilter packetA(1, 2, "a=b");
    PacketItemsFilter packetB(1, 2, "a=b");
    PacketItemsFilter packetC(1, 2, "a");
    EXPECT_TRUE(packetA.isEqual(&packetB));
    EXPECT_FALSE(packetA.isEqual(&packetC));
    EXPECT_FALSE(packetA.isEqual(&hex));
}

TEST(ItemFilters, PacketSearchTexts)
{
    const PacketItem uartTitle(0, {}, 1, 0, 0, 10, "UART frame", "0x41", {}, {});
    const PacketItem uartContent(1, {}, 1, 0, 0, 10, "frame", "via Uart", {}, {});
    const PacketItem addr(2, {}, 1, 0, 0, 10, "Addr", "0x10", {}, {});
    const PacketItem plain(3, {}, 1, 0, 0, 10, "data", "0x20", {}, {});

    struct Case
    {
        const char* text;
        bool uartTitle, uartContent, addr, plain;
    };
    // Text without "=" may occur in either title or content, ignoring case. With one "=", the left
    // part must be in the title and the right part in the content: "addr=0x1" finds "Addr" with
    // "0x10", but "addr=0x2" fails on the content of addr and on the title of plain. If just one
    // side is empty nothing matches, while a lone "=" matches everything.
    const Case cases[] = {
        {"uart", true, true, false, false},
        {"addr=0x1", false, false, true, false},
        {"addr=0x2", false, false, false, false},
        {"addr=", false, false, false, false},
        {"=0x1", false, false, false, false},
        {"=", true, true, true, true},
        {"", true, true, true, true},
        {"a=b=c", false, false, false, false},
        {"0X", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PacketItemsFilter filter;
        filter.setSearchText(c.text);
        EXPECT_EQ(filter.accept(&uartTitle), c.uartTitle);
        EXPECT_EQ(filter.accept(&uartContent), c.uartContent);
        EXPECT_EQ(filter.accept(&addr), c.addr);
        EXPECT_EQ(filter.accept(&plain), c.plain);
    }
}

TEST(ItemFilters, PacketBounds)
{
    const PacketItemsFilter filter(100, 200, QString());
    const PacketItem overlapping(0, {}, 1, 0, 50, 150, "t", "c", {}, {});
    // Starts one sample past the upper bound of 200.
    const PacketItem after(1, {}, 1, 0, 201, 300, "t", "c", {}, {});
    EXPECT_TRUE(filter.accept(&overlapping));
    EXPECT_FALSE(filter.accept(&after));
}
