#pragma once

#include "features/scripting/core/script_id.h"
#include "features/views_storage/base_data_item.h"
#include "features/views_storage/data_record.h"

#include <QHash>
#include <QSharedPointer>
#include <QVector>

#include <memory>

class BaseDataStorage;
class FieldItem;

// One row of the packet tree: a root packet, or one field line under it.
// The root owns its children; a child's link to its root does not keep the
// root alive, so dropping the roots frees the whole tree. A node keeps only
// what the tree is ordered and pruned by (index, start, source); the texts
// and colours are read from the storage when shown, and a node whose record
// the storage no longer holds (its clear not yet applied) shows nothing.
// No virtual members: a capture's packets make hundreds of thousands of nodes.
class PacketTreeModelNode final
{
public:
    enum FieldKind { TitleField = 1, ContentField = 2 };

    // The storage outlives the node: the model that keeps the node reads it.
    PacketTreeModelNode(const DataRecord& record, const std::shared_ptr<PacketTreeModelNode>& parent,
                        const BaseDataStorage* storage);
    ~PacketTreeModelNode();

    PacketTreeModelNode(const PacketTreeModelNode&) = delete;
    PacketTreeModelNode& operator=(const PacketTreeModelNode&) = delete;

    // The packet's record, read from the storage; false when it holds none.
    // item() builds an object from it for callers that want one.
    bool record(DataRecord& record) const;
    BaseDataItemPtr item() const;
    qint64 index() const { return m_index; }
    qint64 startSample() const { return m_startSample; }
    std::shared_ptr<PacketTreeModelNode> parent() const { return m_parent.lock(); }
    int childCount() const { return m_children.size(); }
    bool isRoot() const { return m_isRoot; }
    QVector<std::shared_ptr<PacketTreeModelNode>>& children() { return m_children; }
    const QVector<std::shared_ptr<PacketTreeModelNode>>& children() const { return m_children; }
    script::id sourceId() const { return m_sourceId; }

    // Only into a root, only at 0 ... childCount.
    void insertChild(const std::shared_ptr<PacketTreeModelNode>& node, int position);
    // Whether a child shows the item with that index.
    bool hasChild(qint64 itemIndex) const;

    // The title (TitleField) or content (ContentField) cell as an observable
    // field living on the application's thread, made on first request; null
    // for any other kind.
    QSharedPointer<FieldItem> field(int kind);

    // Last known top-level row, to find a root's row without a search in the
    // common case; checked before use. Model's thread only.
    int rowHint = -1;

private:
    bool m_isRoot;
    const BaseDataStorage* m_storage;
    qint64 m_index;
    qint64 m_startSample;
    std::weak_ptr<PacketTreeModelNode> m_parent;
    QVector<std::shared_ptr<PacketTreeModelNode>> m_children;
    QHash<int, QSharedPointer<FieldItem>> m_fields;
    script::id m_sourceId;
};

// One per shown packet, each in its own block with its shared count.
static_assert(sizeof(PacketTreeModelNode) <= 72, "a node stays within 72 bytes");
