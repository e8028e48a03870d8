#include "features/item_models/packet_tree_model_node.h"

#include "features/views_storage/base_data_storage.h"
#include "features/views_storage/field_item.h"

PacketTreeModelNode::PacketTreeModelNode(const DataRecord& record,
                                         const std::shared_ptr<PacketTreeModelNode>& parent,
                                         const BaseDataStorage* storage)
    : m_isRoot(record.parentIndex() == -1), m_storage(storage), m_index(record.index),
      m_startSample(record.startSample), m_parent(parent), m_sourceId(record.sourceId)
{}

PacketTreeModelNode::~PacketTreeModelNode() = default;

bool PacketTreeModelNode::record(DataRecord& record) const
{
    return m_storage && m_storage->find(m_index, record);
}

BaseDataItemPtr PacketTreeModelNode::item() const
{
    DataRecord held;
    return record(held) ? BaseDataStorage::itemOf(held) : BaseDataItemPtr();
}

void PacketTreeModelNode::insertChild(const std::shared_ptr<PacketTreeModelNode>& node, int position)
{
    if (!m_isRoot || position < 0 || position > m_children.size()) {
        return;
    }
    m_children.insert(position, node);
}

bool PacketTreeModelNode::hasChild(qint64 itemIndex) const
{
    for (const auto& child : m_children) {
        if (child->index() == itemIndex) {
            return true;
        }
    }
    return false;
}

QSharedPointer<FieldItem> PacketTreeModelNode::field(int kind)
{
    if (kind != TitleField && kind != ContentField) {
        return {};
    }
    QSharedPointer<FieldItem>& field = m_fields[kind];
    if (!field) {
        DataRecord held;
        record(held);
        const DataRecordExtra empty;
        const DataRecordExtra& extra = held.extra ? *held.extra : empty;
        field = kind == TitleField ? FieldItem::createShared(held.text, extra.titleColor)
                                   : FieldItem::createShared(extra.content, extra.contentColor);
    }
    return field;
}
