#include "annotations_fixture.h"

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using annotations::markers;

namespace {

class Markers : public AnnotationsFixture
{
protected:
    std::vector<long long> moved;
    std::vector<long long> removed;

    void SetUp() override
    {
        markers().cb.notify_marker_moved = [this](long long id) { moved.push_back(id); };
        markers().cb.notify_marker_removed = [this](long long id) { removed.push_back(id); };
    }

    qint64 snap(qint64 id, qint64 sample, double scale)
    {
        return markers().move_marker(id, sample, 0, scale, true, false, markers::no_bound, markers::no_bound);
    }
};

} // namespace

TEST_F(Markers, IdsAreTheSmallestFreeNumbers)
{
    EXPECT_EQ(markers().add_marker(0), 1);
    EXPECT_EQ(markers().add_marker(0), 2);
    EXPECT_EQ(markers().add_marker(0), 3);
    EXPECT_EQ(markers().get_marker(2).name, "2");
    markers().remove_marker(2);
    EXPECT_EQ(removed, std::vector<long long>{2});
    EXPECT_EQ(markers().add_marker(0), 2);
    EXPECT_EQ(markers().at(2).id, 2);
    EXPECT_EQ(markers().get_marker(3).sample, 0);
}

TEST_F(Markers, OneTriggerAndOneLogMarkerAtATime)
{
    const qint64 first = markers().add_marker(annotations::marker_trigger);
    const qint64 second = markers().add_marker(annotations::marker_trigger);
    EXPECT_EQ(markers().count(), 1u);
    EXPECT_EQ(markers().get_trigger_marker_id(), second);
    EXPECT_THROW(markers().get_marker(first), std::runtime_error);
    markers().add_marker(annotations::marker_log_view);
    markers().add_marker(annotations::marker_log_view);
    EXPECT_EQ(markers().count(), 2u);

    markers().remove_marker(markers::all_markers);
    EXPECT_EQ(markers().count(), 0u);
    EXPECT_EQ(removed, std::vector<long long>{-1});
}

TEST_F(Markers, UnknownIdsAndIndexesAreErrors)
{
    try {
        markers().get_marker(9);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid marker id");
    }
    EXPECT_THROW(markers().move_marker(9, 5, markers::no_channel, 1.0, false, true, -1, -1),
                 std::runtime_error);
    EXPECT_TRUE(moved.empty());
    try {
        markers().at(0);
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Vector out of range marker index");
    }
    markers().remove_marker(9); // removes nothing, raises nothing
    EXPECT_EQ(removed, std::vector<long long>{9});
}

TEST_F(Markers, SnapsToATransitionWithinFifteenPixels)
{
    capture({{1000, 1}, {1100, 0}, {2000, 1}}, 5000);
    const qint64 id = markers().add_marker(0);
    struct snap_case
    {
        qint64 requested;
        double scale;
        qint64 lands;
    };
    const snap_case cases[] = {
        {1090, 1.0, 1100},  // 10 px to the right of the request
        {1585, 1.0, 1585},  // nothing within 15 px
        {1985, 1.0, 1985},  // exactly 15 px away: too far
        {1050, 1.0, 1050},  // 50 px either way
        {1496, 0.01, 1100}, // 1.2 px to the left at 0.01 px per sample
        {1550, 0.01, 2000}, // exactly between two transitions: the later one
        {1107, 1.0, 1100},  // 7 px to the left
    };
    for (const snap_case& each : cases) {
        SCOPED_TRACE(each.requested);
        EXPECT_EQ(snap(id, each.requested, each.scale), each.lands);
    }
    // No channel: no snapping.
    EXPECT_EQ(markers().move_marker(id, 1095, markers::no_channel, 1.0, true, false, -1, -1), 1095);
}

TEST_F(Markers, SnappingStaysExactOnLongCaptures)
{
    // Beyond 2^24 samples a float no longer resolves single pixels.
    const qint64 far = 1'000'000'007;
    capture({{static_cast<std::uint64_t>(far + 10), 1}}, far + 1000);
    const qint64 id = markers().add_marker(0);
    EXPECT_EQ(snap(id, far, 1.0), far + 10);
    EXPECT_EQ(snap(id, far - 5, 1.0), far - 5);
}

TEST_F(Markers, MovesStayInsideTheDataAndTheBounds)
{
    capture({}, 1000);
    const qint64 ordinary = markers().add_marker(0);
    EXPECT_EQ(markers().move_marker(ordinary, 5000, 0, 1.0, false, true, -1, -1), 1000);
    EXPECT_EQ(markers().move_marker(ordinary, -20, 0, 1.0, false, false, -1, -1), 0);
    EXPECT_EQ(markers().move_marker(ordinary, 800, 0, 1.0, false, false, -1, 500), 500);
    EXPECT_EQ(markers().move_marker(ordinary, 800, 0, 1.0, false, false, 600, 500), 600);
    const qint64 trigger = markers().add_marker(annotations::marker_trigger);
    EXPECT_EQ(markers().move_marker(trigger, 5000, 0, 1.0, true, false, -1, -1), 5000);
    EXPECT_EQ(moved, std::vector<long long>{ordinary});
}

TEST_F(Markers, MoveToThePresentSampleStillNotifies)
{
    capture({}, 1000);
    const qint64 id = markers().add_marker(0);
    EXPECT_FALSE(markers().get_marker(id).modified);
    markers().move_marker(id, 0, markers::no_channel, 1.0, false, true, -1, -1);
    EXPECT_FALSE(markers().get_marker(id).modified);
    markers().move_marker(id, 10, markers::no_channel, 1.0, false, true, -1, -1);
    EXPECT_TRUE(markers().get_marker(id).modified);
    EXPECT_EQ(moved, (std::vector<long long>{id, id}));
}

TEST_F(Markers, PlacingTheTriggerMarkerNotifiesAfterUnlocking)
{
    // The handler reads the list: it would deadlock if called under the lock.
    qint64 seen = -1;
    markers().cb.notify_marker_moved = [&](long long id) { seen = markers().get_marker(id).sample; };
    const qint64 id = markers().place_trigger_marker(123456);
    EXPECT_EQ(seen, 123456);
    EXPECT_EQ(markers().get_trigger_marker_id(), id);
    EXPECT_EQ(markers().get_marker(id).type, annotations::marker_trigger);
}

TEST_F(Markers, SnapsToAnAnalogPoint)
{
    capture({}, 10000);
    analog_channels.add({1, 0}, "V", 1, Qt::red, "v");
    const qint64 vac_id = analog_channels.get_unique_ids().front();
    for (qint64 sample : {100, 200, 210, 300})
        analog_channels.append_sample({1, 0}, sample, 1.0);
    const qint64 id = markers().add_marker(0);
    auto snap_vac = [&](qint64 sample) {
        return markers().move_marker_vac(id, sample, vac_id, 1.0, true, false, -1, 1000);
    };
    EXPECT_EQ(snap_vac(192), 200);
    EXPECT_EQ(snap_vac(205), 210); // a tie goes to the later point
    EXPECT_EQ(snap_vac(240), 240); // 30 px from the nearer point
}

TEST_F(Markers, TheLogMarkerIsFoundOrCreatedAndMovedInOneStep)
{
    capture({{10, 1}, {20, 0}}, 100);
    const qint64 user = marker_at(5);
    const qint64 trigger = markers().place_trigger_marker(7);
    moved.clear();

    const qint64 log = markers().place_log_marker(40);
    EXPECT_EQ(markers().get_log_marker_id(), log);
    EXPECT_EQ(markers().get_marker(log).type, annotations::marker_log_view);
    EXPECT_EQ(markers().get_marker(log).name, std::to_string(log));
    EXPECT_EQ(markers().get_marker(log).sample, 40);
    EXPECT_TRUE(markers().get_marker(log).modified);

    // Later clicks move the same marker; one that lands where it stands
    // leaves the modified flag clear, and past the data it stops at the end.
    struct step
    {
        qint64 clicked;
        qint64 placed;
        bool modified;
    };
    for (const step& s : {step{60, 60, true}, step{60, 60, false}, step{5000, 100, true}, step{-3, 0, true}}) {
        SCOPED_TRACE(s.clicked);
        annotations::marker before = markers().get_marker(log);
        before.modified = false;
        std::vector<annotations::marker> all = markers().get_markers();
        for (annotations::marker& record : all)
            record.modified = false;
        markers().replace_all(all, trigger, log);
        EXPECT_EQ(markers().place_log_marker(s.clicked), log);
        EXPECT_EQ(markers().get_marker(log).sample, s.placed);
        EXPECT_EQ(markers().get_marker(log).modified, s.modified);
    }
    EXPECT_EQ(moved, std::vector<long long>(5, log));
    EXPECT_EQ(markers().count(), 3u);

    removed.clear();
    EXPECT_EQ(markers().remove_log_marker(), log);
    EXPECT_EQ(removed, std::vector<long long>{log});
    EXPECT_EQ(markers().get_log_marker_id(), -1);
    EXPECT_EQ(markers().remove_log_marker(), -1);
    EXPECT_EQ(removed, std::vector<long long>{log});
    // The user's and the trigger marker stay.
    EXPECT_EQ(markers().get_marker(user).sample, 5);
    EXPECT_EQ(markers().get_marker(trigger).sample, 7);
    EXPECT_EQ(markers().count(), 2u);
}

TEST_F(Markers, TheLogMarkerSurvivesCaptureThreadsChangingTheList)
{
    capture({}, 1000);
    // The notifications come from both threads here.
    markers().cb.notify_marker_moved = [](long long) {};
    markers().cb.notify_marker_removed = [](long long) {};
    // A capture thread keeps replacing the trigger marker and adding and
    // removing user markers while the log marker is placed and removed.
    std::atomic<bool> stop{false};
    std::thread capture_thread([&] {
        qint64 sample = 0;
        while (!stop.load()) {
            markers().place_trigger_marker(sample++ % 1000);
            const qint64 id = markers().add_marker(annotations::marker_ordinary);
            markers().remove_marker(id);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const qint64 log = markers().place_log_marker(i % 1500);
        ASSERT_NO_THROW(markers().get_marker(log));
        if (i % 7 == 0)
            markers().remove_log_marker();
    }
    stop = true;
    capture_thread.join();
    int log_markers = 0;
    for (const annotations::marker& record : markers().get_markers())
        log_markers += record.type == annotations::marker_log_view ? 1 : 0;
    EXPECT_LE(log_markers, 1);
}

// Removing every marker of a type is one step: the others stay with their
// ids, the blocks bound to a removed marker go, and the display is told once.
TEST_F(Markers, RemovingEveryMarkerOfATypeIsOneStepToldOnce)
{
    capture({}, 1000);
    const qint64 trigger = markers().place_trigger_marker(10);
    const qint64 log = markers().place_log_marker(20);
    std::vector<qint64> ordinary;
    for (qint64 sample = 0; sample < 1000; ++sample)
        ordinary.push_back(marker_at(sample));
    timeblocks().add_timeblock(ordinary[0], ordinary[1], 0);
    const qint64 kept = timeblocks().add_timeblock(trigger, log, 1);
    timeblocks().add_timeblock(trigger, ordinary.back(), 2);
    int notices = 0;
    notes.cb.notify = [&notices] { ++notices; };

    EXPECT_EQ(markers().remove_markers_of_type(annotations::marker_ordinary), ordinary);
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(markers().count(), 2u);
    EXPECT_EQ(markers().get_marker(trigger).type, annotations::marker_trigger);
    EXPECT_EQ(markers().get_marker(log).type, annotations::marker_log_view);
    ASSERT_EQ(timeblocks().count(), 1u);
    EXPECT_EQ(timeblocks().at(0)->get_id(), kept);
    // Their ids are free again; nothing left to remove tells nothing.
    EXPECT_EQ(markers().add_marker(annotations::marker_ordinary), ordinary.front());
    EXPECT_EQ(markers().remove_markers_of_type(annotations::marker_log_view), std::vector<qint64>{log});
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(markers().remove_markers_of_type(annotations::marker_log_view).empty());
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(markers().count(), 2u);
}

// What a view keeps of a marker's name (its label) is kept under the
// marker's name stamp: a move keeps it; every marker the list makes, an id
// taken again or a trigger marker placed anew included, and every marker a
// workspace loads, gets one no marker had before. The positions carry the
// stamps and leave the names out.
TEST_F(Markers, ANameStampNamesOneMarkerWithItsNameAndIsNeverTakenAgain)
{
    capture({}, 1000);
    std::set<std::uint64_t> given;
    auto new_stamp = [&](qint64 id) {
        const std::uint64_t stamp = markers().get_marker(id).name_stamp;
        return stamp != 0 && given.insert(stamp).second;
    };
    const qint64 first = markers().add_marker(annotations::marker_ordinary);
    const qint64 second = markers().add_marker(annotations::marker_ordinary);
    EXPECT_TRUE(new_stamp(first));
    EXPECT_TRUE(new_stamp(second));
    markers().move_marker(first, 500, markers::no_channel, 1.0, false, true, markers::no_bound,
                          markers::no_bound);
    EXPECT_FALSE(new_stamp(first)) << "moved";
    EXPECT_TRUE(new_stamp(markers().place_trigger_marker(10)));
    EXPECT_TRUE(new_stamp(markers().place_trigger_marker(20))) << "a new one replaces it";
    const qint64 log = markers().place_log_marker(30);
    EXPECT_TRUE(new_stamp(log));
    EXPECT_EQ(markers().place_log_marker(40), log);
    EXPECT_FALSE(new_stamp(log)) << "the same one moved";
    markers().remove_marker(first);
    ASSERT_EQ(markers().add_marker(annotations::marker_ordinary), first) << "the id is taken again";
    EXPECT_TRUE(new_stamp(first)) << "by another marker";

    markers().replace_all(
        {annotations::marker{7, 40, std::string(1000, 'x'), annotations::marker_ordinary, false, 1},
         annotations::marker{3, 30, "3", annotations::marker_trigger, false, 1}},
        3, -1);
    EXPECT_TRUE(new_stamp(7));
    EXPECT_TRUE(new_stamp(3));
    const std::vector<annotations::marker> positions = markers().get_positions();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].id, 7);
    EXPECT_EQ(positions[0].sample, 40);
    EXPECT_EQ(positions[0].type, annotations::marker_ordinary);
    EXPECT_EQ(positions[0].name_stamp, markers().get_marker(7).name_stamp);
    EXPECT_TRUE(positions[0].name.empty());
    EXPECT_EQ(positions[1].id, 3);
    EXPECT_EQ(positions[1].type, annotations::marker_trigger);
    EXPECT_EQ(positions[1].name_stamp, markers().get_marker(3).name_stamp);
    EXPECT_TRUE(positions[1].name.empty());
}

namespace {

class TriggerMarker : public AnnotationsFixture
{
};

} // namespace

// A new capture's trigger marker replaces the last one: a time block bound
// to the trigger follows it to the new marker and its place, and the id the
// old marker held, free again, binds nothing to the next marker added.
TEST_F(TriggerMarker, ATimeBlockBoundToTheTriggerFollowsTheNextOne)
{
    capture({}, 1000);
    const qint64 user = marker_at(100);
    const qint64 first = markers().place_trigger_marker(300);
    const qint64 block = timeblocks().add_timeblock(user, first, 0);

    const qint64 second = markers().place_trigger_marker(500);
    EXPECT_EQ(markers().get_trigger_marker_id(), second);
    EXPECT_EQ(markers().count_of_type(annotations::marker_trigger), 1u);
    ASSERT_EQ(timeblocks().count(), 1u);
    EXPECT_EQ(timeblocks().get_timeblock(block)->get_marker_ids(), std::make_pair(user, second));

    const qint64 added = markers().add_marker(annotations::marker_ordinary);
    EXPECT_EQ(added, first);
    EXPECT_FALSE(timeblocks().get_timeblock(block)->uses_marker(added));
}
