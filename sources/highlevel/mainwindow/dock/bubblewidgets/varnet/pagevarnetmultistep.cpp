#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"

PageVarnetMultiStep::PageVarnetMultiStep(QWidget* parent) : QWidget(parent), model_(new VarnetStepsData(this))
{
    connect(model_, &VarnetStepsData::report, this, &PageVarnetMultiStep::report);
}

void PageVarnetMultiStep::initialize(Workspace* ws, int num_trig)
{
    model_->initialize(ws, num_trig);
}

bool PageVarnetMultiStep::steps_is_empty() const
{
    return model_->stepCount() == 0;
}

std::vector<vnt::step_t> PageVarnetMultiStep::steps() const
{
    return model_->getSteps();
}
