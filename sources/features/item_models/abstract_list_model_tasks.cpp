#include "features/item_models/abstract_list_model.h"

#include "features/views_storage/base_data_storage.h"

#include <QHash>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

// The background tasks over a copy of the rows (sorts, removals of one
// source's rows) and their hand-over on the model's thread.

namespace {

// Reads the span of every row's record, a slice at a time, and hands each
// to visit(row, span). The slice's indexes are read before its visits, so a
// visit may rewrite rows up to its own.
template <typename Visit>
void forEachSpan(const BaseDataStorage& storage, const ChunkedRows<AbstractListModel::Row>& rows, Visit visit)
{
    std::vector<qint64> indexes(AbstractListModel::recordSlice);
    std::vector<RecordSpan> spans(AbstractListModel::recordSlice);
    for (int from = 0; from < rows.size(); from += AbstractListModel::recordSlice) {
        const int count = std::min(AbstractListModel::recordSlice, rows.size() - from);
        for (int i = 0; i < count; ++i) {
            indexes[i] = rows.at(from + i).index;
        }
        storage.findSpans(indexes.data(), count, spans.data());
        for (int i = 0; i < count; ++i) {
            visit(from + i, spans[i]);
        }
    }
}

} // namespace

void AbstractListModel::startNextTask()
{
    if (m_taskRunning) {
        return;
    }
    QFuture<void> future;
    if (!m_removalRequested.isEmpty()) {
        const SourceClears clears = m_removalRequested;
        m_removalRequested.clear();
        m_taskKind = TaskKind::Removal;
        m_taskRows = m_rows;
        future = QtConcurrent::run([this, clears] { removeTaskRows(clears); });
    } else if (m_sortRequested) {
        m_sortRequested = false;
        m_taskKind = TaskKind::Sort;
        m_taskRows = m_rows;
        const SortKey sortKey = sortKeyFor(m_sortRole);
        // Every row compares equal under no key: the rows keep their keys.
        m_taskKey = sortKey == SortKey::None ? m_rowKey : sortKey;
        const SortKey held = m_rowKey;
        const int order = m_sortOrder;
        future = QtConcurrent::run([this, sortKey, held, order] { sortTaskRows(sortKey, held, order); });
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
    if (refiltering()) {
        requestHelperCycle();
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
            m_rowKey = m_taskKey;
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

void AbstractListModel::remapPersistentIndexes(const ChunkedRows<Row>& newRows)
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
        const int oldRow = index.row();
        const int newRow =
            oldRow >= 0 && oldRow < m_rows.size() ? newRowOf.value(m_rows.at(oldRow).index, -1) : -1;
        to.append(newRow < 0 ? QModelIndex() : this->index(newRow, index.column()));
    }
    changePersistentIndexList(from, to);
}

void AbstractListModel::sortTaskRows(SortKey sortKey, SortKey held, int order)
{
    if (sortKey == SortKey::None) {
        return;
    }
    if (sortKey != held) {
        // The rows hold the other sample as their key: read the wanted one.
        // A record the storage no longer holds keeps its key; its clear is
        // on its way and drops it.
        forEachSpan(*m_storage, m_taskRows, [&](int row, const RecordSpan& span) {
            if (span.found) {
                m_taskRows[row].key = sortKey == SortKey::EndSample ? span.endSample : span.startSample;
            }
        });
    }
    if (order == Qt::AscendingOrder) {
        m_taskRows.sort([](const Row& a, const Row& b) { return a.key < b.key; });
    } else {
        m_taskRows.sort([](const Row& a, const Row& b) { return a.key > b.key; });
    }
}

void AbstractListModel::removeTaskRows(const SourceClears& clears)
{
    // Keeps, in order, the rows whose records the storage still holds and
    // that no clear covers: the storage dropped the cleared records before it
    // announced the clear, and the script's records appended since stay.
    int kept = 0;
    forEachSpan(*m_storage, m_taskRows, [&](int row, const RecordSpan& span) {
        if (span.found && !clears.clears(span.sourceId, m_taskRows.at(row).index)) {
            m_taskRows[kept++] = m_taskRows.at(row);
        }
    });
    m_taskRows.truncate(kept);
}
