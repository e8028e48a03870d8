/*
 * Supplies the shared sampling-rate popup with the PE6's base rate, divisors and stored clock
 * frequency, and writes the chosen rate.
 */
#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"

#include "highlevel/workspace/workspace_device.h"

PE6SamplingRateWidget::PE6SamplingRateWidget(QWidget* parent)
    : SamplingRateWidget(hw::device_t::pe6, 250000000u, QStringLiteral("PE6"), parent)
{}

void PE6SamplingRateWidget::readCopy(Workspace_device& device)
{
    copy_ = device.get_pe6_config();
}

QVector<int> PE6SamplingRateWidget::divisorList(Workspace_device&) const
{
    // From 250 MHz these give 250, 125, 25, 12.5, 6.25 and 2.5 MHz, whatever the device.
    return {1, 2, 10, 20, 40, 100};
}

std::uint32_t PE6SamplingRateWidget::storedRate() const
{
    return copy_->sample_clock.get_frequency();
}

void PE6SamplingRateWidget::writeRate(Workspace_device& device, std::uint32_t rate)
{
    copy_->sample_clock.set_frequency(rate);
    device.set_pe6_config(*copy_);
}
