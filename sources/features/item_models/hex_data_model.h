#pragma once

#include "features/item_models/abstract_list_model.h"

class HexDatastorage;

// The hex bytes of one storage, for the hex view.
class HexDataModel : public AbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1, // 257
        DataByteRole,                    // two lower-case hex digits
        DataCharRole,                    // the byte as a character
        ChannelRole,
        StartSampleRole, // 261
        EndSampleRole,
        ChannelColorRole,
        ByteValueRole, // 264, unnamed; the role of the byte-sequence search
    };

    HexDataModel(HexDatastorage* storage, QObject* parent = nullptr);
    ~HexDataModel() override;

    // A byte as the hex view draws it. A row whose record the storage no
    // longer holds reads as a zero byte of channel 0, as data() gives.
    struct Cell
    {
        quint8 value = 0;
        qint32 channel = 0;
        qint64 startSample = 0;
        qint64 endSample = 0;
    };

    QVariant data(const QModelIndex& index, int role) const override;
    // The cells of rows [first, first + count) within the rows, in order:
    // what a view shows, read without a variant per role and row.
    QVector<Cell> cells(int first, int count) const;
    // The byte values of the same rows, read the same way: what a copy or a
    // search reads, without the channels and samples.
    QByteArray bytes(int first, int count) const;
    QHash<int, QByteArray> roleNames() const override;

    // For ByteValueRole: the first row, from the start row on, where the
    // search text read as hex digit pairs matches consecutive bytes (a last
    // single digit matches a byte's high digit). Other roles: the standard
    // search.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;
};
