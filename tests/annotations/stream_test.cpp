#include "annotations_fixture.h"

#include "common/annotation_bytes.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QByteArray>
#include <QDataStream>

#include <stdexcept>

namespace {

class AnnotationsStream : public AnnotationsFixture
{
protected:
    QByteArray saved()
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << notes;
        return bytes;
    }

    std::string load_error(const QByteArray& bytes)
    {
        QDataStream in(bytes);
        try {
            in >> notes;
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
};

// A stream writer for hand-made blocks.
struct writer
{
    QByteArray bytes;
    QDataStream out{&bytes, QIODevice::WriteOnly};

    template <class T>
    writer& operator<<(const T& value)
    {
        out << value;
        return *this;
    }
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST_F(AnnotationsStream, EmptyAnnotationsBytes)
{
    EXPECT_EQ(saved(), hex("0000"
                           "0000000000000000"
                           "ffffffffffffffff"
                           "ffffffffffffffff"
                           "03"
                           "0000000000000000"));
}

TEST_F(AnnotationsStream, MarkerRecordBytes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << annotations::marker{1, 1000, "1", 0, true};
    EXPECT_EQ(bytes, hex("03"
                         "0000000000000001"
                         "00000000000003e8"
                         "0000000000000001"
                         "31"
                         "00"));
}

TEST_F(AnnotationsStream, MarkerVectorKeepsTheLowByteOfTheTypeAndStopsAtABadVersion)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << std::vector<annotations::marker>{{1, 5, "one", 300, false}, {2, 6, "two", 1, false}};
    }
    std::vector<annotations::marker> read;
    {
        QDataStream in(bytes);
        in >> read;
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].type, 44u);
    EXPECT_EQ(read[1].type, 1u);
    EXPECT_EQ(read[1].name, "two");

    // The second element's version byte sits after the count and the first record.
    bytes[8 + 1 + 8 + 8 + 8 + 3 + 1] = 2;
    std::vector<annotations::marker> partial;
    QDataStream in(bytes);
    EXPECT_THROW(in >> partial, std::runtime_error);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[0].name, "one");
}

TEST_F(AnnotationsStream, RoundTripKeepsTheIds)
{
    capture({{100, 1}, {200, 0}}, 1000);
    const qint64 a = marker_at(50);
    const qint64 b = marker_at(300);
    markers().place_trigger_marker(77);
    for (int i = 0; i < 7; ++i)
        timeblocks().add_timeblock(a, b, static_cast<std::uint64_t>(i % 4));
    for (qint64 id : {1, 2, 3, 5, 6})
        timeblocks().remove_timeblock(id);
    timeblocks().get_timeblock(4)->add_measure(3, 2);
    timeblocks().get_timeblock(7)->add_measure(9, 1);
    timeblocks().get_timeblock(7)->add_measure(0, 1);
    const QByteArray bytes = saved();

    vel::semaphore other_ready(1, 0);
    trs::manager other_transitions(4, &other_ready);
    vac::manager other_channels;
    annotations::manager loaded(other_transitions, other_channels);
    {
        QDataStream in(bytes);
        in >> loaded;
    }
    const auto loaded_markers = loaded.get_markers().get_markers();
    ASSERT_EQ(loaded_markers.size(), 3u);
    EXPECT_EQ(loaded_markers[1].sample, 300);
    EXPECT_EQ(loaded_markers[2].type, annotations::marker_trigger);
    EXPECT_EQ(loaded.get_markers().get_trigger_marker_id(), markers().get_trigger_marker_id());
    EXPECT_EQ(loaded.get_markers().get_log_marker_id(), -1);
    ASSERT_EQ(loaded.get_timeblocks().count(), 2u);
    const auto first = loaded.get_timeblocks().at(0);
    const auto second = loaded.get_timeblocks().at(1);
    EXPECT_EQ(first->get_id(), 4);
    EXPECT_EQ(second->get_id(), 7);
    // New ones take the smallest ids the file left free.
    EXPECT_EQ(loaded.get_timeblocks().add_timeblock(a, b, 0), 1);
    EXPECT_EQ(loaded.get_markers().add_marker(annotations::marker_ordinary), 4);
    EXPECT_EQ(first->get_channel(), 3u);
    EXPECT_EQ(second->get_channel(), 2u);
    using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    EXPECT_EQ(first->get_measure_keys(), (keys_t{{3, 2}}));
    EXPECT_EQ(second->get_measure_keys(), (keys_t{{9, 1}, {0, 1}}));
    EXPECT_EQ(first->get_start_marker_id(), a);
    EXPECT_EQ(first->get_end_marker_id(), b);
}

TEST_F(AnnotationsStream, RecordWithTwoMeasuresOfOneKindKeepsTheLast)
{
    const QByteArray bytes =
        (writer() << qint8(0) << qint8(0) << qint64(0) << qint64(-1) << qint64(-1) << qint8(3) << qint64(1)
                  << qint8(3) << qint64(0) << qint64(1) << qint64(2) << qint64(9) << qint64(2) << qint8(0)
                  << qint8(3) << qint8(2) << qint8(0) << qint8(3) << qint8(5))
            .bytes;
    EXPECT_EQ(load_error(bytes), "");
    ASSERT_EQ(timeblocks().count(), 1u);
    using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    EXPECT_EQ(timeblocks().at(0)->get_measure_keys(), (keys_t{{3, 5}}));
}

TEST_F(AnnotationsStream, BrokenStreamsAreRefusedAndChangeNothing)
{
    capture({}, 1000);
    const qint64 a = marker_at(10);
    const qint64 b = marker_at(20);
    timeblocks().add_timeblock(a, b, 1);

    timeblocks().get_timeblock(1)->add_measure(3, 5);
    const QByteArray with_measure = saved();
    QByteArray first_byte = with_measure;
    first_byte[0] = 1;
    QByteArray bad_measure_version = with_measure;
    bad_measure_version[bad_measure_version.size() - 3] = 1;
    QByteArray huge_count = with_measure;
    huge_count.replace(2, 8, hex("00ffffffffffffff"));
    QByteArray truncated = with_measure;
    truncated.chop(1);

    const std::pair<QByteArray, std::string> cases[] = {
        {first_byte, "unknown stream"},
        {bad_measure_version, "unknown stream"},
        {huge_count, "invalid stream"},
        {truncated, "invalid stream"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(load_error(bytes), message);
        EXPECT_EQ(saved(), with_measure);
    }
}

// A file made by hand may give blocks ids that are not positive or repeat:
// those get the smallest ids no record stores, later records keep theirs.
TEST_F(AnnotationsStream, BlocksWithoutAUsableIdGetFreeOnes)
{
    writer w;
    const qint64 stored_ids[] = {3, 3, 0, 1, -4, 2};
    w << qint8(0) << qint8(0) << qint64(0) << qint64(-1) << qint64(-1) << qint8(3)
      << qint64(std::size(stored_ids));
    for (const qint64 id : stored_ids)
        w << qint8(3) << qint64(0) << qint64(1) << qint64(2) << id << qint64(0);
    EXPECT_EQ(load_error(w.bytes), "");
    std::vector<qint64> ids;
    for (std::size_t i = 0; i < timeblocks().count(); ++i)
        ids.push_back(timeblocks().at(i)->get_id());
    EXPECT_EQ(ids, (std::vector<qint64>{3, 4, 5, 1, 6, 2}));
    EXPECT_EQ(timeblocks().get_timeblock(5), timeblocks().at(2));
}

// Lists longer than a workspace holds keep their first records (at most
// 40,000 ordinary markers besides the trigger and log markers, 20,000
// blocks) and the stream stands after them; a block bound to a marker left
// out goes with it, and nothing else goes.
TEST_F(AnnotationsStream, ListsPastWhatAWorkspaceHoldsKeepTheirFirstRecords)
{
    constexpr std::size_t most_ordinary = annotations::manager::max_ordinary_markers;
    constexpr std::size_t most_blocks = annotations::manager::max_timeblocks;
    capture({}, 1000);
    marker_at(10);
    marker_at(20);
    timeblocks().add_timeblock(1, 2, 1);
    const QByteArray small = saved();

    struct row
    {
        // Besides the trigger and log markers, ids 1 and 2.
        std::size_t ordinary;
        // Blocks bound to the first two ordinary markers, then one bound to
        // the first and the last.
        std::size_t blocks;
        std::size_t markers_left_out;
        std::size_t blocks_left_out;
        std::size_t blocks_on_left_out_markers;
    };
    const row rows[] = {
        {most_ordinary, most_blocks - 1, 0, 0, 0},
        {most_ordinary + 1, 1, 1, 0, 1},
        {most_ordinary + 3, 0, 3, 0, 1},
        {2, most_blocks + 1, 0, 2, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.ordinary << " ordinary markers, " << r.blocks + 1 << " blocks");
        QByteArray bytes;
        {
            vel::semaphore ready(1, 0);
            trs::manager other_transitions(4, &ready);
            vac::manager other_channels;
            annotations::manager large(other_transitions, other_channels);
            large.get_markers().place_trigger_marker(0);
            large.get_markers().place_log_marker(0);
            for (std::size_t i = 0; i < r.ordinary; ++i)
                large.get_markers().add_marker(annotations::marker_ordinary);
            for (std::size_t i = 0; i < r.blocks; ++i)
                large.get_timeblocks().add_timeblock(3, 4, 0);
            large.get_timeblocks().add_timeblock(3, static_cast<qint64>(r.ordinary + 2), 3);
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << large << qint32(0x5AFE);
        }
        {
            QDataStream in(small);
            in >> notes;
        }
        QDataStream in(bytes);
        const annotations::load_report report = notes.load(in);
        qint32 after = 0;
        in >> after;
        EXPECT_EQ(after, 0x5AFE);
        EXPECT_EQ(report.markers_in_stream, r.ordinary + 2);
        EXPECT_EQ(report.markers_left_out, r.markers_left_out);
        EXPECT_EQ(report.timeblocks_in_stream, r.blocks + 1);
        EXPECT_EQ(report.timeblocks_left_out, r.blocks_left_out);
        EXPECT_EQ(report.timeblocks_on_left_out_markers, r.blocks_on_left_out_markers);
        EXPECT_EQ(report.timeblocks_on_shared_marker_ids + report.unknown_measures +
                      report.repeated_measures + report.measures_past_limit,
                  0u);

        const std::size_t markers_kept = r.ordinary + 2 - r.markers_left_out;
        ASSERT_EQ(markers().count(), markers_kept);
        EXPECT_EQ(markers().at(0).type, annotations::marker_trigger);
        EXPECT_EQ(markers().get_trigger_marker_id(), 1);
        EXPECT_EQ(markers().get_log_marker_id(), 2);
        EXPECT_EQ(markers().at(static_cast<std::uint32_t>(markers_kept - 1)).id,
                  static_cast<qint64>(markers_kept));
        const std::size_t blocks_kept = r.blocks + 1 - r.blocks_left_out - r.blocks_on_left_out_markers;
        ASSERT_EQ(timeblocks().count(), blocks_kept);
        if (blocks_kept != 0) {
            EXPECT_EQ(timeblocks().at(0)->get_id(), 1);
            EXPECT_EQ(timeblocks().at(blocks_kept - 1)->get_id(), static_cast<qint64>(blocks_kept));
        }
    }
}

// Ids a file may store that the list cannot trust: not positive (-1 also
// means "every marker" to remove_marker and "none" to the view) or held by
// two markers. Such markers get free ids; a block, or the trigger marker id,
// that names such a marker alone follows it; a block bound to an id two
// markers share is refused. The ids come from the writer, then altered.
TEST_F(AnnotationsStream, MarkerIdsNotPositiveOrSharedGetFreeIdsAndTheirBindingsFollow)
{
    capture({}, 1000);
    for (qint64 sample : {100, 200, 300, 400, 500})
        marker_at(sample);
    ASSERT_EQ(markers().place_trigger_marker(600), 6);
    for (std::uint64_t channel = 0; channel < 4; ++channel)
        timeblocks().add_timeblock(1, 2, channel);
    QByteArray bytes = saved();
    const annotation_bytes::layout at = annotation_bytes::walk(bytes);
    const qint64 stored_ids[] = {3, -1, 3, 1, 5, 0};
    for (std::size_t i = 0; i < std::size(stored_ids); ++i)
        annotation_bytes::put_i64(bytes, at.marker_id[i], stored_ids[i]);
    annotation_bytes::put_i64(bytes, at.trigger_id, 0);
    // Block 4 names marker 2, which no record holds any more.
    const std::pair<qint64, qint64> bound[] = {{5, -1}, {3, 5}, {0, 1}, {2, 1}};
    for (std::size_t i = 0; i < std::size(bound); ++i) {
        annotation_bytes::put_i64(bytes, at.blocks[i].start_id, bound[i].first);
        annotation_bytes::put_i64(bytes, at.blocks[i].end_id, bound[i].second);
    }

    QDataStream in(bytes);
    const annotations::load_report report = notes.load(in);
    EXPECT_EQ(report.timeblocks_on_shared_marker_ids, 1u);
    EXPECT_TRUE(in.atEnd());

    // Fresh ids are the smallest that no record stores and no block names.
    std::vector<qint64> ids;
    std::vector<qint64> samples;
    for (const annotations::marker& record : markers().get_markers()) {
        ids.push_back(record.id);
        samples.push_back(record.sample);
    }
    EXPECT_EQ(ids, (std::vector<qint64>{3, 4, 6, 1, 5, 7}));
    EXPECT_EQ(samples, (std::vector<qint64>{100, 200, 300, 400, 500, 600}));
    EXPECT_EQ(markers().get_trigger_marker_id(), 7);
    EXPECT_EQ(markers().get_marker(7).type, annotations::marker_trigger);
    struct bound_block
    {
        qint64 id;
        qint64 start;
        qint64 end;
        std::uint64_t channel;
    };
    ASSERT_EQ(timeblocks().count(), 3u);
    for (const bound_block& b : {bound_block{1, 5, 4, 0}, bound_block{3, 7, 1, 2}, bound_block{4, 2, 1, 3}}) {
        SCOPED_TRACE(b.id);
        const auto block = timeblocks().get_timeblock(b.id);
        EXPECT_EQ(block->get_start_marker_id(), b.start);
        EXPECT_EQ(block->get_end_marker_id(), b.end);
        EXPECT_EQ(block->get_channel(), b.channel);
    }

    // The marker stored as -1 is removed alone, with its block; so is one of
    // the two stored as 3.
    markers().remove_marker(4);
    EXPECT_EQ(markers().count(), 5u);
    EXPECT_EQ(timeblocks().count(), 2u);
    markers().remove_marker(3);
    EXPECT_EQ(markers().count(), 4u);
    EXPECT_EQ(markers().get_marker(6).sample, 300);
    EXPECT_EQ(timeblocks().count(), 2u);
}

// A block holds each kind the application computes once: a record of a
// kind it does not compute, one of a kind listed before in the block (the
// later stands, as adding it would) and those past the 256 a block lists
// are refused and counted; the block, the block after it and what follows
// the stream are read. Records of a block the writer made, then replaced.
TEST_F(AnnotationsStream, MeasureRecordsAreRefusedOneByOne)
{
    using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    using records_t = std::vector<std::pair<quint8, quint8>>;
    const auto unknown_then_edges = [](std::size_t unknown) {
        records_t records(unknown, {200, 0});
        records.emplace_back(annotations::measure_edges, 1);
        return records;
    };
    struct row
    {
        const char* what;
        records_t records;
        keys_t kept;
        std::size_t unknown;
        std::size_t repeated;
        std::size_t past_limit;
    };
    const row rows[] = {
        {"kinds the application does not compute", {{18, 0}, {3, 2}, {255, 1}}, {{3, 2}}, 2, 0, 0},
        {"a kind again on another channel", {{3, 2}, {9, 1}, {3, 5}}, {{9, 1}, {3, 5}}, 0, 1, 0},
        {"the same measure twice", {{3, 2}, {9, 1}, {3, 2}}, {{3, 2}, {9, 1}}, 0, 1, 0},
        {"the last record the block may list", unknown_then_edges(255), {{9, 1}}, 255, 0, 0},
        {"one record past them", unknown_then_edges(256), {}, 256, 0, 1},
    };
    capture({}, 1000);
    marker_at(10);
    marker_at(20);
    timeblocks().add_timeblock(1, 2, 0);
    timeblocks().add_timeblock(1, 2, 1);
    timeblocks().get_timeblock(1)->add_measure(annotations::measure_total_time, 2);
    timeblocks().get_timeblock(2)->add_measure(annotations::measure_average_frequency, 1);
    QByteArray written = saved();
    written.append(QByteArray::fromHex("00005afe"));
    const annotation_bytes::layout at = annotation_bytes::walk(written);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        QByteArray bytes = written;
        annotation_bytes::replace_measures(bytes, at, 0, annotation_bytes::measure_records(r.records),
                                           static_cast<qint64>(r.records.size()));
        QDataStream in(bytes);
        const annotations::load_report report = notes.load(in);
        EXPECT_EQ(report.unknown_measures, r.unknown);
        EXPECT_EQ(report.repeated_measures, r.repeated);
        EXPECT_EQ(report.measures_past_limit, r.past_limit);
        ASSERT_EQ(timeblocks().count(), 2u);
        EXPECT_EQ(timeblocks().at(0)->get_measure_keys(), r.kept);
        EXPECT_EQ(timeblocks().at(1)->get_measure_keys(),
                  (keys_t{{annotations::measure_average_frequency, 1}}));
        qint32 after = 0;
        in >> after;
        EXPECT_EQ(after, 0x5AFE);
    }
}
