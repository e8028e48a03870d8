#pragma once

#include "features/item_models/packet_tree_model_node.h"
#include "features/scripting/core/script_id.h"
#include "features/views_storage/data_record.h"

#include <QMetaType>
#include <QVector>

#include <memory>

// What a model's helper asks the model to do, computed on the helper's thread
// and applied on the model's thread.
enum class ModelActionType {
    Insert = 0,
    InsertPacket = 1,
    UpdatePacket = 2,
    ClearAll = 3,
    ClearSourceId = 4,
    RefilterRows = 5,
    InsertRows = 6,
};

// Always created with std::make_shared of the concrete class, so the
// destructor need not be virtual; it is protected so nothing deletes an
// action through this base.
class BaseModelAction
{
public:
    virtual ModelActionType type() const = 0;

protected:
    BaseModelAction() = default;
    BaseModelAction(const BaseModelAction&) = default;
    BaseModelAction& operator=(const BaseModelAction&) = default;
    ~BaseModelAction() = default;
};

using BaseModelActions = QVector<std::shared_ptr<BaseModelAction>>;

Q_DECLARE_METATYPE(BaseModelActions)

// Insert the item as a row at that position.
class InsertDataItemAction final : public BaseModelAction
{
public:
    InsertDataItemAction(qint64 row, const DataRecord& item) : row(row), item(item) {}
    ModelActionType type() const override { return ModelActionType::Insert; }

    qint64 row;
    DataRecord item;
};

// Insert the items as consecutive rows from that position on: a list model's
// helper sends one for each run of new items that land next to each other
// (items arriving in sample order all land at the end), in place of one
// action per item.
class InsertRowsAction final : public BaseModelAction
{
public:
    // What the model keeps of an item, and the samples its sort keys come from.
    struct Item
    {
        qint64 index;
        qint64 startSample;
        qint64 endSample;
    };

    explicit InsertRowsAction(qint64 row) : row(row) {}
    ModelActionType type() const override { return ModelActionType::InsertRows; }

    qint64 row;
    QVector<Item> items;
};

Q_DECLARE_TYPEINFO(InsertRowsAction::Item, Q_PRIMITIVE_TYPE);

// Insert a root packet as a top-level row at that position, together with
// its first childCount children (those the helper found for it).
class InsertPacketItemAction final : public BaseModelAction
{
public:
    InsertPacketItemAction(qint64 row, const PacketTreeModelNode& root, int childCount)
        : row(row), root(root), childCount(childCount)
    {}
    ModelActionType type() const override { return ModelActionType::InsertPacket; }

    qint64 row;
    PacketTreeModelNode root;
    int childCount;
};

// A shown root gains a child. The model places it among the root's children
// and announces the new row on its own thread; row is where the root was
// when the action was computed, a hint.
class UpdatePacketItemAction final : public BaseModelAction
{
public:
    UpdatePacketItemAction(qint64 row, const PacketTreeModelNode& root, const PacketTreeModelNode& child)
        : row(row), root(root), child(child)
    {}
    ModelActionType type() const override { return ModelActionType::UpdatePacket; }

    qint64 row;
    PacketTreeModelNode root;
    PacketTreeModelNode child;
};

// Remove every row up to the storage index the storage's clear carried (the
// last item appended before it); rows of items appended since stay.
class ClearAllItemAction final : public BaseModelAction
{
public:
    explicit ClearAllItemAction(qint64 id) : id(id) {}
    ModelActionType type() const override { return ModelActionType::ClearAll; }

    qint64 id;
};

// Remove the rows of that script up to the storage index its clear carried.
class ClearSourceIdItemAction final : public BaseModelAction
{
public:
    ClearSourceIdItemAction(script::id sourceId, qint64 id) : sourceId(sourceId), id(id) {}
    ModelActionType type() const override { return ModelActionType::ClearSourceId; }

    script::id sourceId;
    qint64 id;
};

// A share of the rows a refilter found, in display order: the helper hands
// them over one share per batch so that the model's thread takes them in
// steps. The first share empties the rows before its own go in; the last
// one tells the storage index the refilter's snapshot reached. Row is the
// model's kind of row.
template <typename Row>
class RefilterRowsAction final : public BaseModelAction
{
public:
    RefilterRowsAction(quint64 generation, QVector<Row> rows, bool first, bool last)
        : generation(generation), rows(std::move(rows)), first(first), last(last)
    {}
    ModelActionType type() const override { return ModelActionType::RefilterRows; }

    // The refilter it belongs to; a newer one makes it void.
    quint64 generation;
    QVector<Row> rows;
    bool first;
    bool last;
    // Of the first share: the number of rows of all shares.
    int totalRows = 0;
    // The index of the last item of the snapshot the rows come from, -1 for
    // none; the model takes it with the last share.
    qint64 lastIndex = -1;
    // The sample the rows' keys hold (a list model's SortKey).
    int rowKey = 0;
};
