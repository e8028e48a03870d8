#pragma once

#include <QVector>
#include <QtGlobal>

#include <algorithm>

// The lines a view of a two-level model shows: every top-level row, each
// followed by its children while it is expanded. Rows are counted, not
// visited: inserting rows at the end, the usual change while decoders
// write, costs as much as the rows inserted, whatever the rows already
// there, and while no row shows children a line is its row.
class DataRowsLayout
{
public:
    // A line's row and, for a child line, the child's row under it (-1 for
    // the top-level row's own line).
    struct Position
    {
        int row = -1;
        int child = -1;
    };

    // That many top-level rows, all collapsed.
    void reset(int topRows);
    int topRows() const { return m_topRows; }
    qint64 lines() const { return m_topRows + m_childLines; }

    // Top-level rows [first, first + count) came in collapsed, or went.
    void insertTopRows(int first, int count);
    void removeTopRows(int first, int count);

    // Expanding a row shows its `children`; collapsing it hides them.
    void setExpanded(int row, bool expanded, int children = 0);
    bool isExpanded(int row) const;
    // Every row expanded, with children(row) children each; a row for which
    // it gives -1 stays collapsed.
    template <typename ChildCount>
    void expandAll(ChildCount children)
    {
        m_children.resize(m_topRows);
        m_childLines = 0;
        for (int row = 0; row < m_topRows; ++row) {
            m_children[row] = std::max(children(row), -1);
            m_childLines += std::max(m_children[row], 0);
        }
        m_prefixValid = false;
    }
    // The rows expanded, in order.
    QVector<int> expandedRows() const;
    // Children [first, first + count) came under a row, or went; an
    // expanded row shows them.
    void insertChildren(int row, int count);
    void removeChildren(int row, int count);

    Position at(qint64 line) const;
    // The line of a row (child -1) or of one of its children; -1 when the
    // row is collapsed or out of range.
    qint64 lineOf(int row, int child = -1) const;

private:
    void ensurePrefix() const;

    int m_topRows = 0;
    // Children shown under each row, -1 while it is collapsed. Empty while
    // no row was expanded: flat lists never pay for it.
    QVector<int> m_children;
    qint64 m_childLines = 0;
    // The line of each row, built when asked for after a change.
    mutable QVector<qint64> m_firstLine;
    mutable bool m_prefixValid = false;
};
