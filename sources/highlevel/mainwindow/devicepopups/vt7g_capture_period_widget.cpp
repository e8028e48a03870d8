#include "highlevel/mainwindow/devicepopups/vt7g_capture_period_widget.h"

#include "highlevel/workspace/workspace_device.h"

VT7GCapturePeriodWidget::VT7GCapturePeriodWidget(QWidget* parent)
    : CapturePeriodWidget(hw::device_t::vt7g, wideCounts(), parent)
{}

void VT7GCapturePeriodWidget::readCopy(Workspace_device& device)
{
    copy_ = device.get_vt7g_config();
}

qint64 VT7GCapturePeriodWidget::storedSamples() const
{
    return static_cast<qint64>(copy_->total_samples);
}

double VT7GCapturePeriodWidget::timeRate() const
{
    // Times only while the first group samples on the internal clock; a
    // record without groups shows the counts alone.
    if (copy_->groups.empty() || copy_->groups.front().state_clk_mode != vt7g::state_clk_mode_t::internal) {
        return 0.0;
    }
    return copy_->sampling_rate;
}

void VT7GCapturePeriodWidget::writeSamples(Workspace_device& device, qint64 samples)
{
    copy_->total_samples = static_cast<std::uint64_t>(samples);
    device.set_vt7g_config(*copy_);
}
