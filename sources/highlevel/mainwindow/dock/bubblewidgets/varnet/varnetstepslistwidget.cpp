/*
 * Shows the sequence as a horizontal row of VarnetStepWidget columns, one for each step and one
 * more at the end. Signals of the columns arrive at the slots here, which change data_ first, then
 * add or drop columns at the end, and for inserts, moves and deletions emit refreshRowsAfter. A
 * column keeps its index for life: steps shift through the columns, not the columns themselves.
 * Once setData has run, the slots keep the number of columns at the step count plus one.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetdragpayload.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"
#include "vel_widgets/controls/vel_scrollbar.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>

VarnetStepsListWidget::VarnetStepsListWidget(QWidget* parent, VarnetStepsData* data)
    : QListWidget(parent), data_(data)
{
    setAccessibleName(QStringLiteral("VarnetStepsListWidget"));
    setFixedHeight(heightFor(data_->channelCount()));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionRectVisible(false);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBar(new Vel_widgets::Vel_scrollbar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setSpacing(0);
    // The one column of an empty sequence; setData replaces it when steps are loaded.
    addColumn(0);
}

VarnetStepWidget* VarnetStepsListWidget::column(int row) const
{
    return qobject_cast<VarnetStepWidget*>(itemWidget(item(row)));
}

// The column goes to the end of the list, so the index passed must equal the current row count.
void VarnetStepsListWidget::addColumn(int index)
{
    auto* widget = new VarnetStepWidget(this, data_, index);
    auto* row = new QListWidgetItem;
    row->setSizeHint(widget->size());
    row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
    addItem(row);
    setItemWidget(row, widget);

    // Signal to signal: a request from one column is sent on to all of them, the sender included.
    connect(widget, &VarnetStepWidget::needRefreshUiAfter, this, &VarnetStepsListWidget::refreshRowsAfter);
    connect(this, &VarnetStepsListWidget::refreshRowsAfter, widget, &VarnetStepWidget::refreshUIafter);
    connect(widget, &VarnetStepWidget::startMoveAction, this, &VarnetStepsListWidget::onStartMoveAction);
    connect(widget, qOverload<>(&VarnetStepWidget::appendStep), this,
            qOverload<>(&VarnetStepsListWidget::appendStep));
    connect(widget, qOverload<vnt::step_t>(&VarnetStepWidget::appendStep), this,
            qOverload<vnt::step_t>(&VarnetStepsListWidget::appendStep));
    connect(widget, &VarnetStepWidget::insertStep, this, &VarnetStepsListWidget::insertStep);
    connect(widget, &VarnetStepWidget::moveStep, this, &VarnetStepsListWidget::moveStep);
    connect(widget, &VarnetStepWidget::deleteStep, this, &VarnetStepsListWidget::deleteStep);
    connect(widget, &VarnetStepWidget::resizeFor, this, &VarnetStepsListWidget::resizeFor);
}

void VarnetStepsListWidget::removeLastRow()
{
    QListWidgetItem* last = item(count() - 1);
    if (QWidget* widget = itemWidget(last)) {
        // The column goes later (the view defers it): it must not answer
        // refreshes meanwhile.
        disconnect(this, nullptr, widget, nullptr);
        // The other direction: nothing the outgoing column emits reaches the list any more.
        widget->disconnect(this);
        removeItemWidget(last);
    }
    // takeItem gives up ownership, so the item has to be deleted here.
    delete takeItem(count() - 1);
}

void VarnetStepsListWidget::setData(VarnetStepsData*)
{
    while (count() > 0) {
        removeLastRow();
    }
    // Runs up to and including the step count: three steps give columns 0 to 3.
    for (int i = 0; i <= data_->stepCount(); ++i) {
        addColumn(i);
    }
    setFixedHeight(heightFor(data_->channelCount()));
    emit refreshRowsAfter(0);
}

void VarnetStepsListWidget::showEnd()
{
    // Lays the new column out first, so that the bar's maximum includes it.
    scrollToItem(item(count() - 1));
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    setCurrentRow(count() - 1);
}

void VarnetStepsListWidget::appendStep()
{
    // The new step falls to the column that was last so far. With two steps it gets index 2, which
    // column 2 already stands for, and column 3 is added.
    const int index = data_->appendStep();
    addColumn(index + 1);
    showEnd();
}

void VarnetStepsListWidget::appendStep(vnt::step_t new_step)
{
    const int index = data_->appendStep(new_step);
    addColumn(index + 1);
    showEnd();
}

void VarnetStepsListWidget::insertStep(vnt::step_t new_step, int trig_index)
{
    if (data_->insertStep(new_step, trig_index)) {
        // The added column is the last one, wherever the step went. Inserting at 1 into three
        // steps adds column 4 and emits refreshRowsAfter(0).
        addColumn(data_->stepCount());
        emit refreshRowsAfter(trig_index - 1);
    }
}

void VarnetStepsListWidget::moveStep(int trig_index_src, int trig_index_trg)
{
    if (data_->moveStep(trig_index_src, trig_index_trg)) {
        // No column is added or removed. Starting before the lower of the two positions takes in
        // the step ahead of it, whose validity can depend on its neighbour: a move from 4 to 2
        // emits 1.
        emit refreshRowsAfter(std::min(trig_index_src, trig_index_trg) - 1);
    }
}

void VarnetStepsListWidget::deleteStep(int trig_index)
{
    if (trig_index < 0 || trig_index >= data_->stepCount()) {
        return;
    }
    // A delay step left without an edge after it turns invalid: refresh it too.
    int from = trig_index - 1;
    // Asked before the removal, while the indexes still describe the old sequence; the step at
    // trig_index + 1 is the one that will move up behind the delay step. Deleting step 3 after a
    // delay step 2 can thus emit 1 instead of 2.
    if (!data_->isDelayStep(trig_index) && data_->isDelayStep(trig_index - 1) &&
        (data_->edgeChannel(trig_index + 1) == trs::no_channel || data_->isDelayStep(trig_index + 1))) {
        from = trig_index - 2;
    }
    data_->removeStep(trig_index);
    // Columns go from the end, not at the deleted place; the refresh lets the remaining ones show
    // the shifted steps.
    while (count() > data_->stepCount() + 1) {
        removeLastRow();
    }
    emit refreshRowsAfter(from);
}

// Carries the step's index, not its contents. The caller owns the result until a drag takes it
// over.
QMimeData* VarnetStepsListWidget::stepMimeData(int trig_index)
{
    auto* mime = new QMimeData;
    mime->setData(VarnetDragPayload::step_mime, VarnetDragPayload::forStep(trig_index).toBytes());
    return mime;
}

void VarnetStepsListWidget::onStartMoveAction(int trig_index)
{
    // Also turns away the extra last column, whose index equals the step count.
    if (trig_index < 0 || trig_index >= data_->stepCount()) {
        return;
    }
    VarnetStepWidget* widget = column(trig_index);
    auto* drag = new QDrag(this);
    if (widget) {
        // Leaves out the leftmost 10 pixels: a column 100 wide gives a picture 90 wide.
        const QRect area(QPoint(10, 0), QPoint(widget->width() - 1, widget->height() - 1));
        QPixmap picture(area.size());
        picture.fill(Qt::transparent);
        widget->render(&picture, QPoint(), QRegion(area));
        drag->setPixmap(picture);
    }
    drag->setMimeData(stepMimeData(trig_index));
    // Returns only when the drag has ended, so the sequence may have changed by then.
    drag->exec(Qt::MoveAction);
}

// Finds the row by the widget itself; one that is not in the list changes nothing.
void VarnetStepsListWidget::resizeFor(VarnetStepWidget* widget, QSize size)
{
    for (int row = 0; row < count(); ++row) {
        if (itemWidget(item(row)) == widget) {
            item(row)->setSizeHint(size);
            return;
        }
    }
}
