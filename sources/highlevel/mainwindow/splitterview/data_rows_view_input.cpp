// DataRowsView: what the mouse and the keyboard do, the cursor and the
// selection.

#include "highlevel/mainwindow/splitterview/data_rows_view.h"

#include <QHeaderView>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Column 0 of an index's row.
QModelIndex rowOf(const QModelIndex& index)
{
    // An invalid index stays invalid, so the result of indexAt() can be passed straight in.
    return index.isValid() ? index.sibling(index.row(), 0) : QModelIndex();
}

} // namespace

void DataRowsView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex row = rowOf(indexAt(event->pos()));
    // Returning before the base class is called leaves the current cell and the selection as they
    // were. Presses of other buttons go on to the base class.
    if (event->button() == Qt::LeftButton && branchRect(row).contains(event->pos())) {
        // The branch indicator expands or collapses, and selects nothing.
        setExpanded(row, !isExpanded(row), true);
        m_pressed = QPersistentModelIndex();
        return;
    }
    m_pressed = indexAt(event->pos());
    QAbstractItemView::mousePressEvent(event);
}

// A drag that began on a cell may end over a branch indicator. The base class does not see that
// release, so the state is set back here.
void DataRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (branchRect(rowOf(indexAt(event->pos()))).contains(event->pos())) {
        setState(NoState);
        return;
    }
    QAbstractItemView::mouseReleaseEvent(event);
}

void DataRowsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (branchRect(rowOf(index)).contains(event->pos())) {
        return; // the press toggled it already
    }
    // The second click of a double click on the row pressed first: as in a
    // tree view, the row also expands or collapses.
    const bool onPressed = index.isValid() && index == m_pressed;
    // The base class emits signals during the double click, and a slot may change the model. A
    // persistent index follows the row or becomes invalid, which the test below notices.
    const QPersistentModelIndex row = rowOf(index);
    QAbstractItemView::mouseDoubleClickEvent(event);
    if (onPressed && row.isValid() && !row.parent().isValid() && hasChildren(row)) {
        setExpanded(row, !isExpanded(row), true);
    }
}

// Plus, asterisk and minus act on the current row, and a child row ignores them because
// setExpanded() does. The event still goes to the base class, which turns cursor keys into
// moveCursor() calls.
void DataRowsView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = rowOf(currentIndex());
    if (current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Asterisk:
        case Qt::Key_Plus:
            expand(current);
            break;
        case Qt::Key_Minus:
            collapse(current);
            break;
        default:
            break;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

bool DataRowsView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const QModelIndex row = event->type() == QEvent::HoverLeave
                                    ? QModelIndex()
                                    : rowOf(indexAt(static_cast<QHoverEvent*>(event)->pos()));
        // Both sides are in column 0, so moving between cells of one line repaints nothing. The
        // old line is repainted before m_hover is replaced, as its index is lost afterwards.
        if (row != m_hover) {
            updateLine(m_hover);
            m_hover = row;
            updateLine(m_hover);
        }
        break;
    }
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

// Up, down, page and end keys work on line numbers, so they pass from a row into its shown
// children and out again. Left and right return on their own, since they follow the tree.
QModelIndex DataRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    if (!model() || m_layout.lines() == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return indexOfLine(0);
    }
    const QModelIndex row = rowOf(current);
    const qint64 line = lineOf(row);
    const qint64 last = m_layout.lines() - 1;
    const int page = std::max(visibleLines(), 1);
    qint64 target = line;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        target = line - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = line + 1;
        break;
    case MovePageUp:
        target = line - page;
        break;
    case MovePageDown:
        target = line + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = last;
        break;
    case MoveLeft:
        // A child goes up to its row; an expanded row collapses.
        if (row.parent().isValid()) {
            // Keeps the column of the current cell, while going right into the children lands in
            // column 0.
            return row.parent().sibling(row.parent().row(), current.column());
        }
        collapse(row);
        // Returning the current index leaves the cursor in place, so that one key press either
        // collapses or moves.
        return current;
    case MoveRight:
        // A row with children expands, then goes down to its first child.
        if (!row.parent().isValid() && hasChildren(row)) {
            if (!isExpanded(row)) {
                expand(row);
                return current;
            }
            return model()->index(0, 0, row);
        }
        return current;
    }
    // The current row has no line when its parent was collapsed around it; the cursor then starts
    // again at the top.
    if (line < 0) {
        return indexOfLine(0);
    }
    const QModelIndex moved = indexOfLine(std::clamp<qint64>(target, 0, last));
    const QModelIndex sameColumn = moved.sibling(moved.row(), current.column());
    return sameColumn.isValid() ? sameColumn : moved;
}

void DataRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || m_layout.lines() == 0) {
        return;
    }
    const QRect area = rect.normalized();
    const int height = rowHeight();
    const qint64 last = m_layout.lines() - 1;
    const qint64 top = std::clamp<qint64>(firstVisibleLine() + std::max(area.top(), 0) / height, 0, last);
    const qint64 bottom =
        std::clamp<qint64>(firstVisibleLine() + std::max(area.bottom(), 0) / height, 0, last);
    const int lastColumn = model()->columnCount() - 1;
    QItemSelection selection;
    for (qint64 line = top; line <= bottom; ++line) {
        const QModelIndex row = indexOfLine(line);
        // Each line gets a range of its own, because a range must lie under one parent and
        // neighbouring lines can belong to different ones.
        selection.select(row, row.sibling(row.row(), lastColumn));
    }
    selectionModel()->select(selection, command);
}

QRegion DataRowsView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int first = firstVisibleLine();
    // One line more than the whole visible ones, so that a line cut off at the bottom is covered.
    const int last = first + visibleLines() + 1;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) {
            continue;
        }
        const qint64 from = lineOf(range.topLeft());
        const qint64 to = std::max(lineOf(range.bottomRight()), from);
        if (from < 0 || to < first || from > last) {
            continue;
        }
        const qint64 top = std::max<qint64>(from, first);
        const qint64 bottom = std::min<qint64>(to, last);
        region += QRect(0, lineY(top), viewport()->width(), static_cast<int>(bottom - top + 1) * rowHeight());
    }
    return region;
}

void DataRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The focus frame goes around the whole line.
    updateLine(rowOf(previous));
    updateLine(rowOf(current));
    QAbstractItemView::currentChanged(current, previous);
}
