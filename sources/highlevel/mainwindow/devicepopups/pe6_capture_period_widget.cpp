/*
 * Supplies the shared capture-period popup with the PE6's sample count and clock frequency, and
 * stores a new count.
 */
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"

#include "highlevel/workspace/workspace_device.h"

PE6CapturePeriodWidget::PE6CapturePeriodWidget(QWidget* parent)
    : CapturePeriodWidget(hw::device_t::pe6, pe6Counts(), parent)
{}

void PE6CapturePeriodWidget::readCopy(Workspace_device& device)
{
    copy_ = device.get_pe6_config();
}

qint64 PE6CapturePeriodWidget::storedSamples() const
{
    return copy_->samples;
}

double PE6CapturePeriodWidget::timeRate() const
{
    return copy_->sample_clock.get_frequency();
}

void PE6CapturePeriodWidget::writeSamples(Workspace_device& device, qint64 samples)
{
    // The copy is changed first, so storedSamples() already returns the new count afterwards.
    copy_->samples = samples;
    device.set_pe6_config(*copy_);
}
