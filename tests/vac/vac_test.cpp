#include "features/extended_channels/vac_manager.h"
#include "features/extended_channels/vac_store.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/log_capture.h"
#include "common/wait_serving_events.h"
#include "injected_allocation_failure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// Runs the event loop of this (the managers') thread until `done` or the limit.
bool spin_until(const std::function<bool()>& done, int limit_ms = test_wait::generous_ms)
{
    return test_wait::until_serving_events(done, limit_ms);
}

// Starts `work` on its own thread and spins this thread's events until it ends.
template <class Work>
auto from_worker(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(
        spin_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
}

} // namespace

TEST(VacStore, MinimumAndMaximumFollowTheValues)
{
    vac::store channel(0, {1, 0});
    for (double value : {5.0, -2.0, 9.0})
        channel.append(static_cast<qint64>(channel.get_points_count()) * 10, value);
    EXPECT_DOUBLE_EQ(channel.get_min(), -2.0);
    EXPECT_DOUBLE_EQ(channel.get_max(), 9.0);
    channel.clear();
    EXPECT_DOUBLE_EQ(channel.get_min(), 0.0);
    EXPECT_DOUBLE_EQ(channel.get_max(), 0.0);
    channel.append(5, 7.5);
    EXPECT_DOUBLE_EQ(channel.get_min(), 7.5);
    EXPECT_DOUBLE_EQ(channel.get_max(), 7.5);
}

TEST(VacStore, QuickPathAnswersOneSpanPerDisplayUnit)
{
    vac::store channel(0, {1, 0});
    for (qint64 i = 0; i < 100; ++i)
        channel.append(i, static_cast<double>(i % 10));
    vac::iterator_t cursor;
    channel.iterator_reset(cursor, 0, 99, 0.1, true); // 10 samples per unit, every sample examined
    std::vector<vac::point_t> points;
    while (channel.iterator_has_next(cursor))
        points.push_back(channel.iterator_next(cursor));
    // A span runs from its start to the last sample below start + 10.
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[0].sample, 0);
    EXPECT_EQ(points[1].sample, 9);
    EXPECT_DOUBLE_EQ(points[1].first, 9.0);
    EXPECT_DOUBLE_EQ(points[1].minimum, 0.0);
    EXPECT_DOUBLE_EQ(points[1].maximum, 9.0);
    EXPECT_TRUE(points[1].fine);
    EXPECT_EQ(points.back().sample, 99);

    vac::store empty(1, {1, 1});
    vac::iterator_t none;
    empty.iterator_reset(none, 0, 100, 1.0, false);
    EXPECT_FALSE(empty.iterator_has_next(none));
    EXPECT_EQ(empty.iterator_next(none).sample, 0);
}

// The refinement runs at every refresh of a view that follows a capture:
// it writes nothing to the log.
TEST(VacStore, ZoomedOutWindowIsRefinedInTheBackground)
{
    LogCapture log;
    vac::store channel(3, {1, 0});
    // A spike that the quick path (every fifth sample) misses.
    for (qint64 i = 0; i < 1000; ++i)
        channel.append(i, i == 503 ? 100.0 : 0.0);
    std::vector<int> launches;
    QObject::connect(&channel, &vac::store::sig_start_bg_launch_timer,
                     [&](int ms) { launches.push_back(ms); });
    std::atomic<int> ready{0};
    QObject::connect(&channel, &vac::store::fine_view_ready, [&](qint64 id) {
        EXPECT_EQ(id, 3);
        ++ready;
    });

    vac::iterator_t zoomed_in;
    channel.iterator_reset(zoomed_in, 0, 999, 1.0, false);
    EXPECT_FALSE(channel.is_restart_pending());
    EXPECT_TRUE(launches.empty());

    vac::iterator_t cursor;
    channel.iterator_reset(cursor, 0, 999, 0.02, false); // 50 samples per unit
    EXPECT_TRUE(channel.is_restart_pending());
    EXPECT_EQ(launches, std::vector<int>{100});
    double quick_peak = 0.0;
    while (channel.iterator_has_next(cursor))
        quick_peak = std::max(quick_peak, channel.iterator_next(cursor).maximum);
    EXPECT_DOUBLE_EQ(quick_peak, 0.0);

    ASSERT_TRUE(spin_until([&] { return ready.load() > 0; }));
    EXPECT_TRUE(channel.is_fine_view_ready());
    // The same window, its resolution off by 1e-15 relative: the fine view serves.
    channel.iterator_reset(cursor, 0, 999, 0.02 * (1.0 + 1e-15), false);
    EXPECT_TRUE(cursor.use_fine_view);
    double fine_peak = 0.0;
    while (channel.iterator_has_next(cursor))
        fine_peak = std::max(fine_peak, channel.iterator_next(cursor).maximum);
    EXPECT_DOUBLE_EQ(fine_peak, 100.0);
    EXPECT_EQ(log.lines(), QStringList());
}

TEST(VacStore, DestroyedWhileRefiningJoinsItsWorker)
{
    auto channel = std::make_unique<vac::store>(0, vac::vac_id_t{1, 0});
    for (qint64 i = 0; i < 400000; ++i)
        channel->append(i, static_cast<double>(i % 97));
    vac::iterator_t cursor;
    channel->iterator_reset(cursor, 0, 400000, 0.0001, false);
    channel->run_bg();
    channel.reset(); // ASan reports any use after free by the worker
    SUCCEED();
}

// Memory running out while the worker builds a fine view ends that build,
// not the program: the window keeps its quick view, and a later request is
// refined again.
TEST(VacStore, OutOfMemoryInTheWorkerCostsOnlyThatFineView)
{
    LogCapture log;
    vac::store channel(7, {1, 0});
    for (qint64 i = 0; i < 400000; ++i)
        channel.append(i, static_cast<double>(i % 97));
    std::atomic<int> ready{0};
    QObject::connect(&channel, &vac::store::fine_view_ready, [&](qint64) { ++ready; });
    vac::iterator_t cursor;
    {
        // The fine view of 200,000 spans grows past 1 MiB on the worker.
        injected_allocation_failure failure(1 << 20, std::size_t(-1),
                                            injected_allocation_failure::where::other_threads);
        channel.iterator_reset(cursor, 0, 399999, 0.5, false);
        channel.run_bg();
        ASSERT_TRUE(spin_until([&] { return log.count(QStringLiteral("not built")) > 0; }));
    }
    EXPECT_GT(injected_allocation_failure::failures(), 0u);
    EXPECT_FALSE(channel.is_fine_view_ready());
    EXPECT_EQ(ready.load(), 0);

    vac::iterator_t again;
    channel.iterator_reset(again, 0, 199999, 0.5, false);
    ASSERT_TRUE(spin_until([&] { return ready.load() > 0; }));
    channel.iterator_reset(again, 0, 199999, 0.5, false);
    EXPECT_TRUE(again.use_fine_view);
}

TEST(VacStore, StreamRoundTripsAndRefusesBrokenCounts)
{
    vac::store channel(0, {4, 2});
    channel.set_color(QColor(10, 20, 30));
    channel.append(10, 1.5);
    channel.append(20, -3.0);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << channel;
    }
    vac::store loaded(9, {0, 0});
    {
        QDataStream in(bytes);
        in >> loaded;
    }
    EXPECT_EQ(loaded.get_key(), (vac::vac_id_t{4, 2}));
    EXPECT_EQ(loaded.get_color(), QColor(10, 20, 30));
    EXPECT_EQ(loaded.get_points_count(), 2);
    EXPECT_DOUBLE_EQ(loaded.get_min(), -3.0);
    EXPECT_DOUBLE_EQ(loaded.get_max(), 1.5);

    QByteArray broken = bytes;
    broken.chop(3);
    QDataStream in(broken);
    EXPECT_THROW(in >> loaded, std::runtime_error);
    EXPECT_EQ(loaded.get_points_count(), 2);
}

TEST(VacManager, UnknownIdsAnswerNeutralValues)
{
    vac::manager channels;
    EXPECT_EQ(channels.index_of(qint64(42)), -1);
    EXPECT_EQ(channels.index_of(vac::vac_id_t{1, 1}), -1);
    EXPECT_EQ(channels.get_size(42), 1);
    EXPECT_EQ(channels.get_unit(42), QString());
    EXPECT_FALSE(channels.get_log_scale(42));
    EXPECT_EQ(channels.get_min(42), 0.0);
    EXPECT_EQ(channels.get_points_count(42), 0);
    vac::iterator_t cursor;
    EXPECT_FALSE(channels.iterator_has_next(42, cursor));
    EXPECT_TRUE(channels.remove_by_index(-1));
    EXPECT_FALSE(channels.remove_by_index(0));
}

TEST(VacManager, CreatesFillsAndRemovesChannels)
{
    vac::manager channels;
    std::vector<std::pair<qint64, QString>> added;
    QObject::connect(&channels, &vac::manager::new_vac_added,
                     [&](qint64 id, const QString& name) { added.emplace_back(id, name); });

    channels.add({7, 0}, "V", 2, Qt::red, "voltage");
    const qint64 id = channels.get_unique_ids().front();
    EXPECT_EQ(added, (std::vector<std::pair<qint64, QString>>{{id, "voltage"}}));
    EXPECT_EQ(channels.get_unit(id), "V");
    EXPECT_EQ(channels.get_size(id), 2);
    channels.set_unit(id, "mV");
    EXPECT_EQ(channels.get_unit(id), "mV");

    channels.append_sample({7, 0}, 0, 5.0);
    channels.append_sample({7, 0}, 1, -2.0);
    EXPECT_EQ(channels.get_points_count(id), 2);
    EXPECT_DOUBLE_EQ(channels.get_min(id), -2.0);
    // Adding the same key again empties the channel and keeps its id.
    channels.add({7, 0}, "A", 1, Qt::blue, "current");
    EXPECT_EQ(channels.count(), 1);
    EXPECT_EQ(channels.get_points_count(id), 0);
    EXPECT_EQ(added.size(), 1u);

    int removed_signals = 0;
    QObject::connect(&channels, &vac::manager::vac_removed, [&](qint64 gone) {
        EXPECT_EQ(gone, id);
        ++removed_signals;
    });
    EXPECT_TRUE(channels.remove_by_index(channels.index_of(id)));
    EXPECT_EQ(channels.count(), 0);
    EXPECT_EQ(removed_signals, 1);
}

TEST(VacManager, DecoderThreadsGetUniqueIds)
{
    vac::manager channels;
    auto create = [&](qint64 owner) {
        return std::async(std::launch::async, [&channels, owner] {
            for (qint64 index = 0; index < 5; ++index)
                channels.add({owner, index}, "", 1, Qt::gray, "x");
            return true;
        });
    };
    auto first = create(1);
    auto second = create(2);
    auto same_keys = create(1);
    ASSERT_TRUE(spin_until([&] {
        return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               second.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               same_keys.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(same_keys.get());
    const QList<qint64> ids = channels.get_unique_ids();
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(std::set<qint64>(ids.begin(), ids.end()).size(), 10u);

    // Removal asked from a decoder thread runs on the manager's thread.
    from_worker([&] {
        channels.remove_by_owner(1);
        return 0;
    });
    EXPECT_EQ(channels.count(), 5);
    EXPECT_EQ(channels.index_of(vac::vac_id_t{1, 0}), -1);
}

// A decoder makes and removes channels while the manager's thread waits for
// that decoder (a stop on the GUI thread): neither waits for the other.
TEST(VacManager, WorkerMakesAndRemovesChannelsWhileTheManagersThreadWaits)
{
    vac::manager channels;
    std::vector<qint64> added;
    std::vector<qint64> removed;
    QObject::connect(&channels, &vac::manager::new_vac_added,
                     [&](qint64 id, const QString&) { added.push_back(id); });
    QObject::connect(&channels, &vac::manager::vac_removed, [&](qint64 id) { removed.push_back(id); });
    // This thread serves no event until the worker is done.
    std::async(std::launch::async, [&] {
        for (qint64 index = 0; index < 4; ++index)
            channels.add({1, index}, "V", 1, Qt::gray, "x");
        channels.append_sample({1, 0}, 10, 2.5);
        channels.remove_by_index(channels.index_of(vac::vac_id_t{1, 3}));
    }).get();
    EXPECT_EQ(channels.count(), 3);
    const qint64 first = channels.get_unique_ids().front();
    EXPECT_EQ(channels.get_points_count(first), 1);

    // The channels it made live on the manager's thread: their timers run
    // there (a zoomed-out view is refined), and their signals and the
    // removed one's destruction come with this thread's events.
    int refined = 0;
    QObject::connect(&channels, &vac::manager::fine_view_ready, [&] { ++refined; });
    vac::iterator_t cursor;
    channels.iterator_reset(first, cursor, 0, 999, 0.02, false);
    ASSERT_TRUE(spin_until([&] { return added.size() == 4 && removed.size() == 1 && refined > 0; }));
    EXPECT_EQ(removed.front(), added.back());
    std::set<qint64> ids(added.begin(), added.end());
    EXPECT_EQ(ids.size(), 4u);
}

TEST(VacManager, BurstsOfSamplesBecomeFewRedraws)
{
    // The first redraw is held until the burst is over.
    std::atomic<int> redraws{0};
    vel::semaphore burst_over{1, 0};
    vac::manager channels;
    channels.add({1, 0}, "", 1, Qt::gray, "x");
    QObject::connect(&channels, &vac::manager::update_drawing, [&] {
        if (++redraws == 1)
            burst_over.wait(vel::timeout{0, true});
    });
    channels.append_sample({1, 0}, 0, 1.0);
    EXPECT_TRUE(test_wait::until([&] { return redraws.load() == 1; }));
    for (qint64 i = 1; i < 10000; ++i)
        channels.append_sample({1, 0}, i, 1.0);
    burst_over.notify();
    // The whole burst makes one more redraw...
    ASSERT_TRUE(test_wait::until([&] { return redraws.load() >= 2; }));
    EXPECT_EQ(redraws.load(), 2);
    // ...and the next sample one more again.
    channels.append_sample({1, 0}, 10000, 1.0);
    ASSERT_TRUE(test_wait::until([&] { return redraws.load() >= 3; }));
    EXPECT_EQ(redraws.load(), 3);
}
