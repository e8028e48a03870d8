#include "features/item_models/decoder_data_model.h"
#include "features/item_models/decoder_items_filter.h"
#include "features/item_models/hex_data_model.h"
#include "features/item_models/hex_items_filter.h"
#include "features/item_models/raw_data_model.h"
#include "features/item_models/raw_items_filter.h"
#include "features/item_models/refilter_shares.h"
#include "features/views_storage/decoder_datastorage.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/raw_datastorage.h"

#include "model_test_support.h"

#include <QColor>
#include <QSequentialIterable>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace {

QList<qint64> indexesOf(const AbstractListModel& model)
{
    QList<qint64> indexes;
    for (int row = 0; row < model.rowCount(); ++row) {
        indexes.append(model.itemAt(row)->index());
    }
    return indexes;
}

QList<qint64> startsOf(const AbstractListModel& model)
{
    QList<qint64> starts;
    for (int row = 0; row < model.rowCount(); ++row) {
        starts.append(model.itemAt(row)->startSample());
    }
    return starts;
}

bool idleWithRows(const AbstractListModel& model, int rows)
{
    return model.rowCount() == rows && !model.isBusy();
}

class HexModel : public ::testing::Test
{
protected:
    void appendByte(qint64 start, quint8 byte = 0, script::id source = 1)
    {
        storage.append(source, byte, 0, start, start + 1);
    }

    // Appends a byte to the storage and returns its record, for batches
    // handed to the model directly: rows name records the storage holds.
    DataRecord storedByte(qint64 start, quint8 byte = 0, script::id source = 1)
    {
        appendByte(start, byte, source);
        DataRecord record;
        EXPECT_TRUE(storage.find(storage.counter() - 1, record));
        return record;
    }

    HexDatastorage storage;
    HexDataModel model{&storage};
    ModelChecker checker{&model};
};

} // namespace

TEST_F(HexModel, ItemsStreamedFromAnotherThreadArriveSorted)
{
    std::vector<qint64> starts;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        starts.push_back(static_cast<qint64>(random() % 100));
    }
    std::thread writer([&] {
        for (qint64 start : starts) {
            appendByte(start);
            if (start % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 300); }));
    writer.join();

    // Start order, and append order among equal starts.
    const QList<qint64> indexes = indexesOf(model);
    for (int row = 1; row < model.rowCount(); ++row) {
        const auto previous = model.itemAt(row - 1);
        const auto current = model.itemAt(row);
        ASSERT_TRUE(
            previous->startSample() < current->startSample() ||
            (previous->startSample() == current->startSample() && previous->index() < current->index()));
    }
    EXPECT_EQ(model.lastIndex(), 299);
    EXPECT_EQ(checker.failures(), QStringList());
}

// The helper hands the items of a cycle over as runs of consecutive rows: a
// decoder's items, mostly in sample order with some earlier ones and some
// equal starts among them, end in the rows the insertion rule gives one by
// one, in either order and whether the rows held items before or not.
TEST_F(HexModel, ItemsOfOneCycleLandWhereTheInsertionRuleSays)
{
    const std::vector<qint64> first{5, 10, 10, 30, 20, 40, 40, 50, 1, 60, 70, 70, 65, 80};
    const std::vector<qint64> second{80, 90, 85, 100, 0, 100, 110, 120, 40, 130};
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        storage.clearAll();
        ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));
        model.sort(HexDataModel::StartSampleRole, order);
        ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
        // Expected: start order; among equal starts the older item first when
        // ascending and the newer one first when descending.
        std::vector<std::pair<qint64, qint64>> expected; // start, index
        for (const std::vector<qint64>* part : {&first, &second}) {
            for (const qint64 start : *part) {
                expected.emplace_back(start, storage.counter());
                appendByte(start);
            }
            const int rows = static_cast<int>(expected.size());
            ASSERT_TRUE(waitFor([&] { return idleWithRows(model, rows); })) << order;
        }
        std::stable_sort(expected.begin(), expected.end(), [order](const auto& a, const auto& b) {
            return order == Qt::AscendingOrder ? a.first < b.first : a.first > b.first;
        });
        if (order == Qt::DescendingOrder) {
            for (auto from = expected.begin(); from != expected.end();) {
                const auto to = std::find_if(from, expected.end(), [&](const auto& e) { return e.first != from->first; });
                std::reverse(from, to);
                from = to;
            }
        }
        QList<qint64> indexes;
        for (const auto& e : expected) {
            indexes.append(e.second);
        }
        EXPECT_EQ(indexesOf(model), indexes) << order;
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

// A decoder hands its bytes over in batches, each under one lock: the model
// takes every byte of every batch, between bytes appended one at a time,
// in the order written.
TEST_F(HexModel, BytesAppendedInBatchesBecomeRowsInOrder)
{
    std::vector<HexDatastorage::Byte> batch;
    qint64 start = 0;
    for (int round = 0; round < 5; ++round) {
        batch.clear();
        for (int i = 0; i < 300; ++i, ++start) {
            batch.push_back(HexDatastorage::Byte{static_cast<quint8>(start), 0, start, start + 1});
        }
        storage.append(1, batch.data(), static_cast<int>(batch.size()));
        appendByte(start++, 0xEE);
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1505); }));
    const QList<qint64> starts = startsOf(model);
    for (int row = 0; row < starts.size(); ++row) {
        ASSERT_EQ(starts.at(row), row);
        ASSERT_EQ(model.itemAt(row)->index(), row);
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, RefilterSnapshotItemsAreNotInsertedAgain)
{
    for (int i = 0; i < 42; ++i) {
        appendByte(i);
    }
    model.setFilter(std::make_shared<HexItemsFilter>());
    // The refilter's rows come from the helper.
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 42); }));
    EXPECT_EQ(model.lastIndex(), 41);
    appendByte(42);

    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 43); }));
    // Copies of the snapshot's items would come before the next item.
    appendByte(43);
    ASSERT_TRUE(waitFor([&] { return model.lastIndex() == 43 && !model.isBusy(); }));
    EXPECT_EQ(model.rowCount(), 44);
    const QList<qint64> indexes = indexesOf(model);
    EXPECT_EQ(std::set<qint64>(indexes.begin(), indexes.end()).size(), 44u);
    EXPECT_EQ(checker.failures(), QStringList());
}

// A refilter of more rows than the model's thread takes within a frame
// hands them over in several insertions, each of one share at most, and the
// rows end in start order with nothing lost or doubled.
TEST_F(HexModel, ALargeRefilterArrivesInSharesInStartOrder)
{
    const int items = 2 * refilter_shares::shareRows + 10;
    for (int i = 0; i < items; ++i) {
        appendByte(i);
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, items); }));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setFilter(std::make_shared<HexItemsFilter>(10, items));
    // Nothing is filtered on the caller's thread: the rows are yet to come.
    EXPECT_TRUE(model.isBusy());
    // A byte is one sample long: the one at 9 reaches into the range.
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, items - 9); }));

    EXPECT_GE(inserted.count(), 3);
    for (const QList<QVariant>& insertion : inserted) {
        EXPECT_LE(insertion.at(2).toInt() - insertion.at(1).toInt() + 1, refilter_shares::shareRows);
    }
    const QList<qint64> starts = startsOf(model);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_EQ(starts.first(), 9);
    EXPECT_EQ(starts.last(), items - 1);
    EXPECT_EQ(model.lastIndex(), items - 1);
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, RefilterKeepsOnlyAcceptedItems)
{
    for (int i = 0; i < 10; ++i) {
        appendByte(i * 10);
    }
    model.setFilter(std::make_shared<HexItemsFilter>(30, 60));
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{30, 40, 50, 60}));
    appendByte(45);
    appendByte(70);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 5); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{30, 40, 45, 50, 60}));
}

TEST_F(HexModel, SettingTheInstalledFilterDoesNothing)
{
    appendByte(1);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    const auto filter = std::make_shared<HexItemsFilter>(5, -1);
    model.setFilter(filter);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(model.rowCount(), 0);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setFilter(filter);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(model.isBusy());
}

TEST_F(HexModel, RefilterOverAnEmptyStorage)
{
    model.setFilter(std::make_shared<HexItemsFilter>());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.lastIndex(), -1);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
}

TEST_F(HexModel, EqualStartsGoAfterWhenAscendingAndBeforeWhenDescending)
{
    appendByte(10);
    appendByte(20);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));
    appendByte(10); // index 2
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 3); }));
    EXPECT_EQ(indexesOf(model), (QList<qint64>{0, 2, 1}));

    model.sort(HexDataModel::StartSampleRole, Qt::DescendingOrder);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{20, 10, 10}));
    appendByte(10); // index 3
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 4); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{20, 10, 10, 10}));
    EXPECT_EQ(model.itemAt(1)->index(), 3);
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, SortWithTheStoredOrderAndRoleDoesNothing)
{
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    model.sort(HexDataModel::StartSampleRole, Qt::AscendingOrder);
    // A sort would have made the model busy before the call returned.
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(layouts.count(), 0);
}

TEST_F(HexModel, SortByAnotherRoleInsertsNewItemsAtTheTop)
{
    model.sort(HexDataModel::DataByteRole, Qt::AscendingOrder);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    appendByte(1);
    appendByte(2);
    appendByte(3);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 3); }));
    EXPECT_EQ(indexesOf(model), (QList<qint64>{2, 1, 0}));
}

TEST_F(HexModel, StorageClearsReachTheRows)
{
    for (int i = 0; i < 30; ++i) {
        appendByte(i, 0, static_cast<script::id>(i % 3));
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 30); }));

    storage.clear(1);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 20); }));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_NE(model.itemAt(row)->sourceId(), 1u);
    }
    EXPECT_EQ(startsOf(model).size(), 20);

    storage.clear(0);
    storage.clear(2);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));

    appendByte(100);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    storage.clearAll();
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, ABatchIsAppliedInOrder)
{
    model.setBusy();
    const DataRecord a = storedByte(5, 0xA);
    const DataRecord b = storedByte(7, 0xB);
    model.commitDataChanges({std::make_shared<ClearAllItemAction>(-1),
                             std::make_shared<InsertDataItemAction>(0, a),
                             std::make_shared<InsertDataItemAction>(1, b)});
    EXPECT_EQ(indexesOf(model), (QList<qint64>{0, 1}));
    EXPECT_EQ(model.lastIndex(), 1);
    EXPECT_FALSE(model.isBusy());

    model.setBusy();
    model.commitDataChanges({});
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(model.rowCount(), 2);
}

// Inserts at consecutive rows reach views as one range each; an insert
// elsewhere splits the runs, and the rows end as applying one by one gives.
TEST_F(HexModel, ConsecutiveInsertsOfABatchReachViewsAsOneRange)
{
    // Stored in index order 0..7.
    QVector<DataRecord> items;
    model.setBusy();
    for (qint64 start : {10, 20, 30, 40, 50, 15, 16, 60}) {
        items.append(storedByte(start));
    }
    model.commitDataChanges({std::make_shared<InsertDataItemAction>(0, items.at(0)),
                             std::make_shared<InsertDataItemAction>(1, items.at(1))});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setBusy();
    model.commitDataChanges({std::make_shared<InsertDataItemAction>(2, items.at(2)),
                             std::make_shared<InsertDataItemAction>(3, items.at(3)),
                             std::make_shared<InsertDataItemAction>(4, items.at(4)),
                             std::make_shared<InsertDataItemAction>(1, items.at(5)),
                             std::make_shared<InsertDataItemAction>(2, items.at(6)),
                             std::make_shared<InsertDataItemAction>(99, items.at(7))});
    EXPECT_EQ(indexesOf(model), (QList<qint64>{0, 5, 6, 1, 2, 3, 4, 7}));
    EXPECT_EQ(model.lastIndex(), 7);
    QList<QPair<int, int>> ranges;
    for (const QList<QVariant>& signal : inserted) {
        ranges.append({signal.at(1).toInt(), signal.at(2).toInt()});
    }
    EXPECT_EQ(ranges, (QList<QPair<int, int>>{{2, 4}, {1, 2}, {7, 7}}));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, OneRemovalTakesEveryScriptOfABatch)
{
    model.setBusy();
    const DataRecord a = storedByte(5, 0xA, 1);
    const DataRecord b = storedByte(7, 0xB, 2);
    const DataRecord c = storedByte(9, 0xC, 3);
    model.commitDataChanges({std::make_shared<InsertDataItemAction>(0, a),
                             std::make_shared<InsertDataItemAction>(1, b),
                             std::make_shared<InsertDataItemAction>(2, c)});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setBusy();
    model.commitDataChanges(
        {std::make_shared<ClearSourceIdItemAction>(1, 2), std::make_shared<ClearSourceIdItemAction>(3, 2)});
    EXPECT_TRUE(model.isBusy()); // until the removal ends
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(indexesOf(model), QList<qint64>{1});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(checker.failures(), QStringList());
}

// A batch the helper sent before a sort started reaches the model while the
// sort runs: it waits for the sorted rows and is placed in their order.
TEST_F(HexModel, ABatchArrivingDuringASortIsPlacedInTheSortedRows)
{
    appendByte(10);
    appendByte(30);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));

    model.lock();
    model.markBatchSent(); // as the helper does when it sends
    model.unlock();
    const DataRecord late = storedByte(20, 0xA);
    model.sort(HexDataModel::StartSampleRole, Qt::DescendingOrder);
    // Computed against the ascending rows: row 1 there.
    model.commitDataChanges({std::make_shared<InsertDataItemAction>(1, late)});
    EXPECT_EQ(model.rowCount(), 2); // not yet
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 3); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{30, 20, 10}));
    EXPECT_EQ(checker.failures(), QStringList());
}

// A batch computed before a refilter holds items the refilter's snapshot
// already shows: none of them is inserted a second time.
TEST_F(HexModel, ABatchComputedBeforeARefilterAddsNothingTwice)
{
    appendByte(10);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    appendByte(20);
    const BaseDataItemPtr second = storage.items().last();

    model.lock();
    model.markBatchSent();
    model.unlock();
    model.setFilter(std::make_shared<HexItemsFilter>());
    model.commitDataChanges({std::make_shared<InsertDataItemAction>(1, second->record())});
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(model.rowCount(), 2);
    // The helper also drops its pending copy, which would come before the next item.
    appendByte(30);
    ASSERT_TRUE(waitFor([&] { return model.lastIndex() == 2 && !model.isBusy(); }));
    EXPECT_EQ(indexesOf(model), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, ItemAtOutsideTheRowsIsEmpty)
{
    appendByte(1);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    EXPECT_TRUE(model.itemAt(-1).isNull());
    EXPECT_TRUE(model.itemAt(1).isNull());
    EXPECT_FALSE(model.itemAt(0).isNull());
    EXPECT_FALSE(model.data(model.index(1, 0), HexDataModel::DataByteRole).isValid());
}

// Sorting by the end sample reads the ends from the storage (rows keep one
// key); new items are placed by the key sorted by, and a persistent index
// follows its item through every sort.
TEST_F(HexModel, SortsByEitherSampleBothWaysAndPlacesNewItemsByIt)
{
    // Start and end orders differ: by start 0 1 2 3, by end 1 2 3 0.
    const QList<QPair<qint64, qint64>> spans{{10, 50}, {20, 30}, {30, 40}, {40, 41}};
    for (const auto& span : spans) {
        storage.append(1, 0, 0, span.first, span.second);
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 4); }));
    const QPersistentModelIndex first(model.index(0, 0)); // index 0
    const struct
    {
        int role;
        Qt::SortOrder order;
        QList<qint64> indexes;
    } cases[] = {
        {HexDataModel::EndSampleRole, Qt::AscendingOrder, {1, 2, 3, 0}},
        {HexDataModel::EndSampleRole, Qt::DescendingOrder, {0, 3, 2, 1}},
        {HexDataModel::StartSampleRole, Qt::DescendingOrder, {3, 2, 1, 0}},
        {HexDataModel::EndSampleRole, Qt::AscendingOrder, {1, 2, 3, 0}},
        {HexDataModel::StartSampleRole, Qt::AscendingOrder, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        model.sort(c.role, c.order);
        ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
        EXPECT_EQ(indexesOf(model), c.indexes) << c.role << " " << c.order;
        EXPECT_EQ(first.row(), c.indexes.indexOf(0)) << c.role << " " << c.order;
    }

    model.sort(HexDataModel::EndSampleRole, Qt::AscendingOrder);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    storage.append(1, 0, 0, 5, 45); // index 4: first by start, fourth by end
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 5); }));
    EXPECT_EQ(indexesOf(model), (QList<qint64>{1, 2, 3, 4, 0}));
    model.sort(HexDataModel::StartSampleRole, Qt::DescendingOrder);
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    storage.append(1, 0, 0, 15, 16); // index 5
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 6); }));
    EXPECT_EQ(indexesOf(model), (QList<qint64>{3, 2, 1, 5, 0, 4}));
    EXPECT_EQ(checker.failures(), QStringList());
}

// Rows name records in the storage: between a storage clear and its arrival
// at the model, the rows are still there but show nothing, and nothing reads
// a dropped record. Once the clear arrives the rows' memory is given back.
TEST_F(HexModel, RowsOfClearedRecordsShowNothingUntilTheClearArrives)
{
    appendByte(10, 0xAB);
    appendByte(20, 0xCD);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));
    ASSERT_EQ(model.data(model.index(0, 0), HexDataModel::DataByteRole).toString(), QStringLiteral("ab"));

    storage.clearAll();
    ASSERT_EQ(model.rowCount(), 2); // the clear is still on its way
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(model.itemAt(row).isNull());
        for (int role : {HexDataModel::DataByteRole, HexDataModel::StartSampleRole, HexDataModel::SourceIdRole}) {
            EXPECT_FALSE(model.data(model.index(row, 0), role).isValid()) << row << " " << role;
        }
    }
    EXPECT_TRUE(model.match(model.index(0, 0), HexDataModel::ByteValueRole, QStringLiteral("ab")).isEmpty());

    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));
    EXPECT_EQ(model.rows().capacity(), 0);
    EXPECT_EQ(checker.failures(), QStringList());
}

// cells() and bytes() read many rows at once, in slices and runs of
// records that follow each other in the storage, without data(): they give
// what data() gives for each row, over several storage chunks, whatever the
// rows' order, for rows that skip records, for records gone before their
// rows and for records whose indexes have gaps; ranges are cut to the rows.
TEST_F(HexModel, CellsAndBytesReadWhatDataGivesForEveryRow)
{
    constexpr int total = 20000;
    for (int i = 0; i < total; ++i) {
        // By end sample the pairs of indexes 0 1, 4 5 ... come before the
        // pairs 2 3, 6 7 ...
        const qint64 late = (i / 2) % 2 * 3 * total;
        storage.append(i % 2 + 1, static_cast<quint8>(7 * i), i % 5, 3 * i, 3 * i + 1 + late);
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, total); }));
    const auto role = [&](int row, int r) { return model.data(model.index(row, 0), r).toLongLong(); };
    const auto expectLikeData = [&](const char* rowsAre, int rows) {
        SCOPED_TRACE(rowsAre);
        const std::pair<int, int> ranges[] = {{0, rows}, {8190, 10}, {rows - 3, 10}, {rows, 4}};
        for (const auto& [first, count] : ranges) {
            SCOPED_TRACE(first);
            const QVector<HexDataModel::Cell> cells = model.cells(first, count);
            const QByteArray bytes = model.bytes(first, count);
            const int expected = std::max(std::min(first + count, rows) - first, 0);
            ASSERT_EQ(cells.size(), expected);
            ASSERT_EQ(bytes.size(), expected);
            for (int i = 0; i < expected; ++i) {
                const int row = first + i;
                ASSERT_EQ(cells.at(i).value, role(row, HexDataModel::ByteValueRole)) << row;
                ASSERT_EQ(static_cast<quint8>(bytes.at(i)), cells.at(i).value) << row;
                ASSERT_EQ(cells.at(i).channel, role(row, HexDataModel::ChannelRole)) << row;
                ASSERT_EQ(cells.at(i).startSample, role(row, HexDataModel::StartSampleRole)) << row;
                ASSERT_EQ(cells.at(i).endSample, role(row, HexDataModel::EndSampleRole)) << row;
            }
        }
    };
    const auto sortBy = [&](int sortRole, Qt::SortOrder order) {
        model.sort(sortRole, order);
        return waitFor([&] { return !model.isBusy(); });
    };
    expectLikeData("in index order", total);
    ASSERT_TRUE(sortBy(HexDataModel::EndSampleRole, Qt::AscendingOrder));
    expectLikeData("pairs that skip pairs", total);
    ASSERT_TRUE(sortBy(HexDataModel::StartSampleRole, Qt::DescendingOrder));
    expectLikeData("in reverse index order", total);
    // Script 2's rows read as zero cells until the clear reaches them; then
    // the records left are every other index.
    storage.clear(2);
    expectLikeData("half of them gone", total);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, total / 2); }));
    ASSERT_TRUE(sortBy(HexDataModel::StartSampleRole, Qt::AscendingOrder));
    expectLikeData("every other index", total / 2);
    ASSERT_TRUE(sortBy(HexDataModel::EndSampleRole, Qt::AscendingOrder));
    expectLikeData("every other index, skipping some", total / 2);
    EXPECT_EQ(checker.failures(), QStringList());
}

// A script's next run writes its items again right after the storage's
// clear. A refilter shows them before the clear reaches the rows (the
// helper, held here by the model's lock, sends it later): the clear takes
// only the rows of before it, for a clear of one script and of everything.
TEST_F(HexModel, AClearArrivingAfterARefilterKeepsTheItemsWrittenSince)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        appendByte(10, 0xA);
        appendByte(12, 0xB, 2);
        ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));
        // The other script's row stays through a clear of script 1.
        const int others = everything ? 0 : 1;

        model.lock();
        if (everything)
            storage.clearAll();
        else
            storage.clear(1);
        appendByte(20, 0xC);
        const qint64 written = storage.counter() - 1;
        model.setFilter(std::make_shared<HexItemsFilter>());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.unlock();

        ASSERT_TRUE(waitFor([&] { return resets.count() > 0 && !model.isBusy(); }));
        EXPECT_EQ(model.rowCount(), others + 1);
        EXPECT_TRUE(indexesOf(model).contains(written));
        storage.clearAll();
        ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

// A refilter reads the storage in slices of 65536 records: rows from every
// slice, in order, each once.
TEST_F(HexModel, RefilterOverSeveralSlicesOfTheStorage)
{
    constexpr int total = 140000;
    for (int i = 0; i < total; ++i) {
        appendByte(i, static_cast<quint8>(i));
    }
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, total); }));
    // Bytes span [i, i + 1], and a span that touches a bound passes: 999 on.
    model.setFilter(std::make_shared<HexItemsFilter>(1000, total - 1001));
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    ASSERT_EQ(model.rowCount(), total - 1999);
    EXPECT_EQ(model.lastIndex(), total - 1);
    const ChunkedRows<AbstractListModel::Row>& rows = model.rows();
    for (int row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(rows.at(row).index, row + 999) << row;
        ASSERT_EQ(rows.at(row).key, row + 999) << row;
    }
    EXPECT_EQ(model.data(model.index(65536, 0), HexDataModel::StartSampleRole).value<qint64>(), 66535);
}

// Sorts and refilters while a writer streams items: every item ends up
// exactly once, in the order last asked for.
TEST_F(HexModel, SortsAndRefiltersWhileItemsStreamIn)
{
    constexpr int total = 600;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937 random(3);
        for (int i = 0; i < total; ++i) {
            appendByte(static_cast<qint64>(random() % 500));
            if (i % 20 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        if (round % 4 == 3) {
            model.setFilter(std::make_shared<HexItemsFilter>());
        } else {
            model.sort(round % 2 ? HexDataModel::EndSampleRole : HexDataModel::StartSampleRole,
                       round % 4 < 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        ++round;
        spinFor(7);
    }
    writer.join();
    model.sort(HexDataModel::StartSampleRole, Qt::DescendingOrder);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, total); })) << model.rowCount();
    // Anything still on its way would come before the next item.
    appendByte(250);
    ASSERT_TRUE(waitFor([&] { return model.lastIndex() == total && !model.isBusy(); }));
    ASSERT_EQ(model.rowCount(), total + 1);

    const QList<qint64> indexes = indexesOf(model);
    EXPECT_EQ(std::set<qint64>(indexes.begin(), indexes.end()).size(), static_cast<std::size_t>(total + 1));
    const QList<qint64> starts = startsOf(model);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end(), std::greater<qint64>()));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(HexModel, RolesAndNames)
{
    storage.append(9, 0x41, 5, 10, 20);
    storage.append(9, 0x0A, 0, 30, 40);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(model.data(first, HexDataModel::SourceIdRole).value<quint64>(), 9u);
    EXPECT_EQ(model.data(first, HexDataModel::DataByteRole).toString(), "41");
    EXPECT_EQ(model.data(first, HexDataModel::DataCharRole).toString(), "A");
    EXPECT_EQ(model.data(first, HexDataModel::ChannelRole).value<quint64>(), 5u);
    EXPECT_EQ(model.data(first, HexDataModel::StartSampleRole).value<qint64>(), 10);
    EXPECT_EQ(model.data(first, HexDataModel::EndSampleRole).value<qint64>(), 20);
    EXPECT_EQ(model.data(first, HexDataModel::ChannelColorRole).value<QColor>(), QColor("#E7E7E7"));
    EXPECT_EQ(model.data(first, HexDataModel::ByteValueRole).toInt(), 0x41);
    EXPECT_EQ(model.data(model.index(1, 0), HexDataModel::ChannelColorRole).value<QColor>(),
              QColor("#006EF5"));
    EXPECT_FALSE(model.data(first, Qt::DisplayRole).isValid());

    const auto names = model.roleNames();
    EXPECT_EQ(names.size(), 7);
    EXPECT_EQ(names.value(258), "databyte");
    EXPECT_EQ(names.value(263), "channelcolor");
    EXPECT_FALSE(names.contains(264));
}

TEST_F(HexModel, ByteSequenceSearch)
{
    appendByte(0, 0x0A);
    appendByte(1, 0x1B);
    appendByte(2, 0x2C);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 3); }));
    const auto rowsOf = [&](const QModelIndex& start, const QString& text) {
        QList<int> rows;
        for (const QModelIndex& index : model.match(start, HexDataModel::ByteValueRole, text)) {
            rows.append(index.row());
        }
        return rows;
    };
    const QModelIndex row0 = model.index(0, 0);
    const QModelIndex row1 = model.index(1, 0);
    EXPECT_EQ(rowsOf(row0, "0A1b"), QList<int>{0});
    EXPECT_EQ(rowsOf(row0, "1b2"), QList<int>{1});
    EXPECT_EQ(rowsOf(row0, "0a2c"), QList<int>());
    EXPECT_EQ(rowsOf(row1, "0a"), QList<int>());
    EXPECT_EQ(rowsOf(row0, "2C"), QList<int>{2});
    EXPECT_EQ(rowsOf(row1, ""), QList<int>{1});
    EXPECT_EQ(rowsOf(QModelIndex(), "1"), QList<int>{1});
    EXPECT_EQ(rowsOf(model.index(2, 0), "2c3"), QList<int>());

    // Any other role: the standard search.
    const QModelIndexList standard = model.match(row0, HexDataModel::StartSampleRole, 2);
    ASSERT_EQ(standard.size(), 1);
    EXPECT_EQ(standard.first().row(), 2);
}

TEST(RawModel, RolesAndNames)
{
    RawDatastorage storage;
    RawDataModel model(&storage);
    ModelChecker checker(&model);
    storage.append(3, 1, 100, 200, "hello");
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    const QModelIndex index = model.index(0, 0);
    EXPECT_EQ(model.data(index, RawDataModel::SourceIdRole).value<quint64>(), 3u);
    EXPECT_EQ(model.data(index, RawDataModel::ChannelRole).value<quint64>(), 1u);
    EXPECT_EQ(model.data(index, RawDataModel::StartSampleRole).value<qint64>(), 100);
    EXPECT_EQ(model.data(index, RawDataModel::EndSampleRole).value<qint64>(), 200);
    EXPECT_EQ(model.data(index, RawDataModel::ContentRole).toString(), "hello");
    EXPECT_FALSE(model.data(index, 262).isValid());
    EXPECT_EQ(model.roleNames().size(), 5);
    EXPECT_EQ(model.roleNames().value(261), "content");

    model.setFilter(std::make_shared<RawItemsFilter>(-1, -1, "HELL"));
    EXPECT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    model.setFilter(std::make_shared<RawItemsFilter>(-1, -1, "world"));
    EXPECT_TRUE(waitFor([&] { return idleWithRows(model, 0); }));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST(RawModel, ItemsStreamedFromAnotherThread)
{
    RawDatastorage storage;
    RawDataModel model(&storage);
    ModelChecker checker(&model);
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) {
            storage.append(static_cast<script::id>(i % 2), 0, (i * 37) % 200, (i * 37) % 200 + 5, "text");
            if (i == 200) {
                storage.clear(0);
            }
            if (i % 40 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    writer.join();
    const int expected = storage.count();
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, expected); })) << model.rowCount();
    const QList<qint64> starts = startsOf(model);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_EQ(checker.failures(), QStringList());
}

namespace {

class DecoderModel : public ::testing::Test
{
protected:
    void append(int channel, qint64 start, qint64 end)
    {
        storage.append(1, channel, start, end, QStringList{"c"}, {start},
                       {script::dec_item::sample_point::up}, 2, "text");
    }

    DecoderDatastorage storage;
    DecoderDataModel model{2, &storage};
};

} // namespace

TEST_F(DecoderModel, OnlyItsChannelBecomesRows)
{
    ModelChecker checker(&model);
    append(1, 0, 5);
    append(2, 10, 20);
    append(3, 30, 40);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    // Items of other channels would come before the next item of its own.
    append(3, 50, 60);
    append(2, 70, 80);
    ASSERT_TRUE(waitFor([&] { return model.lastIndex() == 4 && !model.isBusy(); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{10, 70}));
    EXPECT_EQ(model.channel(), 2u);

    // A refilter keeps to the channel too.
    model.setFilter(std::make_shared<DecoderItemsFilter>());
    EXPECT_TRUE(waitFor([&] { return idleWithRows(model, 2); }));
    EXPECT_EQ(startsOf(model), (QList<qint64>{10, 70}));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(DecoderModel, ItemsStreamedFromAnotherThread)
{
    ModelChecker checker(&model);
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            append(i % 3, (i * 53) % 1000, (i * 53) % 1000 + 4);
            if (i % 30 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    writer.join();
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 100); })) << model.rowCount();
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.itemAt(row)->channel(), 2);
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(DecoderModel, RolesCarryTheDecoderFields)
{
    append(2, 10, 20);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 1); }));
    const QModelIndex index = model.index(0, 0);
    EXPECT_EQ(model.data(index, DecoderDataModel::ContentRole).toStringList(), QStringList{"c"});
    EXPECT_EQ(model.data(index, DecoderDataModel::SamplePointsRole).value<QList<qint64>>(),
              QList<qint64>{10});
    EXPECT_EQ(model.data(index, DecoderDataModel::EmphasisRole).toInt(), 2);
    EXPECT_EQ(model.data(index, DecoderDataModel::TextRole).toString(), "text");
    EXPECT_EQ(model.roleNames().size(), 4);

    const QVariant kinds = model.data(index, DecoderDataModel::SamplePointTypesRole);
    EXPECT_STREQ(kinds.typeName(), "QList<script::dec_item::sample_point>");
    ASSERT_TRUE(kinds.canConvert<QVariantList>());
    const QSequentialIterable iterable = kinds.value<QSequentialIterable>();
    ASSERT_EQ(iterable.size(), 1);
    EXPECT_EQ(iterable.at(0).value<script::dec_item::sample_point>(), script::dec_item::sample_point::up);
}

TEST_F(DecoderModel, RowsInRange)
{
    EXPECT_EQ(model.rowsInRange(0, 100), std::make_pair(0, 0));
    append(2, 10, 20);
    append(2, 30, 40);
    append(2, 50, 60);
    ASSERT_TRUE(waitFor([&] { return idleWithRows(model, 3); }));
    EXPECT_EQ(model.rowsInRange(35, 45), std::make_pair(1, 1));
    EXPECT_EQ(model.rowsInRange(0, 5), std::make_pair(0, 0));
    EXPECT_EQ(model.rowsInRange(70, 80), std::make_pair(2, 2));
    EXPECT_EQ(model.rowsInRange(15, 55), std::make_pair(0, 2));
    EXPECT_EQ(model.rowsInRange(41, 49), std::make_pair(1, 1));
}
