#pragma once

#include "features/item_models/abstract_list_model.h"

class RawDatastorage;

// The raw texts of one storage, for the raw view and the CSV export.
class RawDataModel : public AbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1, // 257
        ChannelRole,
        StartSampleRole, // 259
        EndSampleRole,
        ContentRole, // 261
    };

    RawDataModel(RawDatastorage* storage, QObject* parent = nullptr);
    ~RawDataModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
