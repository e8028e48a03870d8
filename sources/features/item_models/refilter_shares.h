#pragma once

#include "features/item_models/base_model_action.h"

#include <QVector>

#include <algorithm>
#include <memory>

// How a helper hands a refilter's rows to its model: read from the storage
// a slice at a time, sent a share per batch, each share small enough for the
// model's thread to take within a frame.
namespace refilter_shares {

constexpr int sliceRecords = 65536;
constexpr int shareRows = 16384;

// The rows, in display order, as the shares of that refilter: at least one,
// the first telling how many rows come, the last the snapshot's last index.
template <typename Row>
BaseModelActions split(quint64 generation, const QVector<Row>& rows, qint64 lastIndex, int rowKey = 0)
{
    BaseModelActions shares;
    int from = 0;
    do {
        const int count = std::min(shareRows, rows.size() - from);
        const bool last = from + count >= rows.size();
        auto share =
            std::make_shared<RefilterRowsAction<Row>>(generation, rows.mid(from, count), from == 0, last);
        share->totalRows = rows.size();
        share->lastIndex = lastIndex;
        share->rowKey = rowKey;
        shares.append(share);
        from += count;
    } while (from < rows.size());
    return shares;
}

} // namespace refilter_shares
