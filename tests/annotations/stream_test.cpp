#include "annotations_fixture.h"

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

// Lists longer than a workspace takes are read whole (the stream stands
// after them) and refused: too many markers change nothing, too many
// blocks keep the markers and drop every block.
TEST_F(AnnotationsStream, ListsLongerThanAWorkspaceTakesAreRefused)
{
    capture({}, 1000);
    const qint64 a = marker_at(10);
    const qint64 b = marker_at(20);
    timeblocks().add_timeblock(a, b, 1);
    const QByteArray small = saved();

    struct row
    {
        std::size_t markers;
        std::size_t blocks;
        annotations::over_cap::list refused;
        std::size_t count;
        std::size_t cap;
    };
    const row rows[] = {
        {annotations::manager::max_markers + 1, 1, annotations::over_cap::list::markers,
         annotations::manager::max_markers + 1, annotations::manager::max_markers},
        {2, annotations::manager::max_timeblocks + 1, annotations::over_cap::list::timeblocks,
         annotations::manager::max_timeblocks + 1, annotations::manager::max_timeblocks},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.count);
        QByteArray bytes;
        {
            vel::semaphore ready(1, 0);
            trs::manager other_transitions(4, &ready);
            vac::manager other_channels;
            annotations::manager large(other_transitions, other_channels);
            for (std::size_t i = 0; i < r.markers; ++i)
                large.get_markers().add_marker(annotations::marker_ordinary);
            for (std::size_t i = 0; i < r.blocks; ++i)
                large.get_timeblocks().add_timeblock(1, 2, 0);
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << large << qint32(0x5AFE);
        }
        {
            QDataStream in(small);
            in >> notes;
        }
        QDataStream in(bytes);
        try {
            in >> notes;
            ADD_FAILURE() << "not refused";
        } catch (const annotations::over_cap& refused) {
            EXPECT_EQ(refused.which, r.refused);
            EXPECT_EQ(refused.count, r.count);
            EXPECT_EQ(refused.cap, r.cap);
        }
        qint32 after = 0;
        in >> after;
        EXPECT_EQ(after, 0x5AFE);
        if (r.refused == annotations::over_cap::list::markers) {
            EXPECT_EQ(saved(), small);
        } else {
            EXPECT_EQ(markers().count(), 2u);
            EXPECT_EQ(timeblocks().count(), 0u);
        }
    }
}

TEST_F(AnnotationsStream, ABlockListingMoreMeasuresThanKindsIsRefused)
{
    for (const qint64 measures : {qint64(256), qint64(257)}) {
        writer w;
        w << qint8(0) << qint8(0) << qint64(0) << qint64(-1) << qint64(-1) << qint8(3) << qint64(1)
          << qint8(3) << qint64(0) << qint64(1) << qint64(2) << qint64(1) << measures;
        for (qint64 m = 0; m < measures; ++m)
            w << qint8(0) << static_cast<qint8>(m) << qint8(0);
        EXPECT_EQ(load_error(w.bytes), measures <= 256 ? "" : "invalid stream") << measures;
    }
    ASSERT_EQ(timeblocks().count(), 1u);
    EXPECT_EQ(timeblocks().at(0)->get_measure_keys().size(), 256u);
}
