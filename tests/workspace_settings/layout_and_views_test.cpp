/*
 * Checks how the file, layout and view records of a workspace reset themselves and pass through
 * QDataStream. Current versions are written and read back, while older or damaged ones are built
 * field by field, so the width of each argument is part of the format. A read must leave no byte
 * over, which catches a field that is skipped or read at the wrong size. Records to be read into
 * often start with values other than the expected ones, to show that the reader itself set them.
 * The last test also swaps the process-wide Qt message handler and has to put it back.
 */
#include "global/workspace_settings/view_sets.h"
#include "global/workspace_settings/workspace_file_set.h"
#include "global/workspace_settings/workspace_layout_set.h"

#include <gtest/gtest.h>

#include "stream_test_util.h"

namespace {

TEST(WorkspaceFileSet, IsNew)
{
    WorkspaceFileSet set;
    EXPECT_TRUE(set.isNew());
    // Being saved is not enough: the set counts as new until it has a name.
    set.saved = true;
    EXPECT_TRUE(set.isNew());
    set.name = QStringLiteral("bench.orbel");
    EXPECT_FALSE(set.isNew());
    set.setDefaults();
    EXPECT_TRUE(set.name.isEmpty());
    EXPECT_FALSE(set.saved);
}

TEST(WorkspaceLayoutSet, RoundTrip)
{
    WorkspaceLayoutSet set;
    set.packet_title_only = true;
    set.dock_page = ws_dock_page_t::hidden;
    set.splitter_page = ws_splitter_page_t::raw;
    set.data_view_size_1 = 0.25f;
    set.data_view_size_2 = 0.75f;
    set.log_visible = true;
    set.log_share = 0.5f;
    set.entries = {LayoutEntry{7, 100, 200, 0}, LayoutEntry{-1, 0, 0, 50}};

    // The expected size adds up to 85 bytes: 33 up to and including the 4-byte entry count, then
    // 26 for each of the two entries, whose first byte is a version of their own.
    const QByteArray bytes = written(set);
    // Floats take 8 bytes each at the stream's default precision.
    EXPECT_EQ(bytes.size(), 1 + 2 + 8 + 8 + 1 + 8 + 1 + 4 + 2 * (1 + 8 + 8 + 8 + 1));
    WorkspaceLayoutSet read;
    EXPECT_EQ(read_back(bytes, read), 0);
    EXPECT_TRUE(read.packet_title_only);
    EXPECT_EQ(read.dock_page, ws_dock_page_t::hidden);
    EXPECT_EQ(read.splitter_page, ws_splitter_page_t::raw);
    // Exact comparison is fine, since widening a float to double and narrowing it again loses
    // nothing.
    EXPECT_EQ(read.data_view_size_1, 0.25f);
    EXPECT_EQ(read.data_view_size_2, 0.75f);
    EXPECT_TRUE(read.log_visible);
    EXPECT_EQ(read.log_share, 0.5f);
    ASSERT_EQ(read.entries.size(), 2);
    EXPECT_EQ(read.entries[0].id, 7);
    EXPECT_EQ(read.entries[0].end_sample, 200);
    EXPECT_EQ(read.entries[1].fade, 50);
}

TEST(WorkspaceLayoutSet, OlderVersions)
{
    // One record serves all three reads, so values from an earlier version stay in it unless they
    // are reset or overwritten.
    WorkspaceLayoutSet read;
    // Any non-zero dock page reads as the tools page.
    EXPECT_EQ(read_back(stream_of(qint8(2), qint8(5), qint8(2), 1.0, 2.0, true, 3.0, true), read), 0);
    EXPECT_EQ(read.dock_page, ws_dock_page_t::tools);
    EXPECT_EQ(read.splitter_page, ws_splitter_page_t::hex);
    EXPECT_TRUE(read.packet_title_only);
    EXPECT_EQ(read.log_share, 3.0f);

    // Version 1 ends after the log share and has no title flag. The reset removes the true left by
    // the version 2 read, which could otherwise be mistaken for this read's result.
    read.setDefaults();
    EXPECT_EQ(read_back(stream_of(qint8(1), qint8(0), qint8(1), 1.0, 2.0, false, 3.0), read), 0);
    EXPECT_EQ(read.dock_page, ws_dock_page_t::hidden);
    EXPECT_FALSE(read.packet_title_only);

    // Version 0 holds two byte arrays where later versions have sizes and log fields. The reader
    // must consume both for the unread count to be 0.
    EXPECT_EQ(
        read_back(stream_of(qint8(0), qint8(1), qint8(3), QByteArray("geometry"), QByteArray("state")), read),
        0);
    EXPECT_EQ(read.splitter_page, ws_splitter_page_t::raw);
}

TEST(WorkspaceLayoutSet, UnknownVersionsAreRefused)
{
    WorkspaceLayoutSet read;
    QDataStream::Status status = QDataStream::Ok;
    EXPECT_EQ(refusal(stream_of(qint8(4), qint8(1)), read, &status), "unknown WorkspaceLayoutSet version 4");
    EXPECT_EQ(status, QDataStream::ReadCorruptData);
    // The layout part is a valid version 3; only the version byte of its single entry is unknown,
    // so the refusal comes from the nested record.
    const QByteArray bad_entry = stream_of(qint8(3), qint8(1), qint8(0), 0.0, 0.0, false, 0.0, false,
                                           quint32(1), qint8(1), qint64(0), qint64(0), qint64(0), qint8(0));
    EXPECT_EQ(refusal(bad_entry, read), "unknown LayoutEntry version 1");
}

TEST(WorkspaceLayoutSet, ListCountBeyondTheStreamLeavesAnEmptyList)
{
    WorkspaceLayoutSet read;
    // Starts with one entry, so the empty list at the end shows that the read cleared it. The
    // count claims 4294967295 entries with no bytes behind it, which must end in a stream status,
    // not an exception.
    read.entries = {LayoutEntry()};
    QDataStream in(stream_of(qint8(3), qint8(1), qint8(0), 0.0, 0.0, false, 0.0, false, quint32(0xFFFFFFFF)));
    in >> read;
    EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
    EXPECT_TRUE(read.entries.isEmpty());
}

TEST(ViewSets, RoundTrips)
{
    RawViewSet raw;
    raw.flag = true;
    raw.text = QStringLiteral("[0.1;0.2]");
    RawViewSet raw_read;
    // Both records have the flag set, yet it reads back false: the reader clears it whatever the
    // writer held.
    raw_read.flag = true;
    raw_read.scroll = 40;
    EXPECT_EQ(read_back(written(raw), raw_read), 0);
    EXPECT_EQ(raw_read.text, raw.text);
    EXPECT_FALSE(raw_read.flag);
    EXPECT_EQ(raw_read.scroll, 0);

    PacketViewSet packet;
    // The default upper value is 281474976710655. It is left untouched here, so the round trip
    // also covers a number wider than 32 bits.
    EXPECT_EQ(packet.second_value, (qint64(1) << 48) - 1);
    packet.text = QStringLiteral("filter");
    packet.first_value = 12;
    packet.expanded_rows = {3, 9, 27};
    packet.scroll = 7;
    PacketViewSet packet_read;
    packet_read.scroll = 40;
    EXPECT_EQ(read_back(written(packet), packet_read), 0);
    EXPECT_EQ(packet_read.scroll, 0);
    EXPECT_EQ(packet_read.text, "filter");
    EXPECT_EQ(packet_read.first_value, 12);
    EXPECT_EQ(packet_read.second_value, packet.second_value);
    EXPECT_EQ(packet_read.expanded_rows, packet.expanded_rows);

    HexViewSet hex;
    hex.hex_search_text = QStringLiteral("5A");
    hex.ascii_search_text = QStringLiteral("Z");
    hex.bytes_per_line = 32;
    hex.bytes_skipped = 3;
    hex.show_flag = false;
    hex.v_scroll = 3;
    hex.h_scroll = 4;
    HexViewSet hex_read;
    hex_read.v_scroll = 40;
    hex_read.h_scroll = 50;
    EXPECT_EQ(read_back(written(hex), hex_read), 0);
    // Scroll positions are never written; a reader clears them.
    EXPECT_EQ(hex_read.v_scroll, 0);
    EXPECT_EQ(hex_read.h_scroll, 0);
    EXPECT_EQ(hex_read.hex_search_text, "5A");
    EXPECT_EQ(hex_read.ascii_search_text, "Z");
    EXPECT_EQ(hex_read.bytes_per_line, 32);
    EXPECT_EQ(hex_read.bytes_skipped, 3);
    EXPECT_FALSE(hex_read.show_flag);
}

TEST(ViewSets, OlderVersions)
{
    PacketViewSet packet;
    // Of the three strings in version 0 only the last becomes the text, but the first two must
    // still be consumed.
    EXPECT_EQ(read_back(stream_of(qint8(0), QString("A"), QString("B"), QString("C")), packet), 0);
    EXPECT_EQ(packet.text, "C");
    packet.expanded_rows = {1};
    EXPECT_EQ(read_back(stream_of(qint8(1), QString("D"), qint64(4), qint64(5)), packet), 0);
    EXPECT_EQ(packet.text, "D");
    EXPECT_EQ(packet.second_value, 5);

    HexViewSet hex;
    // Set against the expected result, so the true below has to come from the read.
    hex.show_flag = false;
    EXPECT_EQ(read_back(stream_of(qint8(0), qint8(8), qint8(1), QString("41"), QString("A")), hex), 0);
    EXPECT_EQ(hex.bytes_per_line, 8);
    EXPECT_TRUE(hex.show_flag);
}

TEST(ViewSets, UnknownVersionsAreRefusedAndLogged)
{
    // Static because a lambda passed as a plain function pointer cannot capture; cleared because
    // it would keep its texts if the test ran again in the same process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });

    HexViewSet hex;
    hex.flag = true;
    hex.hex_search_text = QStringLiteral("kept");
    EXPECT_EQ(refusal(stream_of(qint8(7), qint8(1)), hex), "unknown HexViewSet version 7");
    // A refused read still changes the record: the flag is cleared, while the search text stays as
    // it was.
    EXPECT_FALSE(hex.flag);
    EXPECT_EQ(hex.hex_search_text, "kept");
    EXPECT_EQ(hex.bytes_per_line, 16);
    EXPECT_TRUE(messages.contains("probleme HexViewSet"));

    RawViewSet raw;
    EXPECT_EQ(refusal(stream_of(qint8(1)), raw), "unknown RawViewSet version 1");
    PacketViewSet packet;
    EXPECT_EQ(refusal(stream_of(qint8(3)), packet), "unknown PacketViewSet version 3");
    // The checks above are all EXPECT, which carry on after a failure, so the previous handler is
    // restored either way.
    qInstallMessageHandler(previous);
}

} // namespace
