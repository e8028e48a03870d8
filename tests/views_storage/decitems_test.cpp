#include "features/views_storage/decitems/global_store.h"
#include "lock_probe.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

using decitems::global_store;
using sp = script::dec_item::sample_point;

namespace {

struct span
{
    qint64 start;
    qint64 end;
};

void addSpan(global_store& store, script::id source, qint64 channel, span s)
{
    store.add_item(source, channel, s.start, s.end, QStringList{QString::number(s.start)}, {s.start},
                   {sp::dot}, 0);
}

// Starts of the items the iterator visits from its position up to the end.
std::vector<qint64> walk(decitems::iterator& it)
{
    std::vector<qint64> starts;
    while (true) {
        const auto item = it.current();
        if (!item) {
            break;
        }
        starts.push_back(item->start);
        if (!it.has_next()) {
            break;
        }
        it.next(-1);
    }
    return starts;
}

std::size_t storeSize(global_store& store, std::size_t index)
{
    store.lock();
    const std::size_t size = store.store_at(index).size();
    store.unlock();
    return size;
}

} // namespace

TEST(DecItems, The501stItemOpensASecondChunk)
{
    global_store store;
    for (int i = 0; i < 500; ++i) {
        addSpan(store, 1, 0, {i, i + 1});
    }
    store.lock();
    EXPECT_EQ(store.store_at(0).chunk_count(), 1u);
    EXPECT_EQ(store.store_at(0).size(), 500u);
    store.unlock();

    addSpan(store, 1, 0, {500, 501});
    store.lock();
    EXPECT_EQ(store.store_at(0).chunk_count(), 2u);
    EXPECT_EQ(store.store_at(0).size(), 501u);
    EXPECT_EQ(store.store_at(0).at(1, 0).start, 500);
    store.unlock();
}

TEST(DecItems, AddItemKeepsOneStorePerScriptAndChannelAndSignals)
{
    global_store store;
    QSignalSpy spy(&store, &global_store::new_dec_item_added);
    addSpan(store, 1, 0, {0, 1});
    addSpan(store, 1, 1, {0, 1});
    addSpan(store, 2, 0, {0, 1});
    addSpan(store, 1, 0, {1, 2});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.count(), 1); // one notice for the four

    store.lock();
    ASSERT_EQ(store.store_count(), 3u);
    EXPECT_EQ(store.store_at(0).size(), 2u);
    EXPECT_EQ(store.store_at(1).channel(), 1);
    EXPECT_EQ(store.store_at(2).source_id(), 2u);
    EXPECT_THROW(store.store_at(3), std::out_of_range);
    store.unlock();
}

TEST(DecItems, CurrentCopiesTheStoredItem)
{
    global_store store;
    store.add_item(9, 3, 100, 180, QStringList{"a", "b"}, {120, 140}, {sp::up, sp::bar}, 2);
    auto iterators = store.iterators();
    ASSERT_EQ(iterators.size(), 1u);
    auto& it = iterators.front();
    EXPECT_EQ(it.source_id(), 9u);
    EXPECT_EQ(it.channel(), 3);

    it.seek(0, 0);
    const auto item = it.current();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->start, 100);
    EXPECT_EQ(item->end, 180);
    EXPECT_EQ(item->content, (QStringList{"a", "b"}));
    EXPECT_EQ(item->sample_pts, (QList<qint64>{120, 140}));
    EXPECT_EQ(item->sample_pts_types, (QList<sp>{sp::up, sp::bar}));
    EXPECT_EQ(item->emphasis, 2);
    EXPECT_EQ(item->channel, 3);
    EXPECT_TRUE(item->last_end.empty());
    EXPECT_FALSE(it.has_next());
}

// The store packs an item's texts and marks into arrays shared by its chunk:
// every item must read back exactly what was added, whatever its neighbours
// hold, for marks anywhere (before the item, far away, at the ends of the
// sample range) and for every kind, in a chunk still filling and in a full one.
TEST(DecItems, ItemsReadBackTheirOwnTextsAndMarks)
{
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    struct stored
    {
        qint64 start;
        qint64 end;
        QStringList content;
        QList<qint64> points;
        QList<sp> kinds;
        quint8 emphasis;
    };
    const std::vector<stored> cases = {
        {0, 10, {}, {}, {}, 0},
        {10, 20, {"only"}, {}, {}, 1},
        {20, 30, {}, {25}, {sp::one}, 2},
        {30, 40, {"0x41", "A", ""}, {31, 33, 35, 40}, {sp::zero, sp::one, sp::dot, sp::cross}, 3},
        // Marks before the start, back and forth, repeated.
        {40, 50, {"back"}, {5, 45, 45, 41}, {sp::bar, sp::up, sp::down, sp::right}, 0},
        // Distances beyond what shares a byte stream number with the kind.
        {50, 60, {"far"}, {lowest, highest, 0, highest, lowest}, {sp::left, sp::up, sp::dot, sp::zero, sp::one},
         0},
        // A kind no letter gives still comes back as stored.
        {60, highest, {"wide"}, {61, 1LL << 40}, {static_cast<sp>(15), static_cast<sp>(200)}, 0},
    };
    global_store store;
    // Two rounds: the first chunk fills up (and gives back its spare room),
    // the second is still filling.
    const std::size_t total = decitems::chunk::chunk_size + cases.size();
    for (std::size_t i = 0; i < total; ++i) {
        const stored& c = cases[i % cases.size()];
        store.add_item(1, 0, c.start, c.end, c.content, c.points, c.kinds, c.emphasis);
    }
    store.lock();
    const decitems::items_store& items = store.store_at(0);
    ASSERT_EQ(items.size(), total);
    for (std::size_t i = 0; i < total; ++i) {
        SCOPED_TRACE(i);
        const stored& c = cases[i % cases.size()];
        const std::size_t chunk_idx = i / decitems::chunk::chunk_size;
        const std::size_t item_idx = i % decitems::chunk::chunk_size;
        const decitems::chunk& holder = items.chunk_at(chunk_idx);
        EXPECT_EQ(holder.at(item_idx).start, c.start);
        EXPECT_EQ(holder.at(item_idx).end, c.end);
        EXPECT_EQ(holder.at(item_idx).emphasis, c.emphasis);
        EXPECT_EQ(holder.content(item_idx), c.content);
        QList<qint64> points;
        QList<sp> kinds;
        holder.sample_points(item_idx, points, kinds);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(kinds, c.kinds);
    }
    store.unlock();
}

// The store's point: a decoded byte's item (two repeated texts, a mark per
// bit) costs a few dozen bytes, not heap objects of its own. The figure
// counts what the store holds, not the process.
TEST(DecItems, ByteItemsWithMarksTakeAFewDozenBytesEach)
{
    global_store store;
    const QStringList texts[] = {{QStringLiteral("0x41"), QStringLiteral("A")},
                                 {QStringLiteral("0x42"), QStringLiteral("B")}};
    constexpr int count = 20 * 500;
    for (int i = 0; i < count; ++i) {
        const qint64 start = i * 868LL / 10;
        QList<qint64> points;
        QList<sp> kinds;
        for (int bit = 0; bit < 10; ++bit) {
            points.append(start + 4 + bit * 868LL / 100);
            kinds.append(bit % 3 == 0 ? sp::one : sp::zero);
        }
        store.add_item(1, 0, start, start + 86, texts[i % 2], points, kinds, 0);
    }
    store.lock();
    const std::size_t bytes = store.store_at(0).memory_bytes();
    store.unlock();
    EXPECT_LE(bytes, count * 24U);
}

// Texts are held once per store and found again by their characters'
// address; once the lookup is full it starts over. Every text reads back,
// however many distinct ones come, shared ones and new ones mixed.
TEST(DecItems, ManyDistinctTextsReadBack)
{
    global_store store;
    const QString shared = QStringLiteral("shared");
    constexpr int count = 40000;
    for (int i = 0; i < count; ++i) {
        store.add_item(2, 0, i, i + 1, {QString::number(i), shared}, {}, {}, 0);
    }
    auto iterators = store.iterators();
    ASSERT_EQ(iterators.size(), 1u);
    decitems::iterator& it = iterators.front();
    it.seek(0, 0);
    for (int i = 0; i < count; ++i) {
        const auto item = it.current();
        ASSERT_TRUE(item.has_value());
        ASSERT_EQ(item->content, (QStringList{QString::number(i), shared})) << i;
        it.next(-1);
    }
}

// Marks come in pairs of sample and kind: an unpaired tail has nothing to
// draw and is not kept.
TEST(DecItems, UnpairedMarksAreDropped)
{
    global_store store;
    store.add_item(1, 0, 0, 10, {}, {1, 2, 3}, {sp::one}, 0);
    store.add_item(1, 0, 10, 20, {}, {11}, {sp::zero, sp::one}, 0);
    auto iterators = store.iterators();
    ASSERT_EQ(iterators.size(), 1u);
    iterators.front().seek(0, 0);
    auto first = iterators.front().current();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->sample_pts, (QList<qint64>{1}));
    EXPECT_EQ(first->sample_pts_types, (QList<sp>{sp::one}));
    iterators.front().next(-1);
    auto second = iterators.front().current();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->sample_pts, (QList<qint64>{11}));
    EXPECT_EQ(second->sample_pts_types, (QList<sp>{sp::zero}));
}

TEST(DecItems, ClearSourceEmptiesItsStoresAndKeepsThemRegistered)
{
    global_store store;
    for (qint64 channel = 0; channel < 3; ++channel) {
        addSpan(store, 5, channel, {0, 10});
    }
    addSpan(store, 6, 0, {0, 10});
    store.clear_source(5);

    store.lock();
    ASSERT_EQ(store.store_count(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(store.store_at(i).size(), 0u);
        EXPECT_EQ(store.store_at(i).chunk_count(), 1u);
    }
    EXPECT_EQ(store.store_at(3).size(), 1u);
    store.unlock();

    addSpan(store, 5, 1, {20, 30});
    store.lock();
    EXPECT_EQ(store.store_count(), 4u);
    EXPECT_EQ(store.store_at(1).size(), 1u);
    store.unlock();

    store.clear_all();
    EXPECT_EQ(storeSize(store, 1), 0u);
    EXPECT_EQ(storeSize(store, 3), 0u);
}

TEST(DecItems, EmptiedStoresAnswerNothingHere)
{
    global_store store;
    addSpan(store, 1, 0, {0, 10});
    addSpan(store, 2, 0, {0, 10});
    auto iterators = store.iterators();
    ASSERT_EQ(iterators.size(), 2u);

    store.clear_source(1);
    // An iterator taken before the clear: no item, no step, no stop.
    auto& stale = iterators.front();
    EXPECT_FALSE(stale.current().has_value());
    EXPECT_FALSE(stale.has_next());
    stale.next(-1);
    stale.seek(5, 3);
    EXPECT_FALSE(stale.current().has_value());

    // Fresh iterators skip the emptied store.
    const auto fresh = store.iterators();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh.front().source_id(), 2u);

    store.clear_all();
    EXPECT_TRUE(store.iterators().empty());
}

TEST(DecItems, StaleIteratorBeyondARefilledStoreHasNoItem)
{
    global_store store;
    for (int i = 0; i < 1200; ++i) {
        addSpan(store, 1, 0, {i, i});
    }
    auto iterators = store.iterators();
    auto& it = iterators.front();
    it.seek(1100, 0);
    ASSERT_TRUE(it.current().has_value());

    store.clear_source(1);
    for (int i = 0; i < 10; ++i) {
        addSpan(store, 1, 0, {i, i});
    }
    EXPECT_FALSE(it.current().has_value());
    EXPECT_FALSE(it.has_next());
    it.seek(5, 0);
    ASSERT_TRUE(it.current().has_value());
    EXPECT_LE(it.current()->start, 5);
}

TEST(DecItems, SingleItemStore)
{
    global_store store;
    addSpan(store, 1, 0, {10, 20});
    auto it = store.iterators().front();
    for (qint64 sample : {0, 15, 100}) {
        it.seek(sample, 0);
        ASSERT_TRUE(it.current().has_value());
        EXPECT_EQ(it.current()->start, 10);
        EXPECT_FALSE(it.has_next());
    }
}

TEST(DecItems, MinimumWidthAboveEveryItemRestsOnTheLastItem)
{
    global_store store;
    for (int i = 0; i < 1600; ++i) {
        addSpan(store, 1, 0, {i * 10, i * 10 + 5});
    }
    auto it = store.iterators().front();
    it.seek(0, 100);
    ASSERT_TRUE(it.current().has_value());
    EXPECT_EQ(it.current()->start, 15990);
    EXPECT_FALSE(it.has_next());
}

TEST(DecItems, NextStopsOnAnItemBeyondTheLimit)
{
    global_store store;
    // Narrow items everywhere, one wide item at start 5000.
    for (int i = 0; i < 1000; ++i) {
        const qint64 start = i * 10;
        addSpan(store, 1, 0, {start, start == 5000 ? start + 50 : start + 1});
    }
    auto it = store.iterators().front();
    it.seek(0, 20);
    EXPECT_EQ(it.current()->start, 5000);

    // Without a limit the walk goes on to the last item past every narrow one.
    it.next(-1);
    EXPECT_EQ(it.current()->start, 9990);

    // With a limit it stops on the first narrow item starting after it.
    it.seek(0, 20);
    it.next(5500);
    EXPECT_EQ(it.current()->start, 5510);
}

// Whatever the data, a seek must not pass over an item that is wide enough
// and ends after the sample, and the walk from there must visit exactly the
// wide enough items (plus the last item, where the walk rests). Items of one
// script and channel never overlap, which is what the seek relies on.
TEST(DecItems, SeekAndWalkAgreeWithAPlainScan)
{
    std::mt19937_64 random(1234);
    for (int round = 0; round < 20; ++round) {
        global_store store;
        std::vector<span> spans;
        qint64 start = 0;
        const int count = 1 + static_cast<int>(random() % 3000);
        for (int i = 0; i < count; ++i) {
            const qint64 width = static_cast<qint64>(random() % 100 < 3 ? random() % 400 : random() % 8);
            spans.push_back({start, start + width});
            addSpan(store, 1, 0, spans.back());
            start += width + 1 + static_cast<qint64>(random() % 20);
        }
        auto it = store.iterators().front();
        for (int probe = 0; probe < 40; ++probe) {
            const qint64 sample = static_cast<qint64>(random() % static_cast<quint64>(start + 50));
            const qint64 minWidth = static_cast<qint64>(random() % 6 == 0 ? 0 : random() % 300);
            it.seek(sample, minWidth);
            const auto first = it.current();
            ASSERT_TRUE(first.has_value());

            // Starts are unique, so the start tells the position.
            std::size_t firstPos = 0;
            while (spans[firstPos].start != first->start) {
                ++firstPos;
            }
            std::vector<qint64> expected;
            bool anyWideEnoughAfter = false;
            for (std::size_t i = 0; i < spans.size(); ++i) {
                const bool wide = spans[i].end - spans[i].start >= minWidth;
                if (i < firstPos && wide && spans[i].end > sample) {
                    anyWideEnoughAfter = true;
                }
                if (i >= firstPos && (wide || i + 1 == spans.size())) {
                    expected.push_back(spans[i].start);
                }
            }
            ASSERT_FALSE(anyWideEnoughAfter) << "seek passed over a visible item at " << sample;
            EXPECT_EQ(walk(it), expected);
        }
    }
}

TEST(DecItems, IterationWhileAWriterAppends)
{
    global_store store;
    addSpan(store, 1, 0, {0, 1});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i < 20000; ++i) {
            addSpan(store, 1, 0, {i * 2, i * 2 + (i % 50 == 0 ? 30 : 1)});
            if (i == 15000) {
                store.clear_source(1);
            }
        }
        done = true;
    });
    int walks = 0;
    while (!done || walks < 3) {
        for (auto& it : store.iterators()) {
            it.seek(walks * 100 % 30000, walks % 2 == 0 ? 0 : 10);
            qint64 previous = -1;
            for (int steps = 0; steps < 2000; ++steps) {
                const auto item = it.current();
                if (!item) {
                    break;
                }
                EXPECT_GE(item->start, previous);
                previous = item->start;
                if (!it.has_next()) {
                    break;
                }
                it.next(-1);
            }
        }
        ++walks;
    }
    writer.join();
    EXPECT_EQ(storeSize(store, 0), 20000u - 15001u);
}

// Every emitted notice is one event in a queued receiver's queue: a burst of
// items makes one notice, not one per item, and the next item its own.
TEST(DecItems, ABurstOfItemsMakesOneNotice)
{
    global_store store;
    QSignalSpy spy(&store, &global_store::new_dec_item_added);
    constexpr int items = 100000;
    for (int i = 0; i < items; ++i) {
        addSpan(store, 1, i % 4, {i, i + 1});
    }
    EXPECT_EQ(spy.count(), 0); // nothing is emitted on the adding thread
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.count(), 1);

    addSpan(store, 1, 0, {items, items + 1});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.count(), 2);
}

// Items from a decoder thread while the view's thread runs its event loop:
// a notice always follows the last item, and its receiver may read the
// store (the notice goes out without the lock held).
TEST(DecItems, ANoticeFollowsTheLastItemOfAWriter)
{
    global_store store;
    constexpr std::size_t items = 100000;
    LockProbe probe;
    std::size_t seen = 0;
    bool lockWasFree = true;
    QObject::connect(
        &store, &global_store::new_dec_item_added, &store,
        [&] {
            lockWasFree = lockWasFree && probe.returnsInTime([&store] { store.iterators(); });
            if (lockWasFree) {
                seen = storeSize(store, 0);
            }
        },
        Qt::DirectConnection);
    QSignalSpy spy(&store, &global_store::new_dec_item_added);
    std::thread writer([&] {
        for (std::size_t i = 0; i < items; ++i) {
            addSpan(store, 1, 0, {qint64(i), qint64(i) + 1});
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen < items && std::chrono::steady_clock::now() < deadline) {
        spy.wait(1000);
    }
    writer.join();
    EXPECT_EQ(seen, items);
    EXPECT_TRUE(lockWasFree);
}
