#include "features/item_models/packet_tree_model_node.h"

#include "features/views_storage/field_item.h"
#include "features/views_storage/packetdata/packet_item.h"

PacketTreeModelNode::PacketTreeModelNode(const BaseDataItemPtr& item,
                                         const std::shared_ptr<PacketTreeModelNode>& parent)
    : m_isRoot(static_cast<const PacketItem*>(item.data())->parentIndex() == -1), m_item(item),
      m_parent(parent), m_sourceId(item->sourceId())
{}

PacketTreeModelNode::~PacketTreeModelNode() = default;

const PacketItem& PacketTreeModelNode::packet() const
{
    return *static_cast<const PacketItem*>(m_item.data());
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
        const PacketItem& item = packet();
        field = kind == TitleField ? FieldItem::createShared(item.title(), item.titleColor())
                                   : FieldItem::createShared(item.content(), item.contentColor());
    }
    return field;
}
