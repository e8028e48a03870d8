/*
 * Supplies the general sampling-rate popup with the parts particular to this device: the base
 * rate, the list of divisors, and the rate inside a copy of the configuration.
 */
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"

VT7GSamplingRateWidget::VT7GSamplingRateWidget(QWidget* parent)
    : SamplingRateWidget(hw::device_t::vt7g, 1000000000u, QStringLiteral("VT7G"), parent)
{}

VT7GSamplingRateWidget::~VT7GSamplingRateWidget() = default;

QVector<int> VT7GSamplingRateWidget::divisorsBelow(int largestDivider)
{
    // These five are listed whatever the limit. With a limit of 1000, m = 20 adds 40, 100 and 200,
    // and m = 200 adds only 400, as 1000 is not below the limit.
    QVector<int> divisors{1, 2, 4, 8, 20};
    for (int m = 20; m < largestDivider; m *= 10) {
        for (int factor : {2, 5, 10}) {
            if (factor * m < largestDivider) {
                divisors << factor * m;
            }
        }
    }
    return divisors;
}

void VT7GSamplingRateWidget::readCopy(Workspace_device& device)
{
    copy_ = std::make_unique<vt7g::config>(device.get_vt7g_config());
}

QVector<int> VT7GSamplingRateWidget::divisorList(Workspace_device& device) const
{
    const vt7g::capabilities capabilities(device.get_model());
    return divisorsBelow(capabilities.max_clk_div);
}

std::uint32_t VT7GSamplingRateWidget::storedRate() const
{
    return copy_->sampling_rate;
}

void VT7GSamplingRateWidget::writeRate(Workspace_device& device, std::uint32_t rate)
{
    copy_->sampling_rate = rate;
    // Writes the whole configuration, so the other settings go back as they were when the copy was
    // read.
    device.set_vt7g_config(*copy_);
}
