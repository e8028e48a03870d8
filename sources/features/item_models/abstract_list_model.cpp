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

qint64 AbstractListModel::keyOf(const InsertRowsAction::Item& item, SortKey sortKey)
{
    return sortKey == SortKey::EndSample ? item.endSample : item.startSample;
}

int AbstractListModel::insertPosition(const ChunkedRows<Row>& rows, qint64 key, SortKey sortKey, int order)
{
    if (sortKey == SortKey::None) {
        return 0;
    }
    // Decoders append in sample order: a new item mostly goes after every row
    // (ascending) or before every row (descending), found without a search
    // through a million rows that the decoding has pushed out of the cache.
    if (rows.isEmpty()) {
        return 0;
    }
    if (order == Qt::AscendingOrder ? rows.at(rows.size() - 1).key <= key : rows.at(0).key <= key) {
        return order == Qt::AscendingOrder ? rows.size() : 0;
    }
    const auto position =
        order == Qt::AscendingOrder
            ? std::partition_point(rows.begin(), rows.end(), [&](const Row& row) { return row.key <= key; })
            : std::partition_point(rows.begin(), rows.end(), [&](const Row& row) { return row.key > key; });
    return static_cast<int>(position - rows.begin());
}

BaseDataItemPtr AbstractListModel::itemAt(int row) const
{
    QMutexLocker locker(&m_modelMutex);
    DataRecord record;
    if (!rowRecord(row, record)) {
        return {};
    }
    return BaseDataStorage::itemOf(record);
}

bool AbstractListModel::rowRecord(int row, DataRecord& record) const
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    return m_storage->find(m_rows.at(row).index, record);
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

void AbstractListModel::insertRowsAt(const QVector<Row>& rows, int row)
{
    if (rows.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), row, row + rows.size() - 1);
    m_rows.insert(row, rows.constData(), rows.size());
    endInsertRows();
    for (const Row& added : rows) {
        m_lastIndex = std::max(m_lastIndex, added.index);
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
    // A refilter's next share comes at once.
    if (refiltering()) {
        requestHelperCycle();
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
    QVector<Row> run;
    int runStart = 0;
    const auto flushRun = [&] {
        insertRowsAt(run, runStart);
        run.clear();
    };

    // Items that go in as consecutive rows from the row the helper found, or,
    // in rows that moved since, each where the insertion rule puts it.
    const auto insertItems = [&](qint64 row, const InsertRowsAction::Item* items, int count) {
        if (moved) {
            for (int i = 0; i < count; ++i) {
                flushRun();
                const qint64 key = keyOf(items[i], m_rowKey);
                runStart = insertPosition(m_rows, key, sortKey, m_sortOrder);
                run.append(Row{items[i].index, key});
                flushRun();
            }
            return;
        }
        const int at = static_cast<int>(std::clamp<qint64>(row, 0, m_rows.size() + run.size()));
        if (!run.isEmpty() && at != runStart + run.size()) {
            flushRun();
        }
        if (run.isEmpty()) {
            runStart = at;
        }
        run.reserve(run.size() + count);
        for (int i = 0; i < count; ++i) {
            run.append(Row{items[i].index, keyOf(items[i], m_rowKey)});
        }
    };

    SourceClears clears;
    for (const auto& action : actions) {
        switch (action->type()) {
        case ModelActionType::ClearAll:
            flushRun();
            clearRowsUpTo(static_cast<const ClearAllItemAction*>(action.get())->id);
            break;
        case ModelActionType::ClearSourceId: {
            const auto* clear = static_cast<const ClearSourceIdItemAction*>(action.get());
            clears.add(clear->sourceId, clear->id);
            break;
        }
        case ModelActionType::Insert: {
            if (rebuilt) {
                break;
            }
            const auto* insert = static_cast<const InsertDataItemAction*>(action.get());
            const InsertRowsAction::Item item{insert->item.index, insert->item.startSample, insert->item.endSample};
            insertItems(insert->row, &item, 1);
            break;
        }
        case ModelActionType::InsertRows: {
            if (rebuilt) {
                break;
            }
            const auto* insert = static_cast<const InsertRowsAction*>(action.get());
            insertItems(insert->row, insert->items.constData(), insert->items.size());
            break;
        }
        case ModelActionType::RefilterRows:
            flushRun();
            applyRefilterRows(*static_cast<const RefilterRowsAction<Row>*>(action.get()));
            break;
        case ModelActionType::InsertPacket:
        case ModelActionType::UpdatePacket:
            break;
        }
    }
    flushRun();
    if (!clears.isEmpty()) {
        clearSourceId(clears);
    }
}

void AbstractListModel::clearRowsUpTo(qint64 lastIndex)
{
    const bool newerRows = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                       [lastIndex](const Row& row) { return row.index > lastIndex; });
    if (!newerRows) {
        clearRows();
        return;
    }
    // Rows that reached the model after the storage's clear (a refilter read
    // them) are items of the next run: they stay.
    beginResetModel();
    m_rows.removeIf([lastIndex](const Row& row) { return row.index <= lastIndex; });
    endResetModel();
    emitLayoutChanged();
    rowsReordered();
}

void AbstractListModel::clearSourceId(const SourceClears& clears)
{
    if (!m_resetPending) {
        beginResetModel();
        m_resetPending = true;
    }
    m_removalRequested.add(clears);
    startNextTask();
}

void AbstractListModel::sortModel()
{
    QMutexLocker locker(&m_modelMutex);
    if (refiltering()) {
        // The refilter's rows come sorted by what it read when it started.
        requestRefilter();
        return;
    }
    setBusy();
    m_sortRequested = true;
    startNextTask();
}

void AbstractListModel::applyFilter()
{
    // A removal still waiting for its end is superseded: the rows of the
    // refilter no longer hold the removed items.
    if (m_resetPending) {
        endResetModel();
        m_resetPending = false;
    }
    m_removalRequested.clear();
    m_sortRequested = false;
    clearRows();
}

void AbstractListModel::applyRefilterRows(const RefilterRowsAction<Row>& share)
{
    if (share.generation != refilterGeneration()) {
        return; // a newer refilter is on its way
    }
    if (share.first) {
        if (!m_rows.isEmpty()) {
            clearRows();
        }
        m_rowKey = static_cast<SortKey>(share.rowKey);
    }
    insertRowsAt(share.rows, m_rows.size());
    if (share.last) {
        m_lastIndex = share.lastIndex;
        refilterDelivered(share.generation);
    }
}
