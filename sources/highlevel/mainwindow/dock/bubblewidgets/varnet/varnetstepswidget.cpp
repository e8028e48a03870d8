/*
 * Ties one sequence model to its two views: the legend and the column list are built on the same
 * data_ and read it directly. Loading runs from model to list to legend, so both views see the new
 * sequence. Step removal goes through the list, while event removal edits the model here and then
 * signals the columns.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteplegend.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"

#include <QHBoxLayout>

// data_ is declared first in the class, so it exists before legend_ and list_ receive it;
// reordering the members would hand them an uninitialised pointer.
VarnetStepsWidget::VarnetStepsWidget(QWidget* parent)
    : QWidget(parent), data_(new VarnetStepsData(this)), layout_(new QHBoxLayout(this)),
      legend_(new VarnetStepLegend(this, data_)), list_(new VarnetStepsListWidget(this, data_))
{
    setAccessibleName(QStringLiteral("VarnetStepsWidget"));
    layout_->setSpacing(0);
    layout_->addWidget(legend_, 0);
    layout_->addWidget(list_, 1);
    connect(data_, &VarnetStepsData::report, this, &VarnetStepsWidget::report);
}

void VarnetStepsWidget::initialize(Workspace* ws, int trigger)
{
    data_->initialize(ws, trigger);
    list_->setData(data_);
    legend_->refresh(data_);
}

std::vector<vnt::step_t> VarnetStepsWidget::steps() const
{
    return data_->getSteps();
}

bool VarnetStepsWidget::steps_are_valid() const
{
    return data_->areStepsValid();
}

bool VarnetStepsWidget::steps_is_empty() const
{
    return data_->stepCount() == 0;
}

void VarnetStepsWidget::onRemoveStep(int index_step)
{
    list_->deleteStep(index_step);
}

void VarnetStepsWidget::onRemoveEvent(int index_step, int index_event)
{
    data_->setEvent(index_step, vnt::cond::dont_care,
                    static_cast<trs::ich>(static_cast<std::int8_t>(index_event & 0xFF)));
    // Starting one index lower also refreshes the step before the edited one; for step 0 this
    // gives -1, which reaches every step column.
    emit list_->refreshRowsAfter(index_step - 1);
}

void VarnetStepsWidget::onRemoveAllSteps()
{
    if (data_->stepCount() > 0) {
        data_->clearSteps();
        list_->setData(data_);
    }
}
