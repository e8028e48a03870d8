#include "features/item_models/base_data_model_helper.h"

#include "features/item_models/base_data_model.h"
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
    if (m_model->isBusy()) {
        return;
    }
    if (flushPendingActions()) {
        return;
    }
    QVector<DataRecord> items;
    m_model->takeChanges(items);
    if (items.isEmpty()) {
        return;
    }
    m_model->lock();
    BaseModelActions actions;
    computeActions(items, actions);
    m_model->markBatchSent();
    emit commitDataChanges(actions);
    m_model->unlock();
}

bool BaseDataModelHelper::flushPendingActions()
{
    if (m_queuedActions.isEmpty()) {
        return false;
    }
    m_model->lock();
    m_model->markBatchSent();
    m_model->unlock();
    emit commitDataChanges(m_queuedActions);
    m_queuedActions.clear();
    return true;
}

void BaseDataModelHelper::onStorageClear(qint64 id)
{
    m_queuedActions.clear();
    m_queuedActions.append(std::make_shared<ClearAllItemAction>(id));
}

void BaseDataModelHelper::onSourceIdClear(script::id sourceId, qint64 id)
{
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
