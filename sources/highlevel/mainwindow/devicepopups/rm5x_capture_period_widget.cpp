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
    // The 32-bit word before the sampling clock selects an external clock
    // taken from a channel edge when it is not 0: counts alone then.
    if (copy_->ext_trig_edge != 0) {
        return 0.0;
    }
    return copy_->sample_clock.get_frequency();
}

void RM5xCapturePeriodWidget::writeSamples(Workspace_device& device, qint64 samples)
{
    copy_->samples = static_cast<std::uint64_t>(samples);
    device.set_rm5x_config(*copy_);
}
