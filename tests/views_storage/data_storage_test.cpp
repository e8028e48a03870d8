/*
 * Checks the storages that number appended records, keep them and pass them to listeners. An
 * append gives the record the next index, stores it and adds it to the pending list of each
 * registered listener, which hands that list over in takeChanges. A clear drops records from the
 * storage and from the pending lists alike, then signals the last index given out. Packet storages
 * also attach each child to the newest root of its source. Indexes are not used again after a
 * clear, so index order stays append order, also with several threads writing.
 */
#include "common/log_capture.h"
#include "features/views_storage/decoder_datastorage.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "features/views_storage/raw_item.h"
#include "lock_probe.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

QList<qint64> indexesOf(const QList<BaseDataItemPtr>& items)
{
    QList<qint64> indexes;
    for (const auto& item : items) {
        indexes.append(item->index());
    }
    return indexes;
}

QList<qint64> indexesOf(const QVector<BaseDataItemPtr>& items)
{
    return indexesOf(items.toList());
}

// The listener's pending records, as item objects.
QList<BaseDataItemPtr> taken(BaseDataStorageListener& listener)
{
    QVector<DataRecord> changes;
    // Taking empties the listener's list, so a second call returns only what came in between.
    listener.takeChanges(changes);
    QList<BaseDataItemPtr> items;
    for (const DataRecord& record : changes) {
        items.append(BaseDataStorage::itemOf(record));
    }
    return items;
}

// The cast is unchecked: pass only items that come from a PacketStorage.
PacketItem* packet(const BaseDataItemPtr& item)
{
    return static_cast<PacketItem*>(item.data());
}

// Fills in one channel, one sample range and white for both colours, as the packet tests differ
// only in source, root flag and title.
void appendPacket(PacketStorage& storage, quint64 source, bool root, const QString& title)
{
    storage.append(source, root, 0, 0, 10, title, QString(), Qt::white, Qt::white);
}

} // namespace

TEST(DataStorage, ClearAllOnANeverFilledStorageCarriesMinusOne)
{
    RawDatastorage storage;
    QSignalSpy spy(&storage, qOverload<qint64>(&BaseDataStorage::clearAll));
    storage.clearAll();
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the last index given out, and -1 stands for none so far.
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), -1);
}

TEST(DataStorage, IndexesSurviveAClear)
{
    HexDatastorage storage;
    QSignalSpy spy(&storage, qOverload<qint64>(&BaseDataStorage::clearAll));
    for (quint8 byte = 0; byte < 3; ++byte) {
        storage.append(1, byte, 0, byte, byte + 1);
    }
    EXPECT_EQ(storage.counter(), 3);
    // Three records had the indexes 0 to 2, so the signal carries 2. The counter stays at 3
    // through the clear, and the next append gets index 3.
    storage.clearAll();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), 2);
    EXPECT_EQ(storage.count(), 0);

    storage.append(1, 0x55, 0, 10, 11);
    const auto items = storage.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->index(), 3);
    EXPECT_EQ(items.first().staticCast<HexItem>()->byte(), 0x55);
}

TEST(DataStorage, ItemsKeepTheirAppendedFields)
{
    RawDatastorage raw;
    raw.append(12, -3, 100, 200, "hello");
    const auto rawItem = raw.items().first().staticCast<RawItem>();
    EXPECT_EQ(rawItem->sourceId(), 12u);
    EXPECT_EQ(rawItem->channel(), -3);
    EXPECT_EQ(rawItem->startSample(), 100);
    EXPECT_EQ(rawItem->endSample(), 200);
    EXPECT_EQ(rawItem->content(), "hello");

    DecoderDatastorage decoder;
    decoder.append(4, 1, 5, 6, QStringList{"x"}, {5}, {script::dec_item::sample_point::left}, 3, "t");
    EXPECT_EQ(decoder.count(), 1);
    EXPECT_EQ(decoder.items().first()->index(), 0);
}

TEST(DataStorage, ListenersReceiveEveryAppendUntilRemoved)
{
    RawDatastorage storage;
    BaseDataStorageListener first;
    BaseDataStorageListener second;
    // Appended before either listener is registered, so index 0 reaches neither of them.
    storage.append(1, 0, 0, 1, "before");
    storage.addListener(&first);
    storage.addListener(&second);
    storage.append(1, 0, 1, 2, "a");
    storage.append(2, 0, 2, 3, "b");
    // Removal stops new records only. What the second listener has already collected, 1 and 2, can
    // still be taken afterwards.
    storage.removeListener(&second);
    storage.append(1, 0, 3, 4, "c");

    EXPECT_EQ(indexesOf(taken(first)), (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(taken(first).isEmpty());
    EXPECT_EQ(indexesOf(taken(second)), (QList<qint64>{1, 2}));
}

// A taker keeps its list from take to take, and the list it hands back
// becomes the pending one: each take gives exactly what was appended since
// the last one, single appends and batches in order, whatever the list held.
TEST(DataStorage, ATakerThatKeepsItsListGetsEachRecordOnce)
{
    BaseDataStorageListener listener;
    RawDatastorage storage;
    storage.addListener(&listener);
    QVector<DataRecord> kept;
    const auto take = [&] {
        // The list is passed in with its old content on purpose: that content must neither stay in
        // the result nor come back with a later take.
        listener.takeChanges(kept);
        QList<qint64> indexes;
        for (const DataRecord& record : kept) {
            indexes.append(record.index);
        }
        return indexes;
    };
    RawDatastorage::Text batch[] = {{0, 1, 2, "b1"}, {0, 2, 3, "b2"}, {0, 3, 4, "b3"}};
    storage.append(1, 0, 0, 1, "a");
    storage.append(1, batch, 3);
    // The single append took index 0 and the batch 1 to 3, so a batch is numbered in one run.
    EXPECT_EQ(take(), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(take(), QList<qint64>());
    RawDatastorage::Text more[] = {{0, 5, 6, "c1"}, {0, 6, 7, "c2"}};
    storage.append(1, more, 2);
    storage.append(1, 0, 7, 8, "d");
    EXPECT_EQ(take(), (QList<qint64>{4, 5, 6}));
    // The texts are compared as well, since right indexes alone would not show that a record kept
    // its old content.
    EXPECT_EQ(kept.at(0).text, QStringLiteral("c1"));
    EXPECT_EQ(kept.at(2).text, QStringLiteral("d"));
    // The count decides, not the size of the array: only the first element goes in, as index 7.
    storage.append(1, batch, 1);
    EXPECT_EQ(take(), (QList<qint64>{7}));
}

// The room a taker's list brought stays with the pending list while records
// come, and goes back once nothing is pending.
TEST(DataStorage, AnIdleListenerGivesBackItsRoom)
{
    BaseDataStorageListener listener;
    HexDatastorage storage;
    storage.addListener(&listener);
    std::vector<HexDatastorage::Byte> bytes(1000, HexDatastorage::Byte{0, 0, 0, 1});
    storage.append(1, bytes.data(), static_cast<int>(bytes.size()));
    QVector<DataRecord> kept;
    // This list brings no room of its own, so the next take gets a list without room in exchange
    // for the 1000 records' room.
    listener.takeChanges(kept);
    ASSERT_EQ(kept.size(), 1000);
    listener.takeChanges(kept); // kept's room is the pending list's now
    EXPECT_TRUE(kept.isEmpty());
    // Nothing is pending, so the room handed over by the last take is freed. The next take then
    // returns a list with capacity 0.
    listener.releaseRoom();
    listener.takeChanges(kept);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(kept.capacity(), 0);
    // Pending records keep their room.
    storage.append(1, bytes.data(), 10);
    // With ten records pending, the call must not drop any of them.
    listener.releaseRoom();
    listener.takeChanges(kept);
    EXPECT_EQ(kept.size(), 10);
}

TEST(DataStorage, ClearOfOneSourceKeepsTheOthersInOrder)
{
    RawDatastorage storage;
    BaseDataStorageListener listener;
    storage.addListener(&listener);
    QSignalSpy spy(&storage, &BaseDataStorage::clearSourceId);
    // Source 1 gets the records 1, 4, 7 and so on up to 1999, which are 667, so 2000 - 667 = 1333
    // remain.
    for (int i = 0; i < 2000; ++i) {
        storage.append(static_cast<script::id>(i % 3), 0, i, i, QString());
    }
    storage.clear(1);

    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<script::id>(), 1u);
    // The index is the last one given out by the storage as a whole, not a count of what was
    // dropped.
    EXPECT_EQ(spy.at(0).at(1).toLongLong(), 1999);

    const auto items = storage.items();
    ASSERT_EQ(items.size(), 1333);
    // Gaps in the indexes are expected after the clear, but their order has to hold.
    qint64 previous = -1;
    for (const auto& item : items) {
        EXPECT_NE(item->sourceId(), 1u);
        EXPECT_GT(item->index(), previous);
        previous = item->index();
    }
    // The listener has taken nothing yet, so the clear must have removed source 1 from its pending
    // list too.
    const auto pending = taken(listener);
    EXPECT_EQ(indexesOf(pending), indexesOf(items));
}

TEST(DataStorage, ClearOfAnUnknownSourceOnlySignals)
{
    RawDatastorage storage;
    BaseDataStorageListener listener;
    storage.addListener(&listener);
    QSignalSpy spy(&storage, &BaseDataStorage::clearSourceId);
    // The signal goes out even if no record matches. It carries -1 on the empty storage and 0
    // after the one append.
    storage.clear(5);
    storage.append(1, 0, 0, 1, "kept");
    storage.clear(5);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(1).toLongLong(), -1);
    EXPECT_EQ(spy.at(1).at(1).toLongLong(), 0);
    EXPECT_EQ(storage.count(), 1);
    EXPECT_EQ(taken(listener).size(), 1);
}

TEST(DataStorage, ClearAllEmptiesPendingChanges)
{
    HexDatastorage storage;
    BaseDataStorageListener listener;
    storage.addListener(&listener);
    storage.append(1, 1, 0, 0, 1);
    storage.clearAll();
    EXPECT_TRUE(taken(listener).isEmpty());
    storage.removeListener(&listener);
}

TEST(DataStorage, DestructionAnnouncesAFinalClear)
{
    auto storage = std::make_unique<HexDatastorage>();
    storage->append(1, 1, 0, 0, 1);
    // The spy keeps its own copy of the arguments, so they can be read after the storage is gone.
    // The signal comes from the destructor and carries index 0.
    QSignalSpy spy(storage.get(), qOverload<qint64>(&BaseDataStorage::clearAll));
    storage.reset();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), 0);
}

// A receiver connected directly may call back into the storage: both clear
// signals, from the base clears, the packet clears and the destructor, go out
// once the storage lock is released.
TEST(DataStorage, ClearSignalsGoOutWithTheLockReleased)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<BaseDataStorage>()> make;
        // Takes the owning pointer by reference, because the destructor cases have to reset it.
        std::function<void(std::unique_ptr<BaseDataStorage>&)> clear;
    };
    const auto raw = [] {
        auto storage = std::make_unique<RawDatastorage>();
        storage->append(1, 0, 0, 1, "a");
        return std::unique_ptr<BaseDataStorage>(std::move(storage));
    };
    const auto packets = [] {
        auto storage = std::make_unique<PacketStorage>();
        appendPacket(*storage, 1, true, "root");
        appendPacket(*storage, 1, false, "child");
        return std::unique_ptr<BaseDataStorage>(std::move(storage));
    };
    const auto clearAll = [](std::unique_ptr<BaseDataStorage>& storage) { storage->clearAll(); };
    const auto clearSource = [](std::unique_ptr<BaseDataStorage>& storage) { storage->clear(1); };
    const auto destroy = [](std::unique_ptr<BaseDataStorage>& storage) { storage.reset(); };
    const Case cases[] = {
        {"clearAll", raw, clearAll},
        {"clear", raw, clearSource},
        {"destructor", raw, destroy},
        {"packet clearAll", packets, clearAll},
        {"packet clear", packets, clearSource},
        {"packet destructor", packets, destroy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockProbe probe;
        auto storage = c.make();
        // A raw pointer is needed in the handler: reset() sets the owning pointer to null before
        // it deletes the object, so storage.get() would be null while the destructor emits.
        BaseDataStorage* const target = storage.get();
        int emitted = 0;
        bool lockWasFree = true;
        const auto onSignal = [&] {
            ++emitted;
            // The call to count() plays the receiver that calls back. It would have to wait if the
            // emitting call still held the lock. Once a probe has failed, the flag stays false.
            lockWasFree = lockWasFree && probe.returnsInTime([target] { target->count(); });
        };
        QObject::connect(target, qOverload<qint64>(&BaseDataStorage::clearAll), onSignal);
        // Both signals lead to one counter, so a total of 1 also shows that a clear sends one of
        // them and not both.
        QObject::connect(target, &BaseDataStorage::clearSourceId, onSignal);
        c.clear(storage);
        EXPECT_EQ(emitted, 1);
        EXPECT_TRUE(lockWasFree);
    }
}

TEST(DataStorage, ConcurrentWritersGetUniqueIncreasingIndexes)
{
    HexDatastorage storage;
    BaseDataStorageListener listener;
    storage.addListener(&listener);
    constexpr int writers = 4;
    constexpr int perWriter = 5000;
    std::atomic<bool> done{false};
    // Takes snapshots while the writers run; each must have strictly increasing indexes, also in
    // the middle of a clear. A failed ASSERT_LT leaves only this lambda, not the test.
    std::thread reader([&] {
        while (!done) {
            const auto items = storage.items();
            for (int i = 1; i < items.size(); ++i) {
                ASSERT_LT(items[i - 1]->index(), items[i]->index());
            }
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&storage, w] {
            for (int i = 0; i < perWriter; ++i) {
                storage.append(static_cast<script::id>(w), 0, 0, i, i);
                // Writer 0 clears its own source after each 1000 appends. The fifth clear follows
                // its last append, so at the end only the 15000 records of the other three remain.
                if (i % 1000 == 999 && w == 0) {
                    storage.clear(0);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Set after the writers are joined, so the reader can run for as long as they write. It has to
    // be atomic because two threads use it.
    done = true;
    reader.join();
    // The counter includes cleared records: 4 * 5000 = 20000, with no index given twice or
    // skipped.
    EXPECT_EQ(storage.counter(), writers * perWriter);
    // Equal lists mean that storage and listener saw appends and clears in the same order.
    EXPECT_EQ(indexesOf(taken(listener)), indexesOf(storage.items()));
}

TEST(PacketStorage, ChildrenHangUnderTheLastRootOfTheirSource)
{
    PacketStorage storage;
    // The indexes follow the calls: root1 is 0, a and b are 1 and 2, root2 is 3 and c is 4. From
    // root2 on, new children of source 7 go there, while root1 keeps those it has.
    appendPacket(storage, 7, true, "root1");
    appendPacket(storage, 7, false, "a");
    appendPacket(storage, 7, false, "b");
    appendPacket(storage, 7, true, "root2");
    appendPacket(storage, 7, false, "c");

    const auto items = storage.items();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(packet(items[0])->parentIndex(), -1);
    EXPECT_EQ(packet(items[3])->parentIndex(), -1);
    EXPECT_EQ(indexesOf(packet(items[0])->children()), (QList<qint64>{1, 2}));
    EXPECT_EQ(indexesOf(packet(items[3])->children()), (QList<qint64>{4}));
    EXPECT_EQ(packet(items[2])->parentIndex(), 0);
    EXPECT_EQ(packet(items[4])->parent(), items[3]);
}

TEST(PacketStorage, InterleavedSourcesNeverMix)
{
    PacketStorage storage;
    // The current root is kept per source: c1 (2) goes to r1 although r2 was written later, and c2
    // and c2b (3 and 4) go to r2.
    appendPacket(storage, 1, true, "r1");
    appendPacket(storage, 2, true, "r2");
    appendPacket(storage, 1, false, "c1");
    appendPacket(storage, 2, false, "c2");
    appendPacket(storage, 2, false, "c2b");
    const auto items = storage.items();
    EXPECT_EQ(indexesOf(packet(items[0])->children()), (QList<qint64>{2}));
    EXPECT_EQ(indexesOf(packet(items[1])->children()), (QList<qint64>{3, 4}));
}

TEST(PacketStorage, ChildWithoutRootIsKeptUnattachedAndLogged)
{
    PacketStorage storage;
    LogCapture log;
    appendPacket(storage, 3, false, "orphan");
    appendPacket(storage, 3, true, "root");
    appendPacket(storage, 3, false, "child");
    // A clear must also forget the source's current root, or the next child would hang under a
    // packet that is gone. The same holds for clearAll and source 4 below.
    storage.clear(3);
    appendPacket(storage, 3, false, "orphan again");
    appendPacket(storage, 4, true, "other root");
    storage.clearAll();
    appendPacket(storage, 4, false, "orphan of 4");

    // Each line ends with the child's own index. The orphans were the appends number 0, 3 and 5,
    // and the clears did not restart the numbers.
    EXPECT_EQ(log.criticalLines(),
              (QStringList{"Child node without parent:  0", "Child node without parent:  3",
                           "Child node without parent:  5"}));
}

TEST(PacketStorage, UnattachedChildCountsAsRoot)
{
    PacketStorage storage;
    {
        // Takes the expected message during this block only.
        const LogCapture quiet;
        appendPacket(storage, 3, false, "orphan");
    }
    const auto items = storage.items();
    EXPECT_EQ(packet(items[0])->parentIndex(), -1);
    EXPECT_TRUE(packet(items[0])->parent().isNull());
    // It did not become the source's current root.
    appendPacket(storage, 3, true, "root");
    appendPacket(storage, 3, false, "child");
    // The later child went to the real root, so the orphan at index 0 still has no children.
    EXPECT_TRUE(packet(storage.items()[0])->children().isEmpty());
}

// The storage shares each text it keeps with the caller's copy; once the
// storage lets go of a packet, the caller's copy of its title is the only one.
TEST(PacketStorage, ClearingFreesThePackets)
{
    PacketStorage storage;
    // Built at run time: texts from literals are never freed, so never detached.
    const QStringList ofSource1{QString::fromLatin1("root"), QString::fromLatin1("child")};
    const QStringList ofSource2{QString::fromLatin1("root of 2"), QString::fromLatin1("child of 2")};
    appendPacket(storage, 1, true, ofSource1.at(0));
    appendPacket(storage, 1, false, ofSource1.at(1));
    appendPacket(storage, 2, true, ofSource2.at(0));
    appendPacket(storage, 2, false, ofSource2.at(1));
    for (const QString& title : ofSource1 + ofSource2) {
        EXPECT_FALSE(title.isDetached()) << title.toStdString();
    }

    storage.clear(1);
    // The loop has to go over the list itself by reference. A copied title would be a second
    // owner, and isDetached() would then be false although the storage had let go.
    for (const QString& title : ofSource1) {
        EXPECT_TRUE(title.isDetached()) << title.toStdString();
    }
    for (const QString& title : ofSource2) {
        // The titles of source 2 must still be shared, which shows that the clear of source 1 left
        // these packets alone.
        EXPECT_FALSE(title.isDetached()) << title.toStdString();
    }
    storage.clearAll();
    for (const QString& title : ofSource2) {
        EXPECT_TRUE(title.isDetached()) << title.toStdString();
    }
    EXPECT_EQ(storage.count(), 0);
}

// A clear lets go of the packets it drops before it returns, round after
// round, also when the two sources' packets interleave over many chunks.
TEST(PacketStorage, EveryClearFreesItsItemsBeforeReturning)
{
    PacketStorage storage;
    for (int round = 0; round < 20; ++round) {
        QStringList ofSource0;
        QStringList ofSource1;
        for (int i = 0; i < 20000; ++i) {
            const QString title = QStringLiteral("p%1").arg(i);
            (i % 2 == 0 ? ofSource0 : ofSource1).append(title);
            // Even numbers go to source 0 and odd ones to source 1. Of each eight appends the
            // first two are roots, one per source, and the other six give each root three
            // children.
            appendPacket(storage, static_cast<quint64>(i % 2), i % 8 < 2, title);
        }
        storage.clear(1);
        for (const QString& title : qAsConst(ofSource1)) {
            ASSERT_TRUE(title.isDetached()) << "round " << round;
        }
        // Half of the 20000 packets, those of source 0, are left.
        ASSERT_EQ(storage.count(), ofSource0.size());
        for (const QString& title : qAsConst(ofSource0)) {
            ASSERT_FALSE(title.isDetached()) << "round " << round;
        }
        // Empties the storage for the next round, which goes on with the same object and higher
        // indexes.
        storage.clearAll();
        for (const QString& title : qAsConst(ofSource0)) {
            ASSERT_TRUE(title.isDetached()) << "round " << round;
        }
    }
}

// A root's family: the root and the children it holds, whatever other
// sources wrote in between; no family for a child, a cleared root or an
// unknown index.
TEST(PacketStorage, FamilyHoldsTheRootAndItsOwnChildren)
{
    PacketStorage storage;
    appendPacket(storage, 7, true, "r7a");  // 0
    appendPacket(storage, 8, true, "r8");   // 1
    appendPacket(storage, 7, false, "c7a"); // 2
    appendPacket(storage, 8, false, "c8");  // 3
    appendPacket(storage, 7, false, "c7b"); // 4
    appendPacket(storage, 7, true, "r7b");  // 5
    appendPacket(storage, 7, false, "c7c"); // 6

    // A model reads the children it knows of: those up to an index, or the
    // first few.
    constexpr qint64 all = std::numeric_limits<qint64>::max();
    constexpr int any = std::numeric_limits<int>::max();
    // lastIndex is inclusive. Root 0 has the children 2 and 4, so a limit of 3 gives c7a alone and
    // 4 gives both. If a limit leaves no child, as lastIndex 0 or maxChildren 0 does, the root is
    // still found. With both limits set, the tighter one decides: index 2 and at most 5 gives c7a.
    const struct
    {
        qint64 root;
        qint64 lastIndex;
        int maxChildren;
        bool found;
        QStringList children;
    } cases[] = {
        {0, all, any, true, {"c7a", "c7b"}},
        {1, all, any, true, {"c8"}},
        {5, all, any, true, {"c7c"}},
        {2, all, any, false, {}},
        {99, all, any, false, {}},
        {0, 3, any, true, {"c7a"}},
        {0, 4, any, true, {"c7a", "c7b"}},
        {0, 0, any, true, {}},
        {0, all, 1, true, {"c7a"}},
        {0, all, 0, true, {}},
        {0, 2, 5, true, {"c7a"}},
        {1, all, 1, true, {"c8"}},
    };
    for (const auto& c : cases) {
        DataRecord root;
        QVector<DataRecord> children;
        ASSERT_EQ(storage.family(c.root, root, children, c.lastIndex, c.maxChildren), c.found) << c.root;
        // Without a family there is nothing to compare, so the outputs are left unread.
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(root.index, c.root);
        QStringList titles;
        for (const DataRecord& child : children) {
            EXPECT_EQ(child.parentIndex(), c.root);
            titles.append(child.text);
        }
        EXPECT_EQ(titles, c.children) << c.root << " up to " << c.lastIndex << ", at most " << c.maxChildren;
    }

    // Takes the roots 0 and 5 with their children. Root 1 belongs to source 8 and keeps its one
    // child, although records around it in the storage are gone.
    storage.clear(7);
    DataRecord root;
    QVector<DataRecord> children;
    EXPECT_FALSE(storage.family(0, root, children));
    EXPECT_TRUE(storage.family(1, root, children));
    EXPECT_EQ(children.size(), 1);
}
