/*
 * Supplies the shared capture-period popup with the PA2's sample count and rate, and stores a new
 * count.
 */
#include "highlevel/mainwindow/devicepopups/pa2_capture_period_widget.h"

#include "highlevel/workspace/workspace_device.h"

PA2CapturePeriodWidget::PA2CapturePeriodWidget(QWidget* parent)
    : CapturePeriodWidget(hw::device_t::pa, wideCounts(), parent)
{}

void PA2CapturePeriodWidget::readCopy(Workspace_device& device)
{
    copy_ = device.get_pa2_config();
}

qint64 PA2CapturePeriodWidget::storedSamples() const
{
    return static_cast<qint64>(copy_->total_samples);
}

double PA2CapturePeriodWidget::timeRate() const
{
    return copy_->sampling_rate;
}

void PA2CapturePeriodWidget::writeSamples(Workspace_device& device, qint64 samples)
{
    copy_->total_samples = static_cast<std::uint64_t>(samples);
    // Writes the whole configuration, so its other fields return as readCopy() found them.
    device.set_pa2_config(*copy_);
}
