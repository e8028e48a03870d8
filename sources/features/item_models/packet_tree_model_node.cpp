#include "features/item_models/packet_tree_model_node.h"

#include "features/views_storage/base_data_storage.h"
#include "features/views_storage/field_item.h"

PacketTreeModelNode::PacketTreeModelNode(const DataRecord& record,
                                         const std::shared_ptr<PacketTreeModelNode>& parent)
    : m_isRoot(record.parentIndex() == -1), m_record(record), m_parent(parent), m_sourceId(record.sourceId)
{}

PacketTreeModelNode::~PacketTreeModelNode() = default;

BaseDataItemPtr PacketTreeModelNode::item() const
{
    return BaseDataStorage::itemOf(m_record);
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
        const DataRecordExtra empty;
        const DataRecordExtra& extra = m_record.extra ? *m_record.extra : empty;
        field = kind == TitleField ? FieldItem::createShared(m_record.text, extra.titleColor)
                                   : FieldItem::createShared(extra.content, extra.contentColor);
    }
    return field;
}
