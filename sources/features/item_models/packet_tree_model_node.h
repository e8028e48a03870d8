#pragma once

#include "features/views_storage/data_record.h"

#include <QVector>

// The rows of the packet tree, kept by value. A row is the packet's storage
// index and its start sample (what the rows are ordered by); the texts,
// colours and source are read from the storage when asked for, and a row
// whose record the storage no longer holds (its clear not yet applied) shows
// nothing. A capture's packets make hundreds of thousands of rows, so no row
// is an object of its own.

// A field line under a root packet, or a root packet being inserted.
struct PacketTreeModelNode
{
    qint64 index = -1;
    qint64 startSample = 0;
};

// A top-level row. Its children are not held here: they are the first
// childCount children of the packet in the storage (in append order, the
// order they reach the model in), put in start order only when a view asks
// for one of them (PacketTreeModelChildren).
struct PacketTreeModelRoot
{
    qint64 index = -1;
    qint64 startSample = 0;
    // Children the views were told of.
    qint32 childCount = 0;
    // How many of those came with a refilter: they go before the children
    // with the same start, those that came later after them.
    qint32 rebuiltChildren = 0;
};

// The child rows of one root in display order, made when a view first asks
// for one of them and kept while the root is shown. Its address is the
// internal pointer of its rows' model indexes, so it never moves.
class PacketTreeModelChildren
{
public:
    PacketTreeModelChildren(qint64 rootIndex, qint64 rootStart) : m_rootIndex(rootIndex), m_rootStart(rootStart)
    {}

    // The known children in append order, the first `rebuilt` of them placed
    // by the refilter's rule; padded with rows that show nothing up to count
    // when the storage no longer holds them all.
    void fill(const QVector<DataRecord>& children, int rebuilt, int count);
    // A child that arrives while the root is shown: after the children with
    // the same start. Returns its row.
    int insertLive(const PacketTreeModelNode& child);
    // Where insertLive puts a child with that start.
    int livePosition(qint64 start) const;
    void insertAt(int row, const PacketTreeModelNode& child) { m_rows.insert(row, child); }

    qint64 rootIndex() const { return m_rootIndex; }
    qint64 rootStart() const { return m_rootStart; }
    int count() const { return m_rows.size(); }
    const PacketTreeModelNode& at(int row) const { return m_rows.at(row); }
    const QVector<PacketTreeModelNode>& rows() const { return m_rows; }

    // Last known top-level row of the root, checked before use.
    int rowHint = -1;

private:
    qint64 m_rootIndex;
    qint64 m_rootStart;
    QVector<PacketTreeModelNode> m_rows;
};

Q_DECLARE_TYPEINFO(PacketTreeModelNode, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(PacketTreeModelRoot, Q_PRIMITIVE_TYPE);

// One per shown root packet: a million decoded bytes give about 100000.
static_assert(sizeof(PacketTreeModelRoot) == 24, "a root row stays at 24 bytes");
