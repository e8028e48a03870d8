/*
 * Connects the capture-period popup to the RM5x record: readCopy() takes a copy, and the other
 * functions work on that copy, so they need it to be present.
 */
#include "highlevel/mainwindow/devicepopups/rm5x_capture_period_widget.h"

#include "highlevel/workspace/workspace_device.h"

RM5xCapturePeriodWidget::RM5xCapturePeriodWidget(QWidget* parent)
    : CapturePeriodWidget(hw::device_t::rm5x, wideCounts(), parent)
{}

void RM5xCapturePeriodWidget::readCopy(Workspace_device& device)
{
    copy_ = device.get_rm5x_config();
}

qint64 RM5xCapturePeriodWidget::storedSamples() const
{
    return static_cast<qint64>(copy_->samples);
}

double RM5xCapturePeriodWidget::timeRate() const
{
    // On an external sampling clock there is no time per sample: counts alone.
    if (copy_->ext_clock != 0) {
        return 0.0;
    }
    return copy_->sample_clock.get_frequency();
}

// Updates the copy first and then stores it whole, so storedSamples() returns the new count
// afterwards.
void RM5xCapturePeriodWidget::writeSamples(Workspace_device& device, qint64 samples)
{
    copy_->samples = static_cast<std::uint64_t>(samples);
    device.set_rm5x_config(*copy_);
}
