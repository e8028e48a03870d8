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
    : QTreeView(parent), roles(roles_)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The delegate makes every row 20 px; telling the view so lets it lay
    // out a million rows at once.
    setUniformRowHeights(true);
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
    appended_layout.setSingleShot(true);
    appended_layout.setInterval(appended_layout_interval_ms);
    connect(&appended_layout, &QTimer::timeout, this, &DataViewTable::scheduleDelayedItemsLayout);
    connect(this, &QTreeView::doubleClicked, this, &DataViewTable::onDoubleClicked);
    connect(this, &QTreeView::clicked, this, &DataViewTable::onItemChanged);
    connect(this, &DataViewTable::itemFocusChange, this, &DataViewTable::onItemChanged);
    updateColors();
}

void DataViewTable::restoreScrollPosition(int value)
{
    scroll_pending = true;
    scroll_value = value;
    viewport()->update();
}

void DataViewTable::updateColors()
{
    const auto c = [](int role) { return Vel_color::getColor(role).name(); };
    setStyleSheet(QStringLiteral("QTreeView{background-color: %1;border: none;color: %2;}"
                                 "QTreeView::item:hover:!selected{background-color: %3;color: %5;}"
                                 "QTreeView::item:selected:active{background-color: %3;color: %5;}"
                                 "QTreeView::item:selected:!active{background-color: %3;color: %5;}"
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
    if (!data_model)
        return;
    data_model->setFilter(filter);
    filterInstalled();
}

void DataViewTable::setDataModel(QAbstractItemModel* model, BaseDataModel* data)
{
    data_model = data;
    setModel(model);
}

void DataViewTable::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (scroll_pending) {
        scroll_pending = false;
        verticalScrollBar()->setValue(scroll_value);
    }
}

void DataViewTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // A line on the row's top edge and one just below its bottom edge.
    painter->save();
    painter->setPen(QPen(Vel_color::getColor(0), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::transparent);
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    painter->drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
    painter->restore();
}

void DataViewTable::keyPressEvent(QKeyEvent* event)
{
    QTreeView::keyPressEvent(event);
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

void DataViewTable::rowsInserted(const QModelIndex& parent, int start, int end)
{
    const int rows = model() ? model()->rowCount(parent) : 0;
    const bool appended_at_top_level = !parent.isValid() && end == rows - 1;
    if (!appended_at_top_level || start < deferred_append_rows) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    // The rows laid out so far keep their places; the new ones join at the
    // next layout, which this timer or any other change brings.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (!appended_layout.isActive())
        appended_layout.start();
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
