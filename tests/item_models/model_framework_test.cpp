/*
 * Checks how a BaseDataModelHelper turns what a RawDatastorage reports into batches of actions for
 * its model. The tests append to the storage or clear it, call calculateDataChanges() by hand, and
 * read the result from a spy on commitDataChanges and from the indexes the recording helper noted.
 * The model is busy from the moment a batch goes out until finishBatch(), so a test has to call
 * that before it can expect the next batch.
 */
#include "features/item_models/base_data_model.h"
#include "features/item_models/base_data_model_helper.h"
#include "features/views_storage/raw_datastorage.h"

#include "model_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A model part without rows, to watch the helper alone.
class StubModel : public BaseDataModel
{
public:
    void applyFilter() override {}
    void onAsyncFinished() override {}
    void sortModel() override {}
    void finishBatch() { clearBusyForTest(); }

private:
    void clearBusyForTest() { clearBusy(); }
};

class RecordingHelper : public BaseDataModelHelper
{
public:
    using BaseDataModelHelper::BaseDataModelHelper;

    QList<QList<qint64>> computed;

protected:
    void computeActions(const QVector<DataRecord>& items, BaseModelActions& actions) override
    {
        QList<qint64> indexes;
        for (const auto& item : items) {
            // Appended before the action is made, so size() - 1 is the item's position within this
            // call, starting again at 0 for the next one.
            indexes.append(item.index);
            actions.append(std::make_shared<InsertDataItemAction>(indexes.size() - 1, item));
        }
        // One list per call keeps the grouping visible: {{0, 1}, {2}} means two calls, the first
        // with two items.
        computed.append(indexes);
    }
};

QList<ModelActionType> typesOf(const BaseModelActions& actions)
{
    QList<ModelActionType> types;
    for (const auto& action : actions) {
        types.append(action->type());
    }
    return types;
}

class ModelFramework : public ::testing::Test
{
protected:
    RawDatastorage storage;
    StubModel model;
    // Declared after the storage and the model it points to, so it is destroyed before them.
    RecordingHelper helper{&model, &storage};
    QSignalSpy batches{&helper, &BaseDataModelHelper::commitDataChanges};

    // Needs i below batches.count(), hence the ASSERT on the count before each use.
    BaseModelActions batch(int i) const { return batches.at(i).at(0).value<BaseModelActions>(); }
    // The storage's clear signals reach the helper queued.
    void deliverQueued() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(ModelFramework, NothingAppendedNothingSent)
{
    helper.calculateDataChanges();
    EXPECT_EQ(batches.count(), 0);
    EXPECT_FALSE(model.isBusy());
}

TEST_F(ModelFramework, NewItemsGoOutAsOneBatchAndTheModelTurnsBusy)
{
    storage.append(1, 0, 0, 1, "a");
    storage.append(1, 0, 1, 2, "b");
    helper.calculateDataChanges();
    ASSERT_EQ(batches.count(), 1);
    EXPECT_EQ(batch(0).size(), 2);
    EXPECT_TRUE(model.isBusy());

    // Nothing is computed while the batch is in flight.
    storage.append(1, 0, 2, 3, "c");
    // The item stays pending rather than lost: it is the {2} computed after finishBatch().
    helper.calculateDataChanges();
    EXPECT_EQ(batches.count(), 1);

    model.finishBatch();
    helper.calculateDataChanges();
    ASSERT_EQ(batches.count(), 2);
    EXPECT_EQ(helper.computed, (QList<QList<qint64>>{{0, 1}, {2}}));
}

TEST_F(ModelFramework, ClearsOfOneSourceKeepTheNewerAction)
{
    // Source 4 is cleared once while empty and once after index 0 was stored, so the id tells
    // which of the two clears stayed queued.
    storage.clear(4);
    storage.append(4, 0, 0, 1, "x");
    storage.clear(4);
    storage.clear(5);
    deliverQueued();

    const auto& queued = helper.queuedActions();
    ASSERT_EQ(queued.size(), 2);
    const auto* first = static_cast<const ClearSourceIdItemAction*>(queued.at(0).get());
    const auto* second = static_cast<const ClearSourceIdItemAction*>(queued.at(1).get());
    EXPECT_EQ(first->sourceId, 4u);
    EXPECT_EQ(first->id, 0); // the newer clear, after the append
    EXPECT_EQ(second->sourceId, 5u);
}

TEST_F(ModelFramework, ClearAllReplacesQueuedClears)
{
    storage.append(4, 0, 0, 1, "x");
    storage.clear(4);
    storage.clearAll();
    deliverQueued();
    ASSERT_EQ(helper.queuedActions().size(), 1);
    EXPECT_EQ(helper.queuedActions().first()->type(), ModelActionType::ClearAll);
}

TEST_F(ModelFramework, ClearsTravelAsABatchOfTheirOwnBeforeNewItems)
{
    storage.append(1, 0, 0, 1, "old");
    storage.clearAll(); // empties the pending list too
    storage.append(1, 0, 1, 2, "new");
    deliverQueued();

    helper.calculateDataChanges();
    ASSERT_EQ(batches.count(), 1);
    EXPECT_EQ(typesOf(batch(0)), QList<ModelActionType>{ModelActionType::ClearAll});
    // Indexes go on counting over a clear: "old" had 0 and "new" gets 1, so an id of 0 places the
    // clear between them.
    EXPECT_EQ(static_cast<const ClearAllItemAction*>(batch(0).first().get())->id, 0);
    EXPECT_TRUE(helper.queuedActions().isEmpty());

    model.finishBatch();
    helper.calculateDataChanges();
    ASSERT_EQ(batches.count(), 2);
    EXPECT_EQ(helper.computed, (QList<QList<qint64>>{{1}}));
}

TEST(ModelFrameworkHelper, RegistersAndUnregistersItsModel)
{
    RawDatastorage storage;
    StubModel model;
    auto helper = std::make_unique<RecordingHelper>(&model, &storage);
    storage.append(1, 0, 0, 1, "a");
    // With the helper gone, "b" must not reach the model, while "a", handed over earlier, stays
    // pending.
    helper.reset();
    storage.append(1, 0, 1, 2, "b");
    QVector<DataRecord> pending;
    model.takeChanges(pending);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().index, 0);
}
