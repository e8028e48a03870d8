/*
 * Offers divisions of a 250 MHz base clock and keeps just the stored frequency between reading and
 * applying.
 */
#include "highlevel/mainwindow/devicepopups/rm5x_sampling_rate_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm5/config.h"

RM5xSamplingRateWidget::RM5xSamplingRateWidget(QWidget* parent)
    : SamplingRateWidget(hw::device_t::rm5x, 250000000u, QStringLiteral("RM5x"), parent)
{}

void RM5xSamplingRateWidget::readCopy(Workspace_device& device)
{
    stored_ = device.get_rm5x_config().sample_clock.get_frequency();
}

QVector<int> RM5xSamplingRateWidget::divisorList(Workspace_device&) const
{
    // RM5 and RM5i share the table.
    return {1, 2, 10, 20, 40, 100};
}

// Needs readCopy() first, since an empty stored_ must not be dereferenced.
std::uint32_t RM5xSamplingRateWidget::storedRate() const
{
    return *stored_;
}

void RM5xSamplingRateWidget::writeRate(Workspace_device& device, std::uint32_t rate)
{
    rm5::config_t config = device.get_rm5x_config();
    config.sample_clock.set_frequency(rate);
    device.set_rm5x_config(config);
}
