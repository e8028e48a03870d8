#pragma once

#include "features/item_models/base_data_model.h"
#include "features/item_models/base_model_action.h"
#include "features/item_models/chunked_rows.h"
#include "features/item_models/source_clears.h"
#include "features/views_storage/base_data_storage.h"

#include <QAbstractListModel>
#include <QList>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

class BaseDataModelHelper;

// A one-column list of the decoded items of one storage, kept in sort order
// by a sample role. A row is only the record's storage index and its sort
// key (16 bytes, where a record by value takes 56): cells, filters and
// searches read the record from the storage when they need it, and a row
// whose record the storage no longer holds (cleared, the clear not yet
// applied here) shows nothing. An item object is built only when a caller
// asks for one row's item. New items arrive as row insertions computed by the
// helper; a refilter's rows arrive from the helper too, sorted, in shares;
// sorts and the removal of one script's rows run on the global pool over a
// copy of the rows that is swapped in on the model's thread when done.
class AbstractListModel : public QAbstractListModel, public BaseDataModel
{
    Q_OBJECT

public:
    // How a role orders the rows.
    enum class SortKey { StartSample, EndSample, None };

    // One row: the record's index in the storage and the row's sort key, the
    // record's start or end sample (see rowKey()).
    struct Row
    {
        qint64 index;
        qint64 key;
    };

    // Rows whose records are read from the storage in one lock: short
    // enough that the decoding thread's appends do not wait long for it.
    static constexpr int recordSlice = 4096;

    // The roles of the fields every item has; each concrete model numbers
    // them in its own role enum. The rows start sorted by startSample.
    struct ItemRoles
    {
        int sourceId;
        int channel;
        int startSample;
        int endSample;
    };

    AbstractListModel(BaseDataStorage* storage, const ItemRoles& roles, std::shared_ptr<BaseFilter> filter,
                      QObject* parent);
    ~AbstractListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Both are asked for every row whenever a view lays out all rows: they
    // answer without the base classes' virtual row and column counts.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The column is taken as a role.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void applyFilter() override;
    void onAsyncFinished() override;
    // Sorts by the stored order and role.
    void sortModel() override;
    // Created on the first call, then the same object until the worker ends.
    BaseDataModelHelper* helper();

    // Items the model never shows, whatever its filter. Also asked by the
    // helper on its thread, so an override reads only fixed members.
    virtual bool belongsToModel(const DataRecord& item) const;

    // Safe from any thread; empty for a row outside the rows. Built for the
    // call from the row's record.
    BaseDataItemPtr itemAt(int row) const;
    void clear();

    // For the helper, under the model mutex.
    const ChunkedRows<Row>& rows() const { return m_rows; }
    int sortOrder() const { return m_sortOrder; }
    int sortRole() const { return m_sortRole; }
    SortKey sortKeyFor(int role) const;
    // The sample the rows' keys hold: StartSample or EndSample, the last
    // sort key the rows were sorted by.
    SortKey rowKey() const { return m_rowKey; }
    // Where the insertion rule puts an item with that key into sorted rows:
    // after equal keys in ascending order, before them in descending order.
    static int insertPosition(const ChunkedRows<Row>& rows, qint64 key, SortKey sortKey, int order);
    // The start sample for SortKey::None.
    static qint64 keyOf(const DataRecord& item, SortKey sortKey);
    static qint64 keyOf(const InsertRowsAction::Item& item, SortKey sortKey);

public slots:
    void commitDataChanges(BaseModelActions actions);

protected:
    void startWorker();
    void stopWorker();
    void clearRows();
    // Inserts the rows as consecutive rows from that row on.
    void insertRowsAt(const QVector<Row>& rows, int row);
    // Drops the rows of the storage's clear of everything, whose last index
    // it carried.
    void clearRowsUpTo(qint64 lastIndex);
    void clearSourceId(const SourceClears& clears);

    // The row's record read from the storage, for reads on the model's
    // thread; false outside the rows and for a record the storage no longer
    // holds.
    bool rowRecord(int row, DataRecord& record) const;
    // The same for rows [first, first + count) within the rows, as runs of
    // records (RecordChunks::Run) that decode only the fields the caller
    // reads: visit(row, run) holds the records of that row on, for each row
    // whose record the storage holds, in order. The rows are read a slice at
    // a time under one storage lock each: what a view or a search over many
    // rows needs.
    template <typename Visit>
    void visitRowRecords(int first, int count, Visit visit) const;
    // The value of one of the item roles; empty for any other role.
    QVariant itemRoleData(const DataRecord& item, int role) const;
    // The names of the item roles.
    QHash<int, QByteArray> itemRoleNames() const;

    BaseDataStorage* m_storage;

private:
    enum class TaskKind { Sort, Removal };
    struct DeferredBatch
    {
        BaseModelActions actions;
        BatchStamp stamp;
    };

    void applyBatch(const BaseModelActions& actions, const BatchStamp& stamp);
    void applyRefilterRows(const RefilterRowsAction<Row>& share);
    void startNextTask();
    void finishTask();
    void remapPersistentIndexes(const ChunkedRows<Row>& newRows);
    void emitLayoutChanged();
    // The bodies of the background tasks, over m_taskRows; held is the key
    // the rows hold.
    void sortTaskRows(SortKey sortKey, SortKey held, int order);
    void removeTaskRows(const SourceClears& clears);

    ChunkedRows<Row> m_rows;
    SortKey m_rowKey = SortKey::StartSample;
    bool m_workerStopped = false;
    const ItemRoles m_itemRoles;
    int m_sortOrder = Qt::AscendingOrder;
    int m_sortRole;

    // Background work: one task at a time over m_taskRows, a copy of the
    // rows; further requests wait for it.
    bool m_taskRunning = false;
    TaskKind m_taskKind = TaskKind::Sort;
    BatchStamp m_taskStamp;
    // The key a sort task sorts by; the rows' key once it is swapped in.
    SortKey m_taskKey = SortKey::StartSample;
    ChunkedRows<Row> m_taskRows;
    bool m_sortRequested = false;
    SourceClears m_removalRequested;
    // Batches that arrived while a task ran; applied when it has ended.
    QList<DeferredBatch> m_deferredBatches;
};

// A model holds one per shown item: a million decoded bytes take 16 MB.
static_assert(sizeof(AbstractListModel::Row) == 16, "a row stays at 16 bytes");
Q_DECLARE_TYPEINFO(AbstractListModel::Row, Q_PRIMITIVE_TYPE);

template <typename Visit>
void AbstractListModel::visitRowRecords(int first, int count, Visit visit) const
{
    first = std::max(first, 0);
    const int end = std::min(first + std::max(count, 0), m_rows.size());
    std::vector<qint64> indexes(static_cast<std::size_t>(std::min(std::max(end - first, 0), recordSlice)));
    for (int from = first; from < end; from += recordSlice) {
        const int n = std::min(recordSlice, end - from);
        for (int i = 0; i < n; ++i) {
            indexes[static_cast<std::size_t>(i)] = m_rows.at(from + i).index;
        }
        m_storage->visitRecords(
            indexes.data(), n, [&visit, from](int i, const RecordChunks::Run& run) { visit(from + i, run); });
    }
}
