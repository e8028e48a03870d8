#include "features/item_models/list_model_helper.h"

#include "features/item_models/abstract_list_model.h"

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
    const QVector<AbstractListModel::Row>& rows = m_listModel->rows();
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
            const auto after = std::upper_bound(batchKeys.begin(), batchKeys.end(), key);
            const qint64 batchBefore =
                ascending ? after - batchKeys.begin() : batchKeys.end() - after; // keys <= key, or > key
            row = AbstractListModel::insertPosition(rows, key, sortKey, order) + batchBefore;
            batchKeys.insert(after, key);
        }
        row = std::clamp<qint64>(row, 0, rows.size() + inserted);
        actions.append(std::make_shared<InsertDataItemAction>(row, item));
        ++inserted;
    }
}
