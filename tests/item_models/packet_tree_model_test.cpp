/*
 * Runs a PacketTreeModel over a real PacketStorage and checks the tree a view would see: its
 * order, filtering, sorting, clears and signals. Packets written to the storage reach the model
 * later, in batches, so the tests wait with settled() before they read rows. A refilter takes
 * another way: setFilter() has the rows rebuilt from the storage, and this ends in a model reset.
 * The two ways may order equal starts differently, which several tests rely on. The fixture keeps
 * a ModelChecker on the model, and many tests end by comparing its failures with an empty list.
 */
#include "features/item_models/packet_items_filter.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/packet_tree_model_node.h"
#include "features/views_storage/field_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include "model_test_support.h"

#include <QColor>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

class PacketTree : public ::testing::Test
{
protected:
    void root(const QString& title, qint64 start, qint64 end = -1, const QString& content = QString(),
              script::id source = 1)
    {
        // A negative end stands for start + 10, so root("r50", 50) covers 50 to 60.
        storage.append(source, true, 0, start, end < 0 ? start + 10 : end, title, content, Qt::red, Qt::blue);
    }
    void child(const QString& title, qint64 start, const QString& content = QString(), script::id source = 1)
    {
        // No parent is named: a child belongs to the root its source wrote last, so the order of
        // root() and child() calls within one source shapes the tree.
        storage.append(source, false, 0, start, start + 1, title, content, Qt::green, Qt::yellow);
    }

    QString title(const QModelIndex& index) const
    {
        return model.data(index, PacketTreeModel::TitleRole).toString();
    }
    QStringList rootTitles() const
    {
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row) {
            titles.append(title(model.index(row, 0)));
        }
        return titles;
    }
    QStringList childTitles(int rootRow) const
    {
        QStringList titles;
        const QModelIndex parent = model.index(rootRow, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            titles.append(title(model.index(row, 0, parent)));
        }
        return titles;
    }
    // Counts roots and their children together: three roots with two children between them give 5.
    int shownRows() const
    {
        int rows = model.rowCount();
        for (int row = 0; row < model.rowCount(); ++row) {
            rows += model.rowCount(model.index(row, 0));
        }
        return rows;
    }
    // Both counts are needed, since a new child changes only the second one: settled(2, 3) means
    // two roots and one child. The busy check keeps a test from reading rows while a batch or
    // refilter is still being worked on.
    bool settled(int roots, int allRows) const
    {
        return !model.isBusy() && model.rowCount() == roots && shownRows() == allRows;
    }
    void search(const QString& text, qint64 start = -1, qint64 end = -1)
    {
        // The wait relies on the model being busy by the time setFilter() returns; otherwise it
        // would end at once, with the old rows. A failed ASSERT leaves only this helper, and the
        // test that called it goes on.
        model.setFilter(std::make_shared<PacketItemsFilter>(start, end, text));
        ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    }

    // Destroyed in reverse order: the checker lets go of the model first, and the model goes
    // before the storage it reads.
    PacketStorage storage;
    PacketTreeModel model{&storage};
    ModelChecker checker{&model};
};

} // namespace

TEST_F(PacketTree, ChildrenShowInStartOrder)
{
    root("frame", 0, 100);
    child("c30", 30);
    child("c10", 10);
    child("c20", 20);
    ASSERT_TRUE(waitFor([&] { return settled(1, 4); }));
    EXPECT_EQ(childTitles(0), (QStringList{"c10", "c20", "c30"}));

    // The storage holds these children as c30, c10, c20, so the rebuild has to put them in start
    // order again.
    search(QString());
    EXPECT_EQ(childTitles(0), (QStringList{"c10", "c20", "c30"}));
    EXPECT_EQ(checker.failures(), QStringList());
}

// Views skip asking for children of cells flagged as never having any: a
// root, even one without children yet, must not be flagged.
TEST_F(PacketTree, OnlyRootsMayHaveChildrenAndIndexesStayInsideTheRows)
{
    root("bare", 0, 5);
    root("frame", 10, 100);
    child("field", 20);
    ASSERT_TRUE(waitFor([&] { return settled(2, 3); }));
    const QModelIndex bare = model.index(0, 0);
    const QModelIndex frame = model.index(1, 0);
    const QModelIndex field = model.index(0, 0, frame);
    ASSERT_TRUE(field.isValid());
    const auto never = [&](const QModelIndex& index) {
        return model.flags(index).testFlag(Qt::ItemNeverHasChildren);
    };
    EXPECT_FALSE(never(bare));
    EXPECT_FALSE(never(frame));
    // Column 1 of a root stands for the same packet, but children hang under column 0 alone, so
    // this cell is flagged even though frame has a child.
    EXPECT_TRUE(never(model.index(1, 1)));
    EXPECT_TRUE(never(field));
    EXPECT_TRUE(model.flags(field).testFlag(Qt::ItemIsSelectable));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);

    // Each of these is one step outside the tree of two roots, two columns and one child under
    // frame; the last one asks for a child below column 1.
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 2).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.index(1, 0, frame).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(1, 1)).isValid());
    EXPECT_EQ(checker.failures(), QStringList());
}

// A root's child rows are made only when a view first asks for one; made
// early or late, they are in the same order: children that came with a
// refilter before those with the same start, children that came live after.
TEST_F(PacketTree, ChildRowsMadeEarlyOrLateAgree)
{
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "rows made before the live children" : "rows made after them");
        root("frame", 0, 100);
        child("a", 10);
        child("b", 10);
        child("z", 50);
        search(QString()); // a, b and z now came with a refilter
        ASSERT_TRUE(settled(1, 4));
        // settled() only counts child rows, while childTitles() asks for their indexes, which is
        // what has the rows made before c and d arrive.
        if (early) {
            ASSERT_EQ(childTitles(0), (QStringList{"b", "a", "z"}));
        }
        // The signal carries the parent, the first row and the last row, so argument 1 below is
        // the row where a child went in. Waiting for c before writing d fixes the order of the two
        // signals.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        child("c", 10);
        ASSERT_TRUE(waitFor([&] { return settled(1, 5); }));
        child("d", 5);
        ASSERT_TRUE(waitFor([&] { return settled(1, 6); }));
        // d leads with start 5. Of those starting at 10, b and a came with the refilter, newest
        // first, and c came live, so it follows them. z at 50 stays last.
        EXPECT_EQ(childTitles(0), (QStringList{"d", "b", "a", "c", "z"}));
        ASSERT_EQ(inserted.count(), 2);
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 2); // c after a and b
        EXPECT_EQ(inserted.at(1).at(1).toInt(), 0); // d first
        // Both rounds share one fixture, so the second has to begin with an empty tree.
        storage.clearAll();
        ASSERT_TRUE(waitFor([&] { return settled(0, 0); }));
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

// Indexes a view keeps (selection, current and expanded rows) follow their
// rows while roots and children are inserted before them.
TEST_F(PacketTree, PersistentIndexesFollowTheirRows)
{
    // Each root has a source of its own, so that r50.b, written after the other roots, still finds
    // r50 as its parent.
    root("r50", 50, -1, QString(), 1);
    child("r50.a", 60, QString(), 1);
    root("r20", 20, -1, QString(), 2);
    child("r20.a", 30, QString(), 2);
    ASSERT_TRUE(waitFor([&] { return settled(2, 4); }));
    ASSERT_EQ(rootTitles(), (QStringList{"r20", "r50"}));
    // A refilter's roots come in start order too.
    search(QString());
    ASSERT_EQ(rootTitles(), (QStringList{"r20", "r50"}));
    const QPersistentModelIndex r50(model.index(1, 1));
    const QPersistentModelIndex r50a(model.index(0, 1, model.index(1, 0)));
    EXPECT_EQ(title(r50), "r50");
    EXPECT_EQ(title(r50a), "r50.a");

    // r10 pushes r50 from row 1 to row 2, and r50.b at 55 pushes r50.a at 60 from row 0 to row 1,
    // so both kept indexes have to move.
    root("r10", 10, -1, QString(), 3);
    child("r50.b", 55, QString(), 1);
    ASSERT_TRUE(waitFor([&] { return settled(3, 6); }));
    EXPECT_EQ(title(r50), "r50");
    EXPECT_EQ(r50.row(), 2);
    EXPECT_EQ(title(r50a), "r50.a");
    EXPECT_EQ(r50a.row(), 1);
    // The index was kept in column 1, yet its parent is reported in column 0, the column that has
    // children.
    EXPECT_EQ(r50a.parent(), model.index(2, 0));
    EXPECT_EQ(childTitles(2), (QStringList{"r50.b", "r50.a"}));
    EXPECT_EQ(checker.failures(), QStringList());
}

// Children that reach the model in one batch with the child that brings
// their hidden root in are shown once.
TEST_F(PacketTree, ABroughtInRootCountsEachChildOnce)
{
    search("needle");
    // The model is held busy so that what follows arrives as one batch.
    model.lock();
    // Leaves the model busy as if a batch were on its way to it, so the helper sends nothing for
    // the packets written next.
    model.markBatchSent();
    model.unlock();
    root("frame", 0, 100);
    child("a", 10);
    child("needle", 20);
    child("b", 30);
    // An empty batch completes the one marked as sent. The model is free again and the four
    // waiting packets can go out together.
    model.commitDataChanges({});
    // needle brings frame in, and by then a and b are stored as well. Were either added once more
    // for its own place in the batch, there would be more than 4 rows.
    ASSERT_TRUE(waitFor([&] { return settled(1, 4); }));
    EXPECT_EQ(childTitles(0), (QStringList{"a", "needle", "b"}));
    // A child stored after the root came in is new and has to be added: guarding against repeats
    // must not swallow it.
    child("c", 40);
    ASSERT_TRUE(waitFor([&] { return settled(1, 5); }));
    EXPECT_EQ(childTitles(0), (QStringList{"a", "needle", "b", "c"}));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(PacketTree, LiveChildrenAreInsertedUnderTheirRoot)
{
    root("early", 0, 5);
    root("frame", 10, 100);
    ASSERT_TRUE(waitFor([&] { return settled(2, 2); }));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    child("c30", 30);
    child("c10", 10);
    ASSERT_TRUE(waitFor([&] { return settled(2, 4); }));
    child("c20", 20);
    ASSERT_TRUE(waitFor([&] { return settled(2, 5); }));

    EXPECT_EQ(childTitles(1), (QStringList{"c10", "c20", "c30"}));
    EXPECT_TRUE(childTitles(0).isEmpty());
    ASSERT_EQ(inserted.count(), 3);
    const QModelIndex frame = model.index(1, 0);
    // c30 enters an empty root at row 0, c10 goes before it at row 0, and c20 lands between them
    // at row 1. There is one signal per child, even if c30 and c10 travel in the same batch.
    const int expectedRows[] = {0, 0, 1};
    for (int i = 0; i < inserted.count(); ++i) {
        EXPECT_EQ(inserted.at(i).at(0).value<QModelIndex>(), frame);
        EXPECT_EQ(inserted.at(i).at(1).toInt(), expectedRows[i]);
    }
    // The inserted rows say everything; the root's own cells are not reported as changed because
    // it gained a child.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(PacketTree, EqualStartsKeepAppendOrderLiveAndReverseOnRefilter)
{
    root("frame", 0, 100);
    ASSERT_TRUE(waitFor([&] { return settled(1, 1); }));
    child("first", 10);
    child("second", 10);
    ASSERT_TRUE(waitFor([&] { return settled(1, 3); }));
    EXPECT_EQ(childTitles(0), (QStringList{"first", "second"}));

    // Empty text hides nothing, so the rebuild is the only thing that can change the rows, and it
    // lists equal starts newest first.
    search(QString());
    EXPECT_EQ(childTitles(0), (QStringList{"second", "first"}));
}

TEST_F(PacketTree, RootsAreSortedByStart)
{
    root("r50", 50);
    root("r10", 10);
    root("r30", 30);
    ASSERT_TRUE(waitFor([&] { return settled(3, 3); }));
    EXPECT_EQ(rootTitles(), (QStringList{"r10", "r30", "r50"}));
    // This root meets a tree that is already sorted and has to be put in at row 1, not added at
    // the end.
    root("r20", 20);
    ASSERT_TRUE(waitFor([&] { return settled(4, 4); }));
    EXPECT_EQ(rootTitles(), (QStringList{"r10", "r20", "r30", "r50"}));

    // A refilter rebuilds in storage order, then the sort restores start order.
    search(QString());
    EXPECT_EQ(rootTitles(), (QStringList{"r10", "r20", "r30", "r50"}));
    EXPECT_EQ(checker.failures(), QStringList());
}

namespace {

// Tells whether another thread, such as the helper's, could take the model's
// lock right now.
class ProbedTreeModel : public PacketTreeModel
{
public:
    using PacketTreeModel::PacketTreeModel;
    bool lockFreeForOtherThreads()
    {
        bool free = false;
        // The lock is tried on a separate thread because a try by the thread that may hold it
        // would not show what others meet: with a recursive mutex it would succeed. That thread
        // also unlocks what it took, and join() comes before the result is read.
        std::thread other([&] {
            free = m_modelMutex.tryLock();
            if (free) {
                m_modelMutex.unlock();
            }
        });
        other.join();
        return free;
    }
};

} // namespace

// A finished sort tells the views without holding the lock the helper needs,
// so that nothing a view does then can hold the helper up.
TEST(PacketTreeSort, ViewsHearOfASortedTreeWithoutTheLockHeld)
{
    PacketStorage storage;
    ProbedTreeModel model(&storage);
    QStringList heldDuring;
    const auto probe = [&](const char* signal) {
        // The signal name is captured by value, since probe's parameter is gone by the time the
        // returned function runs.
        return [&model, &heldDuring, signal] {
            if (!model.lockFreeForOtherThreads()) {
                heldDuring.append(QString::fromLatin1(signal));
            }
        };
    };
    // Sender and context are the same object, so on the model's own thread the probe runs inside
    // the emit, the very moment the lock is in question.
    QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &model,
                     probe("layoutAboutToBeChanged"));
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, probe("layoutChanged"));
    QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);
    for (const qint64 start : {50, 10, 30}) {
        storage.append(1, true, 0, start, start + 10, QStringLiteral("r%1").arg(start), QString(), Qt::red,
                       Qt::blue);
    }
    ASSERT_TRUE(waitFor([&] { return !model.isBusy() && model.rowCount() == 3; }));
    model.sortModel();
    // Not being busy does not prove that a sort ran, and without any signal heldDuring would be
    // empty too. So the wait also asks for a layoutChanged.
    ASSERT_TRUE(waitFor([&] { return !model.isBusy() && changed.count() > 0; }));
    EXPECT_EQ(model.data(model.index(0, 0), PacketTreeModel::TitleRole).toString(), "r10");
    EXPECT_EQ(heldDuring, QStringList());
}

TEST_F(PacketTree, SearchShowsMatchingRootsWithAllTheirChildren)
{
    root("UART", 0, 10, "frame");
    child("start", 1);
    child("data", 2);
    root("SPI", 20, 30, "via Uart");
    root("I2C", 40, 50, "address");
    child("ack", 41, "uart-like");
    root("CAN", 60, 70, "id");
    child("crc", 61);
    ASSERT_TRUE(waitFor([&] { return settled(4, 8); }));

    // Case is ignored, and a match may be in the title or content of the root or of a child: UART
    // matches by its title, SPI by "via Uart" and I2C by its child's "uart-like". Nothing in CAN
    // matches, so it is hidden.
    search("uart");
    EXPECT_EQ(rootTitles(), (QStringList{"UART", "SPI", "I2C"}));
    EXPECT_EQ(childTitles(0), (QStringList{"start", "data"}));
    EXPECT_EQ(childTitles(2), (QStringList{"ack"}));

    // The part before the sign is sought in the title and the part after it in the content: "i2c"
    // fits I2C and "ADDR" fits "address".
    search("i2c=ADDR");
    EXPECT_EQ(rootTitles(), (QStringList{"I2C"}));
    // With nothing after the sign no root is found, although CAN has a child titled crc; the sign
    // alone shows all four roots.
    search("crc=");
    EXPECT_TRUE(rootTitles().isEmpty());
    search("=");
    EXPECT_EQ(rootTitles().size(), 4);
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(PacketTree, SearchOfTitleAndContentPairsNeedsBothInOnePacket)
{
    root("addr", 0, 10, "0x10");
    root("Address", 20, 30, "none");
    child("addr", 21, "0x1F");
    root("data", 40, 50, "0x1");
    ASSERT_TRUE(waitFor([&] { return settled(3, 4); }));
    // Both parts may match inside a longer text: 0x1 is found in 0x10 and in 0x1F. The root
    // Address has the right title but the content "none", so it shows only through its child. The
    // root data has the content but not the title.
    search("addr=0x1");
    EXPECT_EQ(rootTitles(), (QStringList{"addr", "Address"}));
}

TEST_F(PacketTree, SampleBoundsKeepOverlappingRoots)
{
    root("inside", 50, 150);
    root("after", 201, 300);
    ASSERT_TRUE(waitFor([&] { return settled(2, 2); }));
    // "inside" runs from 50 to 150, so it begins before the range of 100 to 200 but reaches into
    // it. "after" begins at 201, one sample too late.
    search(QString(), 100, 200);
    EXPECT_EQ(rootTitles(), QStringList{"inside"});
}

TEST_F(PacketTree, AMatchingChildBringsItsHiddenRootIn)
{
    search("needle");
    root("frame", 0, 100);
    child("a", 10);
    child("b", 20);
    // A matching root of another decoder, after them: they would be in before it.
    root("needle marker", 500, -1, QString(), 2);
    ASSERT_TRUE(waitFor([&] { return settled(1, 1); }));
    EXPECT_EQ(rootTitles(), QStringList{"needle marker"});

    // Goes to frame, the last root of source 1, and brings it in together with a and b, which were
    // stored while it was hidden: two roots and three children make 5 rows. With start 0, frame is
    // placed before the marker at 500.
    child("needle", 30);
    ASSERT_TRUE(waitFor([&] { return settled(2, 5); }));
    EXPECT_EQ(rootTitles(), (QStringList{"frame", "needle marker"}));
    EXPECT_EQ(childTitles(0), (QStringList{"a", "b", "needle"}));

    // Later children of a shown root come in whether they match or not.
    child("c", 40);
    ASSERT_TRUE(waitFor([&] { return settled(2, 6); }));
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(PacketTree, ANonMatchingChildOfAHiddenRootStaysHidden)
{
    search("needle");
    root("frame", 0, 100);
    // Matching roots of another decoder show when what came before was handled.
    root("needle one", 500, -1, QString(), 2);
    ASSERT_TRUE(waitFor([&] { return settled(1, 1); }));
    child("hay", 10);
    root("needle two", 600, -1, QString(), 2);
    // The second count takes in children as well, so 2 rows under 2 roots means that neither frame
    // nor hay was shown along the way.
    ASSERT_TRUE(waitFor([&] { return settled(2, 2); }));
    EXPECT_EQ(rootTitles(), (QStringList{"needle one", "needle two"}));
}

TEST_F(PacketTree, ClearOfOneSourceKeepsTheOthers)
{
    root("a1", 0, 10, QString(), 1);
    child("a1.1", 1, QString(), 1);
    root("b1", 5, 15, QString(), 2);
    child("b1.1", 6, QString(), 2);
    root("a2", 20, 30, QString(), 1);
    ASSERT_TRUE(waitFor([&] { return settled(3, 5); }));

    // The roots of source 1 stand at rows 0 and 2, on either side of b1, so the rows to remove are
    // not next to each other. Of the 5 rows a1, a1.1 and a2 go, and 2 remain.
    storage.clear(1);
    ASSERT_TRUE(waitFor([&] { return settled(1, 2); }));
    EXPECT_EQ(rootTitles(), QStringList{"b1"});
    EXPECT_EQ(childTitles(0), QStringList{"b1.1"});

    storage.clearAll();
    ASSERT_TRUE(waitFor([&] { return settled(0, 0); }));
    EXPECT_EQ(checker.failures(), QStringList());
}

// A script's next run writes its packets again right after the storage's
// clear. A refilter shows them before the clear reaches the rows (the
// helper, held here by the model's lock, sends it later): the clear takes
// only the packets of before it, for a clear of one script and of everything.
TEST_F(PacketTree, AClearArrivingAfterARefilterKeepsThePacketsWrittenSince)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        root("old", 0, 10, QString(), 1);
        root("other", 5, 15, QString(), 2);
        ASSERT_TRUE(waitFor([&] { return settled(2, 2); }));

        // Has to be held from before the clear until the new packets are stored and the filter is
        // set. Released sooner, the clear could reach the rows before the refilter, and the order
        // this test is about would not come up.
        model.lock();
        if (everything)
            storage.clearAll();
        else
            storage.clear(1);
        root("new", 20, 30, QString(), 1);
        child("new.1", 21, QString(), 1);
        model.setFilter(std::make_shared<PacketItemsFilter>());
        // In place before the lock is released, so the refilter's reset cannot be missed. The wait
        // below asks for that reset so that the rows from before it cannot satisfy it.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.unlock();

        ASSERT_TRUE(waitFor([&] { return resets.count() > 0 && !model.isBusy(); }));
        // A clear of source 1 takes "old" and leaves "other", which starts at 5 and so comes
        // before "new" at 20. A clear of everything takes both of the earlier roots.
        EXPECT_EQ(rootTitles(), everything ? QStringList{"new"} : (QStringList{"other", "new"}));
        // "new" is the last root in both rounds, whether one or two are shown.
        EXPECT_EQ(childTitles(model.rowCount() - 1), QStringList{"new.1"});
        storage.clearAll();
        ASSERT_TRUE(waitFor([&] { return settled(0, 0); }));
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

// The model lets go of what it made for shown rows (child rows, fields)
// when they are removed: a script's clear drops its rows' fields and keeps
// the others', a clear of everything drops all.
TEST_F(PacketTree, ClearsLetGoOfTheFieldsOfRemovedRows)
{
    root("a", 0, 100, QString(), 1);
    child("a.1", 10, QString(), 1);
    root("b", 200, 300, QString(), 2);
    child("b.1", 210, QString(), 2);
    ASSERT_TRUE(waitFor([&] { return settled(2, 4); }));
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(1, 0);
    // Weak pointers watch the fields without owning them. A strong pointer kept here would hold a
    // field alive after the model dropped it, and the isNull() checks after the clears would fail.
    QWeakPointer<FieldItem> aRoot = model.field(a, PacketTreeModel::TitleField);
    QWeakPointer<FieldItem> aChild = model.field(model.index(0, 1, a), PacketTreeModel::TitleField);
    QWeakPointer<FieldItem> bChild = model.field(model.index(0, 0, b), PacketTreeModel::TitleField);
    ASSERT_FALSE(aRoot.isNull());
    ASSERT_FALSE(aChild.isNull());
    ASSERT_FALSE(bChild.isNull());
    EXPECT_EQ(aChild.toStrongRef()->value().toString(), "a.1");
    EXPECT_EQ(bChild.toStrongRef()->value().toString(), "b.1");

    storage.clear(1);
    ASSERT_TRUE(waitFor([&] { return settled(1, 2); }));
    EXPECT_TRUE(aRoot.isNull());
    EXPECT_TRUE(aChild.isNull());
    ASSERT_FALSE(bChild.isNull());
    // Compares pointers, so it has to be the same field and not a new one with equal text. b has
    // moved from row 1 to row 0 by now, and its child's field must have moved along.
    EXPECT_EQ(model.field(model.index(0, 0, model.index(0, 0)), PacketTreeModel::TitleField), bChild.toStrongRef());

    storage.clearAll();
    ASSERT_TRUE(waitFor([&] { return settled(0, 0); }));
    EXPECT_TRUE(bChild.isNull());
    EXPECT_EQ(checker.failures(), QStringList());
}

TEST_F(PacketTree, RolesColumnsAndFields)
{
    storage.append(4, true, 3, 100, 200, "title", "content", QColor("#112233"), QColor("#445566"));
    ASSERT_TRUE(waitFor([&] { return settled(1, 1); }));
    EXPECT_EQ(model.columnCount(), 2);
    // The roles describe the packet and not the cell, so both columns have to give the same
    // answers, and neither has a plain display text.
    for (int column : {0, 1}) {
        const QModelIndex index = model.index(0, column);
        EXPECT_EQ(model.data(index, PacketTreeModel::SourceIdRole).value<quint64>(), 4u);
        EXPECT_EQ(model.data(index, PacketTreeModel::TitleRole).toString(), "title");
        EXPECT_EQ(model.data(index, PacketTreeModel::ContentRole).toString(), "content");
        EXPECT_EQ(model.data(index, PacketTreeModel::ChannelRole).value<quint64>(), 3u);
        EXPECT_EQ(model.data(index, PacketTreeModel::StartSampleRole).value<qint64>(), 100);
        EXPECT_EQ(model.data(index, PacketTreeModel::EndSampleRole).value<qint64>(), 200);
        EXPECT_EQ(model.data(index, PacketTreeModel::TitleColorRole).value<QColor>(), QColor("#112233"));
        EXPECT_EQ(model.data(index, PacketTreeModel::ContentColorRole).value<QColor>(), QColor("#445566"));
        EXPECT_FALSE(model.data(index, Qt::DisplayRole).isValid());
    }
    EXPECT_EQ(model.roleNames().size(), 8);
    // Looked up by its number, Qt::UserRole + 8, so a shift in the role numbers shows up here.
    EXPECT_EQ(model.roleNames().value(264), "contentcolor");

    const QModelIndex row = model.index(0, 0);
    const auto titleField = model.field(row, PacketTreeModel::TitleField);
    ASSERT_TRUE(titleField);
    EXPECT_EQ(titleField->value().toString(), "title");
    EXPECT_EQ(titleField->color(), QColor("#112233"));
    // A field is made once per packet: asking again, or from the other column, has to return the
    // same object, which is why pointers are compared.
    EXPECT_EQ(model.field(row, PacketTreeModel::TitleField), titleField);
    EXPECT_EQ(model.field(model.index(0, 1), PacketTreeModel::TitleField), titleField);
    EXPECT_EQ(model.field(row, PacketTreeModel::ContentField)->value().toString(), "content");
    EXPECT_EQ(model.field(row, PacketTreeModel::ContentField)->color(), QColor("#445566"));
    // An unknown field number and an invalid index both give a null pointer.
    EXPECT_FALSE(model.field(row, 3));
    EXPECT_FALSE(model.field(QModelIndex(), PacketTreeModel::TitleField));
}

// Actions the helper sent before a sort started wait for the sorted roots,
// then go to their places in them.
TEST_F(PacketTree, ABatchArrivingDuringASortWaitsForIt)
{
    root("r50", 50, -1, QString(), 2);
    root("r10", 10);
    ASSERT_TRUE(waitFor([&] { return settled(2, 2); }));
    ASSERT_EQ(title(model.index(1, 0)), "r50");
    DataRecord r50;
    ASSERT_TRUE(storage.find(model.packetIndex(model.index(1, 0)), r50));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.lock();
    // Marked busy so that the helper stays quiet and the batch written out below is the one that
    // arrives.
    model.markBatchSent();
    model.unlock();
    // Stored while the model is busy, so only the batch below brings them.
    child("c55", 55, QString(), 2); // under r50, its source's last root
    root("r30", 30, 40);
    DataRecord newChild;
    DataRecord newRoot;
    // c55 and r30 are the last two packets stored, so their indexes are counter() - 2 and
    // counter() - 1. The actions below name packets by index and start sample, which these records
    // supply.
    ASSERT_TRUE(storage.find(storage.counter() - 2, newChild));
    ASSERT_TRUE(storage.find(storage.counter() - 1, newRoot));
    model.sortModel();
    // The rows given here belong to the tree of r10 and r50: 2 would put r30 at the end, and 1 is
    // r50. By start order r30 belongs at row 1, which moves r50 to row 2, so the given rows cannot
    // simply be taken as final.
    model.commitDataChanges(
        {std::make_shared<InsertPacketItemAction>(2, PacketTreeModelNode{newRoot.index, newRoot.startSample}, 0),
         std::make_shared<UpdatePacketItemAction>(1, PacketTreeModelNode{r50.index, r50.startSample},
                                                  PacketTreeModelNode{newChild.index, newChild.startSample})});
    EXPECT_EQ(model.rowCount(), 2); // not yet
    ASSERT_TRUE(waitFor([&] { return settled(3, 4); }));
    EXPECT_EQ(rootTitles(), (QStringList{"r10", "r30", "r50"}));
    EXPECT_EQ(childTitles(2), QStringList{"c55"});
    ASSERT_EQ(inserted.count(), 2);
    // The second signal is for c55. r30 went in first, so the parent has to be r50 at its new row
    // 2 and not at the row 1 named in the action.
    EXPECT_EQ(inserted.at(1).at(0).value<QModelIndex>(), model.index(2, 0));
    EXPECT_EQ(checker.failures(), QStringList());
}

// Two decoders stream packets while the filter changes: the tree ends up with
// every root once and all its children in start order.
TEST_F(PacketTree, StreamingWhileRefiltering)
{
    constexpr int rootsPerSource = 60;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The fixed seed gives the same packets on each run; only the timing between the two
        // threads varies.
        std::mt19937 random(11);
        for (int i = 0; i < rootsPerSource; ++i) {
            for (script::id source : {1u, 2u}) {
                const qint64 start = static_cast<qint64>(random() % 1000);
                root(QString("r%1.%2").arg(source).arg(i), start, start + 20, QString(), source);
                const int children = static_cast<int>(random() % 4);
                for (int c = 0; c < children; ++c) {
                    child(QString("c%1").arg(c), start + static_cast<qint64>(random() % 20), QString(),
                          source);
                }
            }
            // Twelve pauses, at i = 0, 5 and so on up to 55, stretch the writing to at least 36 ms
            // and leave room for refilters in between.
            if (i % 5 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        // Both texts let every root through, as each title contains an "r" and empty text hides
        // nothing. So the final tree does not depend on which filter was set last.
        model.setFilter(std::make_shared<PacketItemsFilter>(-1, -1, round % 2 ? "r" : ""));
        ++round;
        // The model's changes arrive through this thread's event loop, so the pause between
        // refilters has to keep it running instead of just sleeping.
        spinFor(9);
    }
    writer.join();
    // Read after the join, when the writer can add nothing more, so the number is final.
    const int total = storage.count();
    ASSERT_TRUE(waitFor([&] { return settled(2 * rootsPerSource, total); })) << shownRows();
    // Anything still on its way would come before a root written now.
    root("r3.marker", 2000, -1, QString(), 3);
    // Indexes start at 0 and nothing was cleared, so the marker, written after total packets, has
    // the index total. Once the model has reached it, all earlier packets have been handled.
    ASSERT_TRUE(waitFor([&] { return model.lastIndex() == total && !model.isBusy(); }));
    EXPECT_TRUE(settled(2 * rootsPerSource + 1, total + 1)) << shownRows();

    qint64 previousStart = -1;
    QSet<qint64> seen;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex rootIndex = model.index(row, 0);
        const qint64 start = model.data(rootIndex, PacketTreeModel::StartSampleRole).toLongLong();
        // Equal starts are allowed, since 120 random starts below 1000 may repeat. The first
        // comparison is with -1, which is below any start written here.
        EXPECT_GE(start, previousStart);
        previousStart = start;
        const qint64 packet = model.packetIndex(rootIndex);
        EXPECT_FALSE(seen.contains(packet));
        seen.insert(packet);
        DataRecord rootRecord;
        QVector<DataRecord> storedChildren;
        // Reads the root and its children from the storage again, so the rows are checked against
        // what was written and not against the model's own counts.
        ASSERT_TRUE(storage.family(packet, rootRecord, storedChildren));
        EXPECT_EQ(model.rowCount(rootIndex), storedChildren.size());
        qint64 previousChild = -1;
        for (int c = 0; c < model.rowCount(rootIndex); ++c) {
            const qint64 childStart =
                model.data(model.index(c, 0, rootIndex), PacketTreeModel::StartSampleRole).toLongLong();
            EXPECT_GE(childStart, previousChild);
            previousChild = childStart;
            EXPECT_EQ(model.parent(model.index(c, 1, rootIndex)), rootIndex);
        }
    }
    EXPECT_EQ(checker.failures(), QStringList());
}

// Nodes read their texts from the storage: between a storage clear and its
// arrival at the model the rows are still there but show nothing.
TEST_F(PacketTree, NodesOfClearedPacketsShowNothingUntilTheClearArrives)
{
    root("r10", 10, -1, "content", 1);
    child("c11", 11, QString(), 1);
    // Its child rows are first asked for after the clear.
    root("r20", 20, -1, "content", 2);
    child("c21", 21, QString(), 2);
    child("c22", 22, QString(), 2);
    ASSERT_TRUE(waitFor([&] { return settled(2, 5); }));
    // Asks for the child rows of r10 before the clear; together with r20 this covers rows made on
    // either side of it.
    ASSERT_EQ(childTitles(0), QStringList{"c11"});

    storage.clearAll();
    // The clear needs the event loop to arrive, and nothing runs it until the last wait, so the
    // rows hold still for the checks in between.
    ASSERT_EQ(shownRows(), 5); // the clear is still on its way
    const QModelIndex r10 = model.index(0, 0);
    const QModelIndex r20 = model.index(1, 0);
    // The shape of the tree does not depend on the storage: r20 still counts two children, and
    // their indexes and parent work, although their packets are gone.
    ASSERT_EQ(model.rowCount(r20), 2);
    const QModelIndex c22 = model.index(1, 1, r20);
    ASSERT_TRUE(c22.isValid());
    EXPECT_EQ(model.parent(c22), r20);
    for (const QModelIndex& index : {r10, model.index(0, 0, r10), r20, c22}) {
        for (int role : {PacketTreeModel::TitleRole, PacketTreeModel::ContentRole, PacketTreeModel::TitleColorRole}) {
            EXPECT_FALSE(model.data(index, role).isValid()) << role;
        }
    }
    // data() gives an invalid value for such a row, but field() still returns an object, one with
    // empty text, so a caller need not expect null here.
    EXPECT_EQ(model.field(r10, PacketTreeModel::TitleField)->value().toString(), QString());

    ASSERT_TRUE(waitFor([&] { return settled(0, 0); }));
    EXPECT_EQ(checker.failures(), QStringList());
}
