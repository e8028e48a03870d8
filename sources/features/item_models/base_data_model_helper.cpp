/*
 * Sends the model at most one batch per cycle, and none while an earlier one is pending. A cycle
 * tries a refilter's next share, then the queued clears, then new items, and ends at the first
 * that has something to send. Storage clears arrive as queued signals and wait in a list for a
 * later cycle.
 */
#include "features/item_models/base_data_model_helper.h"

#include "features/item_models/base_data_model.h"
#include "features/item_models/refilter_shares.h"
#include "features/views_storage/base_data_storage.h"

BaseDataModelHelper::BaseDataModelHelper(BaseDataModel* model, BaseDataStorage* storage)
    : m_model(model), m_storage(storage)
{
    qRegisterMetaType<BaseModelActions>("BaseModelActions");
    connect(m_storage, qOverload<qint64>(&BaseDataStorage::clearAll), this,
            &BaseDataModelHelper::onStorageClear, Qt::QueuedConnection);
    connect(m_storage, &BaseDataStorage::clearSourceId, this, &BaseDataModelHelper::onSourceIdClear,
            Qt::QueuedConnection);
    m_storage->addListener(m_model);
}

void BaseDataModelHelper::detachFromStorage()
{
    disconnect(m_storage, nullptr, this, nullptr);
}

BaseDataModelHelper::~BaseDataModelHelper()
{
    m_storage->removeListener(m_model);
}

void BaseDataModelHelper::calculateDataChanges()
{
    if (m_model->batchPending()) {
        return;
    }
    // The model has applied the batch sent last: its actions, one object
    // per item, are freed here rather than on the model's thread.
    m_sentActions = BaseModelActions();
    // A refilter's rows go first: the storage's clears queued meanwhile may
    // concern items its snapshot read.
    if (sendRefilterShare()) {
        return;
    }
    if (flushPendingActions()) {
        return;
    }
    m_model->takeChanges(m_taken);
    if (m_taken.isEmpty()) {
        // Nothing comes: the room kept for the next batch goes back.
        m_taken = QVector<DataRecord>();
        m_model->releaseRoom();
        return;
    }
    // Held from computing to marking: rows change only under this mutex, so the positions in the
    // actions and the batch's stamp describe the same rows.
    m_model->lock();
    BaseModelActions actions;
    computeActions(m_taken, actions);
    m_model->markBatchSent();
    m_sentActions = actions;
    emit commitDataChanges(actions);
    m_model->unlock();
    m_taken.clear();
}

bool BaseDataModelHelper::flushPendingActions()
{
    if (m_queuedActions.isEmpty()) {
        return false;
    }
    send(m_queuedActions);
    m_queuedActions.clear();
    return true;
}

void BaseDataModelHelper::send(const BaseModelActions& actions)
{
    m_model->lock();
    // Marked before the emit: the other way round, the model could apply the batch and clear its
    // busy flag first, and the late mark would then hold back later cycles.
    m_model->markBatchSent();
    m_model->unlock();
    m_sentActions = actions;
    emit commitDataChanges(actions);
}

// True with no shares lets the cycle go on to clears and new items.
bool BaseDataModelHelper::computeRefilter(quint64 generation, BaseModelActions& shares)
{
    Q_UNUSED(generation)
    Q_UNUSED(shares)
    return true;
}

bool BaseDataModelHelper::refilterWanted(quint64 generation) const
{
    return m_model->refilterGeneration() == generation;
}

bool BaseDataModelHelper::readSlices(quint64 generation,
                                     const std::function<void(const QVector<DataRecord>&)>& take,
                                     qint64& last) const
{
    last = -1;
    const qint64 end = m_storage->counter();
    for (qint64 from = 0; from < end;) {
        if (!refilterWanted(generation)) {
            return false;
        }
        const QVector<DataRecord> slice = m_storage->records(from, refilter_shares::sliceRecords);
        if (slice.isEmpty()) {
            break;
        }
        take(slice);
        last = slice.last().index;
        // Continues from the index, not a count: a slice ending at index 41 makes the next start
        // at 42, however many records it held.
        from = last + 1;
    }
    return true;
}

bool BaseDataModelHelper::sendRefilterShare()
{
    const quint64 wanted = m_model->refilterGeneration();
    // Both numbers start at 0, so nothing is computed before the first request. If 4 is asked for
    // while 3 is being computed, the next cycle finds 4 against 3 and computes again.
    if (wanted != m_refilterGeneration) {
        m_refilterGeneration = wanted;
        m_refilterShares.clear();
        BaseModelActions shares;
        if (!computeRefilter(wanted, shares)) {
            // A newer one was asked for: its own cycle is on its way.
            return true;
        }
        m_refilterShares = shares;
    }
    if (m_refilterShares.isEmpty()) {
        return false;
    }
    send({m_refilterShares.takeFirst()});
    return true;
}

void BaseDataModelHelper::onStorageClear(qint64 id)
{
    // This clear reaches up to a later storage index than the clears already queued, so it
    // replaces them.
    m_queuedActions.clear();
    m_queuedActions.append(std::make_shared<ClearAllItemAction>(id));
}

void BaseDataModelHelper::onSourceIdClear(script::id sourceId, qint64 id)
{
    // Keeps one clear per source, the newest, at the end: a queue of all 50, A 60 becomes all 50,
    // A 80 when A is cleared up to 80.
    for (int i = 0; i < m_queuedActions.size(); ++i) {
        const auto& action = m_queuedActions.at(i);
        if (action->type() == ModelActionType::ClearSourceId &&
            static_cast<const ClearSourceIdItemAction*>(action.get())->sourceId == sourceId) {
            m_queuedActions.removeAt(i);
            break;
        }
    }
    m_queuedActions.append(std::make_shared<ClearSourceIdItemAction>(sourceId, id));
}
