/*
 * Shows the decoder records of one channel as list rows, with start and end samples, texts and
 * sample points as roles. Rows are placed on the base class's worker, which asks belongsToModel
 * for each record. data() reads the record behind a row again on each call.
 */
#include "features/item_models/decoder_data_model.h"

#include "features/item_models/decoder_items_filter.h"
#include "features/views_storage/decoder_datastorage.h"

#include <algorithm>

DecoderDataModel::DecoderDataModel(quint64 channel, DecoderDatastorage* storage, QObject* parent)
    : AbstractListModel(storage, {SourceIdRole, ChannelRole, StartSampleRole, EndSampleRole},
                        std::make_shared<DecoderItemsFilter>(), parent),
      m_channel(channel)
{
    // Started here, not in the base constructor, so the worker's calls to belongsToModel reach
    // this override with m_channel set.
    startWorker();
}

DecoderDataModel::~DecoderDataModel()
{
    // Must end before this class's part is destroyed, as the worker calls its override.
    stopWorker();
}

bool DecoderDataModel::belongsToModel(const DataRecord& item) const
{
    // Widening through qint64 keeps the sign, so channel -1 compares as 18446744073709551615.
    return static_cast<quint64>(static_cast<qint64>(item.channel)) == m_channel;
}

QVariant DecoderDataModel::data(const QModelIndex& index, int role) const
{
    DataRecord item;
    if (!rowRecord(index.row(), item)) {
        return {};
    }
    const DataRecordExtra empty;
    const DataRecordExtra& extra = item.extra ? *item.extra : empty;
    switch (role) {
    case ContentRole:
        return extra.contentTexts;
    case SamplePointsRole:
        return QVariant::fromValue(extra.samplePoints);
    case SamplePointTypesRole:
        return QVariant::fromValue(extra.samplePointTypes);
    case EmphasisRole:
        return static_cast<int>(static_cast<quint8>(item.value));
    case TextRole:
        return item.text;
    default:
        return itemRoleData(item, role);
    }
}

QHash<int, QByteArray> DecoderDataModel::roleNames() const
{
    return itemRoleNames();
}

// With rows 0-10, 20-30 and 40-50, samples 15 to 25 give first 1 and after 2, so (1, 1).
std::pair<int, int> DecoderDataModel::rowsInRange(qint64 firstSample, qint64 lastSample) const
{
    const int rows = rowCount();
    if (rows == 0) {
        return {0, 0};
    }
    // A row whose record is gone (its clear not yet applied) matches nothing.
    int first = rows;
    DataRecord item;
    for (int row = 0; row < rows; ++row) {
        if (rowRecord(row, item) && (item.startSample >= firstSample || item.endSample >= firstSample)) {
            first = row;
            break;
        }
    }
    int after = rows;
    for (int row = 0; row < rows; ++row) {
        if (rowRecord(row, item) && item.startSample > lastSample && item.endSample > lastSample) {
            after = row;
            break;
        }
    }
    const int firstRow = std::clamp(first, 0, rows - 1);
    const int lastRow = std::clamp(after - 1, 0, rows - 1);
    // Samples 12 to 18 fall in a gap: first is 1, lastRow 0, and min keeps the pair ordered as (0,
    // 0).
    return {std::min(firstRow, lastRow), lastRow};
}
