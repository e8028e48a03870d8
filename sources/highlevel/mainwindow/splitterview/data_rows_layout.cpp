/*
 * Translates between line numbers and row/child positions from a child count per row. Changes keep
 * m_childLines equal to the sum of the shown counts and either extend the cached first lines or
 * mark them stale; at() and lineOf() rebuild them when needed. An empty m_children means every row
 * is collapsed, and then m_childLines is 0 and the cache isn't consulted.
 */
#include "highlevel/mainwindow/splitterview/data_rows_layout.h"

#include <algorithm>

namespace {

int shown(int children)
{
    return std::max(children, 0);
}

} // namespace

void DataRowsLayout::reset(int topRows)
{
    m_topRows = std::max(topRows, 0);
    m_children = QVector<int>();
    m_childLines = 0;
    m_firstLine = QVector<qint64>();
    m_prefixValid = false;
}

void DataRowsLayout::insertTopRows(int first, int count)
{
    if (count <= 0 || first < 0 || first > m_topRows) {
        return;
    }
    const bool appended = first == m_topRows;
    m_topRows += count;
    if (m_children.isEmpty()) {
        return;
    }
    if (appended) {
        m_children.insert(m_children.size(), count, -1);
    } else {
        m_children.insert(first, count, -1);
    }
    // Rows appended after a valid prefix extend it; others move lines.
    if (!m_prefixValid || !appended || m_childLines == 0) {
        m_prefixValid = false;
        return;
    }
    // With child counts {2, -1} and first lines {0, 3}, two appended rows start at 3 + 1 + 0 = 4,
    // giving {0, 3, 4, 5}.
    qint64 next = first == 0 ? 0 : m_firstLine.at(first - 1) + 1 + shown(m_children.at(first - 1));
    m_firstLine.reserve(m_topRows);
    for (int row = first; row < m_topRows; ++row) {
        m_firstLine.append(next++);
    }
}

void DataRowsLayout::removeTopRows(int first, int count)
{
    if (count <= 0 || first < 0 || first >= m_topRows) {
        return;
    }
    count = std::min(count, m_topRows - first);
    m_topRows -= count;
    m_prefixValid = false;
    if (m_children.isEmpty()) {
        return;
    }
    // The counts must be subtracted while they are still in the list.
    for (int row = first; row < first + count; ++row) {
        m_childLines -= shown(m_children.at(row));
    }
    m_children.remove(first, count);
}

void DataRowsLayout::setExpanded(int row, bool expanded, int children)
{
    if (row < 0 || row >= m_topRows) {
        return;
    }
    if (m_children.isEmpty()) {
        if (!expanded) {
            return;
        }
        m_children.fill(-1, m_topRows);
    }
    const int before = m_children.at(row);
    // A negative count becomes 0, since -1 would mean collapsed. An expanded row without children
    // adds no line.
    const int after = expanded ? std::max(children, 0) : -1;
    m_children[row] = after;
    m_childLines += shown(after) - shown(before);
    m_prefixValid = false;
}

bool DataRowsLayout::isExpanded(int row) const
{
    return row >= 0 && row < m_children.size() && m_children.at(row) >= 0;
}

QVector<int> DataRowsLayout::expandedRows() const
{
    QVector<int> rows;
    for (int row = 0; row < m_children.size(); ++row) {
        if (m_children.at(row) >= 0) {
            rows.append(row);
        }
    }
    return rows;
}

void DataRowsLayout::insertChildren(int row, int count)
{
    if (count <= 0 || !isExpanded(row)) {
        return;
    }
    m_children[row] += count;
    m_childLines += count;
    m_prefixValid = false;
}

void DataRowsLayout::removeChildren(int row, int count)
{
    if (count <= 0 || !isExpanded(row)) {
        return;
    }
    count = std::min(count, m_children.at(row));
    m_children[row] -= count;
    m_childLines -= count;
    m_prefixValid = false;
}

// Indexes m_children for every row, so callers first make sure that m_childLines isn't 0.
void DataRowsLayout::ensurePrefix() const
{
    if (m_prefixValid) {
        return;
    }
    m_firstLine.resize(m_topRows);
    qint64 line = 0;
    for (int row = 0; row < m_topRows; ++row) {
        m_firstLine[row] = line;
        line += 1 + shown(m_children.at(row));
    }
    m_prefixValid = true;
}

DataRowsLayout::Position DataRowsLayout::at(qint64 line) const
{
    if (line < 0 || line >= lines()) {
        return {};
    }
    if (m_childLines == 0) {
        return {static_cast<int>(line), -1};
    }
    ensurePrefix();
    const auto after = std::upper_bound(m_firstLine.begin(), m_firstLine.end(), line);
    const int row = static_cast<int>(after - m_firstLine.begin()) - 1;
    return {row, static_cast<int>(line - m_firstLine.at(row)) - 1};
}

qint64 DataRowsLayout::lineOf(int row, int child) const
{
    if (row < 0 || row >= m_topRows) {
        return -1;
    }
    if (child >= 0 && (!isExpanded(row) || child >= m_children.at(row))) {
        return -1;
    }
    // A child that passed the check above makes m_childLines positive, so only a row's own line is
    // answered here.
    if (m_childLines == 0) {
        return row;
    }
    ensurePrefix();
    return m_firstLine.at(row) + 1 + child;
}
