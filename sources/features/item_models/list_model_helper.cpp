#include "features/item_models/list_model_helper.h"

#include "features/item_models/abstract_list_model.h"
#include "features/item_models/refilter_shares.h"
#include "features/views_storage/base_data_storage.h"

#include <QtConcurrent/QtConcurrentFilter>

#include <algorithm>
#include <vector>

ListModelHelper::ListModelHelper(AbstractListModel* model, BaseDataStorage* storage)
    : BaseDataModelHelper(model, storage), m_listModel(model)
{}

void ListModelHelper::computeActions(const QVector<DataRecord>& items, BaseModelActions& actions)
{
    // The rows are read in place, not copied: an item's position in the rows
    // as they will be once the batch is applied is its position among the
    // current rows plus the number of this batch's items placed before it.
    const ChunkedRows<AbstractListModel::Row>& rows = m_listModel->rows();
    const std::shared_ptr<BaseFilter> filter = m_listModel->filter();
    const qint64 lastIndex = m_listModel->lastIndex();
    const int order = m_listModel->sortOrder();
    const AbstractListModel::SortKey sortKey = m_listModel->sortKeyFor(m_listModel->sortRole());
    // Positions are found among the rows' keys, so the item's key is the
    // sample they hold.
    const AbstractListModel::SortKey rowKey = m_listModel->rowKey();
    const bool ascending = order == Qt::AscendingOrder;

    std::vector<qint64> batchKeys; // ascending
    int inserted = 0;
    // Items that land on consecutive rows go as one action.
    std::shared_ptr<InsertRowsAction> run;
    for (const DataRecord& item : items) {
        if (!m_listModel->belongsToModel(item) || item.index <= lastIndex) {
            continue;
        }
        if (filter && !filter->acceptRecord(item)) {
            continue;
        }
        qint64 row = 0;
        if (sortKey != AbstractListModel::SortKey::None) {
            const qint64 key = AbstractListModel::keyOf(item, rowKey);
            const auto after = batchKeys.empty() || batchKeys.back() <= key
                                   ? batchKeys.end()
                                   : std::upper_bound(batchKeys.begin(), batchKeys.end(), key);
            const qint64 batchBefore =
                ascending ? after - batchKeys.begin() : batchKeys.end() - after; // keys <= key, or > key
            row = AbstractListModel::insertPosition(rows, key, sortKey, order) + batchBefore;
            batchKeys.insert(after, key);
        }
        row = std::clamp<qint64>(row, 0, rows.size() + inserted);
        if (!run || row != run->row + run->items.size()) {
            run = std::make_shared<InsertRowsAction>(row);
            actions.append(run);
        }
        run->items.append(InsertRowsAction::Item{item.index, item.startSample, item.endSample});
        ++inserted;
    }
}

bool ListModelHelper::computeRefilter(quint64 generation, BaseModelActions& shares)
{
    using Row = AbstractListModel::Row;
    using SortKey = AbstractListModel::SortKey;
    m_listModel->lock();
    const std::shared_ptr<BaseFilter> filter = m_listModel->filter();
    const int order = m_listModel->sortOrder();
    const SortKey sortKey = m_listModel->sortKeyFor(m_listModel->sortRole());
    // Without a sort key the rows keep the key they hold and storage order.
    const SortKey rowKey = sortKey == SortKey::None ? m_listModel->rowKey() : sortKey;
    m_listModel->unlock();

    const auto accepted = [this, &filter](const DataRecord& item) {
        return m_listModel->belongsToModel(item) && (!filter || filter->acceptRecord(item));
    };
    QVector<Row> rows;
    qint64 last = -1;
    const bool wanted = readSlices(
        generation,
        [&](const QVector<DataRecord>& slice) {
            for (const DataRecord& item : QtConcurrent::blockingFiltered(slice, accepted)) {
                rows.append(Row{item.index, AbstractListModel::keyOf(item, rowKey)});
            }
        },
        last);
    if (!wanted) {
        return false;
    }
    // Equal keys as the insertion rule leaves them: in append order when
    // ascending, newest first when descending.
    if (sortKey != SortKey::None) {
        if (order == Qt::AscendingOrder) {
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.key < b.key || (a.key == b.key && a.index < b.index);
            });
        } else {
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.key > b.key || (a.key == b.key && a.index > b.index);
            });
        }
    }
    if (!refilterWanted(generation)) {
        return false;
    }
    shares = refilter_shares::split(generation, rows, last, static_cast<int>(rowKey));
    return true;
}
