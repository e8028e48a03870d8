/*
 * Shows one VarnetStepWidget, created with index -1, as the only row of a list that neither
 * scrolls nor selects. Refreshing resizes that row in place and so relies on it staying there.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteplegend.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"

VarnetStepLegend::VarnetStepLegend(QWidget* parent, VarnetStepsData* data)
    : QListWidget(parent), column_(new VarnetStepWidget(this, data, -1))
{
    setAccessibleName(QStringLiteral("VarnetStepLegend"));
    // The same height function as the step list uses, so both stay equally high for a given
    // channel count.
    setFixedHeight(VarnetStepsListWidget::heightFor(data->channelCount()));
    setFixedWidth(VarnetStepWidget::legend_width);
    setSelectionMode(QAbstractItemView::NoSelection);
    setAcceptDrops(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    // Names the channels' rows only: nothing to do there with the keys.
    setFocusPolicy(Qt::NoFocus);
    setSpacing(0);
    auto* row = new QListWidgetItem;
    row->setSizeHint(column_->size());
    row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
    addItem(row);
    setItemWidget(row, column_);
}

void VarnetStepLegend::refresh(VarnetStepsData* data)
{
    setFixedHeight(VarnetStepsListWidget::heightFor(data->channelCount()));
    // The column takes its new size first; the size hint below copies it and would otherwise keep
    // the old one.
    column_->refreshGeometry();
    item(0)->setSizeHint(column_->size());
    column_->update();
}
