#include "features/item_models/packet_tree_model_helper.h"

#include "features/item_models/packet_tree_model.h"
#include "features/item_models/packet_tree_model_node.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include <QHash>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

using NodePtr = std::shared_ptr<PacketTreeModelNode>;

// The batch being computed, over the model's rows as they will be once the
// batch is applied: the shown roots are read in place, this batch's new roots
// and the children it adds to shown roots are kept apart.
class BatchBuilder
{
public:
    BatchBuilder(const QVector<NodePtr>& shownRoots, const BaseDataStorage* storage, BaseModelActions& actions)
        : m_shownRoots(shownRoots), m_storage(storage), m_actions(actions)
    {}

    NodePtr findRoot(qint64 itemIndex) const
    {
        if (const NodePtr node = m_newRootsByIndex.value(itemIndex)) {
            return node;
        }
        // New packets mostly belong to the latest roots, at the end.
        for (auto it = m_shownRoots.crbegin(); it != m_shownRoots.crend(); ++it) {
            if ((*it)->index() == itemIndex) {
                return *it;
            }
        }
        return nullptr;
    }

    // After the roots with the same start.
    NodePtr insertRoot(const DataRecord& item)
    {
        const qint64 start = item.startSample;
        const auto shownBefore =
            std::partition_point(m_shownRoots.begin(), m_shownRoots.end(),
                                 [start](const NodePtr& node) { return node->startSample() <= start; }) -
            m_shownRoots.begin();
        const auto after = std::upper_bound(m_newRootStarts.begin(), m_newRootStarts.end(), start);
        const qint64 row = shownBefore + (after - m_newRootStarts.begin());
        m_newRootStarts.insert(after, start);

        auto node = std::make_shared<PacketTreeModelNode>(item, nullptr, m_storage);
        m_newRootsByIndex.insert(item.index, node);
        m_newRoots.insert(node.get());
        m_actions.append(std::make_shared<InsertPacketItemAction>(row, node));
        return node;
    }

    // After the children with the same start; nothing when the root already
    // shows that item.
    void addChild(const NodePtr& root, const DataRecord& item)
    {
        const qint64 start = item.startSample;
        const auto childAfter = [start](const QVector<NodePtr>& children) {
            return static_cast<int>(std::partition_point(children.begin(), children.end(),
                                                         [start](const NodePtr& child) {
                                                             return child->startSample() <= start;
                                                         }) -
                                    children.begin());
        };
        const auto hasChild = [&item](const QVector<NodePtr>& children) {
            return std::any_of(children.begin(), children.end(),
                               [&item](const NodePtr& child) { return child->index() == item.index; });
        };

        if (m_newRoots.count(root.get())) {
            // Not shown yet: it travels with its children in its insertion.
            if (!hasChild(root->children())) {
                root->insertChild(std::make_shared<PacketTreeModelNode>(item, root, m_storage),
                                  childAfter(root->children()));
            }
            return;
        }
        auto found = m_shownChildren.find(root.get());
        if (found == m_shownChildren.end()) {
            found = m_shownChildren.insert(root.get(), root->children());
        }
        QVector<NodePtr>& children = found.value();
        if (hasChild(children)) {
            return;
        }
        const int row = childAfter(children);
        auto child = std::make_shared<PacketTreeModelNode>(item, root, m_storage);
        children.insert(row, child);
        m_actions.append(std::make_shared<UpdatePacketItemAction>(row, root, child));
    }

private:
    const QVector<NodePtr>& m_shownRoots;
    const BaseDataStorage* m_storage;
    BaseModelActions& m_actions;
    std::vector<qint64> m_newRootStarts; // ascending
    QHash<qint64, NodePtr> m_newRootsByIndex;
    std::unordered_set<const PacketTreeModelNode*> m_newRoots;
    QHash<const PacketTreeModelNode*, QVector<NodePtr>> m_shownChildren;
};

} // namespace

PacketTreeModelHelper::PacketTreeModelHelper(PacketTreeModel* model, PacketStorage* storage)
    : BaseDataModelHelper(model, storage), m_treeModel(model)
{}

void PacketTreeModelHelper::computeActions(const QVector<DataRecord>& items, BaseModelActions& actions)
{
    const std::shared_ptr<BaseFilter> filter = m_treeModel->filter();
    const qint64 lastIndex = m_treeModel->lastIndex();
    const qint64 counter = storage()->counter();
    const auto accepts = [&filter](const DataRecord& item) { return !filter || filter->acceptRecord(item); };

    BatchBuilder batch(m_treeModel->roots(), storage(), actions);
    for (const DataRecord& item : items) {
        if (item.index <= lastIndex) {
            continue;
        }
        const qint64 rootIndex = item.parentIndex();
        if (rootIndex == -1) {
            if (accepts(item)) {
                batch.insertRoot(item);
            }
            continue;
        }
        if (rootIndex < 0 || rootIndex > counter) {
            continue;
        }
        if (const NodePtr root = batch.findRoot(rootIndex)) {
            batch.addChild(root, item);
            continue;
        }
        if (!accepts(item)) {
            continue;
        }
        // A matching child brings its root in, with every child so far.
        DataRecord rootItem;
        QVector<DataRecord> children;
        if (!static_cast<PacketStorage*>(storage())->family(rootIndex, rootItem, children)) {
            continue; // its root was cleared meanwhile
        }
        const NodePtr root = batch.insertRoot(rootItem);
        for (const DataRecord& child : qAsConst(children)) {
            batch.addChild(root, child);
        }
    }
}
