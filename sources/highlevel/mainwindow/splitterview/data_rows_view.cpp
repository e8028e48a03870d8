/*
 * Shows a model's rows as lines of equal height and turns line numbers into pixels and model
 * indexes. m_layout holds which top rows are expanded and on which line a row falls, and m_header
 * holds the columns and the horizontal offset. The vertical scroll bar counts lines, so painting,
 * hit testing and scrolling are arithmetic on its value and rowHeight(). Model signals must change
 * m_layout before anything asks for a line, and updateLines() then refreshes the scroll range and
 * repaints where needed.
 */
#include "highlevel/mainwindow/splitterview/data_rows_view.h"

#include "vel_widgets/theme/vel_focus_frame.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

DataRowsView::DataRowsView(QWidget* parent)
    : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    m_header->setSectionsMovable(false);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A new section width changes the horizontal scroll range as well as the cells, so both are
    // renewed. setColumnWidth() relies on this and repaints nothing itself.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] { updateGeometries(); });
    setSelectionBehavior(SelectRows);
    // With this attribute the viewport gets the hover events that viewportEvent() uses to track
    // the row under the mouse.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setMouseTracking(true);
}

// The old model is disconnected first, so that setting the same model twice does not double the
// connections and count a removal twice. Insertions need no connection here: the base class
// connects them to the virtual rowsInserted().
void DataRowsView::setModel(QAbstractItemModel* newModel)
{
    if (QAbstractItemModel* old = model()) {
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &DataRowsView::onRowsRemoved);
        disconnect(old, &QAbstractItemModel::layoutAboutToBeChanged, this,
                   &DataRowsView::onLayoutAboutToBeChanged);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, &DataRowsView::onLayoutChanged);
    }
    // The header gets the model before the base class does, because the base class resets the view
    // while it takes the model, and the geometry worked out then needs the header's sections.
    m_header->setModel(newModel);
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &DataRowsView::onRowsRemoved);
        connect(newModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &DataRowsView::onLayoutAboutToBeChanged);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &DataRowsView::onLayoutChanged);
    }
    rebuildLayout();
}

void DataRowsView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int DataRowsView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void DataRowsView::setColumnHidden(int column, bool hide)
{
    m_header->setSectionHidden(column, hide);
}

bool DataRowsView::isColumnHidden(int column) const
{
    return m_header->isSectionHidden(column);
}

void DataRowsView::setIndentation(int pixels)
{
    m_indentation = std::max(pixels, 0);
    viewport()->update();
}

// Asks the delegate once and keeps the answer until rebuildLayout() sets it back to 0. The result
// is at least 1, which the callers that divide by it depend on.
int DataRowsView::rowHeight() const
{
    if (m_rowHeight > 0) {
        return m_rowHeight;
    }
    const QModelIndex first = model() ? model()->index(0, 0) : QModelIndex();
    if (!first.isValid()) {
        // Nothing to ask the delegate about yet: not kept.
        return std::max(fontMetrics().height(), 1);
    }
    m_rowHeight = std::max(itemDelegate(first)->sizeHint(viewOptions(), first).height(), 1);
    return m_rowHeight;
}

void DataRowsView::reset()
{
    QAbstractItemView::reset();
    rebuildLayout();
}

void DataRowsView::doItemsLayout()
{
    QAbstractItemView::doItemsLayout();
}

// Starts over with the model's top-level rows, all collapsed, and forgets the row height so that
// the delegate is asked again.
void DataRowsView::rebuildLayout()
{
    m_layout.reset(model() ? model()->rowCount() : 0);
    m_rowHeight = 0;
    updateGeometries();
    viewport()->update();
}

int DataRowsView::levelOf(const QModelIndex& index)
{
    return index.parent().isValid() ? 1 : 0;
}

// The top level is indented too: with the default of 20 pixels a top-level row starts at 20 and a
// child at 40.
int DataRowsView::indentOf(int level) const
{
    return m_indentation * (level + 1);
}

// Works for an index of any column, since only the row and its parent count. An invalid index or
// one of another model gives -1, so callers test the result and not the index.
qint64 DataRowsView::lineOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model()) {
        return -1;
    }
    const QModelIndex parent = index.parent();
    if (!parent.isValid()) {
        return m_layout.lineOf(index.row());
    }
    if (parent.parent().isValid()) {
        return -1; // deeper than the two levels shown
    }
    return m_layout.lineOf(parent.row(), index.row());
}

QModelIndex DataRowsView::indexOfLine(qint64 line) const
{
    const DataRowsLayout::Position at = m_layout.at(line);
    if (at.row < 0 || !model()) {
        return {};
    }
    const QModelIndex top = model()->index(at.row, 0);
    // A negative child means that the line is the top-level row itself and not one of its
    // children.
    return at.child < 0 ? top : model()->index(at.child, 0, top);
}

int DataRowsView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

// Counts whole lines only: a viewport 205 pixels high with lines of 20 gives 10, although part of
// an eleventh shows. It can be 0 in a very low viewport, so callers that page or scroll raise it
// to 1.
int DataRowsView::visibleLines() const
{
    return viewport()->height() / rowHeight();
}

int DataRowsView::lineY(qint64 line) const
{
    return static_cast<int>(line - firstVisibleLine()) * rowHeight();
}

bool DataRowsView::hasChildren(const QModelIndex& index) const
{
    // The flag is tested before the row count, so a model is not asked to count the children of a
    // row that says it can have none.
    return index.isValid() && !(index.flags() & Qt::ItemNeverHasChildren) && model()->rowCount(index) > 0;
}

// An empty rectangle contains no point, so the mouse handlers can test a position against the
// result without first checking for a row or for children.
QRect DataRowsView::branchRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent().isValid() || !hasChildren(index)) {
        return {};
    }
    const qint64 line = lineOf(index);
    if (line < 0) {
        return {};
    }
    // The place comes from the header's section 0, so the area moves along with horizontal
    // scrolling.
    return QRect(m_header->sectionViewportPosition(0), lineY(line), m_indentation, rowHeight());
}

bool DataRowsView::isExpanded(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && !index.parent().isValid() &&
           m_layout.isExpanded(index.row());
}

void DataRowsView::expand(const QModelIndex& index)
{
    setExpanded(index, true, true);
}

void DataRowsView::collapse(const QModelIndex& index)
{
    setExpanded(index, false, true);
}

// The one path for expanding or collapsing a single row with a signal. Child rows, foreign indexes
// and rows already in the wanted state are left alone, so a signal means that the state did
// change.
void DataRowsView::setExpanded(const QModelIndex& index, bool expand, bool announce)
{
    if (!index.isValid() || index.model() != model() || index.parent().isValid()) {
        return;
    }
    // Any cell of the row may be passed, but children are looked up under column 0, and the
    // signals carry that index too.
    const QModelIndex first = index.sibling(index.row(), 0);
    if (expand && (first.flags() & Qt::ItemNeverHasChildren)) {
        return;
    }
    if (m_layout.isExpanded(first.row()) == expand) {
        return;
    }
    m_layout.setExpanded(first.row(), expand, expand ? model()->rowCount(first) : 0);
    // The change starts at the row's own line and not the one below, because its branch indicator
    // changes as well. This comes before the signal, so that a slot finds the new lines in place.
    updateLines(m_layout.lineOf(first.row()));
    if (announce) {
        if (expand) {
            emit expanded(first);
        } else {
            emit collapsed(first);
        }
    }
}

void DataRowsView::expandAll()
{
    if (!model()) {
        return;
    }
    QAbstractItemModel* m = model();
    // The layout gets a function that gives the number of children for a row, or -1 for a row that
    // can never have any.
    m_layout.expandAll([m](int row) {
        const QModelIndex index = m->index(row, 0);
        return (index.flags() & Qt::ItemNeverHasChildren) ? -1 : m->rowCount(index);
    });
    updateLines(0);
}

void DataRowsView::collapseAll()
{
    // Resetting to the same number of rows drops the expanded state alone; the row height is kept,
    // unlike in rebuildLayout().
    m_layout.reset(m_layout.topRows());
    updateLines(0);
}

void DataRowsView::expandRows(int first, int last)
{
    if (!model()) {
        return;
    }
    // The range is cut to the rows there are: -5 to 1000 in a list of 10 becomes 0 to 9. With no
    // rows, last becomes -1 and nothing is done.
    first = std::max(first, 0);
    last = std::min(last, m_layout.topRows() - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (!(index.flags() & Qt::ItemNeverHasChildren)) {
            m_layout.setExpanded(row, true, model()->rowCount(index));
        }
    }
    if (first <= last) {
        // One update serves the whole batch. Rows expanded further down do not move the line of
        // the first one, so it can be asked for after the loop.
        updateLines(m_layout.lineOf(first));
    }
}

// The scroll range is renewed in each case, but lines added below the viewport cause no repaint. A
// negative line stands for an unknown place and does repaint.
void DataRowsView::updateLines(qint64 firstChangedLine)
{
    updateGeometries();
    if (firstChangedLine < 0 || firstChangedLine <= firstVisibleLine() + visibleLines()) {
        viewport()->update();
    }
}

// An index without a line, such as an invalid one, is ignored, so callers pass old and new rows
// without a check.
void DataRowsView::updateLine(const QModelIndex& index)
{
    const qint64 line = lineOf(index);
    if (line >= 0) {
        viewport()->update(QRect(0, lineY(line), viewport()->width(), rowHeight()));
    }
}

void DataRowsView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    const int count = end - start + 1;
    qint64 changed = -1;
    if (!parent.isValid()) {
        // The line is taken before the layout knows the new rows: they start where the old row of
        // that number was, or after the last line when appended. Appending to 5000 lines while the
        // top ones show gives 5000, which is below the viewport and needs no repaint.
        changed = start < m_layout.topRows() ? m_layout.lineOf(start) : m_layout.lines();
        m_layout.insertTopRows(start, count);
    } else if (parent.model() == model() && parent.column() == 0 && !parent.parent().isValid()) {
        // A row that gains its first child gets its branch indicator.
        changed = m_layout.lineOf(parent.row());
        m_layout.insertChildren(parent.row(), count);
    }
    // The base class runs after the layout has counted the rows, so that geometry it asks for
    // agrees with the model.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (changed >= 0) {
        updateLines(changed);
    }
}

void DataRowsView::onRowsRemoved(const QModelIndex& parent, int start, int end)
{
    const int count = end - start + 1;
    if (!parent.isValid()) {
        m_layout.removeTopRows(start, count);
    } else if (parent.column() == 0 && !parent.parent().isValid()) {
        m_layout.removeChildren(parent.row(), count);
    } else {
        return;
    }
    // Removing rows can shrink the scroll range and shift what is shown, so this repaints wherever
    // the rows were.
    updateLines(-1);
}

// The layout knows expanded rows by number, and numbers mean nothing after a sort. Persistent
// indexes follow the rows to their new places, so onLayoutChanged() can expand them again.
void DataRowsView::onLayoutAboutToBeChanged()
{
    m_expandedDuringLayout.clear();
    if (!model()) {
        return;
    }
    for (int row : m_layout.expandedRows()) {
        m_expandedDuringLayout.append(QPersistentModelIndex(model()->index(row, 0)));
    }
}

void DataRowsView::onLayoutChanged()
{
    m_layout.reset(model() ? model()->rowCount() : 0);
    for (const QPersistentModelIndex& index : qAsConst(m_expandedDuringLayout)) {
        // An index whose row has gone is invalid by now, and one that has become a child cannot be
        // expanded here. If an expanded row 2 was sorted to row 7, its index now says 7.
        if (index.isValid() && !index.parent().isValid()) {
            m_layout.setExpanded(index.row(), true, model()->rowCount(index));
        }
    }
    m_expandedDuringLayout.clear();
    updateLines(-1);
}

void DataRowsView::updateGeometries()
{
    // Setting the margins resizes the viewport, and laying out the header can report resized
    // sections; both lead back here. The flag stops that recursion.
    if (m_updatingGeometries) {
        return;
    }
    m_updatingGeometries = true;
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    // Read after the margins are set, since they move the viewport down. The header is then placed
    // in the strip that was freed above it.
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    if (m_header->isHidden()) {
        // A hidden header gets no resize event for its new width, so it
        // would neither lay out its viewport nor stretch its last section
        // to the rows' width (as a tree view, have it do both now).
        QMetaObject::invokeMethod(m_header, "updateGeometries");
    }

    // A line at a time; the last line can be scrolled up to the bottom.
    const int visible = std::max(visibleLines(), 1);
    QScrollBar* vertical = verticalScrollBar();
    // The scroll value is the number of the top line, so 1000 lines with 10 visible give a range
    // of 0 to 990.
    vertical->setRange(0, static_cast<int>(std::max<qint64>(0, m_layout.lines() - visible)));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_header->length() - area.width()));
    horizontal->setPageStep(area.width());
    horizontal->setSingleStep(std::max(m_indentation, 1));
    m_updatingGeometries = false;
    QAbstractItemView::updateGeometries();
}

// No pixels are moved: lineY() reads the scroll bar when painting, so a repaint is enough for
// vertical scrolling. The header keeps its own offset and has to be told of a horizontal change.
void DataRowsView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy)
    if (dx != 0) {
        m_header->setOffset(horizontalScrollBar()->value());
    }
    viewport()->update();
}

int DataRowsView::horizontalOffset() const
{
    return m_header->offset();
}

// The base class expects pixels, while the scroll bar holds a line number.
int DataRowsView::verticalOffset() const
{
    return firstVisibleLine() * rowHeight();
}

bool DataRowsView::isIndexHidden(const QModelIndex& index) const
{
    return isColumnHidden(index.column());
}

// The rectangle covers the cell without the branch area. For a child in a first column 200 pixels
// wide at 0, an indentation of 20 leaves x at 40 and a width of 160.
QRect DataRowsView::visualRect(const QModelIndex& index) const
{
    const qint64 line = lineOf(index);
    if (line < 0 || isColumnHidden(index.column())) {
        return {};
    }
    int x = m_header->sectionViewportPosition(index.column());
    int width = m_header->sectionSize(index.column());
    if (index.column() == 0) {
        const int indent = indentOf(levelOf(index));
        x += indent;
        width -= indent;
    }
    return QRect(x, lineY(line), width, rowHeight());
}

QModelIndex DataRowsView::indexAt(const QPoint& point) const
{
    // A point above the viewport is refused here because integer division rounds towards zero: -5
    // / 20 is 0 and would hit the top line.
    if (!model() || point.y() < 0) {
        return {};
    }
    const QModelIndex row = indexOfLine(firstVisibleLine() + point.y() / rowHeight());
    if (!row.isValid()) {
        return {};
    }
    const int column = m_header->logicalIndexAt(point.x());
    if (column < 0) {
        return {};
    }
    return column == 0 ? row : row.sibling(row.row(), column);
}

void DataRowsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model()) {
        return;
    }
    // A child of a collapsed row has no line to scroll to, so its parent is expanded first, which
    // emits expanded().
    if (index.parent().isValid() && !isExpanded(index.parent())) {
        expand(index.parent());
    }
    const qint64 line = lineOf(index);
    if (line < 0) {
        return;
    }
    const int first = firstVisibleLine();
    const int visible = std::max(visibleLines(), 1);
    qint64 top = first;
    switch (hint) {
    case EnsureVisible:
        if (line < first) {
            top = line;
        } else if (line >= first + visible) {
            top = line - visible + 1;
        }
        break;
    case PositionAtTop:
        top = line;
        break;
    case PositionAtBottom:
        top = line - visible + 1;
        break;
    case PositionAtCenter:
        top = line - visible / 2;
        break;
    }
    // Only the lower end is limited here; the scroll bar itself limits the value to its maximum.
    verticalScrollBar()->setValue(static_cast<int>(std::max<qint64>(top, 0)));

    const QRect cell = visualRect(index);
    QScrollBar* horizontal = horizontalScrollBar();
    if (cell.left() < 0) {
        // The left edge is negative here, so adding it scrolls back by the hidden part.
        horizontal->setValue(horizontal->value() + cell.left());
    } else if (cell.right() > viewport()->width() && cell.width() <= viewport()->width()) {
        horizontal->setValue(horizontal->value() + cell.right() - viewport()->width());
    }
}

void DataRowsView::keyboardSearch(const QString& search)
{
    // The rows have no display text: typing has nothing to find, and a
    // search would read every row of a long list.
    Q_UNUSED(search)
}

void DataRowsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (model()) {
        const int height = rowHeight();
        const QRect area = event->rect();
        const qint64 first = firstVisibleLine() + std::max(area.top(), 0) / height;
        const qint64 last =
            std::min<qint64>(m_layout.lines() - 1, firstVisibleLine() + area.bottom() / height);
        QStyleOptionViewItem option = viewOptions();
        for (qint64 line = first; line <= last; ++line) {
            const QModelIndex index = indexOfLine(line);
            if (!index.isValid()) {
                continue;
            }
            option.rect = QRect(0, lineY(line), viewport()->width(), height);
            drawRow(&painter, option, index);
        }
    }
    // The rows' own focus mark is the style's, hardly seen on a coloured
    // row: the list shows the keyboard's focus with the kit's frame.
    Vel_widgets::paintKeyboardFocus(painter, *this, viewport()->rect());
}

void DataRowsView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    const QModelIndex current = currentIndex();
    // Row and parent are compared and the column is not, so a current cell in any column marks the
    // whole line.
    const bool focused =
        hasFocus() && current.isValid() && current.row() == index.row() && current.parent() == index.parent();
    const bool hover =
        m_hover.isValid() && m_hover.row() == index.row() && m_hover.parent() == index.parent();
    const bool decorationSelected =
        style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
    const int y = option.rect.y();
    const int height = option.rect.height();
    const int indent = indentOf(levelOf(index));
    QItemSelectionModel* selection = selectionModel();

    // The visible columns from left to right, for the style's cell positions.
    QVector<int> columns;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical)) {
            columns.append(logical);
        }
    }
    for (int i = 0; i < columns.size(); ++i) {
        const int column = columns.at(i);
        // The index passed in is column 0 of the row already, so only the other columns need a
        // sibling lookup.
        const QModelIndex cell = column == 0 ? index : index.sibling(index.row(), column);
        if (!cell.isValid()) {
            continue;
        }
        QStyleOptionViewItem opt = option;
        opt.features.setFlag(QStyleOptionViewItem::WrapText, m_wordWrap);
        opt.viewItemPosition = columns.size() == 1       ? QStyleOptionViewItem::OnlyOne
                               : i == 0                  ? QStyleOptionViewItem::Beginning
                               : i == columns.size() - 1 ? QStyleOptionViewItem::End
                                                         : QStyleOptionViewItem::Middle;
        if (selection && selection->isSelected(cell)) {
            opt.state |= QStyle::State_Selected;
        }
        // With focus shown across all columns the single cell gets no mark; one frame is drawn
        // around the line after the loop.
        if (hasFocus() && current == cell && !m_allColumnsShowFocus) {
            opt.state |= QStyle::State_HasFocus;
        }
        opt.state.setFlag(QStyle::State_MouseOver, hover);
        const int position = m_header->sectionViewportPosition(column);
        const int width = m_header->sectionSize(column);
        QRect rect(position, y, width, height);
        if (column == 0) {
            // The branch area: the selection shows there, as in a tree.
            const QRect branches(position, y, std::min(indent, width), height);
            opt.rect = branches;
            if (decorationSelected) {
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
            }
            drawBranches(painter, branches, index, opt.state, hover);
            rect.setLeft(position + indent);
        }
        // The rest of a cell's background is the delegate's.
        opt.rect = rect;
        const QStyle::State state = opt.state;
        // The row panel is drawn without the selected state, which is put back for the delegate to
        // draw the selection itself.
        opt.state &= ~QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
        opt.state = state;
        itemDelegate(cell)->paint(painter, opt, cell);
    }

    if (focused && m_allColumnsShowFocus) {
        QStyleOptionFocusRect frame;
        // Copies only the part common to all style options, such as palette and state, since the
        // two option classes differ.
        frame.QStyleOption::operator=(option);
        frame.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        frame.backgroundColor = option.palette.color(
            group, selection && selection->isSelected(index) ? QPalette::Highlight : QPalette::Window);
        // x counts from the start of the header, and the offset is taken off below. With an offset
        // of 30, a length of 500 and x at 20, the frame starts at -10 and is 480 wide, ending at
        // the last column's edge.
        const int x = decorationSelected ? 0 : m_header->sectionPosition(0) + indent;
        frame.rect = QRect(x - m_header->offset(), y, m_header->length() - x, height);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter);
    }
}

void DataRowsView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index,
                                QStyle::State flags, bool hover) const
{
    // A view item's option, as a tree view passes: the style may ask.
    QStyleOptionViewItem opt = viewOptions();
    // Only the selected and enabled states come from the row; the active state follows the view's
    // focus.
    const QStyle::State common = (flags & (QStyle::State_Selected | QStyle::State_Enabled)) |
                                 (hasFocus() ? QStyle::State_Active : QStyle::State_None);
    const QModelIndex parent = index.parent();
    const bool moreSiblings = index.row() < model()->rowCount(parent) - 1;
    // The innermost level: the row's own indicator.
    opt.rect = QRect(rect.right() + 1 - m_indentation, rect.top(), m_indentation, rect.height());
    opt.state = common | QStyle::State_Item | (moreSiblings ? QStyle::State_Sibling : QStyle::State_None);
    if (!parent.isValid()) {
        if (hasChildren(index)) {
            opt.state |= QStyle::State_Children;
        }
        if (m_layout.isExpanded(index.row())) {
            opt.state |= QStyle::State_Open;
        }
    }
    opt.state.setFlag(QStyle::State_MouseOver, hover);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, painter, this);
    if (parent.isValid()) {
        // The level above: the line past the parent to its next sibling.
        opt.rect.moveLeft(opt.rect.left() - m_indentation);
        // Without State_Item the style draws no branch leading to an item here, only the line that
        // passes by when the parent has a later sibling.
        opt.state = common;
        if (parent.row() < model()->rowCount() - 1) {
            opt.state |= QStyle::State_Sibling;
        }
        opt.state.setFlag(QStyle::State_MouseOver, hover);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, painter, this);
    }
}
