#include "features/item_models/raw_data_model.h"

#include "features/item_models/list_model_helper.h"
#include "features/item_models/raw_items_filter.h"
#include "features/views_storage/raw_datastorage.h"
#include "features/views_storage/raw_item.h"

RawDataModel::RawDataModel(RawDatastorage* storage, QObject* parent) : AbstractListModel(storage, parent)
{
    setSortRoles(StartSampleRole, EndSampleRole);
    m_filter = std::make_shared<RawItemsFilter>();
    startWorker();
}

RawDataModel::~RawDataModel()
{
    stopWorker();
}

BaseDataModelHelper* RawDataModel::helper()
{
    if (!m_helper) {
        m_helper = new RawDataModelHelper(this, m_storage);
    }
    return m_helper;
}

void RawDataModel::sortModel()
{
    sortRows();
}

QVariant RawDataModel::data(const QModelIndex& index, int role) const
{
    const auto* item = static_cast<const RawItem*>(rowItem(index.row()));
    if (!item) {
        return {};
    }
    switch (role) {
    case SourceIdRole:
        return QVariant::fromValue<quint64>(item->sourceId());
    case ChannelRole:
        return QVariant::fromValue<quint64>(static_cast<quint64>(item->channel()));
    case StartSampleRole:
        return QVariant::fromValue<qint64>(item->startSample());
    case EndSampleRole:
        return QVariant::fromValue<qint64>(item->endSample());
    case ContentRole:
        return item->content();
    default:
        return {};
    }
}

QHash<int, QByteArray> RawDataModel::roleNames() const
{
    return {{SourceIdRole, "sourceid"},
            {ChannelRole, "channel"},
            {StartSampleRole, "startsample"},
            {EndSampleRole, "endsample"},
            {ContentRole, "content"}};
}
