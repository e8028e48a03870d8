#include "features/item_models/decoder_data_model.h"

#include "features/item_models/decoder_items_filter.h"
#include "features/item_models/list_model_helper.h"
#include "features/views_storage/decoder_datastorage.h"
#include "features/views_storage/decoder_item.h"

#include <algorithm>

DecoderDataModel::DecoderDataModel(quint64 channel, DecoderDatastorage* storage, QObject* parent)
    : AbstractListModel(storage, parent), m_channel(channel)
{
    setSortRoles(StartSampleRole, EndSampleRole);
    m_filter = std::make_shared<DecoderItemsFilter>();
    startWorker();
}

DecoderDataModel::~DecoderDataModel()
{
    stopWorker();
}

BaseDataModelHelper* DecoderDataModel::helper()
{
    if (!m_helper) {
        m_helper = new DecoderDataModelHelper(this, m_storage, m_channel);
    }
    return m_helper;
}

bool DecoderDataModel::belongsToModel(const BaseDataItem& item) const
{
    return static_cast<quint64>(item.channel()) == m_channel;
}

void DecoderDataModel::sortModel()
{
    sortRows();
}

QVariant DecoderDataModel::data(const QModelIndex& index, int role) const
{
    const auto* item = static_cast<const DecoderItem*>(rowItem(index.row()));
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
    case SamplePointsRole:
        return QVariant::fromValue(item->samplePoints());
    case SamplePointTypesRole:
        return QVariant::fromValue(item->samplePointTypes());
    case EmphasisRole:
        return static_cast<int>(item->emphasis());
    case TextRole:
        return item->text();
    default:
        return {};
    }
}

QHash<int, QByteArray> DecoderDataModel::roleNames() const
{
    return {{SourceIdRole, "sourceid"},
            {ChannelRole, "channel"},
            {StartSampleRole, "startsample"},
            {EndSampleRole, "endsample"}};
}

std::pair<int, int> DecoderDataModel::rowsInRange(qint64 firstSample, qint64 lastSample) const
{
    const int rows = rowCount();
    if (rows == 0) {
        return {0, 0};
    }
    int first = rows;
    for (int row = 0; row < rows; ++row) {
        const BaseDataItem* item = rowItem(row);
        if (item->startSample() >= firstSample || item->endSample() >= firstSample) {
            first = row;
            break;
        }
    }
    int after = rows;
    for (int row = 0; row < rows; ++row) {
        const BaseDataItem* item = rowItem(row);
        if (item->startSample() > lastSample && item->endSample() > lastSample) {
            after = row;
            break;
        }
    }
    const int firstRow = std::clamp(first, 0, rows - 1);
    const int lastRow = std::clamp(after - 1, 0, rows - 1);
    return {std::min(firstRow, lastRow), lastRow};
}
