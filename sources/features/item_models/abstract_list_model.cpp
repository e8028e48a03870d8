#include "features/item_models/abstract_list_model.h"

#include "features/item_models/list_model_helper.h"
#include "features/views_storage/base_data_storage.h"

#include <QHash>
#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent/QtConcurrentFilter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

AbstractListModel::AbstractListModel(BaseDataStorage* storage, const ItemRoles& roles,
                                     std::shared_ptr<BaseFilter> filter, QObject* parent)
    : QAbstractListModel(parent), m_storage(storage), m_itemRoles(roles), m_sortRole(roles.startSample)
{
    m_filter = std::move(filter);
    m_workerThread = new QThread();
    connect(&m_futureWatcher, &QFutureWatcher<void>::finished, this, [this] { onAsyncFinished(); });
}

AbstractListModel::~AbstractListModel()
{
    stopWorker();
    delete m_workerThread;
    m_workerThread = nullptr;
}

int AbstractListModel::rowCount(const QModelIndex& parent) const
{
    // A row has no children: a count under a row would make tree views and
    // proxies nest the whole list under every row.
    return parent.isValid() ? 0 : m_rows.size();
}

QModelIndex AbstractListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_rows.size()) {
        return {};
    }
    return createIndex(row, column);
}

Qt::ItemFlags AbstractListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size() || index.column() != 0) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void AbstractListModel::sort(int column, Qt::SortOrder order)
{
    {
        QMutexLocker locker(&m_modelMutex);
        if (order == m_sortOrder && column == m_sortRole) {
            return;
        }
        m_sortOrder = order;
        m_sortRole = column;
    }
    sortModel();
}

AbstractListModel::SortKey AbstractListModel::sortKeyFor(int role) const
{
    if (role == m_itemRoles.startSample) {
        return SortKey::StartSample;
    }
    if (role == m_itemRoles.endSample) {
        return SortKey::EndSample;
    }
    return SortKey::None;
}

qint64 AbstractListModel::keyOf(const DataRecord& item, SortKey sortKey)
{
    return sortKey == SortKey::EndSample ? item.endSample : item.startSample;
}

int AbstractListModel::insertPosition(const QVector<DataRecord>& rows, qint64 key, SortKey sortKey,
                                      int order)
{
    if (sortKey == SortKey::None) {
        return 0;
    }
    const auto position =
        order == Qt::AscendingOrder
            ? std::partition_point(rows.begin(), rows.end(),
                                   [&](const DataRecord& row) { return keyOf(row, sortKey) <= key; })
            : std::partition_point(rows.begin(), rows.end(),
                                   [&](const DataRecord& row) { return keyOf(row, sortKey) > key; });
    return static_cast<int>(position - rows.begin());
}

BaseDataItemPtr AbstractListModel::itemAt(int row) const
{
    QMutexLocker locker(&m_modelMutex);
    if (row < 0 || row >= m_rows.size()) {
        return {};
    }
    return BaseDataStorage::itemOf(m_rows.at(row));
}

const DataRecord* AbstractListModel::rowItem(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        return nullptr;
    }
    return &m_rows.at(row);
}

bool AbstractListModel::belongsToModel(const DataRecord& item) const
{
    Q_UNUSED(item)
    return true;
}

void AbstractListModel::clear()
{
    QMutexLocker locker(&m_modelMutex);
    clearRows();
}

QVariant AbstractListModel::itemRoleData(const DataRecord& item, int role) const
{
    if (role == m_itemRoles.sourceId) {
        return QVariant::fromValue<quint64>(item.sourceId);
    }
    if (role == m_itemRoles.channel) {
        return QVariant::fromValue<quint64>(static_cast<quint64>(static_cast<qint64>(item.channel)));
    }
    if (role == m_itemRoles.startSample) {
        return QVariant::fromValue<qint64>(item.startSample);
    }
    if (role == m_itemRoles.endSample) {
        return QVariant::fromValue<qint64>(item.endSample);
    }
    return {};
}

QHash<int, QByteArray> AbstractListModel::itemRoleNames() const
{
    return {{m_itemRoles.sourceId, "sourceid"},
            {m_itemRoles.channel, "channel"},
            {m_itemRoles.startSample, "startsample"},
            {m_itemRoles.endSample, "endsample"}};
}

BaseDataModelHelper* AbstractListModel::helper()
{
    if (!m_helper) {
        m_helper = new ListModelHelper(this, m_storage);
    }
    return m_helper;
}

void AbstractListModel::startWorker()
{
    if (m_workerThread->isRunning()) {
        return;
    }
    m_workerStopped = false;
    BaseDataModelHelper* worker = helper();
    connect(worker, &BaseDataModelHelper::commitDataChanges, this, &AbstractListModel::commitDataChanges,
            Qt::QueuedConnection);
    startHelperThread(worker);
}

void AbstractListModel::stopWorker()
{
    // The concrete destructor stops the worker; the base destructor's call
    // must not emit again, as views would then reach a half-destroyed model.
    if (m_workerStopped) {
        return;
    }
    m_workerStopped = true;
    stopHelperThread();
    QMutexLocker locker(&m_modelMutex);
    m_taskRunning = false;
    m_deferredBatches.clear();
    clearRows();
}

void AbstractListModel::emitLayoutChanged()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void AbstractListModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emitLayoutChanged();
    rowsReordered();
}

void AbstractListModel::insertItems(const QVector<DataRecord>& items, int row)
{
    if (items.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), row, row + items.size() - 1);
    if (row == m_rows.size()) {
        m_rows.append(items);
    } else {
        m_rows.insert(row, items.size(), DataRecord());
        std::copy(items.begin(), items.end(), m_rows.begin() + row);
    }
    endInsertRows();
    for (const DataRecord& item : items) {
        m_lastIndex = std::max(m_lastIndex, item.index);
    }
}

void AbstractListModel::commitDataChanges(BaseModelActions actions)
{
    QMutexLocker locker(&m_modelMutex);
    if (m_taskRunning) {
        // Its rows are about to be swapped: apply it once they are.
        m_deferredBatches.append({actions, sentBatchStamp()});
        return;
    }
    applyBatch(actions, sentBatchStamp());
    if (!m_taskRunning) {
        clearBusy();
    }
}

void AbstractListModel::applyBatch(const BaseModelActions& actions, const BatchStamp& stamp)
{
    const BatchStamp now = currentStamp();
    // A refilter's snapshot already holds every item of an older batch.
    const bool rebuilt = stamp.filterGeneration != now.filterGeneration;
    // Rows sorted, filtered or emptied since: the positions are recomputed.
    const bool moved = stamp.layoutGeneration != now.layoutGeneration;
    const SortKey sortKey = sortKeyFor(m_sortRole);

    // Inserts at consecutive rows (the usual case: items arriving in sample
    // order land at the end) are announced as one range, so views handle one
    // insertion per run instead of one per item.
    QVector<DataRecord> run;
    int runStart = 0;
    const auto flushRun = [&] {
        insertItems(run, runStart);
        run.clear();
    };

    QList<script::id> sourceIds;
    for (const auto& action : actions) {
        switch (action->type()) {
        case ModelActionType::ClearAll:
            flushRun();
            clearRows();
            break;
        case ModelActionType::ClearSourceId:
            sourceIds.append(static_cast<const ClearSourceIdItemAction*>(action.get())->sourceId);
            break;
        case ModelActionType::Insert: {
            if (rebuilt) {
                break;
            }
            const auto* insert = static_cast<const InsertDataItemAction*>(action.get());
            if (moved) {
                flushRun();
                runStart = insertPosition(m_rows, keyOf(insert->item, sortKey), sortKey, m_sortOrder);
                run.append(insert->item);
                flushRun();
                break;
            }
            const int row = static_cast<int>(std::clamp<qint64>(insert->row, 0, m_rows.size() + run.size()));
            if (!run.isEmpty() && row != runStart + run.size()) {
                flushRun();
            }
            if (run.isEmpty()) {
                runStart = row;
            }
            run.append(insert->item);
            break;
        }
        case ModelActionType::InsertPacket:
        case ModelActionType::UpdatePacket:
            break;
        }
    }
    flushRun();
    if (!sourceIds.isEmpty()) {
        clearSourceId(sourceIds);
    }
}

void AbstractListModel::clearSourceId(const QList<script::id>& sourceIds)
{
    if (!m_resetPending) {
        beginResetModel();
        m_resetPending = true;
    }
    for (script::id sourceId : sourceIds) {
        if (!m_removalRequested.contains(sourceId)) {
            m_removalRequested.append(sourceId);
        }
    }
    startNextTask();
}

void AbstractListModel::sortModel()
{
    QMutexLocker locker(&m_modelMutex);
    setBusy();
    m_sortRequested = true;
    startNextTask();
}

void AbstractListModel::startNextTask()
{
    if (m_taskRunning) {
        return;
    }
    QFuture<void> future;
    if (!m_removalRequested.isEmpty()) {
        const QList<script::id> sourceIds = m_removalRequested;
        m_removalRequested.clear();
        m_taskKind = TaskKind::Removal;
        m_taskRows = m_rows;
        future = QtConcurrent::filter(m_taskRows, [sourceIds](const DataRecord& row) {
            return !sourceIds.contains(row.sourceId);
        });
    } else if (m_sortRequested) {
        m_sortRequested = false;
        m_taskKind = TaskKind::Sort;
        m_taskRows = m_rows;
        const SortKey sortKey = sortKeyFor(m_sortRole);
        const int order = m_sortOrder;
        future = QtConcurrent::run([this, sortKey, order] {
            if (sortKey == SortKey::None) {
                return; // every row compares equal
            }
            std::sort(m_taskRows.begin(), m_taskRows.end(),
                      [sortKey, order](const DataRecord& a, const DataRecord& b) {
                          return order == Qt::AscendingOrder ? keyOf(a, sortKey) < keyOf(b, sortKey)
                                                             : keyOf(a, sortKey) > keyOf(b, sortKey);
                      });
        });
    } else {
        return;
    }
    m_taskRunning = true;
    m_taskStamp = currentStamp();
    m_futureWatcher.setFuture(future);
}

void AbstractListModel::onAsyncFinished()
{
    QMutexLocker locker(&m_modelMutex);
    if (!m_taskRunning) {
        return;
    }
    finishTask();
    startNextTask();
    while (!m_taskRunning && !m_deferredBatches.isEmpty()) {
        const DeferredBatch batch = m_deferredBatches.takeFirst();
        applyBatch(batch.actions, batch.stamp);
    }
    if (!m_taskRunning) {
        clearBusy();
    }
}

void AbstractListModel::finishTask()
{
    m_taskRunning = false;
    // Rows rebuilt or emptied since the task started: its result is stale.
    const BatchStamp now = currentStamp();
    const bool current = m_taskStamp.filterGeneration == now.filterGeneration &&
                         m_taskStamp.layoutGeneration == now.layoutGeneration;
    if (m_taskKind == TaskKind::Sort) {
        emit layoutAboutToBeChanged();
        if (current) {
            remapPersistentIndexes(m_taskRows);
            m_rows.swap(m_taskRows);
            rowsReordered();
        }
        m_taskRows.clear();
        emit layoutChanged();
        return;
    }
    if (current) {
        m_rows.swap(m_taskRows);
        rowsReordered();
    }
    m_taskRows.clear();
    if (m_resetPending && m_removalRequested.isEmpty()) {
        endResetModel();
        m_resetPending = false;
        emitLayoutChanged();
    }
}

void AbstractListModel::remapPersistentIndexes(const QVector<DataRecord>& newRows)
{
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty()) {
        return;
    }
    // A record's index is unique within its storage, so it names the row.
    QHash<qint64, int> newRowOf;
    newRowOf.reserve(newRows.size());
    for (int row = 0; row < newRows.size(); ++row) {
        newRowOf.insert(newRows.at(row).index, row);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const DataRecord* record = rowItem(index.row());
        const int newRow = record ? newRowOf.value(record->index, -1) : -1;
        to.append(newRow < 0 ? QModelIndex() : this->index(newRow, index.column()));
    }
    changePersistentIndexList(from, to);
}

void AbstractListModel::applyFilter()
{
    // A removal still waiting for its end is superseded: the snapshot below
    // no longer holds the removed items.
    if (m_resetPending) {
        endResetModel();
        m_resetPending = false;
    }
    m_removalRequested.clear();
    clearRows();
    beginResetModel();
    const QVector<DataRecord> snapshot = m_storage->records();
    const std::shared_ptr<BaseFilter> filter = m_filter;
    m_rows = QtConcurrent::blockingFiltered(snapshot, [this, filter](const DataRecord& item) {
        return belongsToModel(item) && (!filter || filter->acceptRecord(item));
    });
    endResetModel();
    m_lastIndex = snapshot.isEmpty() ? -1 : snapshot.last().index;
    rowsRebuilt();
}
