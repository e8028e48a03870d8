#pragma once

#include "features/item_models/abstract_list_model.h"

#include <utility>

class DecoderDatastorage;

// The decoder items of one channel of a storage.
class DecoderDataModel : public AbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1, // 257
        ChannelRole,
        StartSampleRole, // 259
        EndSampleRole,
        ContentRole, // 261, unnamed from here on
        SamplePointsRole,
        SamplePointTypesRole,
        EmphasisRole,
        TextRole, // 265
    };

    DecoderDataModel(quint64 channel, DecoderDatastorage* storage, QObject* parent = nullptr);
    ~DecoderDataModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    quint64 channel() const { return m_channel; }
    // First and last row of the items that touch the sample interval, rows
    // being in ascending start order; (0, 0) without rows.
    std::pair<int, int> rowsInRange(qint64 firstSample, qint64 lastSample) const;

    // Only the items of the model's channel.
    bool belongsToModel(const DataRecord& item) const override;

private:
    const quint64 m_channel;
};
