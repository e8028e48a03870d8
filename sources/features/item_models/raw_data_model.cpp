/*
 * Serves the records of one raw storage to Qt views and filters them with a RawItemsFilter; the
 * base model supplies the rows and the shared item roles, and the code here adds the text role.
 */
#include "features/item_models/raw_data_model.h"

#include "features/item_models/raw_items_filter.h"
#include "features/views_storage/raw_datastorage.h"

RawDataModel::RawDataModel(RawDatastorage* storage, QObject* parent)
    : AbstractListModel(storage, {SourceIdRole, ChannelRole, StartSampleRole, EndSampleRole},
                        std::make_shared<RawItemsFilter>(), parent)
{
    startWorker();
}

RawDataModel::~RawDataModel()
{
    // Stopped while this class's part of the object still exists, as the base destructor runs only
    // afterwards.
    stopWorker();
}

QVariant RawDataModel::data(const QModelIndex& index, int role) const
{
    DataRecord item;
    // A row without a record yields an invalid QVariant.
    if (!rowRecord(index.row(), item)) {
        return {};
    }
    return role == ContentRole ? QVariant(item.text) : itemRoleData(item, role);
}

QHash<int, QByteArray> RawDataModel::roleNames() const
{
    QHash<int, QByteArray> names = itemRoleNames();
    names.insert(ContentRole, "content");
    return names;
}
