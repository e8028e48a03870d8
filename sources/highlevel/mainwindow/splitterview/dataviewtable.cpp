/*
 * Sets up a read-only, single-selection row view and turns what the user does in it into signals
 * carrying a channel and a sample range. Clicks and cursor keys end in onItemChanged, double
 * clicks in onDoubleClicked, and both read the item's values through the roles given at
 * construction. Search input takes another path: the subclass builds a filter from a text or a
 * range, and installFilter hands it to the data model. A scroll position to restore is held back
 * until a paint has taken place.
 */
#include "highlevel/mainwindow/splitterview/dataviewtable.h"

#include "features/item_models/base_data_model.h"
#include "features/item_models/base_filter.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

using Vel_widgets::Vel_color;

DataViewTable::DataViewTable(QWidget* parent, item_roles roles_, int indentation)
    : DataRowsView(parent), roles(roles_)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setAllColumnsShowFocus(true);
    setIndentation(indentation);
    header()->hide();
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(100);
    setHorizontalScrollBar(new Vel_widgets::Vel_scrollbar(this));
    setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QAbstractItemView::doubleClicked, this, &DataViewTable::onDoubleClicked);
    connect(this, &QAbstractItemView::clicked, this, &DataViewTable::onItemChanged);
    // Code that moves the focus itself can emit itemFocusChange to have the item announced just as
    // a click would.
    connect(this, &DataViewTable::itemFocusChange, this, &DataViewTable::onItemChanged);
    updateColors();
}

void DataViewTable::restoreScrollPosition(int value)
{
    // Only remembered here: the scroll bar's range may not cover the value yet, and setting it now
    // would clamp it. The update makes sure that a paint follows to apply it.
    scroll_pending = true;
    scroll_value = value;
    viewport()->update();
}

void DataViewTable::updateColors()
{
    const auto c = [](int role) { return Vel_color::getColor(role).name(); };
    // The placeholders follow the argument order, not the colour roles: %4 is role 3 and %5 is
    // role 5.
    setStyleSheet(QStringLiteral("DataViewTable{background-color: %1;border: none;color: %2;}"
                                 "DataViewTable::item:hover:!selected{background-color: %3;color: %5;}"
                                 "DataViewTable::item:selected:active{background-color: %3;color: %5;}"
                                 "DataViewTable::item:selected:!active{background-color: %3;color: %5;}"
                                 "QHeaderView::section{background-color: %1;color: %2;}"
                                 "QMenu{background-color: %1;color: %2;border: 1px solid %4;}"
                                 "QMenu::item:selected{background-color: %3;color: %1;}"
                                 "QMenu::item:disabled{background-color: %1;color: %4;}")
                      .arg(c(0), c(1), c(2), c(3), c(5)));
}

void DataViewTable::onSearch(const QString& regexp_)
{
    installFilter(textFilter(regexp_));
}

void DataViewTable::onSearch(QPair<qint64, qint64> limit)
{
    installFilter(rangeFilter(limit.first, limit.second));
}

void DataViewTable::installFilter(const std::shared_ptr<BaseFilter>& filter)
{
    // Without a model the filter is dropped, and filterInstalled is not called.
    if (!data_model)
        return;
    data_model->setFilter(filter);
    filterInstalled();
}

void DataViewTable::setDataModel(QAbstractItemModel* model, BaseDataModel* data)
{
    // Both arguments stand for the same page: the view shows the first, filters go to the second.
    // The pointer is stored first, so code that reacts to setModel already finds the new data
    // model.
    data_model = data;
    setModel(model);
}

void DataViewTable::paintEvent(QPaintEvent* event)
{
    DataRowsView::paintEvent(event);
    if (scroll_pending) {
        // Cleared before the value is set, since moving the bar asks for further paints, which
        // must not apply the old position again over the user's scrolling.
        scroll_pending = false;
        verticalScrollBar()->setValue(scroll_value);
    }
}

void DataViewTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    DataRowsView::drawRow(painter, option, index);
    // A line on the row's top edge and one just below its bottom edge, as
    // one-pixel fills: the same pixels as a one-pixel pen, drawn for less.
    const QRect r = option.rect;
    const QColor line = Vel_color::getColor(0);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), line);
    // bottom() is the row's last pixel line, so this one falls on the first pixel line of the next
    // row. A row at y 20 with height 20 gets its lines at 20 and 40.
    painter->fillRect(QRect(r.left(), r.bottom() + 1, r.width(), 1), line);
}

void DataViewTable::keyPressEvent(QKeyEvent* event)
{
    // The base class moves the current item first; currentIndex() below is therefore the item
    // arrived at. With the cursor already at the first or last row, the same item is announced
    // again.
    DataRowsView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        onItemChanged(currentIndex());
        break;
    default:
        break;
    }
}

void DataViewTable::onDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    emit showSignals(index.data(roles.channel).toInt(), index.data(roles.start).toLongLong(),
                     index.data(roles.end).toLongLong());
}

void DataViewTable::onItemChanged(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    emit boxItemFocusChanged(index.data(roles.channel).toInt(), index.data(roles.start).toLongLong(),
                             index.data(roles.end).toLongLong());
}
