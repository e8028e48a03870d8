#pragma once

// An item view for the decoded-data pages: the rows of a list or of a
// two-level tree (top-level rows with children that show while their row is
// expanded), one line each, all of one height, in columns taken from a
// header. It behaves as a tree view does for the user (selection of whole
// rows, cursor keys, expanding by the branch indicator or a double click,
// the style's look) but lays out nothing row by row: a line's place follows
// from its number, so a model that grows by a million rows costs it no more
// than one that grows by ten, and a paint draws the visible lines only.

#include "highlevel/mainwindow/splitterview/data_rows_layout.h"

#include <QAbstractItemView>
#include <QList>
#include <QPersistentModelIndex>

class QHeaderView;

class DataRowsView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit DataRowsView(QWidget* parent);

    void setModel(QAbstractItemModel* model) override;

    QHeaderView* header() const { return m_header; }
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    void setColumnHidden(int column, bool hide);
    bool isColumnHidden(int column) const;
    // The space before a row's first cell for each level; the top level
    // gets one too, for its branch indicator.
    void setIndentation(int pixels);
    int indentation() const { return m_indentation; }
    void setWordWrap(bool on) { m_wordWrap = on; }
    void setAllColumnsShowFocus(bool on) { m_allColumnsShowFocus = on; }
    // All lines are as high as the delegate makes the first row.
    int rowHeight() const;

    bool isExpanded(const QModelIndex& index) const;
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    // Without expanded() or collapsed() for each row, as a tree view does.
    void expandAll();
    void collapseAll();
    // Expands the top-level rows [first, last] quietly, those with children.
    void expandRows(int first, int last);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;

public slots:
    void reset() override;
    void doItemsLayout() override;

signals:
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected:
    // One line: the branch area and every cell, with the selection, hover
    // and focus marks the style draws for a tree view's row.
    virtual void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private slots:
    void onRowsRemoved(const QModelIndex& parent, int start, int end);
    void onLayoutAboutToBeChanged();
    void onLayoutChanged();

private:
    // The line of a row (of any column); -1 when it is not shown.
    qint64 lineOf(const QModelIndex& index) const;
    // Column 0 of the row a line shows.
    QModelIndex indexOfLine(qint64 line) const;
    int firstVisibleLine() const;
    int visibleLines() const;
    int lineY(qint64 line) const;
    // The space before the first cell of a row of that level (0 or 1).
    int indentOf(int level) const;
    static int levelOf(const QModelIndex& index);
    // The branch area of a row with children, where a press expands it;
    // empty for others.
    QRect branchRect(const QModelIndex& index) const;
    bool hasChildren(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expand, bool announce);
    // After lines changed from that line on: the scroll range, and a
    // repaint when the change shows.
    void updateLines(qint64 firstChangedLine);
    // Repaints the line of that row, whole.
    void updateLine(const QModelIndex& index);
    void rebuildLayout();
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index, QStyle::State flags,
                      bool hover) const;

    QHeaderView* m_header;
    DataRowsLayout m_layout;
    int m_indentation = 20;
    bool m_wordWrap = false;
    bool m_allColumnsShowFocus = false;
    mutable int m_rowHeight = 0;
    bool m_updatingGeometries = false;
    QPersistentModelIndex m_hover;
    QPersistentModelIndex m_pressed;
    // The expanded rows kept across a layout change.
    QList<QPersistentModelIndex> m_expandedDuringLayout;
};
