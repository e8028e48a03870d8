/*
 * Keeps one root's child rows ascending by start sample, finding each place by binary search, so
 * that a full fill and later single insertions order children with equal starts alike.
 */
#include "features/item_models/packet_tree_model_node.h"

#include <algorithm>

void PacketTreeModelChildren::fill(const QVector<DataRecord>& children, int rebuilt, int count)
{
    m_rows.clear();
    m_rows.reserve(count);
    // Children beyond count are left out, since the views have not been told of them yet.
    const int held = std::min(count, static_cast<int>(children.size()));
    for (int i = 0; i < held; ++i) {
        const PacketTreeModelNode node{children.at(i).index, children.at(i).startSample};
        const qint64 start = node.startSample;
        // The refilter puts a child before those with the same start, a live
        // insertion after them.
        const auto position =
            i < rebuilt ? std::partition_point(m_rows.begin(), m_rows.end(),
                                               [start](const PacketTreeModelNode& row) { return row.startSample < start; })
                        : std::partition_point(m_rows.begin(), m_rows.end(),
                                               [start](const PacketTreeModelNode& row) { return row.startSample <= start; });
        // With children A then B both at start 50, rebuilt 2 puts B in row 0, above A; rebuilt 1
        // puts it in row 1.
        m_rows.insert(position, node);
    }
    // Cleared from the storage meanwhile: rows that show nothing until the
    // clear reaches the model.
    while (m_rows.size() < count) {
        m_rows.append(PacketTreeModelNode{});
    }
}

int PacketTreeModelChildren::livePosition(qint64 start) const
{
    // For starts 10, 20, 20, 30, a child at 20 gets row 3; an empty list gives 0.
    return static_cast<int>(std::partition_point(m_rows.begin(), m_rows.end(),
                                                 [start](const PacketTreeModelNode& row) {
                                                     return row.startSample <= start;
                                                 }) -
                            m_rows.begin());
}

int PacketTreeModelChildren::insertLive(const PacketTreeModelNode& child)
{
    const int row = livePosition(child.startSample);
    m_rows.insert(row, child);
    return row;
}
