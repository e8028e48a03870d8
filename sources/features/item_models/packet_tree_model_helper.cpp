#include "features/item_models/packet_tree_model_helper.h"

#include "features/item_models/packet_tree_model.h"
#include "features/item_models/packet_tree_model_node.h"
#include "features/item_models/refilter_shares.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace {

// The batch being computed, over the model's rows as they will be once the
// batch is applied: the shown roots are read in place, this batch's new roots
// are kept apart.
class BatchBuilder
{
public:
    BatchBuilder(const ChunkedRows<PacketTreeModelRoot>& shownRoots, BaseModelActions& actions)
        : m_shownRoots(shownRoots), m_actions(actions)
    {}

    // The row of a shown root; -1 when it is not shown.
    int findShown(qint64 rootIndex) const
    {
        // New packets mostly belong to the latest roots, at the end.
        for (int row = m_shownRoots.size() - 1; row >= 0; --row) {
            if (m_shownRoots.at(row).index == rootIndex) {
                return row;
            }
        }
        return -1;
    }

    // The insertion of a root of this batch; null when there is none.
    InsertPacketItemAction* newRoot(qint64 rootIndex) const { return m_newRoots.value(rootIndex); }

    // After the roots with the same start.
    void insertRoot(const PacketTreeModelNode& root, int childCount)
    {
        const qint64 start = root.startSample;
        const auto shownBefore = std::partition_point(m_shownRoots.begin(), m_shownRoots.end(),
                                                      [start](const PacketTreeModelRoot& shown) {
                                                          return shown.startSample <= start;
                                                      }) -
                                 m_shownRoots.begin();
        const auto after = std::upper_bound(m_newRootStarts.begin(), m_newRootStarts.end(), start);
        const qint64 row = shownBefore + (after - m_newRootStarts.begin());
        m_newRootStarts.insert(after, start);

        auto action = std::make_shared<InsertPacketItemAction>(row, root, childCount);
        m_newRoots.insert(root.index, action.get());
        m_actions.append(action);
    }

    void addShownChild(int row, const PacketTreeModelNode& child)
    {
        const PacketTreeModelRoot& root = m_shownRoots.at(row);
        m_actions.append(std::make_shared<UpdatePacketItemAction>(
            row, PacketTreeModelNode{root.index, root.startSample}, child));
    }

private:
    const ChunkedRows<PacketTreeModelRoot>& m_shownRoots;
    BaseModelActions& m_actions;
    std::vector<qint64> m_newRootStarts; // ascending
    QHash<qint64, InsertPacketItemAction*> m_newRoots;
};

} // namespace

PacketTreeModelHelper::PacketTreeModelHelper(PacketTreeModel* model, PacketStorage* storage)
    : BaseDataModelHelper(model, storage), m_treeModel(model)
{}

void PacketTreeModelHelper::computeActions(const QVector<DataRecord>& items, BaseModelActions& actions)
{
    if (items.isEmpty()) {
        return;
    }
    const std::shared_ptr<BaseFilter> filter = m_treeModel->filter();
    const qint64 lastIndex = m_treeModel->lastIndex();
    const qint64 counter = storage()->counter();
    // The items come in index order: this batch reaches up to the last one.
    const qint64 batchEnd = items.last().index;
    const auto accepts = [&filter](const DataRecord& item) { return !filter || filter->acceptRecord(item); };

    BatchBuilder batch(m_treeModel->roots(), actions);
    // Roots a matching child brought in, with every child up to batchEnd.
    QSet<qint64> broughtIn;
    for (const DataRecord& item : items) {
        if (item.index <= lastIndex) {
            continue;
        }
        const qint64 rootIndex = item.parentIndex();
        if (rootIndex == -1) {
            if (accepts(item)) {
                batch.insertRoot({item.index, item.startSample}, 0);
            }
            continue;
        }
        if (rootIndex < 0 || rootIndex > counter) {
            continue;
        }
        if (InsertPacketItemAction* insert = batch.newRoot(rootIndex)) {
            // Not shown yet: it comes in with its children.
            if (!broughtIn.contains(rootIndex)) {
                ++insert->childCount;
            }
            continue;
        }
        const int shownRow = batch.findShown(rootIndex);
        if (shownRow >= 0) {
            batch.addShownChild(shownRow, {item.index, item.startSample});
            continue;
        }
        if (!accepts(item)) {
            continue;
        }
        // A matching child brings its root in, with every child so far.
        DataRecord rootItem;
        QVector<DataRecord> children;
        if (!static_cast<PacketStorage*>(storage())->family(rootIndex, rootItem, children, batchEnd)) {
            continue; // its root was cleared meanwhile
        }
        batch.insertRoot({rootItem.index, rootItem.startSample}, children.size());
        broughtIn.insert(rootIndex);
    }
}

bool PacketTreeModelHelper::computeRefilter(quint64 generation, BaseModelActions& shares)
{
    const std::shared_ptr<BaseFilter> filter = m_treeModel->filter();
    const std::function<char(const DataRecord&)> accepts = [&filter](const DataRecord& item) -> char {
        return !filter || filter->acceptRecord(item);
    };

    // Every root of the snapshot in storage order, with its children counted
    // and whether it or one of them passes. A child comes after its root.
    struct Candidate
    {
        PacketTreeModelRoot row;
        bool shown;
    };
    QVector<Candidate> candidates;
    int hint = -1;
    const auto rootOf = [&candidates, &hint](qint64 rootIndex) -> Candidate* {
        // Children mostly follow their root closely.
        if (hint < 0 || hint >= candidates.size() || candidates.at(hint).row.index != rootIndex) {
            const auto found =
                std::partition_point(candidates.begin(), candidates.end(),
                                     [rootIndex](const Candidate& c) { return c.row.index < rootIndex; });
            if (found == candidates.end() || found->row.index != rootIndex) {
                return nullptr;
            }
            hint = static_cast<int>(found - candidates.begin());
        }
        return &candidates[hint];
    };

    qint64 last = -1;
    const bool wanted = readSlices(
        generation,
        [&](const QVector<DataRecord>& slice) {
            const QVector<char> passed = QtConcurrent::blockingMapped<QVector<char>>(slice, accepts);
            for (int i = 0; i < slice.size(); ++i) {
                const DataRecord& item = slice.at(i);
                const qint64 rootIndex = item.parentIndex();
                if (rootIndex == -1) {
                    candidates.append(
                        {PacketTreeModelRoot{item.index, item.startSample, 0, 0}, passed.at(i) != 0});
                    continue;
                }
                // A child whose root the snapshot does not hold is left out.
                if (Candidate* root = rootOf(rootIndex)) {
                    ++root->row.childCount;
                    root->shown = root->shown || passed.at(i) != 0;
                }
            }
        },
        last);
    if (!wanted) {
        return false;
    }

    // A shown root shows all its children; they all came with the refilter.
    QVector<PacketTreeModelRoot> roots;
    for (Candidate& candidate : candidates) {
        if (candidate.shown) {
            candidate.row.rebuiltChildren = candidate.row.childCount;
            roots.append(candidate.row);
        }
    }
    candidates = QVector<Candidate>();
    // Start order; roots with the same start in append order, as they come
    // when inserted one by one.
    std::sort(roots.begin(), roots.end(), [](const PacketTreeModelRoot& a, const PacketTreeModelRoot& b) {
        return a.startSample < b.startSample || (a.startSample == b.startSample && a.index < b.index);
    });
    if (!refilterWanted(generation)) {
        return false;
    }
    shares = refilter_shares::split(generation, roots, last);
    return true;
}
